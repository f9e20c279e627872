// Shift-and-repair over the node LP: round every integer column, then shift
// single columns to remove the row violations the rounding caused. The
// objective only picks rounding directions and singleton repairs; success is
// a point whose every row lies within the primal tolerance of its bounds.
#include "heuristic/ShiftRepair.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/heuristic/heuristics";
// A missing bound.
constexpr double kInfinity = 1e30;
// The general passes stop at this many, or once a pass removes this little.
constexpr int32_t kMaxGeneralPasses = 1000;
// Compared with the violation removed over a whole pass of ShiftAll, summed over the columns, not
// with the gain of one shift.
constexpr double kMinPassGain = 0.01;
// A moved column or row this close to a bound takes that bound's status.
constexpr double kAtBound = 1e-6;

}  // namespace

// The object keeps raw pointers into the LP stores and both matrices, so these must outlive it and
// their arrays must stay in place until Run returns. The candidate lists depend on column types
// and bound keys, not on the point, so they are built once here and not in Run.
ShiftRepair::ShiftRepair(const LpRoundingData& data, MipSolution& w)
    : solution(&w),
      colTypes(data.lpCols->GetTypes()),
      colKeys(data.lpCols->GetBoundKeys()),
      colLo(data.lpCols->GetLowerBounds()),
      colUp(data.lpCols->GetUpperBounds()),
      colCost(data.lpCols->GetCosts()),
      rowCost(data.lpRows->GetCosts()),
      rowKeys(data.lpRows->GetBoundKeys()),
      rowLo(data.lpRows->GetLowerBounds()),
      rowUp(data.lpRows->GetUpperBounds()),
      env(data.env),
      random(&data.env->GetRandom()),
      tolInt(data.dbParams->Value(VnlPrmDbMipTolInt)),
      tolPrim(data.dbParams->Value(VnlPrmDbSimTolPrim)),
      nCols(data.numLpCols),
      intCands(*data.env, PoolColumns, kFile, 210),
      contCands(*data.env, PoolColumns, kFile, 211),
      nRows(data.numLpRows),
      colValues(data.lpColMatrix->GetValues()),
      colIndices(data.lpColMatrix->GetIndices()),
      colBegins(data.lpColMatrix->GetBegins()),
      colLengths(data.lpColMatrix->GetLengths()),
      rowValues(data.lpRowMatrix->GetValues()),
      rowIndices(data.lpRowMatrix->GetIndices()),
      rowBegins(data.lpRowMatrix->GetBegins()),
      rowLengths(data.lpRowMatrix->GetLengths()),
      x(*data.env, PoolColumns, kFile, 212),
      activity(*data.env, PoolRows, kFile, 213),
      callback(data.callback),
      callbackContext(data.callbackContext),
      callbackUserData(data.callbackUserData) {
    InitCandidateLists();
}

// The bound key, not the stored number, decides whether a bound exists. A missing bound reads as
// -1e30, which lets the room and step formulas work without a special case.
double ShiftRepair::lower(const uint8_t* keys, const double* lo, int32_t i) const {
    return HasLowerBound(keys[i]) ? lo[i] : -kInfinity;
}

double ShiftRepair::upper(const uint8_t* keys, const double* up, int32_t i) const {
    return HasUpperBound(keys[i]) ? up[i] : kInfinity;
}

bool ShiftRepair::isIntegerColumn(int32_t j) const { return IsIntegerType(colTypes[j]); }

// Fixed columns enter neither list. With five unfixed columns of types Int, Bin, Cont, Bin, Int,
// the integer list first holds 0, 4 at the front and 3, 1 at the end; the swap turns the tail into
// 1, 3 and the copy gives 0, 4, 1, 3, with column 2 in the continuous list.
void ShiftRepair::InitCandidateLists() {
    // Integers and semi-integers first, then binaries, each in index order,
    // in one pass: the binaries fill the integer list from its end.
    nIntCands = nContCands = 0;
    int32_t nBinaries = 0;
    for (int32_t j = 0; j < nCols; ++j) {
        if (colKeys[j] == VnlBndFx) continue;
        const uint8_t type = colTypes[j];
        if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt)
            intCands[nIntCands++] = j;
        else if (type == VnlVarTypeCont || type == VnlVarTypeSemiCont)
            contCands[nContCands++] = j;
        else if (type == VnlVarTypeBin)
            intCands[nCols - 1 - nBinaries++] = j;
    }
    // Into index order at the end, then down behind the integers (the
    // target never lies past the source, so the forward copy is safe).
    const int32_t first = nCols - nBinaries;
    for (int32_t a = first, b = nCols - 1; a < b; ++a, --b) std::swap(intCands[a], intCands[b]);
    for (int32_t k = 0; k < nBinaries; ++k) intCands[nIntCands++] = intCands[first + k];
}

// Stopped is sticky: once the callback returns nonzero or the environment is interrupted, every
// later call returns false until Run resets the status. The loops can therefore just return, and
// Run's own checks then skip the final test and the write-back.
bool ShiftRepair::Continue() {
    if (callback && callback(VnlWhereTick, callbackContext, callbackUserData) != 0) status = Stopped;
    if (status == Stopped) return false;
    if (env->IsInterrupted()) status = Stopped;
    return status != Stopped;
}

// Keeps activity equal to the matrix times x at the cost of one column's entries. After
// ClampAndRecompute, x may change only through here; a direct write to x would leave the row
// violations stale.
void ShiftRepair::Shift(int32_t j, double d) {
    x[j] += d;
    for (int64_t e = colBegins[j]; e < colBegins[j] + colLengths[j]; ++e) activity[colIndices[e]] += d * colValues[e];
}

// Works on a copy, so a failed or stopped run leaves the caller's solution as it was.
void ShiftRepair::LoadSolution() {
    const double* xx = solution->GetXxConst();
    for (int32_t j = 0; j < nCols; ++j) x[j] = xx[j];
}

// Rebuilds every activity from zero instead of updating it, which also removes the rounding error
// that many calls of Shift add up. Each column is clamped before its entries are added, so the
// sums belong to the clamped point.
void ShiftRepair::ClampAndRecompute() {
    for (int32_t r = 0; r < nRows; ++r) activity[r] = 0.0;
    for (int32_t j = 0; j < nCols; ++j) {
        if (HasLowerBound(colKeys[j]) && x[j] < colLo[j])
            x[j] = colLo[j];
        else if (HasUpperBound(colKeys[j]) && x[j] > colUp[j])
            x[j] = colUp[j];
        for (int64_t e = colBegins[j]; e < colBegins[j] + colLengths[j]; ++e)
            activity[colIndices[e]] += x[j] * colValues[e];
    }
}

// The sign gives the side: negative below the lower bound, positive above the upper one. The
// tolerance decides whether a row counts, but the amount is measured from the bound itself. With
// an upper bound of 10 and a tolerance of 1e-6, activity 12 gives 2 and activity 10.0000005 gives
// 0.
double ShiftRepair::violationOf(int32_t r) const {
    const double act = activity[r];
    if (HasLowerBound(rowKeys[r]) && act < rowLo[r] - tolPrim) return act - rowLo[r];
    if (HasUpperBound(rowKeys[r]) && act > rowUp[r] + tolPrim) return act - rowUp[r];
    return 0.0;
}

double ShiftRepair::TotalViolation() const {
    double sum = 0.0;
    for (int32_t r = 0; r < nRows; ++r) sum += std::fabs(violationOf(r));
    return sum;
}

void ShiftRepair::RoundIntegers() {
    if (!Continue()) return;
    for (int32_t k = 0; k < nIntCands; ++k) {
        const int32_t j = intCands[k];
        const double v = x[j];
        // A value already within the integer tolerance is left as it is, not snapped to the whole
        // number.
        if (std::fabs(std::floor(v + 0.5) - v) <= tolInt) continue;
        double target;
        // A positive cost rounds up, toward the larger objective.
        if (colCost[j] > 0.0)
            target = std::floor(v) + 1.0;
        else if (colCost[j] < 0.0)
            target = std::floor(v);
        else
            target = random->NextBit() ? std::floor(v) + 1.0 : std::floor(v);
        Shift(j, target - v);
    }
}

// Uses integer columns whose single entry is in this row, so the move cannot disturb another row.
// The caller passes a nonzero v. The step is rounded up to whole units: v = 5 with a = 2 gives t =
// 3, which moves the activity by 6 and overshoots by 1, so the row's range must be at least 1. An
// equality row has range 0 and accepts no overshoot beyond the tolerance.
bool ShiftRepair::RepairRowBySingleton(int32_t r, double v) {
    double best = kInfinity;
    int32_t chosen = -1;
    double move = 0.0;
    const double range = HasLowerBound(rowKeys[r]) && HasUpperBound(rowKeys[r]) ? rowUp[r] - rowLo[r] : kInfinity;
    for (int64_t e = rowBegins[r]; e < rowBegins[r] + rowLengths[r]; ++e) {
        const int32_t j = rowIndices[e];
        if (colLengths[j] != 1 || !isIntegerColumn(j)) continue;
        const double a = rowValues[e];
        const double absA = std::fabs(a);
        int32_t dir;
        if (a * v > 0.0) {
            dir = -1;
            if ((x[j] - colLower(j)) * absA < std::fabs(v)) continue;
        } else {
            dir = 1;
            // A stored zero coefficient comes to this branch and is skipped, since 0 is less than
            // |v|; the division below therefore never sees it.
            if ((colUpper(j) - x[j]) * absA < std::fabs(v)) continue;
        }
        // Subtracting the tolerance keeps noise from costing a full unit: with 1e-6, a ratio of
        // 3.00000005 gives 3 steps, not 4.
        const double t = std::ceil(std::fabs(v) / absA - tolPrim);
        const double u = dir * t;
        const double target = x[j] + u;
        // The room test above used the unrounded step, so the rounded target is checked against
        // the bounds again. A candidate that fails costs kInfinity and can never pass the strict
        // comparison; on equal cost the first entry of the row is kept.
        const double cost = colLower(j) - tolPrim <= target && target <= colUpper(j) + tolPrim &&
                                    t * absA - std::fabs(v) <= range + tolPrim
                                ? u * colCost[j]
                                : kInfinity;
        if (cost < best) {
            best = cost;
            chosen = j;
            move = u;
        }
    }
    if (chosen < 0) return false;
    Shift(chosen, move);
    return true;
}

// Returns the violation that no singleton could remove. Adding up during the same loop is sound
// because a singleton's move changes the activity of its own row alone. A stopped run returns
// kInfinity, which cannot be taken for a feasible point.
double ShiftRepair::RepairRowsBySingletons() {
    double sum = 0.0;
    for (int32_t r = 0; r < nRows; ++r) {
        if (!Continue()) return kInfinity;
        const double v = violationOf(r);
        if (v != 0.0 && !RepairRowBySingleton(r, v)) sum += std::fabs(v);
    }
    return sum;
}

// Finds a direction in which no violated row gets worse and no row at a bound is pushed across it.
// The gain is the violation removed per unit of movement: two rows above their upper bounds with
// coefficients 2 and 3 both block the way up and give a downward gain of 5. Rows well inside their
// bounds have no say here; StepLength limits them.
bool ShiftRepair::FindShift(int32_t j, int32_t& dir, double& gain) const {
    double gainDown = 0.0, gainUp = 0.0;
    int32_t blockUp = 0, blockDown = 0;
    bool touched = false;
    for (int64_t e = colBegins[j]; e < colBegins[j] + colLengths[j]; ++e) {
        const int32_t r = colIndices[e];
        const double a = colValues[e];
        const double act = activity[r];
        const double lo = rowLower(r);
        const double up = rowUpper(r);
        if (act > up + tolPrim) {
            touched = true;
            gainDown += a;
            gainUp -= a;
            if (a > 0.0)
                ++blockUp;
            else
                ++blockDown;
        } else if (act < lo - tolPrim) {
            touched = true;
            gainDown -= a;
            gainUp += a;
            if (a < 0.0)
                ++blockUp;
            else
                ++blockDown;
        } else if (rowKeys[r] == VnlBndFx) {
            // This test must come after the two violation tests and before the tests for rows at a
            // bound. A satisfied equality row would otherwise block one direction only, though a
            // move either way breaks it.
            return false;
        } else if (act > up - tolPrim) {
            touched = true;
            if (a > 0.0) {
                // The gain is lowered for a direction that is blocked in the same step, so it
                // never takes part in the choice below; the same holds for the other three cases
                // of a row at its bound.
                gainUp -= a;
                ++blockUp;
            } else {
                gainDown += a;
                ++blockDown;
            }
        } else if (act < lo + tolPrim) {
            touched = true;
            if (a < 0.0) {
                gainUp += a;
                ++blockUp;
            } else {
                gainDown -= a;
                ++blockDown;
            }
        }
        if (blockUp > 0 && blockDown > 0) return false;
    }
    if (!touched) return false;
    if (blockUp > 0) gainUp = 0.0;
    if (blockDown == 0 && gainDown > 0.0 && x[j] > colLower(j)) {
        dir = -1;
        gain = gainDown;
        return true;
    }
    if (gainUp > 0.0 && colUpper(j) > x[j]) {
        dir = 1;
        gain = gainUp;
        return true;
    }
    return false;
}

double ShiftRepair::StepLength(int32_t j, int32_t dir) const {
    // A missing column bound makes this start near 1e30. A positive gain comes from violated rows
    // alone, so at least one of them cuts the step down in the loop.
    double s = dir > 0 ? colUpper(j) - x[j] : x[j] - colLower(j);
    for (int64_t e = colBegins[j]; e < colBegins[j] + colLengths[j]; ++e) {
        const int32_t r = colIndices[e];
        const double d = dir * colValues[e];
        if (d == 0.0) continue;
        const double act = activity[r];
        const double lo = rowLower(r);
        const double up = rowUpper(r);
        if (act > up + tolPrim) {
            // A violated row may reach the bound it breaks but not pass it, so the gain stays
            // linear over the whole step. Activity 12, upper bound 10, d = -0.5 and s = 10 would
            // end at 7; s becomes (10 - 12) / -0.5 = 4.
            if (act + d * s < up) s = (up - act) / d;
        } else if (act < lo - tolPrim) {
            if (act + d * s > lo) s = (lo - act) / d;
        } else if (d > 0.0) {
            if (act + d * s > up) s = (up - act) / d;
        } else {
            if (act + d * s < lo) s = (lo - act) / d;
        }
    }
    // Integer columns move by at most one unit per shift.
    if (isIntegerColumn(j)) s = std::min(std::floor(s + tolPrim), 1.0);
    return s;
}

double ShiftRepair::tryShift(int32_t j) {
    int32_t dir = 0;
    double gain = 0.0;
    if (!FindShift(j, dir, gain)) return 0.0;
    const double s = StepLength(j, dir);
    Shift(j, dir * s);
    return s * gain;
}

// Returns true when some continuous column moved, and Run goes on to ShiftAll only then. On a stop
// v keeps its old value although shifts may already have been made.
bool ShiftRepair::ShiftContinuous(double& v) {
    if (v == 0.0) return false;
    double total = 0.0;
    for (int32_t k = 0; k < nContCands; ++k) {
        if (!Continue()) return false;
        total += tryShift(contCands[k]);
    }
    v -= total;
    return total != 0.0;
}

void ShiftRepair::ShiftAll(double& v) {
    for (int32_t pass = 0; pass < kMaxGeneralPasses; ++pass) {
        if (!Continue()) return;
        double total = 0.0;
        for (int32_t j = 0; j < nCols; ++j) total += tryShift(j);
        v -= total;
        // Written as a negated comparison so that a NaN total ends the passes too.
        if (!(total > kMinPassGain)) return;
    }
}

void ShiftRepair::WriteBack() {
    double* xx = solution->GetXx();
    int8_t* kx = solution->GetKx();
    for (int32_t j = 0; j < nCols; ++j) {
        // The old value is read before it is overwritten because the status changes only for a
        // nonbasic column that moved by more than the tolerance. Such a column starts as
        // superbasic and then takes a bound status if it ended on one.
        const double old = xx[j];
        xx[j] = x[j];
        if (std::fabs(x[j] - old) <= tolPrim || kx[j] == VnlStaBa) continue;
        const uint8_t key = colKeys[j];
        kx[j] = VnlStaSb;
        if ((key == VnlBndLo || key == VnlBndRa) && std::fabs(colLo[j] - x[j]) < kAtBound)
            kx[j] = VnlStaLo;
        else if ((key == VnlBndUp || key == VnlBndRa) && std::fabs(colUp[j] - x[j]) < kAtBound)
            kx[j] = VnlStaUp;
        else if (key == VnlBndFx)
            kx[j] = VnlStaFx;
    }
    double* xs = solution->GetXs();
    int8_t* ks = solution->GetKs();
    for (int32_t r = 0; r < nRows; ++r) {
        xs[r] = activity[r];
        if (ks[r] == VnlStaBa) continue;
        const uint8_t key = rowKeys[r];
        // A nonbasic row that is no longer at a bound stays basic, since the tests below replace
        // this status only for a row at a bound.
        ks[r] = VnlStaBa;
        if (HasLowerBound(key) && std::fabs(rowLo[r] - activity[r]) < kAtBound)
            ks[r] = key == VnlBndFx ? VnlStaFx : VnlStaLo;
        else if (HasUpperBound(key) && std::fabs(rowUp[r] - activity[r]) < kAtBound)
            ks[r] = key == VnlBndFx ? VnlStaFx : VnlStaUp;
    }
}

int32_t ShiftRepair::Run() {
    status = Running;
    LoadSolution();
    ClampAndRecompute();
    RoundIntegers();
    const double v0 = RepairRowsBySingletons();
    double v = v0;
    if (ShiftContinuous(v)) {
        if (v == kInfinity || std::isnan(v)) v = TotalViolation();
        ShiftAll(v);
    }
    // v has been tracked by subtraction and carries rounding error, so a small value is a hint,
    // not proof. With v0 = 50 and a tolerance of 1e-6, anything under 5e-5 triggers an exact
    // recount, and success then needs a recount of exactly 0, meaning every row is within
    // tolerance. When v0 is 0 this block is skipped and the point is accepted as it stands.
    if (Continue() && v < v0 * tolPrim) {
        ClampAndRecompute();
        v = TotalViolation();
    }
    if (Continue() && v == 0.0) {
        if (hasCutoff) {
            objective = Objective(objectiveOffset);
            // A point that misses the cutoff returns with the status still Running and the
            // solution unwritten. The negated form also rejects a NaN objective.
            if (!(objective < cutoff)) return status;
        }
        status = Success;
        WriteBack();
    }
    return status;
}

// Must be called before Run; without it a feasible point is accepted whatever its objective.
void ShiftRepair::SetCutoff(double offset, double bound) {
    hasCutoff = true;
    objectiveOffset = offset;
    cutoff = bound;
}

double ShiftRepair::Objective(double offset) const {
    double sum = 0.0;
    // Rows can carry costs as well, charged on their activity, so activity must be up to date
    // here.
    for (int32_t r = 0; r < nRows; ++r) sum += activity[r] * rowCost[r];
    for (int32_t j = 0; j < nCols; ++j) sum += x[j] * colCost[j];
    return sum + offset;
}

int32_t RunShiftRepair(const LpRoundingData& data, MipSolution& w) {
    ShiftRepair repair(data, w);
    return repair.Run();
}

// Run computes the objective only for a point with no violation left, so the returned value has
// meaning only when that stage was reached. The solution w is changed on Success alone.
int32_t RunShiftRepair(const LpRoundingData& data, MipSolution& w, double offset, double cutoff, double& objective) {
    ShiftRepair repair(data, w);
    repair.SetCutoff(offset, cutoff);
    const int32_t result = repair.Run();
    objective = repair.GetObjective();
    return result;
}

}  // namespace mipsolver
