#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class Matrix;
class MipSolution;
class PresolveWorkWrapper;

// An equation a_1 x_1 + a_2 x_2 + a_k x_k = b of three live entries and no
// cost substitutes x_k = (b - a_1 x_1 - a_2 x_2) / a_k out of the problem:
// the kept columns take -a_Rk a_1 / a_k and -a_Rk a_2 / a_k in the other
// rows of k (with fill-in), those rows shift by the constant, k's cost moves
// onto the kept columns and the objective constant, the row is freed (nested
// PresolveFreeRow) and k fixed at 0. k's bounds must be implied by the row
// and the kept columns' bounds; the caller makes sure of it. The kept
// columns' changed and created entries are kept in four rows of the
// eliminator's elimination matrix for postsolve.
class PresolveRowTripletons : public PresolveAction {
public:
    PresolveRowTripletons() : PresolveAction(PresolveTypeRowTripletons) {}

    // VnlRetPosBug for a row that is not an equation or repeated columns,
    // before any change. The caller pushes the record.
    static void Apply(PresolveRowTripletons* record, int32_t row, int32_t first, double firstCoefficient,
                      int32_t second, double secondCoefficient, int32_t eliminated, double eliminatedCoefficient,
                      PresolveStatistics* stats, PresolveWorkWrapper& wrapper, Matrix* elimMatrix);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    void RestoreSolution(MipSolution& s, PostsolveContext& context) const;

    int32_t row = -1;
    int32_t first = -1;
    int32_t second = -1;
    int32_t eliminated = -1;
    uint8_t rowKey = 0;
    double rowLower = 0.0;
    double rowUpper = 0.0;
    uint8_t firstKey = 0;
    double firstLower = 0.0;
    double firstUpper = 0.0;
    double firstCoefficient = 0.0;
    double firstCost = 0.0;
    uint8_t secondKey = 0;
    double secondLower = 0.0;
    double secondUpper = 0.0;
    double secondCoefficient = 0.0;
    double secondCost = 0.0;
    uint8_t eliminatedKey = 0;
    double eliminatedLower = 0.0;
    double eliminatedUpper = 0.0;
    double eliminatedCoefficient = 0.0;
    double eliminatedCost = 0.0;
    double objectiveConstant = 0.0;
    bool rowFreed = false;
    int32_t firstStorageRow = -1;
    Matrix* elimMatrix = nullptr;
};

}  // namespace mipsolver
