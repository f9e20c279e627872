#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace tarvek {

class Move;

// The moves of one heuristic and the weighted list it draws from: every move,
// in pool order, repeated once per unit of its current weight. A move of
// weight 0 stays in the pool (counted, listed, reachable) but is never drawn.
class MovePool {
public:
    MovePool() = default;
    virtual ~MovePool();
    MovePool(const MovePool&) = delete;
    MovePool& operator=(const MovePool&) = delete;

    // Takes ownership; the drawing list stays empty until the next
    // resetStatistics or rebuildActive.
    void add(std::unique_ptr<Move> move);
    uint32_t size() const { return static_cast<uint32_t>(moves_.size()); }
    // Throws KernelError INTERNAL "The asked move (idx <i>) is not in the pool".
    Move& get(uint32_t index) const;
    // Weights back to the initial ones, counters to zero, the gain history
    // to ten entries with a zero mean; then the list is rebuilt.
    void resetStatistics();
    // Rebuilds the drawing list from the current weights.
    void rebuildActive();
    const std::vector<Move*>& active() const { return active_; }
    const std::vector<std::unique_ptr<Move>>& moves() const { return moves_; }
    // The per-move table of the heuristic statistics.
    void printStatistics(std::ostream& out) const;

private:
    std::vector<std::unique_ptr<Move>> moves_;
    std::vector<Move*> active_;
};

}  // namespace tarvek
