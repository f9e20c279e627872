#pragma once

#include <cstdint>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "model/StatusKey.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class PresolveWorkWrapper;

// Multiplies the entry of minor index `minor` in major vector `major` by f:
// the scaled vector's entries as the other matrix holds them.
inline void ScaleMirrorEntry(Matrix& m, int32_t major, int32_t minor, double f) {
    const int64_t b = m.GetBegins()[major];
    const int32_t n = m.GetLengths()[major];
    for (int32_t e = 0; e < n; ++e)
        if (m.GetIndices()[b + e] == minor) {
            m.EditValues()[b + e] *= f;
            return;
        }
}

// A negative factor exchanges the two bounds, and with them the statuses.
inline void SwapLowerUpperStatus(int8_t& status) {
    if (status == VnlStaLo)
        status = VnlStaUp;
    else if (status == VnlStaUp)
        status = VnlStaLo;
}

// A column scaled by s: the scaled column is s times the old one, so its
// cost and entries are multiplied by s, its bounds and value divided by s
// (a negative s exchanges its lower and upper side).
class PresolveScaleVar : public PresolveAction {
public:
    PresolveScaleVar() : PresolveAction(PresolveTypeScaleVar) {}

    // With scaleMatrix the record scales the column's entries in both
    // matrices; without, the caller does (PresolveScaleAll). With
    // updateActivities the rows' activity bounds follow.
    static void Apply(PresolveScaleVar* record, int32_t column, double factor, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool scaleMatrix, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    bool scaleMatrix = true;
    int32_t column = -1;
    double factor = 0.0;
};

// A row scaled by r: its entries, bounds and activity are multiplied by r,
// its dual divided by r.
class PresolveScaleRow : public PresolveAction {
public:
    PresolveScaleRow() : PresolveAction(PresolveTypeScaleRow) {}

    static void Apply(PresolveScaleRow* record, int32_t row, double factor, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper, bool scaleMatrix, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    bool scaleMatrix = true;
    int32_t row = -1;
    double factor = 0.0;
};

// Every row and column scaled at once: one record per factor other than 1
// (pushed during the apply) and one pass over each matrix. The caller
// pushes this record after the apply, so its matrix step is undone first.
class PresolveScaleAll : public PresolveAction {
public:
    explicit PresolveScaleAll(Env* env);

    static void Apply(PresolveScaleAll* record, const double* rowFactors, const double* columnFactors,
                      PresolveStatistics* stats, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Env* env;
    MemVector<double> rowFactors;
    MemVector<double> columnFactors;
};

// The objective scaled by x: costs, reduced costs, row duals, the objective
// constant and the engine's objective scale.
class PresolveScaleObj : public PresolveAction {
public:
    PresolveScaleObj() : PresolveAction(PresolveTypeScaleObj) {}

    static void Apply(PresolveScaleObj* record, double factor, PresolveStatistics* stats,
                      PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    double factor = 1.0;
};

}  // namespace mipsolver
