#pragma once

#include <cstdint>

#include <iosfwd>

namespace tarvek {

class Move;
enum class MoveOutcome : uint32_t;

// One link of the decision chain of a heuristic: the chain asks its strategies
// in order and the first that decides gives the move's outcome.
class HeuristicStrategy {
public:
    // Forgets everything (at registration and before every phase).
    virtual void reset() = 0;
    // Start of every iteration, before the move is drawn.
    virtual void refresh() = 0;
    // True when the strategy decides; the outcome is then written to out.
    virtual bool decide(MoveOutcome& out, Move& move) = 0;
    // The same question after an exact re-evaluation of the move.
    virtual bool redecide(MoveOutcome& out, Move& move) { return decide(out, move); }
    // Every decided move, after its outcome was recorded.
    virtual void notify(Move& move, MoveOutcome outcome) = 0;
    // The strategy's lines of the heuristic statistics.
    virtual void print(std::ostream& out) const = 0;

protected:
    ~HeuristicStrategy() = default;
};

}  // namespace tarvek
