#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/qzapi.h"
#include "kernel/ArrayValue.h"
#include "kernel/BCollection.h"

namespace tarvek {

class BModel;
class BSolver;

// The solution a solver shows to its callers: one value word per expression
// of the closed model, the collections of the list decisions, the array values
// and the solution status.
//
// Only decision values are stored by their writers. Every other value is
// computed on demand by the value pass, the first time somebody asks after a
// decision changed; the status is derived from the computed values. A word
// holds an integer code (boolean and integer expressions), the bits of a
// double, or the index of the expression's array value or collection.
class BSolution {
public:
    // Displayed objectives in the summary line when no parameter says otherwise.
    static constexpr uint32_t kDefaultDisplayedObjectives = 7;

    BSolution(BSolver* solver, BModel* model);
    ~BSolution();
    BSolution(const BSolution&) = delete;
    BSolution& operator=(const BSolution&) = delete;

    // Rebuilds the store for the model just closed and gives every decision
    // its initial value (lower bound, 0 for booleans, empty lists).
    void reset();
    // Gives every decision its initial value again (the store of the closed
    // model is kept); every other value is computed anew on the next read.
    void clear();

    // Makes the word of expression i up to date; one call computes every
    // expression not computed yet. Index checks are the caller's.
    void computeValue(uint32_t i);
    // Reads the word without computing: the undefined integer code for
    // boolean and integer expressions, NaN for double ones.
    bool isUndefined(uint32_t i) const;
    // A constraint whose value is not 1, or an objective whose value is undefined.
    bool isViolated(uint32_t i);
    // Makes the status up to date; read it with status().
    void computeStatus();
    QzSolutionStatus status() const { return status_; }
    // The status rule, the same for the search's copy and for values
    // computed here: INCONSISTENT for a model found inconsistent at close;
    // INFEASIBLE when a constraint is violated or an objective undefined;
    // OPTIMAL when every objective reaches its bound; FEASIBLE otherwise.
    // Whether a constraint is violated is the caller's answer; the objectives
    // are read (computed when needed) from this solution.
    QzSolutionStatus statusOfValues(bool constraintViolated);

    // Throw MODEL "Cannot set a decision outside of its bounds" unless the
    // value lies within the bounds of decision i (floats with tolerance; a NaN
    // is refused).
    void checkIntValue(uint32_t i, int64_t v) const;
    void checkDoubleValue(uint32_t i, double x) const;
    // Bound check, then store the value and mark the solution changed.
    void setIntValue(uint32_t i, int64_t v);
    void setDoubleValue(uint32_t i, double x);
    // Marks the solution changed, then empties the collection of expression i.
    void clearCollection(uint32_t i);
    // Marks the solution changed; callers that add to a collection call it first.
    void markDirty() { dirty_ = true; }

    // The value objects of collection and array expressions.
    BCollection& collection(uint32_t i) { return *collections_[static_cast<uint32_t>(values_[i])]; }
    ArrayValue& array(uint32_t i) { return *arrays_[static_cast<uint32_t>(values_[i])]; }

    // Whether preprocessing at close found an expression with an empty
    // domain: the status is then INCONSISTENT whatever the values. Recorded
    // by the kernel object after preprocessing; a reset keeps it.
    void setInconsistent(bool inconsistent);
    bool isInconsistent() const { return inconsistent_; }

    // The one-line summary: "obj = a | b", "infeas = n violated expressions"
    // or nothing for an inconsistent model. lastObjective limits the shown
    // objectives to 0..lastObjective (-1: no limit beyond displayedLimit).
    std::string toString(int32_t lastObjective, uint32_t displayedLimit = kDefaultDisplayedObjectives);

    // Ends a solve: keeps the status and the objective values the search
    // copied in as its claim, then lets every value and the status be
    // computed again from the decisions when next read, so that what a solve
    // leaves is exactly what this object computes. The search's count of
    // violated constraints stays for the summary.
    void settleSearchResult();
    // Re-derives status and objective values from the decisions and reports
    // every difference with the status claimed before (by the search when a
    // solve settled its result) on standard error.
    void finalCheck();

    // ---- The raw store, for the value pass, the edit context and the
    // ---- copy of a search solution.
    uint32_t size() const { return static_cast<uint32_t>(values_.size()); }
    uint64_t word(uint32_t i) const { return values_[i]; }
    void setWord(uint32_t i, uint64_t w) { values_[i] = w; }
    bool isComputed(uint32_t i) const { return (computed_[i >> 6] >> (i & 63)) & 1; }
    void setComputed(uint32_t i, bool on) {
        const uint64_t bit = uint64_t{1} << (i & 63);
        if (on) {
            computed_[i >> 6] |= bit;
        } else {
            computed_[i >> 6] &= ~bit;
        }
    }
    uint32_t nbViolated() const { return nbViolated_; }
    bool isStatusKnown() const { return statusKnown_; }
    bool isDirty() const { return dirty_; }
    // Installs a status found elsewhere (the search) for the current values.
    void setStatus(QzSolutionStatus status, uint32_t nbViolated);
    // Forgets status and every computed value: the next read recomputes.
    void invalidate();
    // Forgets the status only, for a change that decides it without changing
    // a value (an objective bound): the next read derives it again.
    void forgetStatus() { statusKnown_ = false; }
    // An expression whose evaluation failed keeps its error: reading it, or
    // any expression computed from it, raises that error again, while every
    // other expression reads normally. Forgotten with the computed values.
    void recordFailure(uint32_t i, std::exception_ptr error) { failures_.emplace(i, std::move(error)); }

private:
    void handleDirty();
    // The bound an objective must reach for the solution to be optimal.
    uint64_t objectiveBound(uint32_t position) const;
    bool reachesBound(uint32_t position);
    void rethrowFailure(uint32_t i) const;

    BModel* model_;
    std::vector<uint64_t> values_;
    std::vector<uint64_t> computed_;  // one bit per expression
    std::vector<std::unique_ptr<BCollection>> collections_;
    std::vector<std::unique_ptr<ArrayValue>> arrays_;
    std::unordered_map<uint32_t, std::exception_ptr> failures_;
    QzSolutionStatus status_ = QZ_STATUS_INFEASIBLE;
    uint32_t nbViolated_ = 0;
    bool statusKnown_ = false;
    bool dirty_ = false;
    bool inconsistent_ = false;
    // The search's claim kept by settleSearchResult for the final check.
    bool hasClaim_ = false;
    QzSolutionStatus claimedStatus_ = QZ_STATUS_INFEASIBLE;
    std::vector<uint64_t> claimedObjectives_;
};

}  // namespace tarvek
