#pragma once

#include <cstdint>

namespace tarvek {

class BModel;
class Preprocessor;

// Merges the two decisions of an equality constraint between decisions of
// one kind (two booleans, two floats or two integers) into one, so that the
// graph has a single decision node for both, and marks the constraint
// satisfied.
class TwinFinder {
public:
    explicit TwinFinder(Preprocessor& preprocessor);

    // The whole pass; returns the number of twin constraints.
    uint32_t run();

private:
    // The two decisions of a twin constraint, taken one lookup through the
    // representative table.
    bool match(uint32_t e, uint32_t& a, uint32_t& b) const;
    // The root of x's chain, with x linked straight to it.
    uint32_t find(uint32_t x);
    // Two fixed roots: their values must agree, else e cannot hold.
    void checkFixedPair(uint32_t e, uint32_t ra, uint32_t rb);

    Preprocessor& preprocessor_;
    const BModel& model_;
};

}  // namespace tarvek
