#pragma once

// The branching selection of a tree worker: scores the fractional candidates
// of a node from their branching history (pseudocosts, inferences, branch
// logs), lock scores, domain widths and fractionality, and describes the two
// children of the best one. One selector per worker, entered only from the
// worker's thread.

#include <cstdint>
#include <utility>
#include <vector>

#include "memmanager/MemStl.h"
#include "tree/Node.h"

namespace mipsolver {

class TreeWorker;
class LcgRandom;

// Branching rules (values of the branching-rule parameter).
enum : int32_t {
    VnlMipBranchAuto = 0,
    VnlMipBranchMinInfeasible = 1,
    VnlMipBranchMaxInfeasible = 2,
    VnlMipBranchStrongBranching = 3,
    VnlMipBranchPseudoCost = 4,
    VnlMipBranchPseudoHybrid = 5,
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
};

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

    explicit BranchSelector(TreeWorker* worker) : worker_(worker) {}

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
    int64_t GetIterationTotal() const { return totalStrongIterations_; }
    // Candidates evaluated by strong branching over the whole run.
    int64_t GetStrongBranchedTotal() const { return totalStrongBranched_; }
    // The down and up scores of a position for the worker's branch-weight
    // refresh: its column's branch weight.
    double ColumnDownScore(int32_t variant, int32_t position, double weight) const;
    double ColumnUpScore(int32_t variant, int32_t position, double weight) const;
    void AddStrongBranchImplication(int32_t, bool, int32_t, double, double, double) {}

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
    };
    int32_t strongBranchLoop(const MemVector<int32_t>& fracPositions, const StrongBranchLimits& limits,
                             double iterBudget, int64_t spentBefore, bool allowEarlyResolve, StrongOutcome& out);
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
    int64_t totalStrongIterations_ = 0;
    int64_t totalStrongBranched_ = 0;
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
};

}  // namespace mipsolver
