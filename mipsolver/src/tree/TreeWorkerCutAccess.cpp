// The separators' view of the tree worker: every read goes to the worker's
// own stores, every change through its bound operations and cut admission.
#include "cuts/CutDelivery.h"
#include "cuts/CutPostProcess.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver {

namespace {

// Activity clock of cut separation.
constexpr int32_t kCutClock = 5;

// The per-method tables are indexed directly by method, so each accessor that takes one calls this
// before touching its table.
void checkMethod(int32_t method) {
    if (method < 0 || method >= CutMethodEnd) ThrowInternalError();
}

}  // namespace

Env& TreeWorkerCutAccess::GetEnv() { return w_.env; }
int32_t TreeWorkerCutAccess::GetNumRows() const { return w_.numRows; }
const RowColData& TreeWorkerCutAccess::GetGlobalColBounds() const { return w_.globalColBounds; }
// Indexed by problem row and column, whereas GetLpSolution uses LP positions; the LP maps
// translate between the two.
const MipSolution& TreeWorkerCutAccess::GetNodeSolution() const { return w_.nodeSolution; }
const int32_t* TreeWorkerCutAccess::GetLpToColMap() const { return w_.lpToCol.data(); }
const int32_t* TreeWorkerCutAccess::GetColToLpMap() const { return w_.colToLp.data(); }
const Matrix& TreeWorkerCutAccess::GetRowMatrix() const { return w_.rowMatrix; }
const RowColData& TreeWorkerCutAccess::GetGlobalRowBounds() const { return w_.globalRowBounds; }
const RowColData& TreeWorkerCutAccess::GetLpRowBounds() const { return w_.lpRowBounds; }
const Matrix& TreeWorkerCutAccess::GetLpRowMatrix() const { return w_.lpRowMatrix; }
const MipSolution& TreeWorkerCutAccess::GetLpSolution() const { return w_.lpSolution; }
bool TreeWorkerCutAccess::IsAtRoot() const { return w_.IsAtRoot(); }
int32_t TreeWorkerCutAccess::GetIntParameter(VnlPrmInt parameter) const { return w_.intParams.Value(parameter); }
void TreeWorkerCutAccess::StartCutClock() { w_.StartClock(kCutClock); }
void TreeWorkerCutAccess::StopCutClock() { w_.StopClock(kCutClock); }

// The integer and floating settings are separate tables with their own item limits, so an item
// valid here need not be valid in GetSepDbSetting.
int64_t TreeWorkerCutAccess::GetSepIntSetting(int32_t method, int32_t item) const {
    checkMethod(method);
    if (item < 0 || item >= TreeWorker::kNumCutSettings) ThrowInternalError();
    return w_.cutSettings[method][item];
}

double TreeWorkerCutAccess::GetSepDbSetting(int32_t method, int32_t item) const {
    checkMethod(method);
    if (item < 0 || item >= TreeWorker::kNumCutSettingsDb) ThrowInternalError();
    return w_.cutSettingsDb[method][item];
}

// Reads the same cell that AddSepRound increments, so a separator sees its own round in the count
// only after that call.
int64_t TreeWorkerCutAccess::GetSepRounds(int32_t method) const {
    checkMethod(method);
    return w_.cutStats[method][1];
}

void TreeWorkerCutAccess::AddSepRound(int32_t method) {
    checkMethod(method);
    ++w_.cutStats[method][1];
}

// The pointer is borrowed and stays null until SetSeparator has stored a state for this method.
SeparatorState* TreeWorkerCutAccess::GetSeparator(int32_t method) {
    checkMethod(method);
    return states_[method].get();
}

// Takes ownership and destroys the state held before, so a pointer obtained earlier from
// GetSeparator for this method must not be used afterwards.
void TreeWorkerCutAccess::SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) {
    checkMethod(method);
    states_[method] = std::move(state);
}

// Each slot becomes null again, and separators must expect GetSeparator to return null after this.
void TreeWorkerCutAccess::ClearSeparatorStates() {
    for (auto& s : states_) s.reset();
}

// Fills the worker's own arrays, which the GetFrac accessors then expose until the next call
// overwrites them. The order is shuffled, so it can differ between calls on the same LP solution,
// and the summed distance is dropped.
void TreeWorkerCutAccess::CollectFractionals() {
    double total = 0.0;
    w_.CollectFractionals(w_.fracVars, w_.fracLpPositions, w_.fracParts, w_.fracWidths, w_.fracScores, total, true);
}

// A worker counter, not the length of the current list; GetFracCount gives that length.
int64_t TreeWorkerCutAccess::GetFractionalCount() const { return w_.counters[101]; }
// Taken from fracVars because the score array has one more entry. With 4 candidates, scores 0 to 3
// belong to them and entry 4 is the mean.
int32_t TreeWorkerCutAccess::GetFracCount() const { return static_cast<int32_t>(w_.fracVars.size()); }
const int32_t* TreeWorkerCutAccess::GetFracVars() const { return w_.fracVars.data(); }
const int32_t* TreeWorkerCutAccess::GetFracLpPositions() const { return w_.fracLpPositions.data(); }
const double* TreeWorkerCutAccess::GetFracParts() const { return w_.fracParts.data(); }
const double* TreeWorkerCutAccess::GetFracScores() const { return w_.fracScores.data(); }

int32_t TreeWorkerCutAccess::GetNumCols() const { return w_.numCols; }
const PrmDbTable& TreeWorkerCutAccess::GetDbParams() const { return w_.dbParams; }
const RowColData& TreeWorkerCutAccess::GetLocalColBounds() const { return w_.localColBounds; }
const RowColData& TreeWorkerCutAccess::GetLpColBounds() const { return w_.lpColBounds; }
const DomainProp* TreeWorkerCutAccess::GetDomainProp() const { return w_.domainProp.get(); }

// The four tightening calls hand value on by reference, so an adjustment the worker makes to it
// reaches the caller.
bool TreeWorkerCutAccess::TightenLocalLower(int32_t position, double& value, bool alsoGlobal, bool unread,
                                            bool notify, bool record) {
    return w_.TightenLocalLower(position, value, alsoGlobal, unread, notify, record);
}

bool TreeWorkerCutAccess::TightenLocalUpper(int32_t position, double& value, bool alsoGlobal, bool unread,
                                            bool notify, bool record) {
    return w_.TightenLocalUpper(position, value, alsoGlobal, unread, notify, record);
}

bool TreeWorkerCutAccess::TightenGlobalLower(int32_t position, double& value, bool record) {
    return w_.TightenGlobalLower(position, value, record);
}

bool TreeWorkerCutAccess::TightenGlobalUpper(int32_t position, double& value, bool record) {
    return w_.TightenGlobalUpper(position, value, record);
}

// Admission is decided by the worker, and its answer comes back as 1 or 0. The id is passed by
// reference, and any nonzero flag counts as true.
int32_t TreeWorkerCutAccess::AddCut(int32_t kind, CutMethod method, uint64_t& id, uint8_t key, double lower,
                                    double upper, int32_t length, const int32_t* indices, const double* values,
                                    int32_t flag) {
    return w_.AdmitCut(kind, method, id, static_cast<int8_t>(key), lower, upper, length, indices, values, flag != 0)
               ? 1
               : 0;
}

// Both pools live in the shared cut state rather than in the worker, and callers receive them for
// direct change.
CutPool& TreeWorkerCutAccess::GetCutPool() { return s_.cutPool; }
CutPool& TreeWorkerCutAccess::GetSecondCutPool() { return s_.localCutPool; }
// This test and IsCutHeldBack look the id up in two different sets, so a false answer from one
// says nothing about the other.
bool TreeWorkerCutAccess::IsCutInLp(uint64_t id) const { return s_.lpCutAdmitted.count(id) > 0; }
bool TreeWorkerCutAccess::IsCutHeldBack(uint64_t id) const { return s_.parkedCutIds.count(id) > 0; }

// Counts the room set aside for cut rows besides the problem rows, so it can exceed GetNumRows
// even when no cut is in the LP.
int32_t TreeWorkerCutAccess::GetRowCapacity() const { return w_.numRows + w_.cutRowRoom; }
const Logics& TreeWorkerCutAccess::GetGlobalLogics() const { return w_.globalLogics; }
const Logics& TreeWorkerCutAccess::GetLocalLogics() const { return w_.localLogics; }

void TreeWorkerCutAccess::CheckLogicsAgainstDebugSolution(const Logics& logics) const {
    // The store alone: the worker's bounds are checked where they change.
    // Implications found under the objective cutoff may exclude the debug
    // solution once an incumbent as good as it exists, so the store is
    // checked only before.
    if (!w_.debugSolution || w_.debugObjective > w_.dbStats[TreeWorker::DbIncumbent] - 1e-6) return;
    // Reached with a debug objective of 10 and an incumbent of 11, but not with an incumbent of
    // 10. Unlike IsDebugSolutionActive, the test above does not consult debugActive.
    logics.CheckDebugSolution(*w_.debugSolution);
}

const RowColData& TreeWorkerCutAccess::GetLocalRowBounds() const { return w_.localRowBounds; }
int32_t TreeWorkerCutAccess::GetNumLpRowsWithCuts() const { return w_.numLpRows + w_.numLpCuts; }
int32_t TreeWorkerCutAccess::GetNumLpCols() const { return w_.numLpCols; }
int32_t TreeWorkerCutAccess::GetNumColumns() const { return w_.numCols; }

// Accepts problem rows only, so a cut row position throws. The domain propagation object must
// exist, as it is used without a test.
bool TreeWorkerCutAccess::IsIntegralRow(int32_t row) const {
    if (row < 0 || row >= w_.numRows) ThrowInternalError();
    return w_.domainProp->IsRowIntegral(row);
}

const Logics* TreeWorkerCutAccess::GetLogics(bool global) const {
    return global ? &w_.globalLogics : &w_.localLogics;
}

// Includes the cut rows, unlike the worker's member numLpRows, and so equals GetNumLpRowsWithCuts.
// With 30 rows and 5 cuts it returns 35.
int32_t TreeWorkerCutAccess::GetNumLpRows() const { return w_.numLpRows + w_.numLpCuts; }
int32_t TreeWorkerCutAccess::GetNumLpColumns() const { return w_.numLpCols; }
const int32_t* TreeWorkerCutAccess::GetLpToRowMap() const { return w_.lpToRow.data(); }
double TreeWorkerCutAccess::GetFeasibilityTolerance() const { return w_.dbParams.Value(VnlPrmDbSimTolPrim); }
double TreeWorkerCutAccess::GetIntegralityTolerance() const { return w_.dbParams.Value(VnlPrmDbMipTolInt); }
LcgRandom& TreeWorkerCutAccess::GetRandom() { return w_.env.GetRandom(); }

// The free function is called with its namespace spelled out because this member of the same name
// would otherwise hide it. Note that it takes the sense and bounds before the row; row, sense and
// bounds are all open to change.
void TreeWorkerCutAccess::ScaleRowToIntegral(SparseVector<double>& row, uint8_t& sense, double& lower,
                                             double& upper, const RowColData& columns,
                                             double integralityTolerance, double threshold) {
    // The memo is set up over arrays held by this object, with kScaleMemoSlots as their slot
    // count.
    IntegralMultiplierMemo memo{scaleMemoValues_, scaleMemoMultipliers_, kScaleMemoSlots};
    ::mipsolver::ScaleRowToIntegral(w_.env, sense, lower, upper, row, columns, integralityTolerance, threshold,
                                    &memo);
}

void TreeWorkerCutAccess::TightenRowCoefficients(SparseVector<double>& row, uint8_t& sense, double& lower,
                                                 double& upper, const RowColData& columns,
                                                 double feasibilityTolerance, double threshold) {
    ::mipsolver::TightenRowCoefficients(w_.env, sense, lower, upper, row, columns, feasibilityTolerance, threshold);
}

// Passes this object on as the worker, so bounds derived from the row come back through the
// interface here. The tolerances are the worker's current parameter values, not arguments of the
// caller.
void TreeWorkerCutAccess::TightenBoundsFromRow(const SparseVector<double>& row, uint8_t sense, double lower,
                                               double upper, bool local, bool lpIndexed, int32_t& count) {
    TightenBoundsFromVector(*this, sense, lower, upper, row, local, lpIndexed, count, GetFeasibilityTolerance(),
                            GetIntegralityTolerance());
}

// Row capacity plus columns: 100 rows, room for 20 cuts and 50 columns give 170. Arrays sized this
// way need not grow as cuts fill the reserved room.
int32_t TreeWorkerCutAccess::GetNumPositions() const { return w_.numRows + w_.cutRowRoom + w_.numCols; }
bool TreeWorkerCutAccess::IsDualStartValid() const { return w_.dualStartValid; }

// Each warm start is requested only if the worker still marks it valid; after a compression of the
// node LP, for instance, all three flags are cleared until something sets them again. The result
// record is dropped, so callers learn the outcome from the worker's state and solutions.
void TreeWorkerCutAccess::SolveNodeLp() {
    TreeWorker::NodeLpRequest request;
    request.usePrimalStart = w_.primalStartValid;
    request.useDualStart = w_.dualStartValid;
    request.useLuStart = w_.luStartValid;
    TreeWorker::NodeLpResult result;
    w_.SolveNodeLp(request, result);
}

// A position outside the table is its own rank: with 170 entries, position 180 returns 180.
int32_t TreeWorkerCutAccess::GetRandomRank(int32_t position) const {
    if (position < 0 || position >= static_cast<int32_t>(w_.varOrderInverse.size())) return position;
    return w_.varOrderInverse[static_cast<size_t>(position)];
}

// Refactoring needs a valid dual start to name the basis. If neither flag is set, the solve goes
// ahead with the factor as it stands.
void TreeWorkerCutAccess::ComputeBasisInverseRow(int32_t basisPosition, SparseVector<double>& row) {
    // The LP solution can outlive its factor (a restored LP state without
    // it): the basis it names is factored again.
    if (!w_.luStartValid && w_.dualStartValid) w_.FactorNodeLp(true);
    w_.LuSolveUnit(basisPosition, row);
}

// The caller gets a writable pointer, so the factor stops counting as a restored copy before any
// weight can be altered. CollectFractionals reads the same weights for its scores.
double* TreeWorkerCutAccess::GetEdgeWeights() {
    w_.luIsRestoredCopy = false;
    return w_.lu.GetEdgeWeights();
}
const Matrix& TreeWorkerCutAccess::GetLpColMatrix() const { return w_.lpColMatrix; }

// The limit is the length of the propagation's count array, not numRows, and the array must exist.
int32_t TreeWorkerCutAccess::GetRowCount(int32_t row) const {
    const MemVector<int32_t>& lengths = *w_.domainProp->GetRowCounts();
    if (row < 0 || row >= static_cast<int32_t>(lengths.size())) ThrowInternalError();
    return lengths[static_cast<size_t>(row)];
}

// method is cast without a range test, so the caller must pass a valid CutMethod. The cut is
// offered through the CutWorker interface of this object, and count is passed by reference for the
// callee to update.
int32_t TreeWorkerCutAccess::OfferCut(int32_t method, const SparseVector<double>& row, uint8_t sense, double lower,
                                      double upper, bool localAllowed, bool isLocal, int32_t& count) {
    CutWorker& worker = *this;
    return ::mipsolver::OfferCut(worker, static_cast<CutMethod>(method), row, sense, lower, upper, localAllowed,
                                 isLocal, count);
}

}  // namespace mipsolver
