// Debug-solution checks of the tree worker: while a known feasible solution
// is attached, every bound, implication and logical structure the worker
// derives must keep it feasible; a violation is logged and ends the solve
// with an internal error.
#include <cmath>
#include <iostream>

#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/tree/treeworker";
// Every comparison with the debug solution allows this much.
constexpr double kDebugTolerance = 1e-6;

}  // namespace

// Only the pointer is kept, so the solution must outlive its use here. debugActive is not touched,
// and IsDebugSolutionActive stays false until that flag is set as well.
void TreeWorker::SetDebugSolution(const MipSolution* solution, double objective) {
    debugSolution = solution;
    debugObjective = objective;
}

bool TreeWorker::IsDebugSolutionActive() const {
    // Once an incumbent as good as the debug solution exists, the search may
    // cut the debug solution off.
    return debugActive && !(debugObjective > dbStats[DbIncumbent] - kDebugTolerance);
}

// debugValue reads the row and column arrays without a test of its own, so the checks call this
// first. It throws unless a solution of the worker's exact dimensions is attached that is not
// DualOnly.
void TreeWorker::checkDebugAttached() const {
    if (!debugSolution || debugSolution->GetNumRows() != numRows || debugSolution->GetNumCols() != numCols ||
        debugSolution->GetKind() == MipSolution::DualOnly)
        ThrowInternalError();
}

// Positions number the rows first and then the columns, so position numRows is column 0.
double TreeWorker::debugValue(int32_t p) const {
    return p < numRows ? debugSolution->GetXsConst()[p] : debugSolution->GetXxConst()[p - numRows];
}

// Returns true on a violation, after logging it. The lower side is tested first and hides the
// upper one, so a single message names one side even if both fail.
bool TreeWorker::debugBoundViolated(int32_t p, uint8_t key, double lower, double upper) {
    checkDebugAttached();
    checkPosition(p);
    const double v = debugValue(p);
    // A lower bound of 3 passes against a value of 2.9999995 but fails against 2.9. Sides that the
    // key does not declare are ignored, whatever number they hold.
    const bool low = HasLowerBound(key) && lower > v + kDebugTolerance;
    const bool up = !low && HasUpperBound(key) && upper < v - kDebugTolerance;
    if (!low && !up) return false;
    env.LogAt(4, 11, kFile, __LINE__) << (low ? "Bound change violating debug sol lo : "
                                              : "Bound change violating debug sol up : ")
                                      << (low ? lower : upper) << " sol : " << v << '\n'
                                      << std::flush;
    if (p < numRows)
        env.LogAt(4, 11, kFile, __LINE__) << "-slack : " << p << '\n' << std::flush;
    else
        env.LogAt(4, 11, kFile, __LINE__) << "-org : " << p - numRows << '\n' << std::flush;
    return true;
}

// Ends in an internal error on a violation, where IsBoundDebugFeasible merely returns false; both
// leave the same log lines.
void TreeWorker::CheckBoundDebug(int32_t p, uint8_t key, double lower, double upper) {
    if (debugBoundViolated(p, key, lower, upper)) ThrowInternalError();
}

bool TreeWorker::IsBoundDebugFeasible(int32_t p, uint8_t key, double lower, double upper) {
    return !debugBoundViolated(p, key, lower, upper);
}

// The implication reads: if column i takes the given 0 or 1 value, then position t obeys the
// bound. For value true, upperSide true and bound 4, a debug solution with xi = 1 and xt = 5
// violates it.
void TreeWorker::CheckImplicationDebug(int32_t i, bool value, bool upperSide, int32_t t, double bound) {
    checkDebugAttached();
    checkPosition(t);
    // The trigger must be a column position, while t may be a row or a column.
    if (i < numRows || i >= numRows + numCols) ThrowInternalError();
    const double xi = debugValue(i);
    const double xt = debugValue(t);
    // A trigger variable away from the stated value, such as 0 when value is true, leaves the
    // implication idle, and nothing is checked.
    const bool triggered = value ? std::fabs(xi - 1.0) < kDebugTolerance : std::fabs(xi) < kDebugTolerance;
    if (!triggered) return;
    const bool violated = upperSide ? xt > bound + kDebugTolerance : xt < bound - kDebugTolerance;
    if (!violated) return;
    env.LogAt(4, 11, kFile, __LINE__) << "Implication violating debugsol i : " << i << " idx : " << t
                                      << " bnd : " << bound << '\n'
                                      << std::flush;
    env.LogAt(4, 11, kFile, __LINE__) << "-debugsol xi : " << xi << " xidx : " << xt << '\n' << std::flush;
    ThrowInternalError();
}

// Local bounds are compared only while the debug solution is active. Global bounds and both logic
// stores are compared regardless, so a caller that may run after a matching incumbent tests
// activity first, as MergeLogics does.
void TreeWorker::CheckLogicsDebug() {
    checkDebugAttached();
    const bool active = IsDebugSolutionActive();
    for (int32_t p = 0; p < numRows + numCols; ++p) {
        const RowColData& local = localStore(p);
        const RowColData& global = globalStore(p);
        const int32_t k = indexOf(p);
        if (active)
            CheckBoundDebug(p, local.GetBoundKeys()[k], local.GetLowerBounds()[k], local.GetUpperBounds()[k]);
        CheckBoundDebug(p, global.GetBoundKeys()[k], global.GetLowerBounds()[k], global.GetUpperBounds()[k]);
    }
    std::cout << "Start global logics" << std::endl;
    globalLogics.CheckDebugSolution(*debugSolution);
    std::cout << "Start local logics" << std::endl;
    localLogics.CheckDebugSolution(*debugSolution);
    std::cout << "Done logics" << std::endl;
}

// Tests local and global bounds and stops at the first position that excludes the solution. A
// false result still writes the violation to the log, but only a missing or unfit debug solution
// throws.
bool TreeWorker::IsDebugSolutionInNode() {
    checkDebugAttached();
    for (int32_t p = 0; p < numRows + numCols; ++p) {
        const RowColData& local = localStore(p);
        const RowColData& global = globalStore(p);
        const int32_t k = indexOf(p);
        if (!IsBoundDebugFeasible(p, local.GetBoundKeys()[k], local.GetLowerBounds()[k], local.GetUpperBounds()[k]))
            return false;
        if (!IsBoundDebugFeasible(p, global.GetBoundKeys()[k], global.GetLowerBounds()[k],
                                  global.GetUpperBounds()[k]))
            return false;
    }
    return true;
}

void TreeWorker::MergeLogics(Logics& other) {
    const auto check = [&] {
        if (debugSolution && IsDebugSolutionActive() && !tentativeMode) CheckLogicsDebug();
    };
    // Checking before the merge as well as after tells a violation that was already there from one
    // brought in by other.
    check();
    // This changes the caller's store: other loses columns by the local bounds before it is merged
    // into the global logics.
    other.RemoveFixedColumns(localColBounds, false);
    globalLogics.Merge(other, nullptr, nullptr);
    check();
}

}  // namespace mipsolver
