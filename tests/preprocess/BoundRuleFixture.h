#pragma once

#include <cmath>
#include <memory>
#include <ostream>
#include <utility>

#include "ModelFixture.h"
#include "kernel/Numeric.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

// A bound store over a model built by hand, its bounds set and read directly.
// The store is made on first use: build the whole model before.
class BoundRuleFixture : public ModelFixture {
public:
    BoundStore& store() {
        if (!store_) store_ = std::make_unique<BoundStore>(solver);
        return *store_;
    }
    void setInts(uint32_t e, int64_t lo, int64_t hi) {
        store().lowerBounds[e] = lo;
        store().upperBounds[e] = hi;
    }
    void setDoubles(uint32_t e, double lo, double hi) {
        store().lowerBounds[e] = doubleToWord(lo);
        store().upperBounds[e] = doubleToWord(hi);
    }
    std::pair<int64_t, int64_t> ints(uint32_t e) { return {store().lower(e), store().upper(e)}; }
    std::pair<double, double> doubles(uint32_t e) { return {store().lowerAsDouble(e), store().upperAsDouble(e)}; }
    // Must be defined in every solution.
    void require(uint32_t e) { store().activeBits.reset(e); }
    void allowUndefined(uint32_t e) { store().activeBits.set(e); }

    uint32_t arrayOf(std::initializer_list<uint32_t> elements, uint8_t elementType) {
        return expr(QZ_OP_ARRAY, elements, kTypeArray, elementType);
    }

private:
    std::unique_ptr<BoundStore> store_;
};

// What a rule should leave an expression with.
struct Expected {
    enum Kind { Ints, Doubles, Undefined, Emptied } kind;
    int64_t lo = 0;
    int64_t hi = 0;
    double dlo = 0;
    double dhi = 0;

    static Expected ints(int64_t lo, int64_t hi) { return {Ints, lo, hi, 0, 0}; }
    static Expected doubles(double lo, double hi) { return {Doubles, 0, 0, lo, hi}; }
    static Expected undefined() { return {Undefined}; }
    static Expected emptied() { return {Emptied}; }
};

// Doubles compared exactly, infinities included, unless a case says near.
inline void expectBounds(const BoundStore& s, uint32_t e, const Expected& x, const char* name) {
    switch (x.kind) {
        case Expected::Ints:
            EXPECT_EQ(s.lower(e), x.lo) << name;
            EXPECT_EQ(s.upper(e), x.hi) << name;
            EXPECT_TRUE(s.emptied.empty()) << name;
            break;
        case Expected::Doubles:
            EXPECT_DOUBLE_EQ(s.lowerAsDouble(e), x.dlo) << name;
            EXPECT_DOUBLE_EQ(s.upperAsDouble(e), x.dhi) << name;
            EXPECT_TRUE(s.emptied.empty()) << name;
            break;
        case Expected::Undefined:
            EXPECT_TRUE(s.isUndefined(e)) << name;
            EXPECT_TRUE(s.emptied.empty()) << name;
            break;
        case Expected::Emptied:
            EXPECT_FALSE(s.emptied.empty()) << name;
            break;
    }
}

}  // namespace tarvek
