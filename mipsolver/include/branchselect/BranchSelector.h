#pragma once

// The branching selection of a tree worker: scores the fractional candidates
// of a node from their branching history (pseudocosts, inferences, branch
// logs), lock scores, domain widths and fractionality, and describes the two
// children of the best one. One selector per worker, entered only from the
// worker's thread.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "memmanager/MemStl.h"
#include "rowcol/RowColData.h"
#include "tree/Node.h"

namespace mipsolver {

class TreeWorker;
class LcgRandom;
class Logics;
class MipSolutionPool;

// Branching rules (values of the branching-rule parameter).
enum : int32_t {
    VnlMipBranchAuto = 0,
    VnlMipBranchMinInfeasible = 1,
    VnlMipBranchMaxInfeasible = 2,
    VnlMipBranchStrongBranching = 3,
    VnlMipBranchPseudoCost = 4,
    VnlMipBranchPseudoHybrid = 5,
};

// The statistics of one selection that strong-branched: candidates, those
// evaluated, their infeasible, cut-off and solved children, the simplex
// iterations spent and the node bound at the end.
struct BranchCallStats {
    int32_t candidates = 0;
    int32_t strongBranched = 0;
    int32_t infeasibleChildren = 0;
    int32_t cutoffChildren = 0;
    int32_t solvedChildren = 0;
    int32_t strongIterations = 0;
    double nodeBound = 0.0;
};

// The record the branch-decision callback receives: kind 39, a reply the
// callback may set, the worker's information tables, environment, the
// worker and the selector.
struct BranchDecisionInfo {
    int32_t kind = 39;
    int32_t zero[3] = {0, 0, 0};
    int32_t reply = 0;
    void* intInfo = nullptr;
    void* dbInfo = nullptr;
    void* env = nullptr;
    void* unused = nullptr;
    void* worker = nullptr;
    void* selector = nullptr;
    int32_t zeros[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The statistics of one candidate that the candidate scores compare with
// their references ("down": the child whose upper bound is lowered).
struct BranchScoreInputs {
    double frac = 0.5;
    double branchPriority = 1.0, branchPriorityRef = 1.0;
    double rootDistance = 0.0;
    double width = 1.0, widthRef = 1.0;
    double fracScore = 1.0, fracScoreRef = 1.0;
    double implicationsADown = 0.0, implicationsAUp = 0.0, implicationsARef = 0.0;
    double implicationsBDown = 0.0, implicationsBUp = 0.0, implicationsBRef = 0.0;
    double inferenceDown[4] = {0, 0, 0, 0}, inferenceUp[4] = {0, 0, 0, 0};
    double inferenceDownRef[4] = {0, 0, 0, 0}, inferenceUpRef[4] = {0, 0, 0, 0};
    double pseudoCostDown = 1.0, pseudoCostUp = 1.0, pseudoCostDownRef = 1.0, pseudoCostUpRef = 1.0;
    double secondaryDown = 0.0, secondaryUp = 0.0, secondaryDownRef = 0.0, secondaryUpRef = 0.0;
    double smoothedDown = 0.0, peakDown = 0.0, smoothedUp = 0.0, peakUp = 0.0;
    double smoothedDownRef = 0.0, peakDownRef = 0.0, smoothedUpRef = 0.0, peakUpRef = 0.0;
    double branchLogDown[4] = {0, 0, 0, 0}, branchLogUp[4] = {0, 0, 0, 0};
    double branchLogDownRef[4] = {0, 0, 0, 0}, branchLogUpRef[4] = {0, 0, 0, 0};
    double locksDown = 0.0, locksUp = 0.0, locksDownRef = 0.0, locksUpRef = 0.0;
    double nearIntegralThreshold = 1e-4;
    // Strong-branched candidates only: measured gains and look-ahead bounds.
    double gainDown = 0.0, gainUp = 0.0;
    double farkasBoundDown = 0.0, farkasBoundUp = 0.0, dualBoundDown = 0.0, dualBoundUp = 0.0;
    double farkasBoundDownRef = 0.0, farkasBoundUpRef = 0.0, dualBoundDownRef = 0.0, dualBoundUpRef = 0.0;
};

// The history of one direction of one variable, for the history scores.
struct HistoryScoreInputs {
    double distance = 1.0;
    double inference[4] = {0, 0, 0, 0}, inferenceRef[4] = {0, 0, 0, 0};
    double pseudoCost = 0.0, pseudoCostRef = 1.0;
    double secondary = 0.0, secondaryRef = 0.0;
    double branchLog[4] = {0, 0, 0, 0}, branchLogRef[4] = {0, 0, 0, 0};
    double width = 1.0, widthRef = 1.0;
    double fracScore = 1.0, fracScoreRef = 1.0;
    double locks = 1.0, locksRef = 1.0;
};

// The references of the history tables: averages raised to a floor, so that
// a table without observations still compares on a positive scale.
struct HistoryReferences {
    double inferenceDown[4], inferenceUp[4];
    double pseudoCostDown, pseudoCostUp, secondaryDown, secondaryUp;
    double branchLogDown[4], branchLogUp[4];
};

// The weights of the candidate scores; the ones marked perturbed are
// multiplied by a random factor in [0.99, 1.01] for one selection.
struct BranchWeights {
    double branchPriority = 1.0;
    double farkasBound = 0.3;
    double dualBound = 0.3;
    double implicationsA = 0.5;
    double implicationsB = 0.1;
    // Perturbed, in the order of their perturbation.
    double inference[4] = {2e-5, 5e-5, 3e-4, 6e-4};
    double pseudoCost = 1.2;
    double pseudoCostRatio = 0.05;
    double branchLog[4] = {0.05, 0.2, 0.2, 0.02};
    double fractionality = 1e-5;
    double width = 1e-4;
    double fracScore = 5e-4;
    double locks = 0.05;
    double rootDistance = 0.05;
    bool operator==(const BranchWeights&) const = default;
};

// The weights of the history scores.
struct HistoryWeights {
    double branchPriority = 1.0;
    double inference[4] = {0.002, 0.005, 0.003, 0.006};
    double estimate = 0.5;
    double pseudoCostRatio = 0.05;
    double branchLog[4] = {0.05, 0.3, 0.3, 0.02};
    double width = 1e-4;
    double fractionality = 0.5;
    double fracScore = 0.005;
    double locks = 0.5;
    bool operator==(const HistoryWeights&) const = default;
};

// What a selection may spend on strong branching, from the worker's
// statistics and the rule.
struct StrongBranchLimitInputs {
    int32_t rule = 0;
    int32_t passes = 0;
    int32_t candidates = 0;  // N
    bool atRoot = false;
    bool diving = false;
    bool strongInit = true;  // the strong-initialisation parameter is not 0
    int32_t depth = 0;
    int64_t rootIterations = 0;         // K1
    int64_t rootStrongIterations = 0;   // K4
    int64_t nodeFirstIterations = 0;    // K38
    int64_t treeIterations = 0;         // K39
    int64_t strongIterations = 0;       // K42
    int64_t aliveNodes = 0;             // K66
    int64_t solvedNodes = 0;            // K72
    int64_t maxDepth = 0;               // K73
    int64_t lpNonzeros = 0;             // entries of the node LP's column matrix
    int32_t columns = 0;                // n
};

struct StrongBranchLimits {
    int32_t maxCandidatesRoot = 0;  // Lmax
    int32_t candidates = 0;         // L
    int32_t minTake = 0;
    int32_t maxNoImprove = 0;
    int32_t iterLimit = 0;
    int64_t budget = 0;  // ceiling of the strong-branching iteration counter
    int32_t reliability = 0;  // eta
    double recheckAge = 0.0;  // cp
    int64_t workLimit = 0;    // propagation work of one child evaluation
};

// One strong-branching trial of the current selection: the position tried
// (negative: ignore the element), its fractional part, and per child the
// outcome (a ChildOutcome code), LP value (-DBL_MAX when none), gain and
// secondary measure.
struct StrongBranchElem {
    int32_t position = -1;
    double frac = 0.0;
    int32_t downOutcome = 0, upOutcome = 0;
    double downValue = -1.7976931348623157e308, upValue = -1.7976931348623157e308;
    double downGain = 0.0, upGain = 0.0;
    double downSecondary = 0.0, upSecondary = 0.0;
};

// Bound changes made by strong branching: for rows and columns, lower and
// upper bounds, those that fixed the variable or gave it a bound on a side
// that had none, and those that moved an existing bound.
struct StrongBoundCounts {
    int64_t total = 0;
    int64_t rowLowerFixedOrNew = 0, rowLowerTightened = 0, rowUpperFixedOrNew = 0, rowUpperTightened = 0;
    int64_t colLowerFixedOrNew = 0, colLowerTightened = 0, colUpperFixedOrNew = 0, colUpperTightened = 0;
    // Counts one change of a bound of the position: lower or upper side, the
    // key before and after it.
    void Count(bool row, bool lowerSide, uint8_t keyBefore, uint8_t keyAfter);
};

// The stored dual data of one solution for the look-ahead: its objective and
// its row duals and reduced costs (rows first, then columns).
struct LookAheadDuals {
    double objective = 0.0;
    const double* rowDuals = nullptr;
    const double* reducedCosts = nullptr;
};

// The bounds a stored dual solution (or Farkas ray) with objective o and dual
// value r at a position gives the down and up child of branching the
// position at x between its finite bounds lower and upper (-DBL_MAX or
// DBL_MAX when absent); the screens and the implied-bound pass share it.
double DualChildBoundDown(double o, double r, double x, double upper, double tolInt, double tolDual);
double DualChildBoundUp(double o, double r, double x, double lower, double tolInt, double tolDual);

class BranchSelector {
public:
    // Result codes of a selection.
    enum : int32_t {
        BranchDecided = 0,
        BranchStop = 1,
        BranchTimeLimit = 2,
        BranchPruned = 4,
        BranchBoundsChanged = 5,
        BranchCutOff = 6,
        BranchInfeasible = 7,
        BranchUnbounded = 8,
        BranchSolved = 9,
    };

    explicit BranchSelector(TreeWorker* worker);

    // Empties the children.
    void Reset() { children_.clear(); }
    // Chooses how to branch the current node among the fractional positions
    // (rows first, then columns); a rule above 5 is an internal error. The
    // children are left for GetChild.
    int32_t SelectBranch(int32_t rule, const MemVector<int32_t>& fracPositions, const MemVector<double>& fracParts,
                         const MemVector<double>& fracWidths, const MemVector<double>& fracScores,
                         bool allowEarlyResolve, bool noExtraWork, int32_t passes, int32_t heuristicArgument);
    int32_t GetNumChildren() const { return static_cast<int32_t>(children_.size()); }
    const BranchVar& GetChild(int32_t i) const { return children_[static_cast<size_t>(i)]; }
    // Simplex iterations of strong branching over the whole run, whatever
    // the selections ended with: the worker counts a call's iterations from
    // it.
    int64_t GetIterationTotal() const { return spentStrongIterations_; }

    // ---- Selection statistics ------------------------------------------------------
    // Appends the record and adds its first six fields to the running totals.
    void AddCallStatistics(const BranchCallStats& stats);
    const MemVector<BranchCallStats>& GetCallStatistics() const { return callStats_; }
    // Running totals over the recorded selections.
    int64_t GetTotalCandidates() const { return totalCandidates_; }
    int64_t GetTotalStrongBranched() const { return totalStrongBranched_; }
    int64_t GetTotalInfeasibleChildren() const { return totalInfeasibleChildren_; }
    int64_t GetTotalCutoffChildren() const { return totalCutoffChildren_; }
    int64_t GetTotalSolvedChildren() const { return totalSolvedChildren_; }
    int64_t GetTotalStrongIterations() const { return totalStrongIterations_; }
    // The down and up scores of a position for the worker's branch-weight
    // refresh: its history scores (VariableScoreDown, VariableScoreUp); the
    // variant and the weight change nothing. Each advances the random
    // generator by one draw.
    double ColumnDownScore(int32_t variant, int32_t position, double weight) const;
    double ColumnUpScore(int32_t variant, int32_t position, double weight) const;
    void AddStrongBranchImplication(int32_t, bool, int32_t, double, double, double) {}

    // Appends a list child: every listed position gets its new key and
    // bounds (the arrays are copied).
    void AddCliqueBranch(int32_t index, double value, int32_t count, const int32_t* indices, const double* values,
                         const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers,
                         const uint8_t* newKeys, const double* newLowers, const double* newUppers,
                         double childBound, uint8_t direction);
    // With branching on cliques: the smallest active clique of capacity 1
    // holding column position b with at least two fractional members,
    // divided into two lists, each child fixing its list's literals to
    // false. False when no clique qualifies.
    bool BranchOnClique(int32_t b, double x, double downBound, double upBound, bool& downDescribed,
                        bool& upDescribed);

    // ---- Strong-branching records -------------------------------------------------
    void ResetStrongBranching() { elems_.clear(); }
    void OpenStrongBranchElem(int32_t position);
    void SetStrongBranchResult(double frac, int32_t downOutcome, double downValue, double downGain,
                               double downSecondary, int32_t upOutcome, double upValue, double upGain,
                               double upSecondary);
    const MemVector<StrongBranchElem>& GetStrongBranchElems() const { return elems_; }
    // Re-examines the trials of this selection against the worker's current
    // cutoff: children that became cut off fix their variable to the other
    // side (chosen becomes -1 when it is one of them); 9 when a trial with an
    // integral child now shows the node finished (its bound is raised).
    int32_t ApplyStrongBranchResults(int32_t& chosen, StrongBoundCounts& counts);
    void LearnPseudoCostsFromStrongBranching();
    void LogBranchDown(int32_t position, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
    void LogBranchUp(int32_t position, int32_t v1, int32_t v2, int32_t v3, int32_t v4);
    // Appends one completed trial to the strong-branching history.
    void AddTrial(int32_t position, double value, int32_t downOutcome, int32_t upOutcome, double downValue,
                  double upValue);
    size_t GetNumTrials() const { return trialPositions_.size(); }

    // The bounds of the two children of branching on position from the
    // stored dual solutions (or rays) of pool, with a best-first look-ahead
    // of up to nodeLimit nodes over the candidate positions: 5 when a child
    // is cut off (newLower or newUpper written), else 0.
    int32_t DualLookAheadBound(int32_t position, double& newLower, double& newUpper, double& downBound,
                               double& upBound, const MemVector<int32_t>& candidates, const MipSolutionPool& pool,
                               int32_t solutionLimit, int32_t nodeLimit, double cutoff, const RowColData& rowBounds,
                               const RowColData& colBounds, bool recompute, bool noOffset);
    // The look-ahead over given dual data: node values by position (rows
    // first), bounds of rows and columns; what DualLookAheadBound computes.
    static int32_t LookAheadBound(int32_t position, int32_t m, int32_t n, const double* values,
                                  double& newLower, double& newUpper, double& downBound, double& upBound,
                                  const int32_t* candidates, int32_t numCandidates, const LookAheadDuals* duals,
                                  int32_t numDuals, int32_t nodeLimit, double cutoff, const RowColData& rowBounds,
                                  const RowColData& colBounds);

    // ---- Implication statistics ---------------------------------------------------
    // For every binary fractional candidate (the worker's fractional list)
    // the implications of logics: statistic A (implied fixings and moved
    // fractional integers) and B (the cost of the implied moves) by
    // direction, and their means over the candidates. With reset the arrays
    // are first made rows + columns zeros; otherwise the call adds to them.
    void PrepareImplicationStatistics(const Logics& logics, double& implicationsARef, double& implicationsBRef,
                                      MemVector<double>& implicationsADown, MemVector<double>& implicationsBDown,
                                      MemVector<double>& implicationsAUp, MemVector<double>& implicationsBUp,
                                      bool reset);

    // ---- History score of one variable ---------------------------------------------
    double VariableScoreDown(int32_t position) const;
    double VariableScoreUp(int32_t position) const;
    // The same with the shared tables' references read once for a sweep
    // over many positions (VariableScoreReferences); equal scores while the
    // tables do not change.
    HistoryReferences VariableScoreReferences() const;
    double VariableScoreDown(int32_t position, const HistoryReferences& refs) const;
    double VariableScoreUp(int32_t position, const HistoryReferences& refs) const;
    // Blends both history scores of each column position rowOffset +
    // columns[i] into weights[i] as (down + weights[i] + up) / 3, with the
    // scores and random draws of VariableScoreDown then VariableScoreUp of
    // each column in turn. The scores before their random factor are kept and
    // serve again while no history table, weight or column changed, as
    // between the LP solves of one node.
    void BlendHistoryScores(int32_t rowOffset, const int32_t* columns, int32_t count, double* weights);
    // The diving scores of rounding a position by distance (the fractional
    // part down, one minus it up), with the candidate's width and
    // fractionality score; the NoCost variants leave the pseudo-cost estimate
    // and ratio out. Each perturbs the history weights for the call only and
    // advances the random generator (29 draws, 25 without cost).
    double DivingScoreDown(int32_t position, double distance, double width, double fracScore);
    double DivingScoreUp(int32_t position, double distance, double width, double fracScore);
    double DivingScoreDownNoCost(int32_t position, double distance, double width, double fracScore);
    double DivingScoreUpNoCost(int32_t position, double distance, double width, double fracScore);

    // Candidate and history scores; each advances the random generator.
    double HybridScore(const BranchScoreInputs& in, LcgRandom& random) const;
    double StrongBranchScore(const BranchScoreInputs& in, LcgRandom& random) const;
    double HistoryScoreDown(const HistoryScoreInputs& in, LcgRandom& random) const { return historyScore(in, random); }
    double HistoryScoreUp(const HistoryScoreInputs& in, LcgRandom& random) const { return historyScore(in, random); }
    static StrongBranchLimits ComputeLimits(const StrongBranchLimitInputs& in);
    // The order of strong branching: both lists sorted by decreasing score
    // (stably), then taken alternately from the front, unexplored first, up
    // to limit entries.
    static void BuildStrongOrder(std::vector<std::pair<int32_t, double>>& unexplored,
                                 std::vector<std::pair<int32_t, double>>& unreliable, int32_t limit, int32_t minTake,
                                 std::vector<int32_t>& order);

    void SetRule(int32_t rule) { rule_ = rule; }
    int32_t GetRule() const { return rule_; }
    const BranchWeights& GetWeights() const { return weights_; }
    const HistoryWeights& GetHistoryWeights() const { return historyWeights_; }

    // Relative value of a statistic against its reference, and the signed
    // ratio of the secondary measure.
    static double Relative(double x, double r) { return 1.0 - 1.0 / (x / r + 1.0); }
    static double SignedRatio(double a, double b);

private:
    // What strong branching leaves for the decision: the best candidate (an
    // index into the candidate lists), its children's objectives when it was
    // evaluated here, which children are worth creating, the bound changes
    // made and the node bound.
    struct StrongOutcome {
        int32_t best = -1;
        double bestScore = 0.0, tie = 1e50;
        bool bestStrong = false, downValid = false, upValid = false;
        double downObjective = 0.0, upObjective = 0.0;
        bool downUsable = true, upUsable = true;
        int64_t changes = 0;
        double nb = 0.0;
        // Candidates evaluated, their solved, infeasible and cut-off
        // children, and the simplex iterations spent.
        int32_t evaluated = 0, solved = 0, infeasible = 0, cutoff = 0;
        int64_t iterations = 0;
    };
    // Strong-branching tallies of one selection for the worker's counters:
    // the child-evaluation counts and the bound counts.
    struct SelectionTallies {
        int64_t evaluation[4] = {0, 0, 0, 0};
        StrongBoundCounts bounds;
    };
    int32_t strongBranchLoop(const MemVector<int32_t>& fracPositions, const StrongBranchLimits& limits,
                             double iterBudget, int64_t spentBefore, bool allowEarlyResolve, int32_t passes,
                             int32_t heuristicArgument, StrongOutcome& out, SelectionTallies& tallies);
    // The screens run before scoring: probing both children of every
    // candidate, then the look-ahead over stored dual solutions and Farkas
    // rays. 0, 5 (bounds tightened), 6 (cut off) or 7 (infeasible).
    int32_t screenCandidates(const MemVector<int32_t>& fracPositions, const MemVector<double>& fracParts,
                             bool noExtraWork);
    int32_t probeScreen(const MemVector<int32_t>& fracPositions);
    int32_t dualScreen(bool farkas);
    // Per-position counts of children outside the bounds implied by the node
    // LP's objective (and the stored rays), for the reliability rule.
    void countChildrenOutsideImpliedBounds(const MemVector<int32_t>& fracPositions,
                                           const MemVector<double>& fracParts, int32_t& onlyDown, int32_t& onlyUp,
                                           int32_t& both);
    double variableScore(int32_t position, bool down, const HistoryReferences& refs) const;
    // The history score before its random factor and the binary bonus.
    double variableBase(int32_t position, bool down, const HistoryReferences& refs) const;
    bool isBinary(int32_t position) const;
    double historyBase(const HistoryScoreInputs& in) const;
    // The small random factor every score ends with: one draw.
    static double withRandomFactor(double score, LcgRandom& random);
    double divingScore(int32_t position, double distance, double width, double fracScore, bool down, bool noCost);
    // The candidate's branch-log values from the shared table.
    void refreshBranchLogInputs(int32_t position, BranchScoreInputs& in) const;
    double candidateScore(const BranchScoreInputs& in, LcgRandom& random, bool strong) const;
    double historyScore(const HistoryScoreInputs& in, LcgRandom& random) const;
    void perturbWeights(LcgRandom& random);
    void addVariableChild(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper,
                          uint8_t newKey, double newLower, double newUpper, double childBound, uint8_t direction);

    TreeWorker* worker_;
    std::vector<BranchVar> children_;
    int32_t rule_ = 0;
    BranchWeights weights_;
    HistoryWeights historyWeights_;
    // One record per selection that strong-branched, and the totals of
    // their first six fields.
    MemVector<BranchCallStats> callStats_;
    int64_t totalCandidates_ = 0, totalStrongBranched_ = 0, totalInfeasibleChildren_ = 0;
    int64_t totalCutoffChildren_ = 0, totalSolvedChildren_ = 0, totalStrongIterations_ = 0;
    int64_t spentStrongIterations_ = 0;
    // Per-candidate scratch of a selection, kept to avoid reallocation.
    std::vector<double> downLockScores_, upLockScores_;
    std::vector<BranchScoreInputs> inputs_;
    // Candidates to strong-branch: {candidate index, score}.
    std::vector<std::pair<int32_t, double>> unexplored_, unreliable_;
    std::vector<int32_t> strongOrder_;
    // How often each position was strong-branched (rows first).
    std::vector<int32_t> strongBranchCount_;
    // The evaluations of this selection: position, fractional part, gains,
    // secondary measures and whether each child gave an objective.
    struct StrongTrial {
        int32_t position;
        double frac, downGain, upGain, downSecondary, upSecondary;
        bool downValid, upValid;
    };
    std::vector<StrongTrial> trials_;
    MemVector<StrongBranchElem> elems_;
    // The strong-branching history of the selection, one entry per trial.
    MemVector<int32_t> trialPositions_;
    MemVector<double> trialValues_;
    MemVector<int32_t> trialDownOutcomes_, trialUpOutcomes_;
    MemVector<double> trialDownValues_, trialUpValues_;
    // Look-ahead bounds of the candidates from the screens, by candidate,
    // with their references.
    MemVector<double> dualBoundDown_, dualBoundUp_, farkasBoundDown_, farkasBoundUp_;
    double dualBoundDownRef_ = 0.0, dualBoundUpRef_ = 0.0, farkasBoundDownRef_ = 0.0, farkasBoundUpRef_ = 0.0;
    // The screens' work list: candidate indices, and the positions and
    // fractional parts of the candidates.
    MemVector<int32_t> work_;
    MemVector<int32_t> workPositions_;
    MemVector<double> workParts_;
    // Implication statistics by position and their references.
    MemVector<double> implADown_, implBDown_, implAUp_, implBUp_;
    double implARef_ = 0.0, implBRef_ = 0.0;
    // Children outside the implied bounds, by position.
    MemVector<int32_t> outsideCount_;
    double lockReferenceDown_ = 1.0, lockReferenceUp_ = 1.0;
    // The history scores before their random factor of the last blend, and
    // what they were computed from.
    struct HistoryBaseCache {
        explicit HistoryBaseCache(const MemStl<int32_t>& alloc)
            : columns(alloc), positions(alloc), down(MemStl<double>(alloc)), up(MemStl<double>(alloc)) {}
        bool valid = false;
        const void* tables[3] = {nullptr, nullptr, nullptr};
        uint64_t revisions[3] = {0, 0, 0};
        HistoryWeights weights;
        double lockDown = 0.0, lockUp = 0.0;
        int32_t rowOffset = 0;
        MemVector<int32_t> columns, positions;
        MemVector<double> down, up;
    };
    HistoryBaseCache baseCache_;
    MemVector<double> lookAheadValues_;
    // The two member lists of a clique branching: positions, values, keys
    // and bounds before and after.
    struct CliqueList {
        std::vector<int32_t> positions;
        std::vector<double> values, oldLowers, oldUppers, newLowers, newUppers;
        std::vector<uint8_t> oldKeys, newKeys;
        void Clear();
        void Add(int32_t position, double value, double fixedAt);
    };
    CliqueList cliqueLists_[2];
    // With a known solution: it must lie in one of the two list children of
    // the node (internal error otherwise).
    void checkCliqueBranchDebug();
    struct CliqueSaved {
        uint8_t key;
        double lower, upper;
    };
    std::vector<CliqueSaved> cliqueSaved_;
    std::vector<int32_t> cliqueOrder_;
    MemVector<int32_t> order_, sortedWork_, sortedPositions_;
    MemVector<double> sortedParts_;
    // The bounds implied by the node's objective value.
    std::unique_ptr<RowColData> impliedRows_, impliedCols_;
    // Collection lists of the implication statistics.
    MemVector<int32_t> implIndices_[4];
    MemVector<double> implValues_[4];
};

}  // namespace mipsolver
