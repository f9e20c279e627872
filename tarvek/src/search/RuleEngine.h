#pragma once

#include <cstdint>
#include <iosfwd>

namespace tarvek {

class Dag;

// Counters of the implication rules applied before the propagation of a
// move. The rules themselves are extracted by the constraint-guided search
// structures; until a graph holds some, the engine only reports "No rules.".
struct RuleEngine {
    uint64_t propagatedRules = 0;
    uint64_t propagatedDecisions = 0;
    uint64_t failures = 0;
    uint32_t ruleCount = 0;
    Dag* dag = nullptr;

    // One line of statistics, ended and flushed.
    void printStatistics(std::ostream& out) const;
};

}  // namespace tarvek
