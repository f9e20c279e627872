#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ArrayShapes.h"
#include "kernel/Bitset.h"

namespace tarvek {

class BModel;
class BSolver;

// Told after a bound of an expression was narrowed.
class BoundsListener {
public:
    virtual void onBoundsChanged(uint32_t expr) = 0;

protected:
    ~BoundsListener() = default;
};

// Lower and upper bound of every model expression, with its fixed and active
// flags, the objectives already required by the constraints and the list of
// expressions whose domain became empty. The shared state of all bound
// reasoning of one preprocessing run.
//
// A bound word is an int64 in the extended integer encoding for an
// expression whose type (or, for arrays and lists, element type) is boolean or
// integer, and the bits of a double otherwise.
class BoundStore {
public:
    explicit BoundStore(BSolver& solver);

    // (Re)initialises every bound and flag from the model.
    void reset();

    const BModel& model() const { return *model_; }
    const ArrayShapes& arrayShapes() const { return arrayShapes_; }

    int64_t lower(uint32_t expr) const { return lowerBounds[expr]; }
    int64_t upper(uint32_t expr) const { return upperBounds[expr]; }
    bool fixed(uint32_t expr) const { return fixedBits.test(expr); }
    bool active(uint32_t expr) const { return activeBits.test(expr); }

    // True when the expression's words hold doubles: its type, or for
    // collections its element type, is double.
    bool isDoubleStored(uint32_t expr) const;
    // A bound is the undefined value of the expression's encoding.
    bool isUndefined(uint32_t expr) const;
    // Both bounds agree (within the tolerance for doubles); never for
    // arrays, lists, functions and ranges.
    bool isFixed(uint32_t expr) const;
    // Sets the fixed bit of a decision whose bounds agree.
    void markIfFixed(uint32_t expr);
    bool isZero(uint32_t expr) const;
    bool isOne(uint32_t expr) const;
    // A bound read as a double: integer words through int64ToDouble.
    double lowerAsDouble(uint32_t expr) const;
    double upperAsDouble(uint32_t expr) const;

    BoundsListener* listener = nullptr;
    std::vector<uint32_t> emptied;
    Bitset fixedBits;
    Bitset constraintReachedObjectives;
    std::vector<int64_t> lowerBounds;
    std::vector<int64_t> upperBounds;
    Bitset activeBits;

private:
    const BModel* model_;
    BSolver* solver_;
    ArrayShapes arrayShapes_;
};

}  // namespace tarvek
