/*
 * Holds the working state of a presolve run: pointers into the engine's model data, lists of short
 * rows and columns, per-row activity and dual arrays, and the active entry counts. CountAll builds
 * the counts, lists and statistics from the matrices and bound keys. After that SetRowCount,
 * SetColumnCount and the two key-change methods move single rows and columns between lists, and
 * they rely on the counts they find being current. An entry is active when its row is not free and
 * its column is not fixed, and that rule underlies the counting. Lists and arrays may live in
 * memory borrowed from the engine's scratch, which the constructor takes and the destructor gives
 * back.
 */
#include "presolve/PresolveWorkWrapper.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveScratch.h"
#include "presolve/PresolveStatistics.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Costs below this magnitude make a singleton column a zero-cost one.
constexpr double kZeroCost = 1e-10;

template <class T>
MemVector<T> presolveArray(Env* env, size_t n) {
    // The memory comes from the environment's own manager under the presolve module, and the
    // elements start at zero.
    MemVector<T> v{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
    v.assign(n, T());
    return v;
}

// The scratch of the engine's model when the run may borrow it, else null.
PresolveScratch* borrowScratch(InternPresolve& e) {
    PresolveScratch* scratch = e.GetScratch();
    if (!scratch || !scratch->Available(e.GetEnv())) return nullptr;
    // The mark stays set for the wrapper's whole life; the destructor clears it once the memory is
    // back in the scratch.
    scratch->SetInUse(true);
    return scratch;
}

// The kept array filled as a new one would be.
template <class T>
MemVector<T> refilled(MemVector<T>& kept, size_t n) {
    // Moving takes over the kept buffer, so assign needs new memory only when n exceeds its
    // capacity. The old contents are overwritten with zeros, so nothing from an earlier run shows
    // through. The scratch slot holds no usable array until the destructor swaps this one back.
    MemVector<T> v(std::move(kept));
    v.assign(n, T());
    return v;
}

// The slot number k matters only with a scratch. It must be the position the same array has in the
// destructor's table, or the buffer returns to a different slot.
MemVector<double> doubleArray(Env* env, PresolveScratch* scratch, int k, size_t n) {
    return scratch ? refilled(scratch->doubles[k], n) : presolveArray<double>(env, n);
}

MemVector<int32_t> intArray(Env* env, PresolveScratch* scratch, int k, size_t n) {
    return scratch ? refilled(scratch->ints[k], n) : presolveArray<int32_t>(env, n);
}

// Nothing kept: a list on it takes new arrays, and nothing is ever handed to
// it (a run without scratch frees its lists).
IntIndexList::Storage noStorage;

IntIndexList::Storage& keptList(PresolveScratch* scratch, int k) { return scratch ? scratch->lists[k] : noStorage; }

}  // namespace

// The model counters are taken by address, so a change made through the wrapper is at once a
// change in the engine. Members are initialized in declaration order, whatever the order written
// here, so scratch_ must be declared before the lists and arrays whose initializers read it. The
// row and column counts start at zero and nonEmptyRows and nonEmptyCols at the full dimensions;
// none of them describes the matrix until CountAll has run.
PresolveWorkWrapper::PresolveWorkWrapper(InternPresolve& e)
    : env(e.env_),
      engine(&e),
      hasSolution(e.solution_ && e.solution_->IsDefined()),
      numRows(&e.numRows_),
      numCols(&e.numCols_),
      numNonzeros(&e.numNonzeros_),
      presolvedNumRows(&e.presolvedNumRows_),
      presolvedNumCols(&e.presolvedNumCols_),
      presolvedNumNonzeros(&e.presolvedNumNonzeros_),
      numBinaries(&e.numBinaries_),
      numIntegers(&e.numIntegers_),
      numImpliedIntegers(&e.numImpliedIntegers_),
      rowData(e.rowData_),
      colData(e.colData_),
      objConstant(&e.objOffset_),
      solution(e.solution_),
      primalPool(e.primalPool_),
      dualPool(e.dualPool_),
      rayPool(e.rayPool_),
      colMatrix(e.matrix_),
      rowMatrix(e.matrixT_),
      actionStack(&e.actionStack_),
      tolPrimal(e.tolPrimal_),
      tolDual(e.tolDual_),
      tolInt(e.tolInt_),
      tolPrimal2(e.tolBound_),
      tolZero(e.tolZero_),
      tolCoarse(e.tolLoose_),
      scratch_(borrowScratch(e)),
      rowSingletons(*e.env_, e.numRows_, PoolRows, keptList(scratch_, 0)),
      rowDoubletons(*e.env_, e.numRows_, PoolRows, keptList(scratch_, 1)),
      equalityDoubletons(*e.env_, e.numRows_, PoolRows, keptList(scratch_, 2)),
      rowTripletons(*e.env_, e.numRows_, PoolRows, keptList(scratch_, 3)),
      colSingletons(*e.env_, e.numCols_, PoolColumns, keptList(scratch_, 4)),
      zeroCostSingletons(*e.env_, e.numCols_, PoolColumns, keptList(scratch_, 5)),
      freeSingletons(*e.env_, e.numCols_, PoolColumns, keptList(scratch_, 6)),
      colDoubletons(*e.env_, e.numCols_, PoolColumns, keptList(scratch_, 7)),
      activeRows(*e.env_, e.numRows_, PoolRows, keptList(scratch_, 8)),
      activeCols(*e.env_, e.numCols_, PoolColumns, keptList(scratch_, 9)),
      rowMinActivity(doubleArray(e.env_, scratch_, 0, e.numRows_)),
      rowMaxActivity(doubleArray(e.env_, scratch_, 1, e.numRows_)),
      rowMinInfinite(intArray(e.env_, scratch_, 0, e.numRows_)),
      rowMaxInfinite(intArray(e.env_, scratch_, 1, e.numRows_)),
      dualLower(doubleArray(e.env_, scratch_, 2, e.numRows_)),
      dualUpper(doubleArray(e.env_, scratch_, 3, e.numRows_)),
      dualLowerSource(intArray(e.env_, scratch_, 2, e.numRows_)),
      dualUpperSource(intArray(e.env_, scratch_, 3, e.numRows_)),
      nonEmptyRows(e.numRows_),
      nonEmptyCols(e.numCols_),
      initialRows(e.numRows_),
      initialCols(e.numCols_),
      initialNonzeros(e.numNonzeros_),
      rowCounts_(intArray(e.env_, scratch_, 4, e.numRows_)),
      colCounts_(intArray(e.env_, scratch_, 5, e.numCols_)) {}

PresolveWorkWrapper::~PresolveWorkWrapper() {
    // The order must follow the slot numbers used in the constructor: rowSingletons is slot 0 and
    // activeCols slot 9. A new list needs the next number in both places, and kLists has to agree.
    IntIndexList* lists[] = {&rowSingletons, &rowDoubletons, &equalityDoubletons, &rowTripletons, &colSingletons,
                             &zeroCostSingletons, &freeSingletons, &colDoubletons, &activeRows, &activeCols};
    // Without a scratch the lists own their memory and are freed here, while the arrays are
    // released by their own destructors.
    if (!scratch_) {
        for (IntIndexList* list : lists) list->Free();
        return;
    }
    for (int k = 0; k < PresolveScratch::kLists; ++k) lists[k]->Keep(scratch_->lists[k]);
    MemVector<double>* doubleArrays[] = {&rowMinActivity, &rowMaxActivity, &dualLower, &dualUpper};
    MemVector<int32_t>* intArrays[] = {&rowMinInfinite, &rowMaxInfinite, &dualLowerSource, &dualUpperSource,
                                       &rowCounts_, &colCounts_};
    // Swapping hands the buffer back without copying; what the slot held in the meantime goes down
    // with the wrapper. The same pairing rule applies as for the lists: rowCounts_ is integer slot
    // 4 here and in the constructor.
    for (int k = 0; k < PresolveScratch::kDoubleArrays; ++k) scratch_->doubles[k].swap(*doubleArrays[k]);
    for (int k = 0; k < PresolveScratch::kIntArrays; ++k) scratch_->ints[k].swap(*intArrays[k]);
    // This comes last, because the scratch may be lent out again only when every buffer is back in
    // place.
    scratch_->SetInUse(false);
}

void PresolveWorkWrapper::StampRow(int32_t row) { engine->StampRow(row); }
void PresolveWorkWrapper::StampColumn(int32_t col) { engine->StampColumn(col); }

// Tells whether a column's range is so small that moving across it shifts no constraining row by
// more than the primal tolerance. With a width of 1e-7 and a largest coefficient of 5 the shift is
// 5e-7, which passes a tolerance of 1e-6; a coefficient of 50 gives 5e-6 and does not.
bool PresolveWorkWrapper::NarrowRangeFixes(int32_t col, double lower, double upper) const {
    // Bounds that met or crossed within the tolerance leave no range to keep.
    const double width = upper - lower;
    // The negated test also catches a NaN width, which a plain width <= 0.0 would let through.
    if (!(width > 0.0)) return true;
    const Matrix& m = *colMatrix;
    const int64_t b = m.GetBegins()[col];
    double largest = 0.0;
    for (int32_t e = 0; e < m.GetLengths()[col]; ++e)
        if (rowData->GetBoundKeys()[m.GetIndices()[b + e]] != VnlBndFr)
            largest = std::max(largest, std::fabs(m.GetValues()[b + e]));
    return width * largest <= tolPrimal;
}

// Recounts the whole model into stats[which]. Rows go first, then columns, then the equality
// doubletons, which need both. Nonzeros are added up in the row pass only, so that an active entry
// is counted once.
void PresolveWorkWrapper::CountAll(PresolveStatistics* stats, int32_t which) {
    PresolveStatistics& s = stats[which];
    s.ClearCounters();
    s.ClearExtraCounters();
    *numNonzeros = 0;
    for (IntIndexList* list :
         {&rowSingletons, &rowDoubletons, &equalityDoubletons, &rowTripletons, &colSingletons, &freeSingletons,
          &colDoubletons})
        list->Clear();
    nonEmptyRows = nonEmptyCols = 0;
    const uint8_t* rowKeys = rowData->GetBoundKeys();
    const uint8_t* colKeys = colData->GetBoundKeys();
    const double* costs = colData->GetCosts();
    int32_t longestRow = 0;
    for (int32_t i = 0; i < *numRows; ++i) {
        int32_t count = 0;
        // A free row constrains nothing, so its count stays 0 and it enters neither a list nor the
        // RowsEmpty counter. For other rows, entries in fixed columns are left out: three entries
        // with one column fixed give a count of 2, a doubleton.
        if (rowKeys[i] != VnlBndFr) {
            const int64_t b = rowMatrix->GetBegins()[i];
            for (int32_t e = 0; e < rowMatrix->GetLengths()[i]; ++e)
                if (colKeys[rowMatrix->GetIndices()[b + e]] != VnlBndFx) ++count;
            if (count > 0) {
                ++nonEmptyRows;
                *numNonzeros += count;
            }
            longestRow = std::max(longestRow, count);
            switch (count) {
                case 0:
                    s.IncrementCounter(PresolveStatistics::RowsEmpty);
                    break;
                case 1:
                    rowSingletons.Add(i);
                    s.IncrementCounter(PresolveStatistics::RowsSingleton);
                    break;
                case 2:
                    rowDoubletons.Add(i);
                    s.IncrementCounter(PresolveStatistics::RowsDoubleton);
                    break;
                case 3:
                    rowTripletons.Add(i);
                    s.IncrementCounter(PresolveStatistics::RowsTripleton);
                    break;
                default:
                    break;
            }
        }
        rowCounts_[i] = count;
        s.IncrementCounter(PresolveStatistics::KeyCounter(rowKeys[i]));
    }
    int32_t longestCol = 0;
    for (int32_t j = 0; j < *numCols; ++j) {
        int32_t count = 0;
        int32_t lastRow = -1;
        // A fixed column keeps count 0 and is not tallied as empty; it shows up only in the key
        // counters below.
        if (colKeys[j] != VnlBndFx) {
            const int64_t b = colMatrix->GetBegins()[j];
            for (int32_t e = 0; e < colMatrix->GetLengths()[j]; ++e) {
                const int32_t i = colMatrix->GetIndices()[b + e];
                if (rowKeys[i] != VnlBndFr) {
                    ++count;
                    lastRow = i;
                }
            }
            if (count > 0) ++nonEmptyCols;
            longestCol = std::max(longestCol, count);
            if (count == 0) {
                s.IncrementCounter(PresolveStatistics::ColsEmpty);
            } else if (count == 1) {
                // The cost is compared by magnitude, so -1e-11 counts as zero and 1e-9 does not. A
                // free column is left to freeSingletons here.
                if (std::fabs(costs[j]) < kZeroCost && colKeys[j] != VnlBndFr) zeroCostSingletons.Add(j);
                colSingletons.Add(j);
                if (colKeys[j] == VnlBndFr) freeSingletons.Add(j);
                s.IncrementCounter(PresolveStatistics::ColsSingleton);
            } else if (count == 2) {
                colDoubletons.Add(j);
                s.IncrementCounter(PresolveStatistics::ColsDoubleton);
            }
        }
        colCounts_[j] = count;
        // KeyCounter gives the position within the row key counters; adding ColsLo shifts it to
        // the matching column counter.
        s.IncrementCounter(PresolveStatistics::ColsLo + PresolveStatistics::KeyCounter(colKeys[j]));
        (void)lastRow;
    }
    // Equality doubletons need every column count, so they are found after
    // the columns are counted.
    for (int32_t p = 0; p < rowDoubletons.Nnz(); ++p) {
        const int32_t i = rowDoubletons.Items()[p];
        // The row qualifies when it is an equality with two active entries and at least one of
        // their columns occurs in no other active row. Column indices start at 0, so -1 excludes
        // no column.
        if (rowKeys[i] == VnlBndFx && rowHasSingletonColumn(i, -1)) equalityDoubletons.Add(i);
    }
    s.SetCounter(PresolveStatistics::MaxRowLength, longestRow);
    s.SetCounter(PresolveStatistics::MaxColLength, longestCol);
}

// Looks for an unfixed column of the row whose stored count is 1. The parameter except lets
// SetColumnCount ask about the other columns while the stored count of the changing one is still
// the old value.
bool PresolveWorkWrapper::rowHasSingletonColumn(int32_t row, int32_t except) const {
    const uint8_t* colKeys = colData->GetBoundKeys();
    const int64_t b = rowMatrix->GetBegins()[row];
    for (int32_t e = 0; e < rowMatrix->GetLengths()[row]; ++e) {
        const int32_t j = rowMatrix->GetIndices()[b + e];
        if (j != except && colKeys[j] != VnlBndFx && colCounts_[j] == 1) return true;
    }
    return false;
}

// Returns the first equality row with two active entries in the column, or -1. For a column with a
// single active row there can be at most one such row, so the first hit settles it.
int32_t PresolveWorkWrapper::firstEqualityDoubletonRow(int32_t col) const {
    const uint8_t* rowKeys = rowData->GetBoundKeys();
    const int64_t b = colMatrix->GetBegins()[col];
    for (int32_t e = 0; e < colMatrix->GetLengths()[col]; ++e) {
        const int32_t i = colMatrix->GetIndices()[b + e];
        if (rowKeys[i] == VnlBndFx && rowCounts_[i] == 2) return i;
    }
    return -1;
}

// Takes the row out of the list and counter for its old length and puts it into those for the new
// one. Going from 4 to 2 lowers the nonzeros by 2 and adds the row to the doubletons. With force
// an unchanged count still passes through both steps: the totals come out the same, but a row of
// length 2 is tested again for equalityDoubletons, which helps after its key has changed.
void PresolveWorkWrapper::SetRowCount(int32_t row, int32_t newCount, PresolveStatistics* stats, bool force) {
    const int32_t old = rowCounts_[row];
    if (newCount == old && !force) return;
    StampRow(row);
    // Both counts are compared so that a forced update from 0 to 0 leaves the number of nonempty
    // rows alone.
    if (newCount == 0 && old != 0) --nonEmptyRows;
    if (newCount != 0 && old == 0) ++nonEmptyRows;
    *numNonzeros -= old - newCount;
    // Updates go to stats[1] whatever set CountAll filled last, so the decrements are right only
    // if that set was counted before.
    PresolveStatistics& s = stats[1];
    switch (old) {
        case 0:
            s.DecrementCounter(PresolveStatistics::RowsEmpty);
            break;
        case 1:
            rowSingletons.Remove(row);
            s.DecrementCounter(PresolveStatistics::RowsSingleton);
            break;
        case 2:
            // The membership test guards the lists only; the counter drops whether or not the row
            // was listed.
            if (rowDoubletons.PositionOf(row) >= 0) {
                rowDoubletons.Remove(row);
                equalityDoubletons.Remove(row);
            }
            s.DecrementCounter(PresolveStatistics::RowsDoubleton);
            break;
        case 3:
            rowTripletons.Remove(row);
            s.DecrementCounter(PresolveStatistics::RowsTripleton);
            break;
        default:
            break;
    }
    rowCounts_[row] = newCount;
    switch (newCount) {
        case 0:
            s.IncrementCounter(PresolveStatistics::RowsEmpty);
            break;
        case 1:
            rowSingletons.Add(row);
            s.IncrementCounter(PresolveStatistics::RowsSingleton);
            break;
        case 2:
            if (rowDoubletons.PositionOf(row) < 0) {
                rowDoubletons.Add(row);
                // The key is read from the row data, so a caller that changes the key as well must
                // store it before setting the count, as PresolveZeroObjColumnSingletons::Apply
                // does.
                if (rowData->GetBoundKeys()[row] == VnlBndFx && rowHasSingletonColumn(row, -1))
                    equalityDoubletons.Add(row);
            }
            s.IncrementCounter(PresolveStatistics::RowsDoubleton);
            break;
        case 3:
            rowTripletons.Add(row);
            s.IncrementCounter(PresolveStatistics::RowsTripleton);
            break;
        default:
            break;
    }
}

// Counterpart of SetRowCount for columns. It does not touch the nonzero total, which follows the
// row counts, so a caller that removes an entry must update both sides. It also keeps
// equalityDoubletons in step, since a row's place there depends on its columns being singletons.
void PresolveWorkWrapper::SetColumnCount(int32_t col, int32_t newCount, PresolveStatistics* stats) {
    const int32_t old = colCounts_[col];
    if (newCount == old) return;
    StampColumn(col);
    if (newCount == 0 && old != 0) --nonEmptyCols;
    if (newCount != 0 && old == 0) ++nonEmptyCols;
    PresolveStatistics& s = stats[1];
    // This is the key stored now. A caller that has already fixed the column gets VnlBndFx here,
    // and the column then leaves freeSingletons through OnColumnKeyChange instead.
    const uint8_t key = colData->GetBoundKeys()[col];
    if (old == 0) {
        s.DecrementCounter(PresolveStatistics::ColsEmpty);
    } else if (old == 1) {
        zeroCostSingletons.Remove(col);
        // The column stops being a singleton, so its equality row stays listed only if its other
        // column is one. Say row 5 holds columns 2 and 7 and column 7 grows to 2 entries: row 5
        // stays only while column 2 has count 1. When the count falls to 0 instead, the row loses
        // an entry too and SetRowCount takes it off the list.
        if (newCount > 1) {
            const int32_t i = firstEqualityDoubletonRow(col);
            if (i >= 0 && !rowHasSingletonColumn(i, col)) equalityDoubletons.Remove(i);
        }
        if (colSingletons.PositionOf(col) >= 0) {
            colSingletons.Remove(col);
            if (key == VnlBndFr) freeSingletons.Remove(col);
        }
        s.DecrementCounter(PresolveStatistics::ColsSingleton);
    } else if (old == 2) {
        colDoubletons.Remove(col);
        s.DecrementCounter(PresolveStatistics::ColsDoubleton);
    }
    // Stored only now, because the test above had to skip this column's old count of 1.
    colCounts_[col] = newCount;
    if (newCount == 0) {
        s.IncrementCounter(PresolveStatistics::ColsEmpty);
    } else if (newCount == 1) {
        if (std::fabs(colData->GetCosts()[col]) < kZeroCost) zeroCostSingletons.Add(col);
        if (colSingletons.PositionOf(col) < 0) {
            colSingletons.Add(col);
            if (key == VnlBndFr) freeSingletons.Add(col);
            // A new singleton can make its equality row eligible, even though that row's own
            // length did not change.
            const int32_t i = firstEqualityDoubletonRow(col);
            if (i >= 0) equalityDoubletons.Add(i);
        }
        s.IncrementCounter(PresolveStatistics::ColsSingleton);
    } else if (newCount == 2) {
        colDoubletons.Add(col);
        s.IncrementCounter(PresolveStatistics::ColsDoubleton);
    }
}

namespace {

// Integer and binary counts lose (sign -1) or gain (+1) a variable of a type.
void countType(uint8_t type, int32_t sign, int32_t* integers, int32_t* binaries) {
    // A binary counts in both totals, a semi-integer only among the integers, and other types
    // change neither.
    if (type == VnlVarTypeBin) {
        *integers += sign;
        *binaries += sign;
    } else if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) {
        *integers += sign;
    }
}

}  // namespace

// Brings statistics, freeSingletons and the integer totals in line with a new bound key or type.
// It stores neither the key nor the type; that is left to the caller.
void PresolveWorkWrapper::OnColumnKeyChange(int32_t col, uint8_t oldKey, uint8_t newKey, PresolveStatistics* stats,
                                            bool typeChanged, uint8_t oldType, uint8_t newType) {
    stats[1].ChangeColumnKey(oldKey, newKey);
    StampColumn(col);
    switch (newKey) {
        case VnlBndLo:
        case VnlBndUp:
        case VnlBndRa:
            freeSingletons.Remove(col);
            break;
        case VnlBndFx:
            freeSingletons.Remove(col);
            // A fixed variable no longer counts as integer or binary. The comparison keeps a
            // column that was fixed before from being subtracted twice.
            if (oldKey != newKey) countType(colData->GetTypes()[col], -1, numIntegers, numBinaries);
            break;
        case VnlBndFr:
            // The current count decides, so when a column's count and key both change, the order
            // of the two calls matters.
            if (colCounts_[col] == 1) freeSingletons.Add(col);
            break;
        default:
            ThrowExc(VnlRetPosBug);
    }
    if (typeChanged) {
        countType(oldType, -1, numIntegers, numBinaries);
        countType(newType, +1, numIntegers, numBinaries);
        // Counts only the step from a non-integer to an integer type. Continuous to integer raises
        // the integer and implied totals by 1; integer to binary raises only the binaries.
        if (!IsIntegerType(oldType) && IsIntegerType(newType)) ++*numImpliedIntegers;
    }
}

// Row counterpart of OnColumnKeyChange; rows carry types too and share the same integer and binary
// totals.
void PresolveWorkWrapper::OnRowKeyChange(int32_t row, uint8_t oldKey, uint8_t newKey, PresolveStatistics* stats,
                                         bool typeChanged, uint8_t oldType, uint8_t newType) {
    stats[1].ChangeRowKey(oldKey, newKey);
    StampRow(row);
    switch (newKey) {
        case VnlBndFx:
            // A row that becomes an equality is not added to equalityDoubletons here; that happens
            // in SetRowCount or when one of its columns becomes a singleton.
            if (oldKey != newKey) countType(rowData->GetTypes()[row], -1, numIntegers, numBinaries);
            break;
        case VnlBndLo:
        case VnlBndUp:
        case VnlBndRa:
        case VnlBndFr:
            // With any of these keys the row is no equality, so it cannot stay in the list,
            // whatever its length.
            equalityDoubletons.Remove(row);
            break;
        default:
            ThrowExc(VnlRetPosBug);
    }
    if (typeChanged) {
        countType(oldType, -1, numIntegers, numBinaries);
        countType(newType, +1, numIntegers, numBinaries);
        if (!IsIntegerType(oldType) && IsIntegerType(newType)) ++*numImpliedIntegers;
    }
}

}  // namespace mipsolver
