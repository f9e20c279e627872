/*
 * Gathers the headers of the presolve record types in one place and defines the pools' constructor
 * and destructor there.
 */
#include "presolve/PresolveRecordPools.h"

#include "presolve/PresolveColumnDoubletons.h"
#include "presolve/PresolveColumnDuplicates.h"
#include "presolve/PresolveColumnSingleton.h"
#include "presolve/PresolveCompress.h"
#include "presolve/PresolveConvert2Int.h"
#include "presolve/PresolveEliminator.h"
#include "presolve/PresolveEmptyColumn.h"
#include "presolve/PresolveEmptyRow.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveForcingRow.h"
#include "presolve/PresolveFreeRow.h"
#include "presolve/PresolveImpliedBounds.h"
#include "presolve/PresolveImpliedFreeElim.h"
#include "presolve/PresolveImpliedFreeElimBlock.h"
#include "presolve/PresolveRowDoubletonWithSingleton.h"
#include "presolve/PresolveRowDoubletons.h"
#include "presolve/PresolveRowDuplicates.h"
#include "presolve/PresolveRowSingleton.h"
#include "presolve/PresolveRowSparsify.h"
#include "presolve/PresolveRowTripletons.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveTightBounds.h"
#include "presolve/PresolveTightCoeff.h"
#include "presolve/PresolveZeroObjColumnSingletons.h"

namespace mipsolver {

// Defaulted here and not in the header, so that the members are built and destroyed where the
// included record types are complete. The constructor needs this as well as the destructor,
// because it must destroy members already built if a later one throws.
PresolveRecordPools::PresolveRecordPools() = default;

// Every record is back by now: the chunks go back with the pools.
PresolveRecordPools::~PresolveRecordPools() = default;

}  // namespace mipsolver
