#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class Matrix;
class MipSolution;
class PresolveWorkWrapper;

// An equation a_p x_p + a_q x_q = b of two live entries substitutes x_p =
// (b - a_q x_q) / a_p out of the problem: p's bounds become bounds of q, q
// takes -a_q / a_p times p's entries in the other rows (with fill-in), those
// rows shift by the constant, p's cost moves onto q and the objective
// constant, the row is freed (nested PresolveFreeRow) and p fixed at 0; q is
// fixed (nested PresolveFixVariable) when its new range is empty. The
// entries of q that the substitution changed or created are kept in two rows
// of the eliminator's elimination matrix, which postsolve reads to put q
// back. Postsolve rebuilds x_p, the row's activity and dual, the reduced
// costs and a basis in which p, q and the row stay consistent.
class PresolveRowDoubletons : public PresolveAction {
public:
    PresolveRowDoubletons() : PresolveAction(PresolveTypeRowDoubletons) {}

    // Eliminates first (kept: second) unless mayReorder and second has fewer
    // stored entries: then the two are exchanged, and so are the caller's
    // indices. VnlRetPosBug for a row that is not an equation, a fixed
    // column or equal columns, before any change. The caller pushes the
    // record; the work view's row activity bounds are left to the caller.
    static void Apply(PresolveRowDoubletons* record, int32_t row, int32_t& first, double firstCoefficient,
                      int32_t& second, double secondCoefficient, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, Matrix* elimMatrix, bool mayReorder);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    // A superbasic kept column that now sits on a bound takes that status.
    void UpdateKeptStatus(MipSolution& s, PresolveWorkWrapper& wrapper) const;
    void RestoreSolution(MipSolution& s, PostsolveContext& context) const;
    // With both columns basic and parallel outside the row, the one nearer
    // its bound (in units of the row) moves there and the row turns basic.
    void repairParallel(MipSolution& s, PostsolveContext& context) const;

    int32_t row = -1;
    int32_t eliminated = -1;
    int32_t kept = -1;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    uint8_t eliminatedKey = 0;
    double eliminatedLower = 0.0;
    double eliminatedUpper = 0.0;
    uint8_t keptKey = 0;
    double keptLower = 0.0;
    double keptUpper = 0.0;
    double eliminatedCoefficient = 0.0;
    double keptCoefficient = 0.0;
    double keptCost = 0.0;
    double eliminatedCost = 0.0;
    double objectiveConstant = 0.0;
    bool rowFreed = false;
    bool keptFixed = false;
    // a_q / a_p when p and q are parallel outside the row, else 0.
    double ratio = 0.0;
    int32_t firstStorageRow = -1;
    Matrix* elimMatrix = nullptr;
};

}  // namespace mipsolver
