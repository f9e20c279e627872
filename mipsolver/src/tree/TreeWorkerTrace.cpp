// Debug-solution tracing of the node loop: whether the attached known
// solution lies in the node, a one-line trace per node, and the checks that
// the loop never cuts that solution off nor keeps an infeasible incumbent.
// Without a debug solution none of this runs.
#include <cmath>
#include <iostream>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Handed to LogAt with the site numbers below.
constexpr const char* kFile = "src/tree/treeworker";

}  // namespace

// Walks from the node up to the root and holds the debug solution against the bounds that each
// branching left. The flag starts as true and is only ever cleared here, so without a debug
// solution, without a node or at the root it stays true.
void TreeWorker::UpdateDebugSolutionInNode() {
    debugActive = true;
    if (!debugSolution || !currentNode || currentNode->IsRoot()) return;
    // Positions count rows first: p below numRows is a row activity, the rest are columns, so with
    // 10 rows position 12 is column 2. The tolerance is absolute: a lower bound of 1 excludes 0.9
    // but not 0.9999995.
    const auto excludes = [&](int32_t p, uint8_t key, double lower, double upper) {
        const double x = p < numRows ? debugSolution->GetXsConst()[p] : debugSolution->GetXxConst()[p - numRows];
        return (HasLowerBound(key) && x + 1e-6 < lower) || (HasUpperBound(key) && upper < x - 1e-6);
    };
    // One violated branching anywhere on the path is enough. The root ends the walk because no
    // branching led to it.
    for (Node* u = currentNode; u && !u->IsRoot(); u = u->GetParent()) {
        if (!u->HasBranchList()) {
            const BranchChange& c = u->GetBranchBounds();
            if (excludes(u->GetBranchIndex(), c.keyAfter, c.lowerAfter, c.upperAfter)) debugActive = false;
        } else {
            // A node with a branch list changes several positions at once, each change naming its
            // own; otherwise the node itself holds the index.
            for (const BranchChange& c : u->GetBranchBoundList())
                if (excludes(c.position, c.keyAfter, c.lowerAfter, c.upperAfter)) debugActive = false;
        }
    }
}

// Against the problem's own bounds: the global ones may have been tightened
// by reduced costs against a cutoff that excludes the pool's worse solutions.
void TreeWorker::checkIncumbentPoolDebug() {
    const RowColData& rows = *problemRowData;
    const RowColData& cols = *problemColData;
    for (int32_t i = 0; i < incumbentPool.GetNumSolutions(); ++i) {
        const MipSolution& s = *incumbentPool.GetSolution(i);
        const double* xx = s.GetXxConst();
        const double* xs = s.GetXsConst();
        // Largest violation over the whole solution, unscaled: stored against recomputed row
        // activity, then row bounds, then column bounds.
        double worst = 0.0;
        for (int32_t r = 0; r < numRows; ++r) {
            double activity = 0.0;
            const int64_t b = rowMatrix.GetBegins()[r];
            for (int64_t e = b; e < b + rowMatrix.GetLengths()[r]; ++e)
                activity += rowMatrix.GetValues()[e] * xx[rowMatrix.GetIndices()[e]];
            // The activity is summed afresh from the rows, so a solution whose stored xs no longer
            // fits its xx is caught even within all bounds.
            worst = std::max(worst, std::fabs(activity - xs[r]));
            const uint8_t k = rows.GetBoundKeys()[r];
            if (HasLowerBound(k)) worst = std::max(worst, rows.GetLowerBounds()[r] - activity);
            if (HasUpperBound(k)) worst = std::max(worst, activity - rows.GetUpperBounds()[r]);
        }
        for (int32_t j = 0; j < numCols; ++j) {
            const uint8_t k = cols.GetBoundKeys()[j];
            if (HasLowerBound(k)) worst = std::max(worst, cols.GetLowerBounds()[j] - xx[j]);
            if (HasUpperBound(k)) worst = std::max(worst, xx[j] - cols.GetUpperBounds()[j]);
        }
        if (worst > 1e-6 || std::isnan(worst)) ThrowInternalError();
    }
}

// Runs at the start of a node: the pool is checked first, then membership is decided, and the
// checks that need the solution inside the node come last. The node must exist, as it is used
// without a test.
void TreeWorker::traceNodeStart() {
    checkIncumbentPoolDebug();
    debugActive = false;
    UpdateDebugSolutionInNode();
    const bool inside = IsDebugSolutionActive();
    if (!currentNode->IsRoot()) {
        std::cout << "Node : " << currentNode->GetNumber() << " valid : " << (inside ? 1 : 0)
                  << " isup : " << (currentNode->IsUpBranch() ? 1 : 0) << " var : " << currentNode->GetBranchIndex()
                  << " x : " << currentNode->GetBranchValue() << '\n';
    } else {
        env.LogAt(4, 11, kFile, 25998) << "Debug sol in root : " << '\n' << std::flush;
    }
    // The global store may hold implications found under the objective
    // cutoff, which exclude the debug solution once an incumbent as good as
    // it exists.
    if (!(debugObjective > dbStats[DbIncumbent] - 1e-6)) globalLogics.CheckDebugSolution(*debugSolution);
    // Outside the node the solution says nothing about local logics or the node's bound.
    if (!inside) return;
    if (diving) localLogics.CheckDebugSolution(*debugSolution);
    // Stored only after the test of the global logics, which therefore used the value held from
    // before.
    debugObjective = debugSolution->PrimalObjective(numRows, numCols, localRowBounds, localColBounds, objOffset, false);
    // The solution is followed only while it is no worse than the incumbent. With an incumbent of
    // 10, an objective of 10 keeps it active; 10.5 clears the flag, since cutting off the node
    // then loses nothing.
    if (debugObjective < dbStats[DbIncumbent] + 1e-6) {
        env.LogAt(4, 11, kFile, 26046) << "Sol Test" << '\n' << std::flush;
        CheckLogicsDebug();
    } else {
        debugActive = false;
    }
}

// For places that drop a node: doing so while the solution is still active is an internal error.
// The site number appears in the log, once as given and once plus 5, which tells the callers
// apart.
void TreeWorker::traceCutOff(int32_t site, int32_t code) {
    if (!debugSolution || !IsDebugSolutionActive()) return;
    env.LogAt(4, 11, kFile, site) << "Sol Test" << '\n' << std::flush;
    CheckLogicsDebug();
    env.LogAt(4, 11, kFile, site + 5) << "Invalidating debug sol by return : " << code << '\n' << std::flush;
    ThrowInternalError();
}

// Judges the node's result against the solution, then ends its tracking for this node.
void TreeWorker::traceNodeEnd(int32_t res) {
    if (IsDebugSolutionActive()) {
        CheckLogicsDebug();
        const double obj =
            debugSolution->PrimalObjective(numRows, numCols, localRowBounds, localColBounds, objOffset, false);
        // Pruning is legitimate unless the solution beats the incumbent as it stands now: with an
        // incumbent of 10, an objective of 9 is an error and 10 is not.
        const bool prunedBelow = (res == NodePrunedByBound || res == NodeSolved) && obj < dbStats[DbIncumbent] - 1e-6;
        // These results are wrong for a node holding an active solution, whatever its objective.
        const bool lost = res == NodeAbandoned || res == NodeInfeasible || res == NodeInfeasible2;
        if (prunedBelow || lost) {
            env.LogAt(4, 11, kFile, 32037) << "Invalidating debug sol by return : " << res << " pobj : " << obj
                                           << " upper : " << dbStats[DbIncumbent] << '\n'
                                           << std::flush;
            // Cleared before the throw, which skips the reset at the end.
            debugActive = false;
            ThrowInternalError();
        }
    }
    debugActive = false;
}

}  // namespace mipsolver
