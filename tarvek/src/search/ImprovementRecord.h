#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class Dag;

// The decisions changed by an improving move, as the heuristic's amplifier
// replays them: each with its position among all decisions, its new value and
// its value before the move (raw words).
class ImprovementRecord {
public:
    struct Change {
        uint32_t position;
        int64_t newValue;
        int64_t oldValue;
    };

    // Appends one changed decision.
    void add(const Dag& /*dag*/, uint32_t position, int64_t newValue, int64_t oldValue) {
        changes_.push_back({position, newValue, oldValue});
    }
    void clear() { changes_.clear(); }
    void reserve(size_t count) { changes_.reserve(count); }
    const std::vector<Change>& changes() const { return changes_; }

private:
    std::vector<Change> changes_;
};

}  // namespace tarvek
