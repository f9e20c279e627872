/*
 * Gathers typed block pools for the presolve records into one object that PresolveScratch holds by
 * value, so the pools live as long as the scratch. Record classes are only named here, which
 * spares users of the header their definitions. Reductions nest, so a single one may draw from
 * several pools.
 */
#pragma once

#include "memmanager/Memblockpool.h"

namespace mipsolver {

// Declarations suffice as long as Memblockpool's class body needs no complete record type; a
// by-value record member there would stop this header compiling.
class PresolveColumnDoubletons;
class PresolveColumnDupElim;
class PresolveColumnDuplicates;
class PresolveColumnSingleton;
class PresolveCompress;
class PresolveConvert2Bin;
class PresolveConvert2Int;
class PresolveEliminator;
class PresolveEmptyColumn;
class PresolveEmptyRow;
class PresolveFixVariable;
class PresolveForcingRow;
class PresolveFreeRow;
class PresolveImpliedBndRow;
class PresolveImpliedBndVar;
class PresolveImpliedFreeElim;
class PresolveImpliedFreeElimBlock;
class PresolveImpliedFreeRow;
class PresolveImpliedFreeVar;
class PresolveRowDoubletonWithSingleton;
class PresolveRowDoubletons;
class PresolveRowDuplicates;
class PresolveRowSingleton;
class PresolveRowSparsify;
class PresolveRowTripletons;
class PresolveScaleAll;
class PresolveScaleObj;
class PresolveScaleRow;
class PresolveScaleVar;
class PresolveTightBounds;
class PresolveTightCoeff;
class PresolveZeroObjColumnSingletons;

// One pool per kind of presolve record. A presolve run gives every record
// back before it ends, so one run's pools, kept, serve the next run of the
// same model without taking memory again.
class PresolveRecordPools {
public:
    // Constructor and destructor are defined out of line, so code that includes only this header
    // need not instantiate the pools' own ones on incomplete types.
    PresolveRecordPools();
    ~PresolveRecordPools();
    // Declaring the copies deleted also suppresses the implicit moves, so the pools stay at one
    // address while records are out.
    PresolveRecordPools(const PresolveRecordPools&) = delete;
    PresolveRecordPools& operator=(const PresolveRecordPools&) = delete;

    Memblockpool<PresolveFixVariable> fixVariable;
    Memblockpool<PresolveFreeRow> freeRow;
    Memblockpool<PresolveEmptyColumn> emptyColumn;
    Memblockpool<PresolveEmptyRow> emptyRow;
    Memblockpool<PresolveCompress> compress;
    Memblockpool<PresolveTightBounds> tightBounds;
    // A row singleton may also take a freeRow record, then a fixVariable or convert2Bin one.
    Memblockpool<PresolveRowSingleton> rowSingleton;
    Memblockpool<PresolveColumnSingleton> columnSingleton;
    Memblockpool<PresolveZeroObjColumnSingletons> zeroObjColumnSingletons;
    Memblockpool<PresolveRowDoubletonWithSingleton> rowDoubletonWithSingleton;
    Memblockpool<PresolveImpliedFreeVar> impliedFreeVar;
    Memblockpool<PresolveImpliedBndVar> impliedBndVar;
    Memblockpool<PresolveImpliedFreeRow> impliedFreeRow;
    Memblockpool<PresolveImpliedBndRow> impliedBndRow;
    Memblockpool<PresolveConvert2Bin> convert2Bin;
    Memblockpool<PresolveForcingRow> forcingRow;
    Memblockpool<PresolveEliminator> eliminator;
    Memblockpool<PresolveRowDoubletons> rowDoubletons;
    Memblockpool<PresolveRowTripletons> rowTripletons;
    Memblockpool<PresolveColumnDoubletons> columnDoubletons;
    Memblockpool<PresolveImpliedFreeElim> impliedFreeElim;
    Memblockpool<PresolveImpliedFreeElimBlock> impliedFreeElimBlock;
    Memblockpool<PresolveRowDuplicates> rowDuplicates;
    Memblockpool<PresolveColumnDuplicates> columnDuplicates;
    Memblockpool<PresolveColumnDupElim> columnDupElim;
    // Scaling everything takes one record per factor other than 1 plus its own: three such rows
    // and two such columns make six records.
    Memblockpool<PresolveScaleVar> scaleVar;
    Memblockpool<PresolveScaleRow> scaleRow;
    Memblockpool<PresolveScaleAll> scaleAll;
    Memblockpool<PresolveScaleObj> scaleObj;
    Memblockpool<PresolveTightCoeff> tightCoeff;
    Memblockpool<PresolveConvert2Int> convert2Int;
    // One record holds a whole list of operations in its arrays, so more cancelled entries enlarge
    // the record, not the number drawn here.
    Memblockpool<PresolveRowSparsify> rowSparsify;
};

}  // namespace mipsolver
