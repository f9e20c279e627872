#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "api/qzbbapi.h"

namespace tarvekblackbox {

// The arguments of one evaluation of the native function, in the order of
// the call's operands: 64-bit values (an integer, or the bits of a double)
// with a type code each. It lives only during the call.
class BBExternalBuffer {
public:
    static constexpr int32_t kBoolean = 1;
    static constexpr int32_t kInteger = 2;
    static constexpr int32_t kDouble = 4;

    void clear() {
        values_.clear();
        types_.clear();
    }
    void pushInt(int64_t v) {
        values_.push_back(static_cast<uint64_t>(v));
        types_.push_back(kInteger);
    }
    void pushDouble(double x) {
        values_.push_back(std::bit_cast<uint64_t>(x));
        types_.push_back(kDouble);
    }

    uint32_t size() const { return static_cast<uint32_t>(values_.size()); }
    int32_t type(uint32_t i) const { return types_[i]; }
    int64_t intValue(uint32_t i) const { return static_cast<int64_t>(values_[i]); }
    double doubleValue(uint32_t i) const { return std::bit_cast<double>(values_[i]); }

private:
    std::vector<uint64_t> values_;
    std::vector<int32_t> types_;
};

}  // namespace tarvekblackbox
