// The branching selection of a node: every fractional candidate is scored
// from its branching history against the averages of the history tables, and
// the best one is branched on into a down and an up child.
#include "branchselect/BranchSelector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "numeric/LcgRandom.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Collects the averages of one table set as the references that candidates are scored against.
// SelectBranch calls it for the shared tables and, if a candidate needs them, for the worker's own
// tables, so values and references can come from the same set.
HistoryReferences referencesOf(const Inference& inference, const PseudoCost& pseudoCosts, const BranchLog& logs) {
    HistoryReferences t;
    inference.GetAverageDown(t.inferenceDown[0], t.inferenceDown[1], t.inferenceDown[2], t.inferenceDown[3]);
    inference.GetAverageUp(t.inferenceUp[0], t.inferenceUp[1], t.inferenceUp[2], t.inferenceUp[3]);
    logs.GetAverageDown(t.branchLogDown[0], t.branchLogDown[1], t.branchLogDown[2], t.branchLogDown[3]);
    logs.GetAverageUp(t.branchLogUp[0], t.branchLogUp[1], t.branchLogUp[2], t.branchLogUp[3]);
    // The floors keep these references positive while a history is still empty or tiny: an average
    // of 0.02 becomes 0.1, so small averages do not inflate the comparison. The pseudo-cost
    // averages get a floor of 0.08, and the secondary averages are taken as they are.
    for (int k = 0; k < 4; ++k) {
        t.inferenceDown[k] = std::max(t.inferenceDown[k], 0.1);
        t.inferenceUp[k] = std::max(t.inferenceUp[k], 0.1);
        t.branchLogDown[k] = std::max(t.branchLogDown[k], 0.1);
        t.branchLogUp[k] = std::max(t.branchLogUp[k], 0.1);
    }
    t.pseudoCostDown = std::max(pseudoCosts.GetAverageDown(), 0.08);
    t.pseudoCostUp = std::max(pseudoCosts.GetAverageUp(), 0.08);
    t.secondaryDown = pseudoCosts.GetAverageSecondaryDown();
    t.secondaryUp = pseudoCosts.GetAverageSecondaryUp();
    return t;
}

// The history values of a position from one table set, into the score
// inputs; the counts and stamps the reliability rule reads.
struct HistoryCounts {
    // The strong counts are compared with the reliability limit, the stamps with the number of
    // solved nodes, and the log counts show whether a position has any branch-log history. All
    // start at zero.
    int64_t strongDown = 0, strongUp = 0, stampDown = 0, stampUp = 0, logDown = 0, logUp = 0;
};

// Overwrites only the history values in the inputs and leaves the references alone. SelectBranch
// may call it twice for one candidate: the second call replaces the values with those of the own
// tables, while the counts of the first call stay in force.
HistoryCounts readHistoryInputs(const Inference& inference, const PseudoCost& pseudoCosts, const BranchLog& logs,
                                int32_t p, BranchScoreInputs& in) {
    HistoryCounts h;
    // Each of the first four calls overwrites this count and nobody reads it; the numbers that
    // matter leave through the returned struct.
    int64_t count;
    inference.GetDown(p, count, in.inferenceDown[0], in.inferenceDown[1], in.inferenceDown[2], in.inferenceDown[3],
                      1);
    inference.GetUp(p, count, in.inferenceUp[0], in.inferenceUp[1], in.inferenceUp[2], in.inferenceUp[3], 1);
    pseudoCosts.GetDown(p, count, h.strongDown, in.pseudoCostDown, in.secondaryDown, h.stampDown, 1);
    pseudoCosts.GetUp(p, count, h.strongUp, in.pseudoCostUp, in.secondaryUp, h.stampUp, 1);
    logs.GetDown(p, h.logDown, in.branchLogDown[0], in.branchLogDown[1], in.branchLogDown[2], in.branchLogDown[3]);
    logs.GetUp(p, h.logUp, in.branchLogUp[0], in.branchLogUp[1], in.branchLogUp[2], in.branchLogUp[3]);
    return h;
}

}  // namespace

namespace {

// A selector without a worker only scores; its containers never allocate.
MemManager* managerOf(TreeWorker* worker) {
    return worker ? &worker->GetEnv()->GetMemory()->Manager() : nullptr;
}

}  // namespace

// The worker may be null, and then each container gets a null manager. SelectBranch and the
// variable scores dereference the worker, so they need a selector that was built with one.
BranchSelector::BranchSelector(TreeWorker* worker)
    : worker_(worker),
      callStats_(MemStl<BranchCallStats>(managerOf(worker), MemModuleMipBranch)),
      elems_(MemStl<StrongBranchElem>(managerOf(worker), MemModuleMipBranch)),
      trialPositions_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      trialValues_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      trialDownOutcomes_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      trialUpOutcomes_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      trialDownValues_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      trialUpValues_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      dualBoundDown_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      dualBoundUp_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      farkasBoundDown_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      farkasBoundUp_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      work_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      workPositions_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      workParts_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      implADown_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      implBDown_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      implAUp_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      implBUp_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      outsideCount_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      baseCache_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      lookAheadValues_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      order_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      sortedWork_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      sortedPositions_(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
      sortedParts_(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
      implIndices_{MemVector<int32_t>(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
                   MemVector<int32_t>(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
                   MemVector<int32_t>(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch)),
                   MemVector<int32_t>(MemStl<int32_t>(managerOf(worker), MemModuleMipBranch))},
      implValues_{MemVector<double>(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
                  MemVector<double>(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
                  MemVector<double>(MemStl<double>(managerOf(worker), MemModuleMipBranch)),
                  MemVector<double>(MemStl<double>(managerOf(worker), MemModuleMipBranch))} {}

// Keeps the record of the call and adds it to the running totals, so a record passed in twice
// counts twice. The node bound is kept in the record only, as it has no meaningful sum.
void BranchSelector::AddCallStatistics(const BranchCallStats& stats) {
    callStats_.push_back(stats);
    totalCandidates_ += stats.candidates;
    totalStrongBranched_ += stats.strongBranched;
    totalInfeasibleChildren_ += stats.infeasibleChildren;
    totalCutoffChildren_ += stats.cutoffChildren;
    totalSolvedChildren_ += stats.solvedChildren;
    totalStrongIterations_ += stats.strongIterations;
}

// Rereads the eight branch-log values of a position from the shared tables. The references and the
// other inputs keep their earlier values, so the refreshed values are still measured against the
// old averages.
void BranchSelector::refreshBranchLogInputs(int32_t position, BranchScoreInputs& in) const {
    const BranchLog& logs = worker_->GetBranchLogs();
    int64_t count;
    logs.GetDown(position, count, in.branchLogDown[0], in.branchLogDown[1], in.branchLogDown[2], in.branchLogDown[3]);
    logs.GetUp(position, count, in.branchLogUp[0], in.branchLogUp[1], in.branchLogUp[2], in.branchLogUp[3]);
}

// The first and third arguments are ignored: the score depends on the position alone, which must
// already count the rows before the columns.
double BranchSelector::ColumnDownScore(int32_t, int32_t position, double) const { return VariableScoreDown(position); }

double BranchSelector::ColumnUpScore(int32_t, int32_t position, double) const { return VariableScoreUp(position); }

// Recomputes the averages of all three tables on each call. To score many positions, fetch
// VariableScoreReferences once and use the overload that takes them.
double BranchSelector::VariableScoreDown(int32_t position) const {
    return variableScore(position, true, VariableScoreReferences());
}

double BranchSelector::VariableScoreUp(int32_t position) const {
    return variableScore(position, false, VariableScoreReferences());
}

// Returns a snapshot by value. It does not follow later updates of the tables, so fetch it again
// once the histories have changed.
HistoryReferences BranchSelector::VariableScoreReferences() const {
    return referencesOf(worker_->GetInferences(), worker_->GetPseudoCosts(), worker_->GetBranchLogs());
}

double BranchSelector::VariableScoreDown(int32_t position, const HistoryReferences& refs) const {
    return variableScore(position, true, refs);
}

double BranchSelector::VariableScoreUp(int32_t position, const HistoryReferences& refs) const {
    return variableScore(position, false, refs);
}

// Passes the base score through the random factor with the environment's generator, then favours
// binaries by the same 1.2 that SelectBranch uses: a score of 5 becomes 6.
double BranchSelector::variableScore(int32_t position, bool down, const HistoryReferences& refs) const {
    const double s = withRandomFactor(variableBase(position, down, refs), worker_->GetEnv()->GetRandom());
    return isBinary(position) ? s * 1.2 : s;
}

// Positions run over the rows first and then the columns. With 10 rows, position 7 is row 7 and
// position 12 is column 2.
bool BranchSelector::isBinary(int32_t position) const {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const RowColData& bounds = position < m ? w.GetLocalRowBounds() : w.GetLocalColBounds();
    return bounds.GetTypes()[position < m ? position : position - m] == VnlVarTypeBin;
}

// Scores one direction of a position from its history alone, outside any candidate list. It reads
// the shared tables only, unlike SelectBranch, which may switch to the worker's own.
double BranchSelector::variableBase(int32_t position, bool down, const HistoryReferences& refs) const {
    TreeWorker& w = *worker_;
    const Inference& inference = w.GetInferences();
    const PseudoCost& pseudoCosts = w.GetPseudoCosts();
    const BranchLog& logs = w.GetBranchLogs();
    HistoryScoreInputs in;
    // Filled because the table calls return them, then dropped: no reliability decision is made
    // here.
    int64_t count, strong, stamp;
    if (down) {
        inference.GetDown(position, count, in.inference[0], in.inference[1], in.inference[2], in.inference[3], 1);
        pseudoCosts.GetDown(position, count, strong, in.pseudoCost, in.secondary, stamp, 1);
        logs.GetDown(position, count, in.branchLog[0], in.branchLog[1], in.branchLog[2], in.branchLog[3]);
    } else {
        inference.GetUp(position, count, in.inference[0], in.inference[1], in.inference[2], in.inference[3], 1);
        pseudoCosts.GetUp(position, count, strong, in.pseudoCost, in.secondary, stamp, 1);
        logs.GetUp(position, count, in.branchLog[0], in.branchLog[1], in.branchLog[2], in.branchLog[3]);
    }
    // Values and references must belong to the same direction, since the down and up averages are
    // kept apart.
    for (int k = 0; k < 4; ++k) {
        in.inferenceRef[k] = down ? refs.inferenceDown[k] : refs.inferenceUp[k];
        in.branchLogRef[k] = down ? refs.branchLogDown[k] : refs.branchLogUp[k];
    }
    in.pseudoCostRef = down ? refs.pseudoCostDown : refs.pseudoCostUp;
    in.secondaryRef = down ? refs.secondaryDown : refs.secondaryUp;
    // There is no fractional point or candidate list here, so these inputs are set to a neutral 1,
    // with width and fractional score equal to their references. Only the lock reference still
    // depends on the direction.
    in.distance = 1.0;
    in.width = in.widthRef = 1.0;
    in.fracScore = in.fracScoreRef = 1.0;
    in.locks = 1.0;
    in.locksRef = down ? lockReferenceDown_ : lockReferenceUp_;
    return historyBase(in);
}

// Scales the weights in place, so the caller must save them first and restore them afterwards.
// Small random changes keep near-equal candidates from being ranked the same way each time.
void BranchSelector::perturbWeights(LcgRandom& random) {
    // The order of this list decides which random draws go to which weight. Moving or inserting an
    // entry changes the weights of all entries after it and the state of the generator for later
    // users.
    double* perturbed[] = {&weights_.inference[0], &weights_.inference[1], &weights_.inference[2],
                           &weights_.inference[3], &weights_.pseudoCost,   &weights_.pseudoCostRatio,
                           &weights_.branchLog[0], &weights_.branchLog[1], &weights_.branchLog[2],
                           &weights_.branchLog[3], &weights_.fractionality, &weights_.width,
                           &weights_.fracScore,    &weights_.locks,        &weights_.rootDistance};
    for (double* w : perturbed) {
        // Two draws per weight give a factor close to 1: r1 = 0.5 and r2 = 0.2 give 0.995 + 0.002
        // = 0.997. They stay separate statements so that their order is fixed.
        const double r1 = random.NextDouble();
        const double r2 = random.NextDouble();
        *w *= (1.0 - 0.01 * r1) + 0.01 * r2;
    }
}

// Appends a child that changes one bound pair. The old key and bounds are stored beside the new
// ones, and the estimate is the bound the child starts from. Direction is 1 for the down child and
// 0 for the up child.
void BranchSelector::addVariableChild(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper,
                                      uint8_t newKey, double newLower, double newUpper, double childBound,
                                      uint8_t direction) {
    BranchVar v;
    v.position = index;
    v.value = value;
    v.change = {index, oldKey, oldLower, oldUpper, newKey, newLower, newUpper};
    v.direction = static_cast<int8_t>(direction);
    v.estimate = childBound;
    children_.push_back(v);
}

// Runs in fixed stages: screens, references, scoring, optional strong branching, callback,
// children. Any result other than BranchDecided ends the selection without the children being
// built here, so children_ describes this call only after BranchDecided. Even then it is empty
// when no candidate was left.
int32_t BranchSelector::SelectBranch(int32_t rule, const MemVector<int32_t>& fracPositions,
                                     const MemVector<double>& fracParts, const MemVector<double>& fracWidths,
                                     const MemVector<double>& fracScores, bool allowEarlyResolve, bool noExtraWork,
                                     int32_t passes, int32_t heuristicArgument) {
    TreeWorker& w = *worker_;
    // An unknown rule is an internal error whatever the screens would find.
    if (rule < 0 || rule > 5) ThrowInternalError();
    // Screens first: a child shown useless tightens the node, which is then
    // solved again before anything is scored.
    const int32_t screened = screenCandidates(fracPositions, fracParts, noExtraWork);
    // Returning here is harmless to the weights, which are perturbed only further down.
    if (screened != BranchDecided) return screened;
    ResetStrongBranching();
    // The scoring pass reads the implication arrays by position, so both calls must come before
    // it. Global and local logics go into the same arrays and references.
    PrepareImplicationStatistics(w.GetGlobalLogics(), implARef_, implBRef_, implADown_, implBDown_, implAUp_,
                                 implBUp_, true);
    PrepareImplicationStatistics(w.GetLocalLogics(), implARef_, implBRef_, implADown_, implBDown_, implAUp_,
                                 implBUp_, false);
    LcgRandom& random = w.GetEnv()->GetRandom();
    // The perturbation must last for one selection only, or it would compound from node to node.
    // Nothing returns between here and the restore at the end; a new early return has to restore
    // the weights too.
    const BranchWeights savedWeights = weights_;
    perturbWeights(random);
    for (MemVector<int32_t>* v : {&trialPositions_, &trialDownOutcomes_, &trialUpOutcomes_}) v->clear();
    for (MemVector<double>* v : {&trialValues_, &trialDownValues_, &trialUpValues_}) v->clear();
    if (rule < 0 || rule > 5) ThrowInternalError();
    rule_ = rule;
    children_.clear();

    const int32_t m = w.GetNumRows();
    const size_t N = fracPositions.size();
    const MipSolution& node = w.GetNodeSolution();
    const MipSolution& root = w.GetRootSolution();
    // Without a root solution both pointers stay null and the root distance of each candidate
    // keeps its default.
    const double* rootXs = root.IsDefined() ? root.GetXsConst() : nullptr;
    const double* rootXx = root.IsDefined() ? root.GetXxConst() : nullptr;
    const auto valueOf = [&](int32_t p) { return p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m]; };
    const auto boundsOf = [&](int32_t p) -> const RowColData& {
        return p < m ? w.GetLocalRowBounds() : w.GetLocalColBounds();
    };
    const auto indexOf = [&](int32_t p) { return p < m ? p : p - m; };
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    Node* current = w.GetCurrentNode();
    // Without a current node the bound starts at the lowest double, so any objective found later
    // counts as an improvement.
    const double nb = current ? current->GetBound() : -DBL_MAX;

    const Inference& inference = w.GetInferences();
    const PseudoCost& pseudoCosts = w.GetPseudoCosts();
    const BranchLog& logs = w.GetBranchLogs();
    // Taken before strong branching starts, so all candidates of the scoring pass are measured
    // against the same averages.
    const HistoryReferences shared = referencesOf(inference, pseudoCosts, logs);

    // Candidate pass: lock scores, the largest smoothed and peak gains, the
    // mean branch weight.
    downLockScores_.assign(N, 0.0);
    upLockScores_.assign(N, 0.0);
    double lockSumDown = 0.0, lockSumUp = 0.0, weightSum = 0.0;
    double peakDownRef = 0.0, peakUpRef = 0.0, smoothedDownRef = 0.0, smoothedUpRef = 0.0;
    for (size_t k = 0; k < N; ++k) {
        const int32_t p = fracPositions[k];
        downLockScores_[k] = w.GetDownLockScore(p - m);
        upLockScores_[k] = w.GetUpLockScore(p - m);
        lockSumDown += downLockScores_[k];
        lockSumUp += upLockScores_[k];
        // The peak and smoothed references are the largest values among the candidates, not
        // averages over the tables. They start at 0 and stay there when no candidate has such a
        // gain.
        peakDownRef = std::max(peakDownRef, pseudoCosts.GetPeakDown(p));
        peakUpRef = std::max(peakUpRef, pseudoCosts.GetPeakUp(p));
        smoothedDownRef = std::max(smoothedDownRef, pseudoCosts.GetSmoothedDown(p));
        smoothedUpRef = std::max(smoothedUpRef, pseudoCosts.GetSmoothedUp(p));
        weightSum += boundsOf(p).GetBranchWeights()[indexOf(p)];
    }
    // The sum is divided by N + 1 and the result is at least 1: weights 1, 1 and 4 give 6 / 4 =
    // 1.5, while all-zero weights give 1. An empty list is no special case.
    const double branchPriorityRef = std::max(weightSum / static_cast<double>(N + 1), 1.0);
    // The lock references are plain means over the candidates; the divisor of at least 1 covers an
    // empty list.
    const double locksDownRef = lockSumDown / static_cast<double>(std::max<size_t>(N, 1));
    const double locksUpRef = lockSumUp / static_cast<double>(std::max<size_t>(N, 1));

    // Strong-branching limits from the worker's statistics.
    StrongBranchLimitInputs li;
    li.rule = rule;
    li.passes = passes;
    li.candidates = static_cast<int32_t>(N);
    li.atRoot = w.IsAtRoot();
    li.diving = w.IsDiving();
    li.strongInit = w.GetIntParams().Value(VnlPrmIntMipStrongInit) != 0;
    li.depth = current ? current->GetDepth() : 0;
    li.rootIterations = w.GetCounter(1, true);
    li.rootStrongIterations = w.GetCounter(4, true);
    li.nodeFirstIterations = w.GetCounter(38, true);
    li.treeIterations = w.GetCounter(39, true);
    li.strongIterations = w.GetCounter(42, true);
    li.aliveNodes = w.GetCounter(66, true);
    li.solvedNodes = w.GetCounter(72, true);
    li.maxDepth = w.GetCounter(73, true);
    li.lpNonzeros = w.GetLpColMatrix().GetStoredNonzeros();
    li.columns = w.GetNumCols();
    // Not const, because the candidate limit may be raised to 2 before the strong-branching loop.
    StrongBranchLimits limits = ComputeLimits(li);
    // Children outside the bounds the node's objective implies: a candidate
    // with such a child is strong-branched until its history is reliable.
    int32_t onlyDown = 0, onlyUp = 0, bothOutside = 0;
    countChildrenOutsideImpliedBounds(fracPositions, fracParts, onlyDown, onlyUp, bothOutside);
    // bf is the outside count below which a candidate skips the reliability test. One candidate
    // with both children outside sets it to 2. Otherwise the one-sided ones must exceed 60 percent
    // of the candidate limit, and at least 2: a limit of 8 gives 4, so five are needed.
    const int32_t bf = bothOutside > 0                                                         ? 2
                       : onlyDown + onlyUp > std::max(static_cast<int32_t>(0.6 * limits.candidates), 2) ? 1
                                                                                                 : 0;
    // A branch-log history anywhere makes the candidates without one
    // unreliable.
    bool anyLog = false;
    // Stops at the first candidate whose mean log count reaches 1. One down and no up entry give
    // 0.5, which truncates to 0 and does not count; two entries in total do.
    for (size_t k = 0; k < N && !anyLog; ++k) {
        int64_t cd, cu;
        double v1, v2, v3, v4;
        logs.GetDown(fracPositions[k], cd, v1, v2, v3, v4);
        logs.GetUp(fracPositions[k], cu, v1, v2, v3, v4);
        anyLog = static_cast<int64_t>(0.5 * static_cast<double>(cd + cu)) > 0;
    }
    const int64_t bg = anyLog ? 1 : 0;
    // These counts are indexed by position and carry over from one selection to the next. They
    // restart at zero only when the number of rows plus columns has changed.
    if (strongBranchCount_.size() != static_cast<size_t>(m + w.GetNumCols()))
        strongBranchCount_.assign(static_cast<size_t>(m + w.GetNumCols()), 0);
    unexplored_.clear();
    unreliable_.clear();
    trials_.clear();
    inputs_.resize(N);

    // Scoring pass. The own tables' references are computed when a
    // candidate first needs them.
    std::optional<HistoryReferences> ownRefs;
    // Both are indices into the candidate lists, not positions; -1 means there is none.
    int32_t best = -1, second = -1;
    double bestScore = -DBL_MAX, secondScore = -DBL_MAX, tie = 1e50;
    bool bestNeedsStrong = false, secondNeedsStrong = false;
    for (size_t k = 0; k < N; ++k) {
        BranchScoreInputs& in = inputs_[k];
        const int32_t p = fracPositions[k];
        const RowColData& bounds = boundsOf(p);
        const int32_t j = indexOf(p);
        const double x = valueOf(p);
        in = BranchScoreInputs();
        // The fallback measures from the truncated value, so it is never negative: x = -2.3 gives
        // 0.3, not the 0.7 that rounding down would give.
        in.frac = k < fracParts.size() ? fracParts[k] : std::fabs(x - std::trunc(x));
        in.branchPriority = bounds.GetBranchWeights()[j];
        in.branchPriorityRef = branchPriorityRef;
        const double* rootValues = p < m ? rootXs : rootXx;
        if (rootValues) {
            const double xr = rootValues[j];
            // The distance from the root value is scaled by the larger magnitude, at least 1: x =
            // 2.5 and a root value of 4 give 0.5 * 1.5 * 4 = 3.
            in.rootDistance = 0.5 * std::fabs(x - xr) * std::max({std::fabs(x), std::fabs(xr), 1.0});
        }
        // Lists without their means describe no widths or scores: neutral.
        if (fracWidths.size() > N) {
            in.width = fracWidths[k];
            in.widthRef = fracWidths.back();
        }
        // The mean sits behind the N candidate entries, which is why the list must be longer than
        // N before its last entry is used.
        if (fracScores.size() > N) {
            in.fracScore = fracScores[k];
            in.fracScoreRef = fracScores.back();
        }
        const HistoryCounts counts = readHistoryInputs(inference, pseudoCosts, logs, p, in);
        const int64_t strongDown = counts.strongDown, strongUp = counts.strongUp;
        const int64_t stampDown = counts.stampDown, stampUp = counts.stampUp;
        const int64_t logDown = counts.logDown, logUp = counts.logUp;
        // Reliability: enough strong-branching observations, or no branch-log
        // history to tell it apart; a reliable candidate is looked at again
        // once its observations are old.
        const int64_t sc = std::min(strongDown, strongUp);
        // Counted in solved nodes since the newer of the two stamps: 500 solved with stamps 420
        // and 460 gives an age of 40.
        const int64_t age = li.solvedNodes - std::max(stampDown, stampUp);
        const int64_t bl = static_cast<int64_t>(0.5 * static_cast<double>(logDown + logUp));
        const int32_t c = outsideCount_.size() > static_cast<size_t>(p) ? outsideCount_[static_cast<size_t>(p)] : 0;
        bool needsStrong, isUnexplored = false, useOwn = false;
        // A candidate with at most one child outside skips the own tables if it has enough
        // observations, or falls below bf or bg. Of these, only one that meets both bf and bg, has
        // more than one observation in each direction and is older than the recheck age is
        // strong-branched again.
        if (c <= 1 && (sc >= limits.reliability || c < bf || bl < bg)) {
            needsStrong = sc > 1 && c >= bf && bl >= bg && static_cast<double>(age) > limits.recheckAge;
        } else {
            int64_t oc, osd, osu, ost;
            double og, os;
            // Only the two strong counts are used. The second call overwrites the other outputs.
            w.GetOwnPseudoCosts().GetDown(p, oc, osd, og, os, ost, 1);
            w.GetOwnPseudoCosts().GetUp(p, oc, osu, og, os, ost, 1);
            // This worker's own strong branching of the candidate is trusted
            // over the shared history: it is scored from the own tables.
            useOwn = osd >= 1 || osu >= 1;
            needsStrong = !useOwn;
            // Unexplored means that at least one direction has no strong-branching observation in
            // the shared tables; the remaining candidates go to the unreliable list.
            isUnexplored = needsStrong && sc == 0;
            // A recent result is not repeated: with two or more observations per direction, an age
            // of 29 skips strong branching and an age of 30 does not.
            if (needsStrong && sc > 1 && age < 30) needsStrong = false;
        }
        if (useOwn) {
            if (!ownRefs) ownRefs = referencesOf(w.GetOwnInferences(), w.GetOwnPseudoCosts(), w.GetOwnBranchLogs());
            // The returned counts are dropped on purpose, since the decision on strong branching
            // has already been made from the shared counts.
            readHistoryInputs(w.GetOwnInferences(), w.GetOwnPseudoCosts(), w.GetOwnBranchLogs(), p, in);
        }
        const HistoryReferences& refs = useOwn ? *ownRefs : shared;
        for (int i = 0; i < 4; ++i) {
            in.inferenceDownRef[i] = refs.inferenceDown[i];
            in.inferenceUpRef[i] = refs.inferenceUp[i];
            in.branchLogDownRef[i] = refs.branchLogDown[i];
            in.branchLogUpRef[i] = refs.branchLogUp[i];
        }
        in.pseudoCostDownRef = refs.pseudoCostDown;
        in.pseudoCostUpRef = refs.pseudoCostUp;
        in.secondaryDownRef = refs.secondaryDown;
        in.secondaryUpRef = refs.secondaryUp;
        // The smoothed and peak gains come from the shared tables even for a candidate scored from
        // the own ones, because their references were taken from the shared tables in the
        // candidate pass.
        in.smoothedDown = pseudoCosts.GetSmoothedDown(p);
        in.smoothedUp = pseudoCosts.GetSmoothedUp(p);
        in.peakDown = pseudoCosts.GetPeakDown(p);
        in.peakUp = pseudoCosts.GetPeakUp(p);
        in.smoothedDownRef = smoothedDownRef;
        in.smoothedUpRef = smoothedUpRef;
        in.peakDownRef = peakDownRef;
        in.peakUpRef = peakUpRef;
        in.locksDown = downLockScores_[k];
        in.locksUp = upLockScores_[k];
        in.locksDownRef = locksDownRef;
        in.locksUpRef = locksUpRef;
        in.nearIntegralThreshold = 100.0 * tolInt;
        in.implicationsADown = implADown_[static_cast<size_t>(p)];
        in.implicationsBDown = implBDown_[static_cast<size_t>(p)];
        in.implicationsAUp = implAUp_[static_cast<size_t>(p)];
        in.implicationsBUp = implBUp_[static_cast<size_t>(p)];
        in.implicationsARef = implARef_;
        in.implicationsBRef = implBRef_;
        // Each child outside the implied bounds adds one more multiple of the score. A score of 4
        // with one such child on a binary becomes 4 * 2 * 1.2 = 9.6.
        double s = HybridScore(in, random) * (c + 1);
        // Every ordered comparison with NaN is false, so such a candidate would silently drop out
        // of the ranking below; it is raised as an error instead.
        if (std::isnan(s)) ThrowInternalError();
        if (bounds.GetTypes()[j] == VnlVarTypeBin) s *= 1.2;
        // The lists store the index k, so whoever reads them must go through fracPositions to get
        // the position.
        if (needsStrong) (isUnexplored ? unexplored_ : unreliable_).emplace_back(static_cast<int32_t>(k), s);
        // The tolerance is relative with an absolute minimum: near 50 it is 0.0005, so 50 and
        // 50.0004 are close, and below 10 it is 0.0001.
        const bool close = std::fabs(s - bestScore) < std::max(1e-5 * std::max(std::fabs(s), std::fabs(bestScore)), 1e-4);
        // A higher score wins outright. Among close scores a slightly lower one can still win if
        // its rounded-up value is nearer zero: x = 2.4 gives 3 and beats x = 7.1 with 8.
        if (s > bestScore || (close && std::fabs(std::ceil(x)) < tie)) {
            // The displaced best moves down to second place, but on a close tie it may carry the
            // higher score. The test also keeps the initial placeholder from becoming second.
            if (bestScore > secondScore) {
                second = best;
                secondScore = bestScore;
                secondNeedsStrong = bestNeedsStrong;
            }
            best = static_cast<int32_t>(k);
            bestScore = s;
            bestNeedsStrong = needsStrong;
            tie = std::fabs(std::ceil(x));
        } else if (s > secondScore) {
            second = static_cast<int32_t>(k);
            secondScore = s;
            secondNeedsStrong = needsStrong;
        }
    }

    StrongOutcome sb;
    SelectionTallies tallies;
    // The loop receives the scoring result through sb and may replace it. From there on, best and
    // the node bound are read back from sb.
    sb.best = best;
    sb.bestScore = bestScore;
    sb.tie = tie;
    sb.nb = nb;
    int32_t result = BranchDecided;
    // Example: 12 waiting candidates, a limit of 8 and 50 iterations each give 8 * 50 * 0.6 = 240.
    // The result is at least 100 and at most ten times the root iterations, or 1000 if that is
    // larger. It is fixed before the lists and the candidate limit grow below.
    const double iterBudget = std::min(
        std::max(std::trunc(static_cast<double>(std::min<int64_t>(
                                static_cast<int64_t>(unexplored_.size() + unreliable_.size()), limits.candidates)) *
                            limits.iterLimit * 0.6),
                 100.0),
        std::max(10.0 * static_cast<double>(li.rootIterations), 1000.0));
    if (limits.candidates > 0 && N > 1) {
        if (!(unexplored_.empty() && unreliable_.empty() && li.diving)) {
            // Also queues the two leaders when their history was good enough, so that they are
            // compared on fresh results. A missing second is skipped, and so is a leader already
            // on a list, which would otherwise appear twice. The queueing ends once a position was
            // strong-branched twice the reliability limit.
            const auto addAnyway = [&](int32_t k, double score, bool needs) {
                if (k < 0 || needs) return;
                if (strongBranchCount_[static_cast<size_t>(fracPositions[static_cast<size_t>(k)])] <
                    2 * limits.reliability)
                    unexplored_.emplace_back(k, score);
            };
            addAnyway(best, bestScore, bestNeedsStrong);
            addAnyway(second, secondScore, secondNeedsStrong);
        }
        // Room for both leaders, even when the computed limit was 1.
        limits.candidates = std::max(limits.candidates, 2);
    }
    // With a single candidate there is nothing to choose between, so no iterations are spent.
    if (!noExtraWork && limits.candidates > 0 && !(unexplored_.empty() && unreliable_.empty()) && N > 1)
        result = strongBranchLoop(fracPositions, limits, iterBudget, li.strongIterations, allowEarlyResolve, passes,
                                  heuristicArgument, sb, tallies);
    best = sb.best;
    const double nbAfter = sb.nb;
    BranchCallStats stats;
    stats.candidates = static_cast<int32_t>(N);
    stats.strongBranched = sb.evaluated;
    stats.infeasibleChildren = sb.infeasible;
    stats.cutoffChildren = sb.cutoff;
    stats.solvedChildren = sb.solved;
    // Clamped before the cast, as the 64-bit count may not fit the field.
    stats.strongIterations = static_cast<int32_t>(std::min<int64_t>(sb.iterations, INT32_MAX));
    stats.nodeBound = nbAfter;
    // Recorded before changed bounds turn the result into BranchBoundsChanged, so that the work
    // done still shows up in the totals.
    if (result == BranchDecided && sb.evaluated > 0) AddCallStatistics(stats);

    // The scores belong to a node solution that predates the new bounds, so no child is built from
    // them.
    if (result == BranchDecided && sb.changes != 0) result = BranchBoundsChanged;
    if (result == BranchDecided) {
      // Asked only when the selection is otherwise decided, even if no candidate is left. A
      // nonzero return stops; a nonzero reply replaces the result. The weights are still the
      // perturbed ones at this point.
      if (MipCallback callback = w.GetCallback()) {
        BranchDecisionInfo info;
        info.intInfo = &w.GetIntInfoTable();
        info.dbInfo = &w.GetDbInfoTable();
        info.env = w.GetEnv();
        info.worker = &w;
        info.selector = this;
        if (callback(VnlWhereOptMipBranchDecision, &info, w.GetCallbackUserData()) != 0)
            result = BranchStop;
        else if (info.reply != 0)
            result = info.reply;
      }
    }
    // No candidate left to branch on: the selection is recorded (a second
    // time when it strong-branched) and describes no child.
    if (result == BranchDecided && best < 0) AddCallStatistics(stats);
    if (result == BranchDecided && best >= 0) {
        const int32_t bp = fracPositions[static_cast<size_t>(best)];
        const double x = valueOf(bp);
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(bp, key, lower, upper);
        // A child proven by strong branching in this selection starts from
        // its own objective.
        const double downBound = sb.bestStrong && sb.downValid && sb.downObjective > nbAfter ? sb.downObjective : nbAfter;
        const double upBound = sb.bestStrong && sb.upValid && sb.upObjective > nbAfter ? sb.upObjective : nbAfter;
        bool downByClique = false, upByClique = false;
        // Clique branching needs both children and a column. The two flags report which sides it
        // has taken over; a side it leaves open still gets its variable child below.
        if (sb.downUsable && sb.upUsable && bp >= m && w.GetIntParams().Value(VnlPrmIntMipBranchOnCliques) == 1)
            BranchOnClique(bp, x, downBound, upBound, downByClique, upByClique);
        if (sb.downUsable && !downByClique) {
            // The tolerance lets a value just below an integer count as that integer; 2.4 simply
            // gives 2.
            const double newUpper = std::floor(x + tolInt);
            // The key has to show that an upper bound now exists: lower-only becomes ranged and
            // free becomes upper-only. Other keys already have one and stay.
            uint8_t newKey = key == VnlBndLo ? uint8_t{VnlBndRa} : key == VnlBndFr ? uint8_t{VnlBndUp} : key;
            double newLower = lower;
            // When the new bound meets the old lower one, the variable is fixed: lower bound 0 and
            // x = 0.4 give 0. Both bounds get the identical value, so no gap within the tolerance
            // remains.
            if (HasLowerBound(key) && std::fabs(newUpper - lower) < tolPrim) {
                newKey = VnlBndFx;
                newLower = newUpper;
            }
            addVariableChild(bp, x, key, lower, upper, newKey, newLower, newUpper, downBound, 1);
        }
        if (sb.upUsable && !upByClique) {
            // Mirror of the down child: 2.4 gives 3, upper-only becomes ranged and free becomes
            // lower-only. With an upper bound of 1, x = 0.4 fixes the variable at 1.
            const double newLower = std::ceil(x - tolInt);
            uint8_t newKey = key == VnlBndUp ? uint8_t{VnlBndRa} : key == VnlBndFr ? uint8_t{VnlBndLo} : key;
            double newUpper = upper;
            if (HasUpperBound(key) && std::fabs(upper - newLower) < tolPrim) {
                newKey = VnlBndFx;
                newUpper = newLower;
            }
            addVariableChild(bp, x, key, lower, upper, newKey, newLower, newUpper, upBound, 0);
        }
    }
    // What strong branching did, into the worker's counters: the fixings of
    // the evaluations, the bounds newly set or fixed, and the bounds
    // tightened (the order in which the worker hands them on as fixings, new
    // bounds and tightened bounds).
    const StrongBoundCounts& b = tallies.bounds;
    // These sums reach the counters whatever the result is, because bounds found by strong
    // branching count even when no child was made. Without strong branching they add nothing.
    const int64_t evaluations =
        tallies.evaluation[0] + tallies.evaluation[1] + tallies.evaluation[2] + tallies.evaluation[3];
    const int64_t tightenedBounds = b.rowLowerTightened + b.rowUpperTightened + b.colLowerTightened + b.colUpperTightened;
    const int64_t newBounds = b.rowLowerFixedOrNew + b.rowUpperFixedOrNew + b.colLowerFixedOrNew + b.colUpperFixedOrNew;
    w.SetCounter(105, w.GetCounter(105, false) + evaluations);
    w.SetCounter(106, w.GetCounter(106, false) + newBounds);
    w.SetCounter(107, w.GetCounter(107, false) + tightenedBounds);
    // A bound written by strong branching when it solved the node stands
    // when it is the larger.
    if (current) current->SetBound(std::max(current->GetBound(), nbAfter));
    // Has to come after the last scoring of this selection, and it runs for every result code.
    weights_ = savedWeights;
    return result;
}

}  // namespace mipsolver
