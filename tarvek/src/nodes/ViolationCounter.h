#pragma once

#include <cstdint>
#include <string>

namespace tarvek {

class Dag;

// Violation totals of one state of a Dag (committed or tentative). The
// counts are unsigned so that a solution that was never evaluated can hold
// all ones and compare worse than any evaluated one; they only ever change by
// deltas that keep them exact.
struct ViolationCounter {
    uint32_t nbViolatedConstraints = 0;
    uint32_t nbViolatedExpressions = 0;
    uint32_t nbViolatedFamilies = 0;
    uint32_t nbViolatedEqualities = 0;
    // Totals wrap modulo 2^64, so that an incremental total always equals
    // the same total counted from scratch, however large the amounts.
    int64_t intViolation = 0;
    double doubleViolation = 0.0;
    int64_t eqIntViolation = 0;
    double eqDoubleViolation = 0.0;

    bool operator==(const ViolationCounter&) const = default;

    // Counts the violated nodes of the committed state of the Dag and throws
    // KernelError INTERNAL when the stored count disagrees with them.
    void check(Dag& dag) const;

    // The violated-expression count right-aligned in 4 columns, then
    // " violated expression", and "s" unless the count is 1.
    std::string toString() const;
};

}  // namespace tarvek
