#pragma once

#include <cstdint>

namespace tarvek {

// The share of a search's work that one costly move (one that solves an LP
// or a MIP at each attempt, Move::costly) may take. Work is counted in
// attempts of an ordinary move: each ordinary attempt counts 1, a costly one
// what it reported (Move::lastCost), so that the budget, like the rest of a
// seeded search under an iteration limit, is the same from run to run.
//
// Each costly move has a balance. Every ordinary attempt adds to it the
// move's part of kIdleShare / (1 - kIdleShare) (divided equally among the
// kinds of costly moves of the pool, Move::costGroup, and within a kind
// equally among its moves), so that costly moves that find nothing take
// together at most about kIdleShare of the work. Each of the move's attempts
// takes what it cost from it, and an attempt that finds a new best solution
// gives back kRefund times what it cost. The move is drawn only while its
// balance is not negative. Its first attempt, and the first after the search
// changed the level it optimises, grants it kTrial more at what that one
// cost, so that a few fruitless solves at the start (a root node that finds
// no point around an infeasible walk) do not judge the move for the
// objective. A move that finds a new best at least once in kRefund
// attempts, that is whose improvements per unit of cost are at least
// 1 / (kRefund x its mean cost), pays for itself and keeps the share the
// move filter gives it; one that improves less often gets proportionally
// less than that, and one that finds nothing its part of kIdleShare. The
// balance is capped at kBank mean attempts of the move, so that a productive
// past does not pay for a long run of fruitless attempts.
class CostBudget {
public:
    static constexpr double kIdleShare = 1.0 / 3.0;
    static constexpr double kRefund = 32.0;
    static constexpr double kTrial = 8.0;
    static constexpr double kBank = 64.0;

    // Forgets everything, for a new phase: the move gets the given part of
    // the idle share; no ordinary attempt counted yet.
    void reset(double part) {
        accrual_ = part * kIdleShare / (1.0 - kIdleShare);
        balance_ = 0.0;
        work_ = 0.0;
        attempts_ = 0;
        synced_ = 0;
        trialPending_ = true;
    }
    // The search now optimises another level (it became feasible, say): what
    // the move did for the last one does not judge it for this one, and its
    // next attempt grants a new trial.
    void renew() {
        if (balance_ < 0.0) balance_ = 0.0;
        trialPending_ = true;
    }
    // Whether the move may be attempted, ordinary attempts having been made
    // so far in the phase.
    bool admits(uint64_t ordinary) {
        sync(ordinary);
        return balance_ >= 0.0;
    }
    // One attempt of the move that cost cost and found a new best solution
    // (improved) or not.
    void charge(uint64_t ordinary, double cost, bool improved) {
        sync(ordinary);
        if (trialPending_) balance_ += kTrial * cost;
        trialPending_ = false;
        work_ += cost;
        ++attempts_;
        balance_ -= cost;
        if (improved) balance_ += kRefund * cost;
        cap();
    }

    double balance() const { return balance_; }

private:
    void sync(uint64_t ordinary) {
        if (ordinary <= synced_) return;
        balance_ += static_cast<double>(ordinary - synced_) * accrual_;
        synced_ = ordinary;
        cap();
    }
    void cap() {
        // Before the first attempt nothing is known of what one costs: the
        // move may always try, and banks nothing.
        if (attempts_ == 0) {
            if (balance_ > 0.0) balance_ = 0.0;
            return;
        }
        const double limit = kBank * work_ / static_cast<double>(attempts_);
        if (balance_ > limit) balance_ = limit;
    }

    double accrual_ = 0.0;
    double balance_ = 0.0;
    double work_ = 0.0;
    uint64_t attempts_ = 0;
    uint64_t synced_ = 0;
    bool trialPending_ = true;
};

}  // namespace tarvek
