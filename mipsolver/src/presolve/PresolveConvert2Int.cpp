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
    if (IsIntegerType(type) || !IsIntegerType(newType)) ThrowExc(VnlRetPosBug);
    record->column = column;
    record->oldType = type;
    const uint8_t key = cols.GetBoundKeys()[column];
    w.OnColumnKeyChange(column, key, key, stats, true, type, newType);
    cols.SetType(column, newType);
    w.StampColumn(column);
    w.engine->RecordReduction(PresolveTypeConvert2Int);
}

void PresolveConvert2Int::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    c.colData->SetType(column, oldType);
}

}  // namespace mipsolver
