// The domain propagation object: construction, switches, counters, the
// significance tests, the dispatch of bound and type changes by position, the
// change sets and the debug-solution checks.
#include "mip/domainprop/DomainProp.h"

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/PrmTables.h"
#include "numeric/Numeric.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Holds the state of bound propagation and routes each bound or type change to the handler for
// rows or for columns. Both share one index space: a position below numRows is a row, and numRows
// + j is column j. SetBound and SetType look up the current state and go through ChangeBound and
// ChangeType, which expect the old state from their caller. The significance tests judge whether a
// tightening is worth applying, the change sets hold rows and columns by index, and the debug
// checks compare bounds with a known solution.
constexpr const char* kFile = "src/mip/domainprop";

// Coefficients at most this large in magnitude are left out of the range and
// dual computations: they cannot move an activity measurably.
constexpr double kCoefEps = 1e-10;
// Bounds beyond this magnitude count as infinite when a row derives bounds.
constexpr double kInfinityBound = 1e12;
// A continuous bound change must gain this share of the bound's magnitude to
// be worth applying (the propagation would otherwise creep in tiny steps).
constexpr double kSignificanceRatio = 0.2;
// Coefficients within this distance of an integer count as integral.
constexpr double kIntegralEps = 1e-12;
// Every this many propagation calls the row divisors are recomputed.
constexpr int32_t kDivisorPeriod = 100;
// The absolute improvement every significance test asks for.
constexpr double kSignificanceAbs = 1e-6;

// Both allocators draw on the memory manager of the environment, so the environment has to outlive
// the vectors built with them.
MemStl<int32_t> intAllocator(Env* env) { return MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers); }
MemStl<double> doubleAllocator(Env* env) {
    return MemStl<double>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers);
}

// A negative count becomes 0, because a direct cast would ask for an enormous vector. The
// constructor's own check on the counts runs only after its members are initialized.
size_t sizeOf(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// The slots of the scale search's multiplier memo for a row matrix.
uint32_t scaleMemoSlots(const Matrix* rowMatrix) {
    // Doubles from 64 until the size is at least twice the number of entries or reaches 4096. 100
    // entries give 256 slots, 3000 give 4096, and a missing matrix leaves 64.
    const int64_t entries = rowMatrix ? rowMatrix->GetStoredNonzeros() : 0;
    uint32_t slots = 64;
    while (slots < 4096 && slots < 2 * entries) slots *= 2;
    return slots;
}

}  // namespace

// Sizes the arrays and sets without computing activities: rowData and colData start from the
// environment alone, sums start at 0 and ranges at the widest double values. The sources and
// matrices are kept as pointers, so their owner has to keep them alive. rowMatrix may be null for
// the memo size, but dbParams is read for the tolerances and may not. Members are initialized in
// the order the class declares them, so scaleMemoSize has to be declared before the two memo
// vectors that use it.
DomainProp::DomainProp(Env* env, int32_t numRows, int32_t numCols, RowColData* rowSource, RowColData* colSource,
                       double objectiveConstant, Matrix* colMatrix, Matrix* rowMatrix, const PrmIntTable*,
                       const PrmDbTable* dbParams)
    : env(env),
      numRows(numRows),
      numCols(numCols),
      rowSource(rowSource),
      colSource(colSource),
      rowData(env),
      colData(env),
      objectiveConstant(objectiveConstant),
      objectiveOffset(objectiveConstant),
      rowLength(sizeOf(numRows), 0, intAllocator(env)),
      colLength(sizeOf(numCols), 0, intAllocator(env)),
      colMatrix(colMatrix),
      rowMatrix(rowMatrix),
      minActivity(sizeOf(numRows), 0.0, doubleAllocator(env)),
      maxActivity(sizeOf(numRows), 0.0, doubleAllocator(env)),
      minActivityInf(sizeOf(numRows), 0, intAllocator(env)),
      maxActivityInf(sizeOf(numRows), 0, intAllocator(env)),
      minNegRange(sizeOf(numRows), -DBL_MAX, doubleAllocator(env)),
      maxPosRange(sizeOf(numRows), DBL_MAX, doubleAllocator(env)),
      dualLower(sizeOf(numRows), 0.0, doubleAllocator(env)),
      dualUpper(sizeOf(numRows), 0.0, doubleAllocator(env)),
      dualLowerSource(sizeOf(numRows), 0, intAllocator(env)),
      dualUpperSource(sizeOf(numRows), 0, intAllocator(env)),
      dualMinActivity(sizeOf(numCols), 0.0, doubleAllocator(env)),
      dualMaxActivity(sizeOf(numCols), 0.0, doubleAllocator(env)),
      dualMinInf(sizeOf(numCols), 0, intAllocator(env)),
      dualMaxInf(sizeOf(numCols), 0, intAllocator(env)),
      nonUnitCount(sizeOf(numRows), 0, intAllocator(env)),
      integerCount(sizeOf(numRows), 0, intAllocator(env)),
      binaryCount(sizeOf(numRows), 0, intAllocator(env)),
      fixedActivity(sizeOf(numRows), 0.0, doubleAllocator(env)),
      rowTypeLog(*env, numRows, PoolRows, true),
      colTypeLog(*env, numCols, PoolColumns, true),
      equalityCandidates(*env, numRows, PoolRows, true),
      singletonRows(*env, numRows, PoolRows, true),
      singletonCols(*env, numCols, PoolColumns, true),
      emptyRows(*env, numRows, PoolRows, true),
      emptyCols(*env, numCols, PoolColumns, true),
      rowQueue(*env, numRows, PoolRows, true),
      colQueue(*env, numCols, PoolColumns, true),
      savedRowQueue(*env, numRows, PoolRows, true),
      savedColQueue(*env, numCols, PoolColumns, true),
      changedRows(*env, numRows, PoolRows, true),
      changedCols(*env, numCols, PoolColumns, true),
      dualMinLog(*env, numCols, PoolColumns, true),
      dualMaxLog(*env, numCols, PoolColumns, true),
      dualMinInfLog(*env, numCols, PoolColumns, true),
      dualMaxInfLog(*env, numCols, PoolColumns, true),
      dualCandidates(*env, numCols, PoolColumns, true),
      objectiveSupport(*env, numCols, PoolColumns, true),
      nonIntegralCount(sizeOf(numRows), 0, intAllocator(env)),
      rowDivisor(sizeOf(numRows), 0.0, doubleAllocator(env)),
      unfixedBinaries(intAllocator(env)),
      probeTrailRows(intAllocator(env)),
      probeTrailMin(doubleAllocator(env)),
      probeTrailMax(doubleAllocator(env)),
      primalTol(dbParams->Value(VnlPrmDbSimTolPrim)),
      dualTol(dbParams->Value(VnlPrmDbSimTolDual)),
      integralityTol(dbParams->Value(VnlPrmDbMipTolInt)),
      feasTol(dbParams->Value(VnlPrmDbSimTolPrim)),
      coefEps(kCoefEps),
      infinityBound(kInfinityBound),
      significanceRatio(kSignificanceRatio),
      integralEps(kIntegralEps),
      divisorPeriod(kDivisorPeriod),
      impliedLowerIndices(intAllocator(env)),
      impliedLowerValues(doubleAllocator(env)),
      impliedUpperIndices(intAllocator(env)),
      impliedUpperValues(doubleAllocator(env)),
      stepChanged(*env, numRows + numCols, PoolRowsAndColumns, true),
      stepKeys(*env, numRows + numCols, PoolRowsAndColumns, true),
      stepLowers(*env, numRows + numCols, PoolRowsAndColumns, true),
      stepUppers(*env, numRows + numCols, PoolRowsAndColumns, true),
      probeChanged(*env, numRows + numCols, PoolRowsAndColumns, true),
      probeKeys(*env, numRows + numCols, PoolRowsAndColumns, true),
      probeLowers(*env, numRows + numCols, PoolRowsAndColumns, true),
      probeUppers(*env, numRows + numCols, PoolRowsAndColumns, true),
      secondStage(*env, numRows, PoolRows, true),
      dualRows(*env, numRows, PoolRows, true),
      staleActivityRows(*env, numRows, PoolRows, true),
      rowReach(sizeOf(numRows), -1.0, doubleAllocator(env)),
      scaleMemoSize(scaleMemoSlots(rowMatrix)),
      scaleMemoValues(scaleMemoSize, 0.0, doubleAllocator(env)),
      scaleMemoMultipliers(scaleMemoSize, 0.0, doubleAllocator(env)),
      rowOffsetOfColEntry(intAllocator(env)),
      colOffsetOfRowEntry(intAllocator(env)) {
    if (numRows < 0 || numCols < 0) ThrowInternalError();
    // Every column counts as continuous at first, since no types have been taken over yet.
    continuousCount = numCols;
}

// ClearIndexSets leaves out the four sets named here, so they are cleared one by one.
DomainProp::~DomainProp() {
    ClearIndexSets();
    stepChanged.Clear();
    secondStage.Clear();
    dualRows.Clear();
    staleActivityRows.Clear();
}

// ---- Switches, counters, significance ----------------------------------------

void DomainProp::SetReferenceArrays(const MemVector<double>* rowLow, const MemVector<double>* rowHigh,
                                    const MemVector<double>* colLow, const MemVector<double>* colHigh) {
    // Only the pointers are stored, so the vectors have to live as long as the significance tests
    // may read them. Null is allowed: the tests then work without reference values.
    refRowLow = rowLow;
    refRowHigh = rowHigh;
    refColLow = colLow;
    refColHigh = colHigh;
}

// Writes all four outputs without a test, so none may be null. What it returns can be passed to
// SetReferenceArrays to reinstate the same arrays.
void DomainProp::GetReferenceArrays(const MemVector<double>** rowLow, const MemVector<double>** rowHigh,
                                    const MemVector<double>** colLow, const MemVector<double>** colHigh) const {
    *rowLow = refRowLow;
    *rowHigh = refRowHigh;
    *colLow = refColLow;
    *colHigh = refColHigh;
}

// An index outside 0 to kNumCounters - 1 raises an internal error instead of reading beyond the
// array.
int64_t DomainProp::GetCounter(int32_t index) const {
    if (index < 0 || index >= kNumCounters) ThrowInternalError();
    return counters[index];
}

void DomainProp::SetCounter(int32_t index, int64_t value) {
    if (index < 0 || index >= kNumCounters) ThrowInternalError();
    counters[index] = value;
}

// Picks one of three tests. With acceptAnyImprovement the relative share is 0 and just the
// absolute gain of 1e-6 remains; without a full pair of reference arrays the current bounds are
// the measure; with a pair, the reference bounds are passed as well.
bool DomainProp::IsLowerTighteningSignificant(int32_t position, uint8_t type, uint8_t key, double lower,
                                              double upper, double newLower) const {
    if (acceptAnyImprovement)
        return isLowerTighteningSignificant(position, type, key, lower, upper, newLower, 0.0, kSignificanceAbs);
    const bool row = position < numRows;
    // Rows and columns have separate pairs, so one kind can have references while the other goes
    // without.
    const MemVector<double>* low = row ? refRowLow : refColLow;
    const MemVector<double>* high = row ? refRowHigh : refColHigh;
    if (!low || !high)
        return isLowerTighteningSignificant(position, type, key, lower, upper, newLower, significanceRatio,
                                            kSignificanceAbs);
    // The column arrays count from 0: with 100 rows, position 103 reads entry 3.
    const int32_t k = row ? position : position - numRows;
    // The reference values go in with the upper one first, unlike the current bounds before them.
    return isLowerTighteningSignificantEx(position, type, key, lower, upper, newLower, (*high)[k], (*low)[k],
                                          significanceRatio, kSignificanceAbs);
}

// The counterpart for upper bounds, with the same choice among three tests and the same order of
// reference values. A change to one of the two methods usually has to be made in the other.
bool DomainProp::IsUpperTighteningSignificant(int32_t position, uint8_t type, uint8_t key, double lower,
                                              double upper, double newUpper) const {
    if (acceptAnyImprovement)
        return isUpperTighteningSignificant(position, type, key, lower, upper, newUpper, 0.0, kSignificanceAbs);
    const bool row = position < numRows;
    const MemVector<double>* low = row ? refRowLow : refColLow;
    const MemVector<double>* high = row ? refRowHigh : refColHigh;
    if (!low || !high)
        return isUpperTighteningSignificant(position, type, key, lower, upper, newUpper, significanceRatio,
                                            kSignificanceAbs);
    const int32_t k = row ? position : position - numRows;
    return isUpperTighteningSignificantEx(position, type, key, lower, upper, newUpper, (*high)[k], (*low)[k],
                                          significanceRatio, kSignificanceAbs);
}

// ---- Dispatch by position ------------------------------------------------------

bool DomainProp::IsFixingWidth(int32_t j, double width) const {
    // Written as a negation so that a NaN width is refused too.
    if (!(width < feasTol)) return false;
    // An integer column needs no look at its coefficients once the width is below the tolerance.
    if (IsIntegerType(colData.GetTypes()[j])) return true;
    const Vector v = vectorOf(colMatrix, j);
    // Starts at 1, so small coefficients cannot loosen the test beyond the plain width.
    double largest = 1.0;
    for (int32_t e = 0; e < v.len; ++e) largest = std::max(largest, std::fabs(v.val[e]));
    // Fixing a continuous column can shift a row by the width times its coefficient, so that
    // product has to stay below the tolerance. With a tolerance of 1e-6 and a width of 1e-8, a
    // largest coefficient of 50 gives 5e-7 and passes, while 1000 gives 1e-5 and does not.
    return width * largest < feasTol;
}

void DomainProp::checkPosition(int32_t position) const {
    // Negative positions are refused too: they would write before the arrays.
    if (position < 0 || position >= numRows + numCols) ThrowInternalError();
}

// The caller states the old bound, and the handlers receive it beside the new one. updateDuals
// goes to the row handler alone and has no effect for a column.
void DomainProp::ChangeBound(int32_t position, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                             double newLower, double newUpper, bool queue, bool updateDuals) {
    Guarded([&] {
        checkPosition(position);
        if (position < numRows)
            OnRowBoundChange(position, oldKey, oldLower, oldUpper, newKey, newLower, newUpper, queue, updateDuals);
        else
            OnColumnBoundChange(position - numRows, oldKey, oldLower, oldUpper, newKey, newLower, newUpper, queue);
    });
}

void DomainProp::SetBound(int32_t position, uint8_t newKey, double newLower, double newUpper, bool queue,
                          bool updateDuals) {
    Guarded([&] {
        // Comes before the lookup of the old bound, which would otherwise read outside the arrays;
        // ChangeBound repeats the check for its direct callers.
        checkPosition(position);
        const bool row = position < numRows;
        const RowColData& data = row ? rowData : colData;
        const int32_t k = row ? position : position - numRows;
        // The old key and bounds are passed by value, so they keep their meaning even when the
        // handler overwrites the arrays they were read from.
        ChangeBound(position, data.GetBoundKeys()[k], data.GetLowerBounds()[k], data.GetUpperBounds()[k], newKey,
                    newLower, newUpper, queue, updateDuals);
    });
}

// A row position is accepted and ignored, but one out of range still raises an error.
void DomainProp::ChangeType(int32_t position, uint8_t oldType, uint8_t newType, bool mark) {
    Guarded([&] {
        checkPosition(position);
        // A row's type has no part in propagation.
        if (position < numRows) return;
        OnColumnTypeChange(position - numRows, oldType, newType, mark);
    });
}

void DomainProp::SetType(int32_t position, uint8_t newType, bool mark) {
    Guarded([&] {
        checkPosition(position);
        // Returns before the subtraction below, which would give a negative column index for a
        // row.
        if (position < numRows) return;
        const int32_t j = position - numRows;
        ChangeType(position, colData.GetTypes()[j], newType, mark);
    });
}

// ---- Change sets --------------------------------------------------------------

void DomainProp::ClearIndexSets() {
    // Empties the singleton, empty, queue and change sets for rows and columns. Saved queues, logs
    // and the step and probe sets are not touched, so code that needs those empty has to clear
    // them itself.
    singletonRows.Clear();
    singletonCols.Clear();
    emptyRows.Clear();
    emptyCols.Clear();
    rowQueue.Clear();
    colQueue.Clear();
    changedRows.Clear();
    changedCols.Clear();
}

// Rebuilds both change sets from the current bounds, as for a propagation from the beginning; the
// two queues stay as they are.
void DomainProp::MarkAllChanged() {
    changedRows.Clear();
    changedCols.Clear();
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    // A free row has no side from which a bound on a column could follow, so it is left out.
    for (int32_t i = 0; i < numRows; ++i)
        if (rowKeys[i] != VnlBndFr) changedRows.Add(i);
    const uint8_t* colKeys = colData.GetBoundKeys();
    // A fixed column has no range left to tighten, so it is left out as well.
    for (int32_t j = 0; j < numCols; ++j)
        if (colKeys[j] != VnlBndFx) changedCols.Add(j);
}

// ---- Debug solution -------------------------------------------------------------

void DomainProp::CheckDebugSolution(int32_t position, uint8_t key, double lower, double upper) const {
    // Calling this without a known solution, or with one of other dimensions, is an error and not
    // a silent pass.
    const MipSolution* solution = debugSolution;
    if (!solution || solution->GetNumRows() != numRows || solution->GetNumCols() != numCols) ThrowInternalError();
    const bool row = position < numRows;
    const int32_t k = row ? position : position - numRows;
    // For a row the value compared is its activity, for a column the value of the variable.
    const double v = row ? solution->GetXsConst()[k] : solution->GetXxConst()[k];
    // A bound that lets the known solution through by the tolerance passes.
    constexpr double kTolerance = 1e-6;
    // The key decides whether a side counts. For a known value of 3, a lower bound of 3.0000005
    // passes and one of 3.1 is a violation.
    const bool lowViolated = HasLowerBound(key) && lower > v + kTolerance;
    // At most one side is reported, the lower one first, so the message below can choose its text
    // by lowViolated alone.
    const bool upViolated = !lowViolated && HasUpperBound(key) && upper < v - kTolerance;
    if (!lowViolated && !upViolated) return;
    // Written and flushed before the throw, so the log names the bound and the index even if the
    // error ends the run.
    env->LogAt(4, 11, kFile, __LINE__) << (lowViolated ? "Bound change violating debug sol lo : "
                                                       : "Bound change violating debug sol up : ")
                                       << (lowViolated ? lower : upper) << " sol : " << v << '\n'
                                       << std::flush;
    env->LogAt(4, 11, kFile, __LINE__) << (row ? "-slack : " : "-org : ") << k << '\n' << std::flush;
    ThrowInternalError();
}

void DomainProp::CheckAllAgainstDebugSolution() const {
    Guarded([&] {
        const MipSolution* solution = debugSolution;
        if (!solution || solution->GetNumRows() != numRows || solution->GetNumCols() != numCols)
            ThrowInternalError();
        // Rows come first and columns after them, shifted by numRows into the shared positions.
        // The first violation throws, so later ones are not reported.
        for (int32_t i = 0; i < numRows; ++i)
            CheckDebugSolution(i, rowData.GetBoundKeys()[i], rowData.GetLowerBounds()[i],
                               rowData.GetUpperBounds()[i]);
        for (int32_t j = 0; j < numCols; ++j)
            CheckDebugSolution(numRows + j, colData.GetBoundKeys()[j], colData.GetLowerBounds()[j],
                               colData.GetUpperBounds()[j]);
    });
}

}  // namespace mipsolver
