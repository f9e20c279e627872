// Probing at a node of branch and cut: the fractional candidates of the node
// LP are rounded down and up in turn, each trial propagated, and what the two
// outcomes prove becomes fixings, bounds, types and implications of the node
// (globally too at the root), or the proof that the node is infeasible or cut
// off. Quick one-sided probes come first; the expensive full probes run only
// when those changed nothing and the schedule allows, and learn per variable
// which probes pay off.
#include "heuristic/Probing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"
#include "tree/TreeWorker.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/heuristic/tightinf";
// The activity clock of probing.
constexpr int32_t kProbingClock = 10;
// The worker's counters read by the schedule: simplex iterations, node LPs
// solved and the current maximum tree depth.
constexpr int32_t kCounterSimplexIterations = 39;
constexpr int32_t kCounterLpNodes = 79;
constexpr int32_t kCounterMaxDepth = 73;
// Phase 1's one-sided probes follow consequences this deep, this many rows a
// level.
constexpr int32_t kQuickDepth = 3;
constexpr int32_t kQuickRowsPerLevel = 30;
// A full-probing pass spends at most the work of this many full probes whose
// two directions both reach their work limit (as they mostly do): above what
// a pass below the root picks (ten, and those never probed) and a root pass
// of a small model, a cap on a large root, where a pass picks every
// candidate (291 on air04) and took longer than its node LPs.
constexpr int64_t kPassProbes = 50;
// Full probing below the root: after this many skipped nodes, or once
// probes were fruitless this often and the tree has moved on by this many
// simplex iterations or node LPs.
constexpr int64_t kSkippedNodes = 10;
constexpr int64_t kFruitlessProbes = 5;
constexpr int64_t kIterationsSincePass = 100;
constexpr int64_t kLpNodesSincePass = 5;
// A hull of both directions is applied when it adds a side, or tightens a
// side by this relative margin (and the absolute tolerance).
constexpr double kHullRelative = 0.1;
constexpr double kHullTolerance = 1e-6;
// The threshold of the inference table's reading.
constexpr int32_t kInferenceThreshold = 1;

template <class T>
MemVector<T> heurVector(Env& env, size_t n, T value) {
    return MemVector<T>(n, value, MemStl<T>(&env.GetMemory()->Manager(), MemModuleMipHeuristics));
}

// The statuses of a direction of a full probe that end it.
bool conflict(int32_t status) { return status == PropCutoff || status == PropInfeasible; }

}  // namespace

// What probing learns across the nodes a worker processes.
class ProbingData final : public TreeWorkerObject {
public:
    explicit ProbingData(TreeWorker& w)
        : env(w.GetEnv()),
          infeasibleCount(heurVector<int64_t>(*env, size(w), 0)),
          fixingCount(heurVector<int64_t>(*env, size(w), 0)),
          probeCount(heurVector<int64_t>(*env, size(w), 0)),
          lastProbedNode(heurVector<int64_t>(*env, size(w), -1)),
          tightenedCount(heurVector<int64_t>(*env, size(w), 0)),
          newBoundCount(heurVector<int64_t>(*env, size(w), 0)),
          propagatedFixingCount(heurVector<int64_t>(*env, size(w), 0)),
          integerFixingCount(heurVector<int64_t>(*env, size(w), 0)),
          implicationCount(heurVector<int64_t>(*env, size(w), 0)),
          candidates(MemStl<ProbeCandidate>(&env->GetMemory()->Manager(), MemModuleMipHeuristics)) {}

    static size_t size(TreeWorker& w) { return static_cast<size_t>(w.GetNumRows()) + w.GetNumCols(); }

    // The sums of the seven statistics, in ProbeStat order.
    int64_t Sum(int32_t k) const {
        switch (k) {
            case ProbeStatInfeasible: return infeasibleSum;
            case ProbeStatFixing: return fixingSum;
            case ProbeStatTightened: return tightenedSum;
            case ProbeStatNewBound: return newBoundSum;
            case ProbeStatPropagatedFixing: return propagatedFixingSum;
            case ProbeStatIntegerFixing: return integerFixingSum;
            default: return implicationSum;
        }
    }
    int64_t Count(int32_t k, int32_t p) const {
        const auto i = static_cast<size_t>(p);
        switch (k) {
            case ProbeStatInfeasible: return infeasibleCount[i];
            case ProbeStatFixing: return fixingCount[i];
            case ProbeStatTightened: return tightenedCount[i];
            case ProbeStatNewBound: return newBoundCount[i];
            case ProbeStatPropagatedFixing: return propagatedFixingCount[i];
            case ProbeStatIntegerFixing: return integerFixingCount[i];
            default: return implicationCount[i];
        }
    }

    Env* env;
    int64_t totalProbes = 0;
    int64_t nodesSkipped = 0;
    int64_t fruitlessProbes = 0;
    int64_t lastPassNode = -1;
    int64_t lastPassLpNodes = 0;
    int64_t lastPassIterations = 0;
    int64_t infeasibleSum = 0;
    int64_t fixingSum = 0;
    int64_t changeSum = 0;
    int64_t tightenedSum = 0;
    int64_t newBoundSum = 0;
    int64_t propagatedFixingSum = 0;
    int64_t integerFixingSum = 0;
    int64_t implicationSum = 0;
    MemVector<int64_t> infeasibleCount;
    MemVector<int64_t> fixingCount;
    MemVector<int64_t> probeCount;
    MemVector<int64_t> lastProbedNode;
    MemVector<int64_t> tightenedCount;
    MemVector<int64_t> newBoundCount;
    MemVector<int64_t> propagatedFixingCount;
    MemVector<int64_t> integerFixingCount;
    MemVector<int64_t> implicationCount;
    // The selection's view of the candidates of a pass; kept for its room.
    MemVector<ProbeCandidate> candidates;
};

namespace {

// The arrays one direction of a full probe exports into, over the worker's
// rows and columns; taken once per pass.
struct ProbeSide {
    explicit ProbeSide(Env& env)
        : rowIndices(env, PoolRows, kFile, 101),
          rowTypes(env, PoolRows, kFile, 102),
          rowKeys(env, PoolRows, kFile, 103),
          rowLowers(env, PoolRows, kFile, 104),
          rowUppers(env, PoolRows, kFile, 105),
          colIndices(env, PoolColumns, kFile, 106),
          colTypes(env, PoolColumns, kFile, 107),
          colKeys(env, PoolColumns, kFile, 108),
          colLowers(env, PoolColumns, kFile, 109),
          colUppers(env, PoolColumns, kFile, 110) {}

    // Clears the counts and points the propagation's output at the arrays.
    DomainPropProbeSide& Reset() {
        out = DomainPropProbeSide{};
        out.rowIndices = rowIndices.Get();
        out.rowTypes = reinterpret_cast<uint8_t*>(rowTypes.Get());
        out.rowKeys = reinterpret_cast<uint8_t*>(rowKeys.Get());
        out.rowLowers = rowLowers.Get();
        out.rowUppers = rowUppers.Get();
        out.columnIndices = colIndices.Get();
        out.columnTypes = reinterpret_cast<uint8_t*>(colTypes.Get());
        out.columnKeys = reinterpret_cast<uint8_t*>(colKeys.Get());
        out.columnLowers = colLowers.Get();
        out.columnUppers = colUppers.Get();
        return out;
    }

    SmartPtr<int32_t> rowIndices;
    SmartPtr<char> rowTypes, rowKeys;
    SmartPtr<double> rowLowers, rowUppers;
    SmartPtr<int32_t> colIndices;
    SmartPtr<char> colTypes, colKeys;
    SmartPtr<double> colLowers, colUppers;
    DomainPropProbeSide out;
};

// One call of the heuristic at the worker's node.
class Probing {
public:
    Probing(TreeWorker& w, ProbingData& d)
        : worker(w),
          data(d),
          env(*w.GetEnv()),
          m(w.GetNumRows()),
          n(w.GetNumCols()),
          atRoot(w.IsAtRoot()),
          diving(w.IsDiving()),
          tolInt(w.GetDbParams().Value(VnlPrmDbMipTolInt)),
          tolPrim(w.GetDbParams().Value(VnlPrmDbSimTolPrim)),
          node(w.GetCurrentNode()) {
        nodeNumber = node ? node->GetSequence() : -1;
        depth = node ? node->GetDepth() : 0;
    }

    int32_t Run() {
        const int64_t changesAtEntry = data.changeSum;
        int32_t changes = 0;
        int32_t result = quickProbing(changes);
        const bool samePassNode = nodeNumber == data.lastPassNode;
        bool full = false;
        if (result != HeurCutOffCode && result != HeurInfeasibleCode && changes == 0) {
            if (atRoot) {
                full = true;
            } else if (!diving && !samePassNode) {
                const int64_t iterations = worker.GetCounter(kCounterSimplexIterations, true);
                const int64_t lpNodes = worker.GetCounter(kCounterLpNodes, true);
                full = data.nodesSkipped > kSkippedNodes || data.lastPassLpNodes == 0 ||
                       (data.fruitlessProbes > kFruitlessProbes &&
                        (iterations - data.lastPassIterations >= kIterationsSincePass ||
                         lpNodes - data.lastPassLpNodes >= kLpNodesSincePass));
            }
        }
        if (!full) {
            if (!diving && !samePassNode) ++data.nodesSkipped;
            return result;
        }
        result = fullProbing();
        if (result == 0 && data.changeSum > changesAtEntry) result = HeurBoundsChangedCode;
        return result;
    }

private:
    static constexpr int32_t HeurBoundsChangedCode = TreeWorker::HeurBoundsChanged;
    static constexpr int32_t HeurCutOffCode = TreeWorker::HeurCutOff;
    static constexpr int32_t HeurInfeasibleCode = TreeWorker::HeurInfeasible;

    double value(int32_t p) const {
        const MipSolution& s = worker.GetNodeSolution();
        return p < m ? s.GetXsConst()[p] : s.GetXxConst()[p - m];
    }
    uint8_t localType(int32_t p) const {
        return p < m ? worker.GetLocalRowBounds().GetTypes()[p] : worker.GetLocalColBounds().GetTypes()[p - m];
    }
    bool isBinaryColumn(int32_t p) const { return p >= m && localType(p) == VnlVarTypeBin; }

    // Whether the cliques and covers of both Logics allow fixing binary
    // column p at x.
    bool coversAllow(int32_t p, double x) {
        const RowColData& R = worker.GetLocalRowBounds();
        const RowColData& C = worker.GetLocalColBounds();
        Logics& G = worker.GetGlobalLogics();
        Logics& L = worker.GetLocalLogics();
        CoverGraph* graphs[4] = {&G.GetCliqueGraph(), &L.GetCliqueGraph(), &G.GetCoverGraph(), &L.GetCoverGraph()};
        for (CoverGraph* graph : graphs) {
            Cover* violated = nullptr;
            if (graph->IsFixingFeasible(p, x, &violated)) continue;
            if (!violated) return false;
            if (!violated->IsFeasibleAfterFixing(p, x, m, R.GetBoundKeys(), R.GetLowerBounds(), R.GetUpperBounds(),
                                                 C.GetBoundKeys(), C.GetLowerBounds(), C.GetUpperBounds()))
                return false;
        }
        return true;
    }

    // Whether a one-sided probe implied a bound beyond the opposite node
    // bound of a column: the depth-limited probe does not compare what it
    // implies with the bounds it did not follow, so the direction is
    // infeasible although the probe succeeded. Applying such a bound would
    // leave a fixed column whose bounds cross, which the fixing counts of
    // the cliques and covers read two ways.
    bool crossesNodeBounds(const SparseVector<char>& keys, const SparseVector<double>& lowers,
                           const SparseVector<double>& uppers) {
        for (int32_t q = 0; q < keys.Nnz(); ++q) {
            const int32_t j = keys.Items()[q].index;
            const auto key = static_cast<uint8_t>(keys.Items()[q].value);
            uint8_t nodeKey;
            double nodeLower, nodeUpper;
            worker.GetLocalBound(m + j, nodeKey, nodeLower, nodeUpper);
            if (HasLowerBound(key) && HasUpperBound(nodeKey) && lowers.GetValue(j) > nodeUpper + tolPrim) return true;
            if (HasUpperBound(key) && HasLowerBound(nodeKey) && uppers.GetValue(j) < nodeLower - tolPrim) return true;
        }
        return false;
    }

    // Phase 1: the one-sided probes of every candidate; changes counts the
    // bounds it changed.
    int32_t quickProbing(int32_t& changes) {
        const MemVector<int32_t>& candidates = worker.GetFracVars();
        if (candidates.empty()) return 0;
        SparseVector<char> downKeys(env, n, PoolColumns, true), upKeys(env, n, PoolColumns, true);
        SparseVector<double> downLowers(env, n, PoolColumns, true), upLowers(env, n, PoolColumns, true);
        SparseVector<double> downUppers(env, n, PoolColumns, true), upUppers(env, n, PoolColumns, true);
        const auto limit = static_cast<int64_t>(std::max(0.1 * m, 0.1 * n));
        DomainProp& prop = worker.GetDomainProp();
        int32_t result = 0;
        for (const int32_t p : candidates) {
            const double x = value(p);
            const double d = std::floor(x + tolInt);
            const double u = std::ceil(x - tolInt);
            const bool binary = isBinaryColumn(p);
            const auto probe = [&](bool down, SparseVector<char>& keys, SparseVector<double>& lowers,
                                   SparseVector<double>& uppers, uint8_t& cutoff) {
                keys.Clear();
                lowers.Clear();
                uppers.Clear();
                cutoff = 0;
                const double target = down ? d : u;
                // An earlier candidate's consequences may have moved p's node
                // bounds past the target since the candidate list was made.
                uint8_t nodeKey;
                double nodeLower, nodeUpper;
                worker.GetLocalBound(p, nodeKey, nodeLower, nodeUpper);
                if (down ? HasLowerBound(nodeKey) && target < nodeLower - tolPrim
                         : HasUpperBound(nodeKey) && target > nodeUpper + tolPrim)
                    return false;
                if (binary && !coversAllow(p, target)) return false;
                const bool ok = down ? prop.ProbeUpperBound(p, target, 0, kQuickDepth, kQuickRowsPerLevel, limit,
                                                            &keys, &lowers, &uppers, &cutoff)
                                     : prop.ProbeLowerBound(p, target, 0, kQuickDepth, kQuickRowsPerLevel, limit,
                                                            &keys, &lowers, &uppers, &cutoff);
                return ok && cutoff == 0 && !crossesNodeBounds(keys, lowers, uppers);
            };
            uint8_t downCutoff = 0, upCutoff = 0;
            const bool downOk = probe(true, downKeys, downLowers, downUppers, downCutoff);
            const bool upOk = probe(false, upKeys, upLowers, upUppers, upCutoff);
            if (downCutoff != 0 && upCutoff != 0) return HeurCutOffCode;
            if (!downOk && !upOk) return HeurInfeasibleCode;
            if (downOk == upOk) continue;
            // One direction fails: the other holds at the node, with what its
            // probe implied.
            ++changes;
            double bound = downOk ? d : u;
            if (downOk)
                worker.TightenLocalUpper(p, bound, atRoot, true, true, true);
            else
                worker.TightenLocalLower(p, bound, atRoot, true, true, true);
            const SparseVector<char>& keys = downOk ? downKeys : upKeys;
            const SparseVector<double>& lowers = downOk ? downLowers : upLowers;
            const SparseVector<double>& uppers = downOk ? downUppers : upUppers;
            for (int32_t q = 0; q < keys.Nnz(); ++q) {
                const int32_t j = keys.Items()[q].index;
                const auto key = static_cast<uint8_t>(keys.Items()[q].value);
                if (HasLowerBound(key)) {
                    double lower = lowers.GetValue(j);
                    worker.TightenLocalLower(m + j, lower, atRoot, true, true, true);
                }
                if (HasUpperBound(key)) {
                    double upper = uppers.GetValue(j);
                    worker.TightenLocalUpper(m + j, upper, atRoot, true, true, true);
                }
                ++changes;
            }
            result = HeurBoundsChangedCode;
        }
        return result;
    }

    // Phase 2.
    int32_t fullProbing() {
        data.nodesSkipped = 0;
        const MemVector<int32_t>& candidates = worker.GetFracVars();
        const MemVector<double>& fractions = worker.GetFracParts();
        const auto count = static_cast<int32_t>(candidates.size());
        if (count == 0) return 0;
        DomainProp& prop = worker.GetDomainProp();
        const int64_t savedLimit = prop.GetWorkLimit();
        const int64_t lpSize = static_cast<int64_t>(worker.GetNumLpRowsWithCuts()) + worker.GetNumLpCols();
        prop.SetWorkLimit(std::max(3 * worker.GetLpColMatrix().GetStoredNonzeros(), 15 * lpSize));
        int32_t result = 0;
        try {
            SmartPtr<IdxPair<double>> work(env, PoolRowsAndColumns, kFile, 201);
            const int32_t chosen = select(candidates, fractions, work.Get());
            if (chosen > 0) {
                data.lastPassLpNodes = worker.GetCounter(kCounterLpNodes, true);
                data.lastPassIterations = worker.GetCounter(kCounterSimplexIterations, true);
                data.lastPassNode = nodeNumber;
            }
            const bool debugChecks =
                worker.GetDebugSolution() && worker.IsDebugSolutionActive() && !worker.IsTentative();
            if (debugChecks) worker.CheckLogicsDebug();
            ProbeSide down(env), up(env);
            SparseVector<int32_t> rowPlace(env, m, PoolRows, true);
            SparseVector<int32_t> colPlace(env, n, PoolColumns, true);
            // The pass counts the propagation work of its probes and stops
            // once it has spent the work of kPassProbes probes at their
            // limit: a pass at the root takes every candidate, and on a
            // large root their probes cost more than the node LP.
            const int64_t budget = 2 * kPassProbes * prop.GetWorkLimit();
            int64_t spent = 0;
            for (int32_t q = 0; q < chosen && result == 0 && spent < budget; ++q) {
                // A candidate's probes are short, a pass over thousands of
                // them is not: the time limit and a stop end the pass.
                if (worker.IsPastTimeOrStopped()) break;
                const int32_t p = candidates[static_cast<size_t>(work[static_cast<size_t>(q)].index)];
                result = probe(p, down, up, rowPlace, colPlace, debugChecks);
                spent += down.out.work + up.out.work;
            }
        } catch (...) {
            prop.SetWorkLimit(savedLimit);
            throw;
        }
        prop.SetWorkLimit(savedLimit);
        return result;
    }

    int32_t select(const MemVector<int32_t>& candidates, const MemVector<double>& fractions, IdxPair<double>* work) {
        const auto count = static_cast<int32_t>(candidates.size());
        ProbeSelection s;
        const double probes = static_cast<double>(std::max<int64_t>(data.totalProbes, 1));
        for (int32_t k = 0; k < ProbeStatCount; ++k) s.probeAverage[k] = static_cast<double>(data.Sum(k)) / probes;
        Inference& inferences = worker.GetInferences();
        double down[4], up[4];
        inferences.GetAverageDown(down[0], down[1], down[2], down[3]);
        inferences.GetAverageUp(up[0], up[1], up[2], up[3]);
        for (int32_t k = 0; k < 4; ++k) s.inferenceAverage[k] = 0.5 * (down[k] + up[k]);
        s.firstRootPass = atRoot && data.totalProbes == 0;
        s.depth = depth;
        s.maxDepth = worker.GetCounter(kCounterMaxDepth, true);
        MemVector<ProbeCandidate>& view = data.candidates;
        view.assign(static_cast<size_t>(count), ProbeCandidate{});
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = candidates[static_cast<size_t>(i)];
            ProbeCandidate& c = view[static_cast<size_t>(i)];
            c.fraction = fractions[static_cast<size_t>(i)];
            c.probedHere = data.lastProbedNode[static_cast<size_t>(p)] == nodeNumber;
            int64_t downCount = 0, upCount = 0;
            inferences.GetDown(p, downCount, down[0], down[1], down[2], down[3], kInferenceThreshold);
            inferences.GetUp(p, upCount, up[0], up[1], up[2], up[3], kInferenceThreshold);
            c.inferenceCount = downCount + upCount;
            for (int32_t k = 0; k < 4; ++k) c.inference[k] = 0.5 * (down[k] + up[k]);
            c.probes = data.probeCount[static_cast<size_t>(p)];
            for (int32_t k = 0; k < ProbeStatCount; ++k) c.counts[k] = data.Count(k, p);
            uint8_t key;
            double lower, upper;
            worker.GetLocalBound(p, key, lower, upper);
            c.ranged = key == VnlBndRa;
        }
        return SelectProbeCandidates(view.data(), count, s, work);
    }

    // Both directions of candidate p with full propagation, and what they
    // prove. Returns 0, or 6 or 7 when both directions fail.
    int32_t probe(int32_t p, ProbeSide& downSide, ProbeSide& upSide, SparseVector<int32_t>& rowPlace,
                  SparseVector<int32_t>& colPlace, bool debugChecks) {
        const double x = value(p);
        const double d = std::ceil(x - 1.0 - tolInt);
        const double u = std::floor(x + 1.0 + tolInt);
        int64_t before[ProbeStatCount];
        for (int32_t k = 0; k < ProbeStatCount; ++k) before[k] = data.Sum(k);
        DomainPropProbeSide& down = downSide.Reset();
        DomainPropProbeSide& up = upSide.Reset();
        data.lastProbedNode[static_cast<size_t>(p)] = nodeNumber;
        DomainProp& prop = worker.GetDomainProp();
        prop.SetDebugSolution(debugChecks ? worker.GetDebugSolution() : nullptr);
        try {
            prop.Probe(&worker.GetLocalRowBounds(), &worker.GetLocalColBounds(), p, d, u, &down, &up, 0, 0, 1);
        } catch (...) {
            prop.SetDebugSolution(nullptr);
            throw;
        }
        prop.SetDebugSolution(nullptr);
        worker.RecordInference(p, true, down.changes, down.newFiniteBounds, down.fixings, down.integerFixings, 0, 0,
                               true, true);
        worker.RecordInference(p, false, up.changes, up.newFiniteBounds, up.fixings, up.integerFixings, 0, 0, true,
                               true);
        const bool downInf = conflict(down.status);
        const bool upInf = conflict(up.status);
        const bool unbounded = down.status == PropDualInfeasible || up.status == PropDualInfeasible;
        bool fixed = false;
        if (!unbounded && downInf != upInf) {
            fix(p, downInf ? up : down, downInf ? u : d, downInf);
            fixed = true;
        } else if (!unbounded && !downInf) {
            mergeRows(down, up, rowPlace);
            mergeColumns(down, up, colPlace);
            if (isBinaryColumn(p)) deriveImplications(p, down, up);
        }
        const bool bothInfeasible = !unbounded && downInf && upInf;
        const auto i = static_cast<size_t>(p);
        ++data.probeCount[i];
        ++data.totalProbes;
        if (!fixed && !bothInfeasible) ++data.fruitlessProbes;
        data.tightenedCount[i] += data.tightenedSum - before[ProbeStatTightened];
        data.newBoundCount[i] += data.newBoundSum - before[ProbeStatNewBound];
        data.propagatedFixingCount[i] += data.propagatedFixingSum - before[ProbeStatPropagatedFixing];
        data.integerFixingCount[i] += data.integerFixingSum - before[ProbeStatIntegerFixing];
        data.implicationCount[i] += data.implicationSum - before[ProbeStatImplication];
        if (!bothInfeasible) return 0;
        ++data.infeasibleCount[i];
        ++data.infeasibleSum;
        return down.status == PropCutoff || up.status == PropCutoff ? HeurCutOffCode : HeurInfeasibleCode;
    }

    // One direction failed: the other one's consequences hold at the node
    // (and everywhere, at the root), and p moves to its side of the value.
    void fix(int32_t p, const DomainPropProbeSide& side, double bound, bool raiseLower) {
        if (atRoot) {
            worker.TightenGlobalRowList(side.rowCount, side.rowIndices, side.rowTypes, side.rowKeys, side.rowLowers,
                                        side.rowUppers);
            worker.TightenGlobalColList(side.columnCount, side.columnIndices, side.columnTypes, side.columnKeys,
                                        side.columnLowers, side.columnUppers, true);
        }
        worker.ApplyRowBoundList(side.rowCount, side.rowIndices, side.rowTypes, side.rowKeys, side.rowLowers,
                                 side.rowUppers, data.changeSum, data.tightenedSum, data.newBoundSum,
                                 data.propagatedFixingSum, data.integerFixingSum, true, true);
        worker.ApplyColBoundList(side.columnCount, side.columnIndices, side.columnTypes, side.columnKeys,
                                 side.columnLowers, side.columnUppers, data.changeSum, data.tightenedSum,
                                 data.newBoundSum, data.propagatedFixingSum, data.integerFixingSum, true, true, true);
        double b = bound;
        if (raiseLower)
            worker.TightenLocalLower(p, b, atRoot, true, true, true);
        else
            worker.TightenLocalUpper(p, b, atRoot, true, true, true);
        ++data.fixingCount[static_cast<size_t>(p)];
        ++data.fixingSum;
        ++data.changeSum;
    }

    // The hull of both directions' bounds of position q, applied when worth
    // it.
    void applyHull(int32_t q, uint8_t downKey, double downLower, double downUpper, uint8_t upKey, double upLower,
                   double upUpper) {
        if (downKey == VnlBndFr || upKey == VnlBndFr) return;
        uint8_t key = upKey;
        double lower = upLower, upper = upUpper;
        widenBoundsByKey(key, lower, upper, downKey, downLower, downUpper, kHullTolerance, false);
        uint8_t nodeKey;
        double nodeLower, nodeUpper;
        worker.GetLocalBound(q, nodeKey, nodeLower, nodeUpper);
        const uint8_t type = localType(q);
        const bool worth =
            (HasLowerBound(key) && !HasLowerBound(nodeKey)) || (HasUpperBound(key) && !HasUpperBound(nodeKey)) ||
            (HasLowerBound(key) && HasLowerBound(nodeKey) &&
             isLowerTighteningSignificant(q, type, nodeKey, nodeLower, nodeUpper, lower, kHullRelative,
                                          kHullTolerance)) ||
            (HasUpperBound(key) && HasUpperBound(nodeKey) &&
             isUpperTighteningSignificant(q, type, nodeKey, nodeLower, nodeUpper, upper, kHullRelative,
                                          kHullTolerance));
        if (worth && worker.TightenLocalBounds(q, key, lower, upper, atRoot, true, true, true, true))
            ++data.changeSum;
    }

    // Where each index of the up direction's list sits in it; an index
    // listed twice is an internal error.
    static void place(SparseVector<int32_t>& places, int32_t count, const int32_t* indices) {
        places.Clear();
        for (int32_t k = 0; k < count; ++k) {
            if (places.PositionOf(indices[k]) >= 0) ThrowInternalError();
            places.AppendNew(indices[k], k);
        }
    }

    void mergeRows(const DomainPropProbeSide& down, const DomainPropProbeSide& up, SparseVector<int32_t>& places) {
        if (down.rowCount == 0 || up.rowCount == 0) return;
        place(places, up.rowCount, up.rowIndices);
        for (int32_t k = 0; k < down.rowCount; ++k) {
            const int32_t i = down.rowIndices[k];
            if (places.PositionOf(i) < 0) continue;
            const int32_t h = places.GetValue(i);
            applyHull(i, down.rowKeys[k], down.rowLowers[k], down.rowUppers[k], up.rowKeys[h], up.rowLowers[h],
                      up.rowUppers[h]);
        }
    }

    void mergeColumns(const DomainPropProbeSide& down, const DomainPropProbeSide& up,
                      SparseVector<int32_t>& places) {
        if (down.columnCount == 0 || up.columnCount == 0) return;
        place(places, up.columnCount, up.columnIndices);
        for (int32_t k = 0; k < down.columnCount; ++k) {
            const int32_t j = down.columnIndices[k];
            if (places.PositionOf(j) < 0) continue;
            const int32_t h = places.GetValue(j);
            const int32_t q = m + j;
            const uint8_t t = localType(q);
            const uint8_t merged = MergeProbedType(t, down.columnTypes[k], up.columnTypes[h]);
            if (merged != t) {
                worker.SetVarType(q, merged, true, true, true);
                const double g = std::fabs(value(q) - std::trunc(value(q)));
                if (std::min(g, 1.0 - g) > tolInt) ++data.changeSum;
            }
            applyHull(q, down.columnKeys[k], down.columnLowers[k], down.columnUppers[k], up.columnKeys[h],
                      up.columnLowers[h], up.columnUppers[h]);
        }
    }

    // Binary p at v implies the bounds its direction derived, where they say
    // more than the node.
    void deriveImplications(int32_t p, const DomainPropProbeSide& down, const DomainPropProbeSide& up) {
        // A column made binary at this node only (by an earlier merge) is
        // not binary in the global store, which takes implications of
        // binaries alone: its implications stay local.
        const bool global = atRoot && worker.GetGlobalColBounds().GetTypes()[p - m] == VnlVarTypeBin;
        const auto list = [&](int32_t v, int32_t count, int32_t offset, const int32_t* indices, const uint8_t* keys,
                              const double* lowers, const double* uppers) {
            for (int32_t k = 0; k < count; ++k) {
                const int32_t t = offset + indices[k];
                if (t == p) continue;
                uint8_t nodeKey;
                double nodeLower, nodeUpper;
                worker.GetLocalBound(t, nodeKey, nodeLower, nodeUpper);
                const auto imply = [&](int32_t side, double b) {
                    bool changed = false;
                    const bool added = global ? worker.AddGlobalImplication(p, v, side, t, b, &changed)
                                              : worker.AddLocalImplication(p, v, side, t, b, &changed);
                    if (added) ++data.implicationSum;
                    if (changed) ++data.changeSum;
                };
                if (HasLowerBound(keys[k]) && (!HasLowerBound(nodeKey) || lowers[k] - tolPrim > nodeLower))
                    imply(0, lowers[k]);
                if (HasUpperBound(keys[k]) && (!HasUpperBound(nodeKey) || nodeUpper > uppers[k] + tolPrim))
                    imply(1, uppers[k]);
            }
        };
        list(0, down.rowCount, 0, down.rowIndices, down.rowKeys, down.rowLowers, down.rowUppers);
        list(1, up.rowCount, 0, up.rowIndices, up.rowKeys, up.rowLowers, up.rowUppers);
        list(0, down.columnCount, m, down.columnIndices, down.columnKeys, down.columnLowers, down.columnUppers);
        list(1, up.columnCount, m, up.columnIndices, up.columnKeys, up.columnLowers, up.columnUppers);
    }

    TreeWorker& worker;
    ProbingData& data;
    Env& env;
    const int32_t m;
    const int32_t n;
    const bool atRoot;
    const bool diving;
    const double tolInt;
    const double tolPrim;
    Node* node;
    int64_t nodeNumber = -1;
    int64_t depth = 0;
};

}  // namespace

int32_t RunProbing(TreeWorker& worker, int32_t, int32_t budget) {
    if (budget < 1) return 0;
    const PrmIntTable& params = worker.GetIntParams();
    if (params.Value(worker.IsAtRoot() ? VnlPrmIntMipPresolveRootProbing : VnlPrmIntMipLocalNodeProbing) == 0)
        return 0;
    worker.StartClock(kProbingClock);
    int32_t result = 0;
    try {
        TreeWorkerObject* object = worker.GetHeuristicObject(kProbingSlot);
        if (!object) {
            auto created = std::make_unique<ProbingData>(worker);
            ProbingData* stored = created.get();
            worker.SetHeuristicObject(kProbingSlot, std::move(created));
            object = worker.GetHeuristicObject(kProbingSlot);
            if (object != stored) ThrowInternalError();
        }
        auto* data = dynamic_cast<ProbingData*>(object);
        if (!data || data->probeCount.size() != ProbingData::size(worker)) ThrowInternalError();
        result = Probing(worker, *data).Run();
    } catch (...) {
        worker.StopClock(kProbingClock);
        throw;
    }
    worker.StopClock(kProbingClock);
    return result;
}

}  // namespace mipsolver
