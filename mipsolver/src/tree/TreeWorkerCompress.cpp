// Compression of the node LP: when LPs are dear and many LP columns are
// fixed at the node, the fixed ones leave the LP without a full build. The
// rows stay; the kept columns move to the front in their order, the basis
// follows by status, and a dropped column's activity at its fixed value
// moves into the row shifts and the objective constant.
#include <cstdint>
#include <vector>

#include "heuristic/ReorderLp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

void TreeWorker::compressNodeLp() {
    primalStartValid = dualStartValid = luStartValid = false;
    const int32_t rows = numLpRows + numLpCuts;
    const int32_t oldCols = numLpCols;
    const auto keeps = [&](int32_t j) {
        return localActiveCols.PositionOf(j) >= 0 || activeVars.PositionOf(numRows + j) >= 0;
    };
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(oldCols));
    for (int32_t q = 0; q < oldCols; ++q)
        if (keeps(lpToCol[static_cast<size_t>(q)])) order.push_back(q);
    const int32_t kept = static_cast<int32_t>(order.size());
    for (int32_t q = 0; q < oldCols; ++q)
        if (!keeps(lpToCol[static_cast<size_t>(q)])) order.push_back(q);
    if (static_cast<int32_t>(order.size()) != oldCols) ThrowInternalError();
    if (kept == oldCols) return;

    ReorderLp(env, {}, order, rows, oldCols, rows, kept, lpRowBounds, lpColBounds, lpRowMatrix, lpColMatrix,
              lpSolution, false);

    // The LP columns in their new order; the dropped ones follow the kept
    // ones, and every column outside the LP sits at numLpCols or above.
    std::vector<int32_t> formerCols(lpToCol.begin(), lpToCol.begin() + oldCols);
    for (int32_t q = 0; q < oldCols; ++q) {
        const int32_t j = formerCols[static_cast<size_t>(order[static_cast<size_t>(q)])];
        lpToCol[static_cast<size_t>(q)] = j;
        colToLp[static_cast<size_t>(j)] = q;
    }
    numLpCols = kept;
    const int32_t dropped = oldCols - kept;
    lpSolution.RemoveLastColumns(dropped);
    lpColBounds.Shrink(dropped);

    // Each dropped column sits at its local lower bound (it is fixed there).
    // Cut rows index columns by their positions at the last full build.
    const bool nodeDefined = nodeSolution.IsDefined();
    const int32_t nodeStatus = nodeSolution.GetStatus();
    std::vector<double> buildValue;
    if (numLpCuts > 0) buildValue.assign(static_cast<size_t>(lpColsAtBuild), 0.0);
    for (int32_t q = kept; q < oldCols; ++q) {
        const int32_t j = lpToCol[static_cast<size_t>(q)];
        const double l = localColBounds.GetLowerBounds()[j];
        if (nodeDefined) {
            nodeSolution.GetKx()[j] = VnlStaFx;
            nodeSolution.GetXx()[j] = l;
        }
        if (l == 0.0) continue;
        lpObjOffset += l * localColBounds.GetCosts()[j];
        const int64_t begin = colMatrix.GetBegins()[j];
        for (int32_t e = 0; e < colMatrix.GetLengths()[j]; ++e) {
            const int32_t i = rowToLp[static_cast<size_t>(colMatrix.GetIndices()[begin + e])];
            if (i < numLpRows) lpRowFixedShift[static_cast<size_t>(i)] += l * colMatrix.GetValues()[begin + e];
        }
        const int32_t b = colLpAux[static_cast<size_t>(j)];
        if (numLpCuts > 0 && b >= 0 && b < lpColsAtBuild) buildValue[static_cast<size_t>(b)] = l;
    }
    if (nodeDefined) nodeSolution.SetStatus(nodeStatus);
    if (numLpCuts > 0) {
        const Matrix& cutMatrix = cutRows();
        for (int32_t c = 0; c < numLpCuts && c < cutMatrix.GetNumVectors(); ++c) {
            const int64_t begin = cutMatrix.GetBegins()[c];
            double shift = 0.0;
            for (int32_t e = 0; e < cutMatrix.GetLengths()[c]; ++e) {
                const int32_t b = cutMatrix.GetIndices()[begin + e];
                if (b >= 0 && b < lpColsAtBuild)
                    shift += buildValue[static_cast<size_t>(b)] * cutMatrix.GetValues()[begin + e];
            }
            lpRowFixedShift[static_cast<size_t>(numLpRows + c)] += shift;
        }
    }

    // The LP row bounds from the shifts: a problem row from its local
    // bounds, a cut row from its bounds at the build (which already hold the
    // build's shift) less what was shifted since.
    for (int32_t i = 0; i < numLpRows; ++i) {
        const int32_t r = lpToRow[static_cast<size_t>(i)];
        const uint8_t key = localRowBounds.GetBoundKeys()[r];
        const double shift = lpRowFixedShift[static_cast<size_t>(i)];
        if (HasLowerBound(key)) lpRowBounds.SetLowerBound(i, localRowBounds.GetLowerBounds()[r] - shift);
        if (HasUpperBound(key)) lpRowBounds.SetUpperBound(i, localRowBounds.GetUpperBounds()[r] - shift);
    }
    for (int32_t c = 0; c < numLpCuts; ++c) {
        const int32_t i = numLpRows + c;
        const uint8_t key = cutRowBounds.GetBoundKeys()[c];
        const double since =
            lpRowFixedShift[static_cast<size_t>(i)] - rowFixedShift[static_cast<size_t>(numRows + c)];
        if (HasLowerBound(key)) lpRowBounds.SetLowerBound(i, cutRowBounds.GetLowerBounds()[c] - since);
        if (HasUpperBound(key)) lpRowBounds.SetUpperBound(i, cutRowBounds.GetUpperBounds()[c] - since);
    }
    ++activeSetCounters[ActiveCompressions];

    if (lpSolution.IsDefined()) {
        RepairLpBasisHead();
        FactorNodeLp(false);
        RecomputeNodeLpPrimals(true);
        RecomputeNodeLpDuals(true);
    }
}

}  // namespace mipsolver
