#pragma once

#include <cstdint>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"

namespace mipsolver {

class CutPool;
class CutWorker;

// The scores of one cut, by cut number. Orthogonality and dynamism are the
// cut's own values; the total carries their damped terms.
struct CutQueueElem {
    int32_t cut = 0;
    double violation = 0.0;
    double efficacy = 0.0;
    double objParallelism = 0.0;
    double orthogonality = 0.0;
    double dynamism = 0.0;
    double integerSupport = 0.0;
    double density = 0.0;
    double total = 0.0;
};

// The criteria by which the queue hands out its best cut.
enum CutQueueCriterion : int32_t {
    CutQueueViolation = 0,
    CutQueueEfficacy = 1,
    CutQueueObjParallelism = 2,
    CutQueueOrthogonality = 3,
    CutQueueDynamism = 4,
    CutQueueIntegerSupport = 5,
    CutQueueDensity = 6,
    CutQueueTotal = 7,
    CutQueueCriterionCount = 8,
};

namespace cutqueue_detail {
namespace bmi = boost::multi_index;
template <double CutQueueElem::*Field, class Order>
using ByScore = bmi::ordered_non_unique<bmi::member<CutQueueElem, double, Field>, Order>;
}  // namespace cutqueue_detail

// The waiting cuts, unique by cut number and ordered by each criterion, best
// first (index 1 + criterion); an inserted or moved entry goes after its equals.
using CutQueueEntries = boost::multi_index::multi_index_container<
    CutQueueElem,
    boost::multi_index::indexed_by<
        boost::multi_index::hashed_unique<boost::multi_index::member<CutQueueElem, int32_t, &CutQueueElem::cut>>,
        cutqueue_detail::ByScore<&CutQueueElem::violation, std::greater<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::efficacy, std::greater<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::objParallelism, std::greater<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::orthogonality, std::greater<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::dynamism, std::less<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::integerSupport, std::greater<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::density, std::less<double>>,
        cutqueue_detail::ByScore<&CutQueueElem::total, std::greater<double>>>,
    MemStl<CutQueueElem>>;

// Decides which stored cuts enter the node LP, and in which order. The cuts of
// the worker's two pools are numbered together (main pool first, as counted
// at the last build); the ones that may still enter the LP are scored against
// the node LP solution and kept ordered by each score. A cut entering the LP
// lowers the orthogonality of the waiting cuts that share its columns, and a
// changed LP solution moves their activities; only those cuts are rescored.
// Used by the worker's thread only.
class CutQueue {
public:
    static constexpr double kViolationWeight = 1e-4;
    static constexpr double kEfficacyWeight = 1.0;
    static constexpr double kObjParallelismWeight = 0.1;
    static constexpr double kOrthogonalityWeight = 2.0;
    static constexpr double kDynamismWeight = 1e-8;
    static constexpr double kIntegerSupportWeight = 0.01;
    static constexpr double kDensityWeight = 0.005;
    // A cut nearly parallel to one in the LP adds little: below this it is
    // discarded.
    static constexpr double kMinOrthogonality = 0.4;
    // Scores of a cut violated by less than kDampingViolation are damped.
    static constexpr double kDamping = 0.2;
    static constexpr double kDampingViolation = 0.001;

    enum Status : int32_t {
        StatusWaiting = 0,
        StatusDiscarded = 1,
        StatusHeldBack = 2,
        StatusInLp = 3,
        StatusTouched = 4,
    };

    explicit CutQueue(CutWorker& worker);
    ~CutQueue();
    CutQueue(const CutQueue&) = delete;
    CutQueue& operator=(const CutQueue&) = delete;

    // A cut was stored: the next loading rebuilds.
    void Reset();
    bool IsBuilt() const { return built_; }
    void SetBuilt(bool on) { built_ = on; }
    bool IsCurrent() const { return !stale_; }

    // Rebuilds everything from the pools, the worker's cut sets and its node
    // LP solution.
    void Build();
    // Follows the node LP column values, then rescores the cuts they moved.
    void UpdateSolution();
    void RescoreChanged();
    // The number of waiting cuts.
    int32_t Size() const { return waiting_; }
    // Cuts discarded since the last build for too small an orthogonality to
    // the LP's cuts and for too small a violation (the root cut log).
    int64_t DiscardedForOrthogonality() const { return discardedOrthogonality_; }
    int64_t DiscardedForViolation() const { return discardedViolation_; }
    // The best waiting cut by the criterion and its eight scores (violation,
    // efficacy, objective parallelism, orthogonality term, dynamism term,
    // integer support, density, total); -1 and zeros when none waits.
    void GetBest(int32_t criterion, int32_t& cut, double scores[8]) const;
    // The cut with the id entered the LP; nothing unless the built mark is set.
    void OnCutAddedToLp(uint64_t id);
    void Discard(int32_t cut);
    bool IsDiscarded(int32_t cut) const { return status_[cut] == StatusDiscarded; }
    bool IsViolated(int32_t cut) const;
    const CutQueueEntries& GetEntries() const { return entries_; }
    // The eight scores of a waiting (or touched) cut from its sums and entry.
    void ComputeScores(int32_t cut, double scores[8]) const;

private:
    // Reads cut k of the combined numbering into the work arrays.
    int32_t readCut(int32_t k, uint8_t& key, double& lower, double& upper, int32_t* idx, double* val);
    // Lowers the orthogonality of the waiting cuts sharing columns with cut
    // j, which is in the LP; with track they go on the changed list.
    void lowerOrthogonality(int32_t j, bool track, int32_t* idx, double* val);
    bool isFree(int32_t column) const;
    void storeScores(int32_t k);
    // Debug builds: a few waiting cuts' activities against a recomputation
    // from the pools, and the waiting count against the ordered set.
    void checkSample();

    CutWorker& worker_;
    CutPool& main_;
    CutPool& second_;
    int32_t cutCount_ = 0;
    int32_t mainCount_ = 0;
    int32_t waiting_ = 0;
    int64_t discardedOrthogonality_ = 0;
    int64_t discardedViolation_ = 0;
    int32_t numRows_;
    int32_t numCols_;
    double minViolation_;
    double objectiveSum_ = 0.0;
    MemVector<double> objProduct_;
    MemVector<double> sqNorm_;
    MemVector<int32_t> intCount_;
    MemVector<int32_t> freeCount_;
    MemVector<double> activity_;
    MemVector<CutQueueElem> elems_;
    MemVector<int32_t> changedFlag_;
    MemVector<int32_t> status_;
    MemVector<int32_t> changed_;
    MemVector<int32_t> touched_;
    MemVector<double> scratch_;
    MemVector<double> values_;
    bool built_ = false;
    bool stale_ = true;
    bool unbuilt_ = true;
    CutQueueEntries entries_;
    Matrix cutMatrix_;
    double densityNorm_;
    int32_t checkCounter_ = 0;
};

}  // namespace mipsolver
