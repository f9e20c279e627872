// The node-LP state a node leaves behind: status, edge-weight and cut-slot
// differences against the state the worker started it with, and the saved LP
// state that trial solves return to.
#include <cmath>

#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/NodeDiff.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Edge weights that moved by no more than this are not worth a record.
constexpr double kWeightChange = 0.001;

// Status and weight entries share one numbering: rows first, then columns from numRows, then cut
// slots from numRows + numCols.
NodeDiff& diffOf(Node& node, const TreeWorker& w) { return node.CreateDiff(w.GetNumRows(), w.GetNumCols()); }

}  // namespace

// Translates a basis entry from LP order (rows, cuts, columns) to worker order (rows, columns,
// cuts). With 3 LP rows, 2 cuts, 5 worker rows and 6 worker columns, entry 4 is cut 1 and becomes
// 5 + 6 + 1 = 12, and entry 6 becomes 5 + lpToCol[1]. Entries outside these ranges give -1.
int32_t TreeWorker::positionOfBasisEntry(int32_t e) const {
    const int32_t rows = numLpRows;
    const int32_t cuts = numLpCuts;
    if (e < 0) return -1;
    if (e < rows) return lpToRow[static_cast<size_t>(e)];
    if (e < rows + cuts) return numRows + numCols + (e - rows);
    if (e < rows + cuts + numLpCols) return numRows + lpToCol[static_cast<size_t>(e - rows - cuts)];
    return -1;
}

// Copies the statuses that StoreNodeLpState later compares with or returns to, so it must run
// before the node's LP changes them.
void TreeWorker::TakeStartStatuses() {
    const int8_t* ks = nodeSolution.GetKsConst();
    const int8_t* kx = nodeSolution.GetKxConst();
    for (int32_t r = 0; r < numRows; ++r) rowStatus[static_cast<size_t>(r)] = ks[r];
    for (int32_t j = 0; j < numCols; ++j) colStatus[static_cast<size_t>(j)] = kx[j];
}

// Closes the node's cuts and records its bound changes first, then saves or undoes statuses
// according to result. Cut slot changes are recorded for every result.
void TreeWorker::StoreNodeLpState(int32_t result) {
    if (!currentNode) ThrowInternalError();
    CloseNodeCuts();
    RecordNodeBoundChanges();
    const bool kept = result == 0 || result == 6;
    if (currentNode->IsRoot()) {
        // The root's weights go straight into edgeWeights; no weight differences are recorded for
        // it.
        if (kept) StoreEdgeWeights();
    } else if (kept) {
        RecordStatusDiffs(rowStatus, colStatus);
        RecordEdgeWeightDiffs();
    } else {
        // A result other than 0 or 6 leaves no statuses worth keeping, so nodeSolution goes back
        // to the start ones.
        ResetStatusesToStart(rowStatus, colStatus);
    }
    RecordLpCutDiffs();
    const int32_t found = incumbentPool.GetNumSolutions();
    // Adds the present pool size, not just the solutions found at this node.
    if (found > 0) currentNode->SetSolutionTally(currentNode->GetSolutionTally() + found);
}

// Stores the start key and the new key for changed positions, so a step can be taken in either
// direction. The reference arrays stay as they are.
void TreeWorker::RecordStatusDiffs(const MemVector<int8_t>& rowKeys, const MemVector<int8_t>& colKeys) {
    NodeDiff& diff = diffOf(*currentNode, *this);
    const int8_t* ks = nodeSolution.GetKsConst();
    const int8_t* kx = nodeSolution.GetKxConst();
    for (int32_t r = 0; r < numRows; ++r)
        if (rowKeys[static_cast<size_t>(r)] != ks[r]) diff.AddStatus(r, rowKeys[static_cast<size_t>(r)], ks[r]);
    for (int32_t j = 0; j < numCols; ++j)
        if (colKeys[static_cast<size_t>(j)] != kx[j])
            diff.AddStatus(numRows + j, colKeys[static_cast<size_t>(j)], kx[j]);
}

void TreeWorker::RecordEdgeWeightDiffs() {
    // Taken before the early returns, so the node has a diff even if no weight is recorded.
    NodeDiff& diff = diffOf(*currentNode, *this);
    // weights[i] belongs to the basis entry head[i], which holds only while the factor has one row
    // for each LP row and cut.
    if (!keepEdgeWeights || lu.GetDimension() != numLpRows + numLpCuts || !lpSolution.IsDefined()) return;
    const double* weights = lu.GetEdgeWeights();
    if (!weights) return;
    const int32_t* head = lpSolution.GetBasisHeadConst();
    for (int32_t i = 0; i < numLpRows + numLpCuts; ++i) {
        const int32_t e = head[i];
        // Cut slots and entries naming no variable keep their reference.
        if (e >= numLpRows && e < numLpRows + numLpCuts) continue;
        const int32_t v = positionOfBasisEntry(e);
        if (v < 0) continue;
        // The difference is old minus new: a reference of 1.5 and a weight of 1.2 record 0.3, and
        // adding it to the new weight gives back the old.
        const double d = edgeWeights[static_cast<size_t>(v)] - weights[i];
        if (std::fabs(d) > kWeightChange) diff.AddWeight(v, d);
        // Must follow the subtraction. The reference moves on even when the difference was too
        // small to record.
        edgeWeights[static_cast<size_t>(v)] = weights[i];
    }
}

// Brings the reference lists refLpCutIds and cutSolution2 up to the LP's present cuts, recording
// old and new values on the node as it goes.
void TreeWorker::RecordLpCutDiffs() {
    diffOf(*currentNode, *this);
    // A DualOnly solution is not read for statuses, so cut keys are compared only when neither
    // solution is of that kind.
    const bool slotKeys = cutSolution2.GetKind() != MipSolution::DualOnly;
    const bool cutKeys = slotKeys && cutSolution.GetKind() != MipSolution::DualOnly;
    for (int32_t s = 0; s < numLpCuts; ++s) {
        const uint64_t id = lpCutIds[static_cast<size_t>(s)];
        if (refLpCutIds[static_cast<size_t>(s)] != id) {
            currentNode->AddCutSlot(numRows, numCols, s, refLpCutIds[static_cast<size_t>(s)], id);
            refLpCutIds[static_cast<size_t>(s)] = id;
        }
        // A cut slot has two indices: its row in the cut solutions and its position in the diff.
        // With 5 rows and 6 columns, slot 1 is row 6 there but position 12 here.
        const int32_t row = numRows + s;
        if (cutKeys && row < cutSolution2.GetNumRows() && row < cutSolution.GetNumRows() &&
            cutSolution.GetKsConst()[row] != cutSolution2.GetKsConst()[row]) {
            diffOf(*currentNode, *this)
                .AddStatus(numRows + numCols + s, cutSolution2.GetKsConst()[row], cutSolution.GetKsConst()[row]);
            // Updated after the record is made; earlier, the old and new keys would be equal.
            cutSolution2.GetKs()[row] = cutSolution.GetKsConst()[row];
        }
    }
    // Slots beyond the LP's cuts are empty now.
    for (int32_t s = numLpCuts; s < cutRowRoom; ++s) {
        // An id of 0 marks an empty slot, so slots already empty add no record.
        if (refLpCutIds[static_cast<size_t>(s)] != 0) {
            currentNode->AddCutSlot(numRows, numCols, s, refLpCutIds[static_cast<size_t>(s)], 0);
            refLpCutIds[static_cast<size_t>(s)] = 0;
        }
        const int32_t row = numRows + s;
        if (slotKeys && row < cutSolution2.GetNumRows() && cutSolution2.GetKsConst()[row] != VnlStaUn) {
            diffOf(*currentNode, *this).AddStatus(numRows + numCols + s, cutSolution2.GetKsConst()[row], VnlStaUn);
            cutSolution2.GetKs()[row] = VnlStaUn;
        }
    }
}

// Overwrites the reference without recording differences, and unlike RecordEdgeWeightDiffs it
// includes the cut slots.
void TreeWorker::StoreEdgeWeights() {
    if (!keepEdgeWeights || lu.GetDimension() != numLpRows + numLpCuts || !lpSolution.IsDefined()) return;
    const double* weights = lu.GetEdgeWeights();
    if (!weights) return;
    const int32_t* head = lpSolution.GetBasisHeadConst();
    for (int32_t i = 0; i < numLpRows + numLpCuts; ++i) {
        const int32_t v = positionOfBasisEntry(head[i]);
        if (v >= 0) edgeWeights[static_cast<size_t>(v)] = weights[i];
    }
}

// Goes through SetSolutionStatus for the positions that differ, leaving the rest of nodeSolution
// untouched.
void TreeWorker::ResetStatusesToStart(const MemVector<int8_t>& rowKeys, const MemVector<int8_t>& colKeys) {
    for (int32_t r = 0; r < numRows; ++r)
        if (nodeSolution.GetKsConst()[r] != rowKeys[static_cast<size_t>(r)])
            SetSolutionStatus(r, rowKeys[static_cast<size_t>(r)], 0.0, 0.0);
    for (int32_t j = 0; j < numCols; ++j)
        if (nodeSolution.GetKxConst()[j] != colKeys[static_cast<size_t>(j)])
            SetSolutionStatus(numRows + j, colKeys[static_cast<size_t>(j)], 0.0, 0.0);
}

void TreeWorker::SaveLpState() {
    // The saved factor is about to change, so an earlier restored copy no longer matches it and
    // the next CopyUnlessRestored must copy again.
    luIsRestoredCopy = false;
    savedLpSolution.CopyFrom(lpSolution, false);
    savedLu.CopyFrom(lu);
    savedPrimalValid = primalStartValid;
    savedDualValid = dualStartValid;
    savedLuValid = luStartValid;
    // Starts from the reference weights, so positions outside the basis have a value too; the
    // basis positions are then overlaid with the factor's own.
    savedEdgeWeights.assign(edgeWeights.begin(), edgeWeights.end());
    // The factor's weights of the basis, by the position each entry names;
    // an entry that names no variable keeps its slot as it is.
    if (keepEdgeWeights && lu.GetDimension() == numLpRows + numLpCuts && lpSolution.IsDefined()) {
        const double* weights = lu.GetEdgeWeights();
        const int32_t* head = lpSolution.GetBasisHeadConst();
        for (int32_t i = 0; weights && i < numLpRows + numLpCuts; ++i) {
            const int32_t v = positionOfBasisEntry(head[i]);
            if (v >= 0) savedEdgeWeights[static_cast<size_t>(v)] = weights[i];
        }
    }
    savedLpValid = true;
}

// Puts back what SaveLpState stored. The mode decides the factor: copy it, copy it unless lu
// already holds that copy with the same row count, keep the present one, or mark it unusable as a
// start.
void TreeWorker::restoreLpState(LuRestore restoreLu) {
    lpSolution.CopyFrom(savedLpSolution, false);
    CopyLpToNodeSolution();
    const int32_t rows = numLpRows + numLpCuts;
    const bool copy = restoreLu == LuRestore::Copy || restoreLu == LuRestore::CopyUnlessRestored;
    if (copy) {
        if (restoreLu == LuRestore::Copy || !luIsRestoredCopy || luRestoredRows != rows) lu.CopyFrom(savedLu);
        luStartValid = savedLuValid;
    } else if (restoreLu == LuRestore::Keep) {
        // A kept factor is not the saved one, so its validity comes from probeLuValid instead of
        // savedLuValid.
        luStartValid = probeLuValid;
    } else {
        luStartValid = false;
    }
    primalStartValid = savedPrimalValid;
    dualStartValid = savedDualValid;
    // The weights of the basis positions; a position that names no variable
    // (the basis repair leaves such entries) keeps the factor's weight.
    savedWeights.assign(static_cast<size_t>(rows), 1.0);
    // Read before the reset below, while the factor still has its old dimension. If the dimensions
    // differ, its weights cannot be matched to rows and 1.0 stands in.
    const bool haveWeights = lu.GetDimension() == rows && lu.GetEdgeWeights();
    const int32_t* head = lpSolution.IsDefined() ? lpSolution.GetBasisHeadConst() : nullptr;
    for (int32_t i = 0; head && i < rows; ++i) {
        const int32_t e = head[i];
        if (e < 0) ThrowInternalError();
        const int32_t v = positionOfBasisEntry(e);
        // Weights were saved by position, not by basis row, so they are put back into the order of
        // the restored basis head. A negative position is accepted only for NoVariableEntry.
        if (v >= 0)
            savedWeights[static_cast<size_t>(i)] = savedEdgeWeights[static_cast<size_t>(v)];
        else if (e == NoVariableEntry())
            savedWeights[static_cast<size_t>(i)] = haveWeights ? lu.GetEdgeWeights()[i] : 1.0;
        else
            ThrowInternalError();
    }
    // Only a copy of the saved factor that needed no reset comes out the
    // same from a second copy restore: the weights it takes are the saved
    // ones, or its own for entries that name no variable.
    luIsRestoredCopy = copy && lu.GetDimension() == rows;
    luRestoredRows = rows;
    // The factor must have the basis dimension before it takes the weights, since savedWeights
    // holds exactly that many.
    if (lu.GetDimension() != rows) lu.Reset(rows);
    if (keepEdgeWeights && rows > 0) lu.SetEdgeWeights(savedWeights.data());
    RecomputeActiveSets();
}

}  // namespace mipsolver
