#include "presolve/PresolveConvert2Int.h"

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

void PresolveConvert2Int::Apply(PresolveConvert2Int* record, int32_t column, uint8_t newType,
                                PresolveStatistics* stats, PresolveWorkWrapper& w) {
    RowColData& cols = *w.colData;
    const uint8_t type = cols.GetTypes()[column];
    if (!IsIntegerType(newType)) ThrowExc(VnlRetPosBug);
    record->column = column;
    record->oldType = type;
    const uint8_t key = cols.GetBoundKeys()[column];
    const double lower = cols.GetLowerBounds()[column], upper = cols.GetUpperBounds()[column];
    w.OnColumnKeyChange(column, key, key, stats, true, type, newType);
    cols.SetType(column, newType);
    w.StampColumn(column);
    // What the store knows of the column held for its old type: a binary
    // made a general integer leaves its cliques and implications.
    w.engine->LogicsOnBoundChange(*w.numRows + column, type, key, lower, upper, newType, key, lower, upper);
    w.engine->RecordReduction(PresolveTypeConvert2Int);
}

void PresolveConvert2Int::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    c.colData->SetType(column, oldType);
}

}  // namespace mipsolver
