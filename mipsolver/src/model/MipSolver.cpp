#include "model/MipSolver.h"

#include "model/Env.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"

namespace mipsolver {

namespace {

template <class Work>
void convertingErrors(Work&& work) {
    try {
        work();
    } catch (const Exc& error) {
        throw MipSolverException(error);
    }
}

}  // namespace

MipSolver::MipSolver() : rootEnv_(std::make_unique<RootEnv>()), model_(std::make_unique<MipModel>(rootEnv_.get())) {
    handle_.model = model_.get();
    handle_.rootEnv = rootEnv_.get();
}

MipSolver::~MipSolver() {
    model_.reset();
    rootEnv_.reset();
}

void MipSolver::AddRows(int32_t n) { model_->AddRows(n); }
void MipSolver::AddColumns(int32_t n) { model_->AddColumns(n); }
void MipSolver::AddRows(int32_t n, const int32_t* keys, const double* lower, const double* upper,
                        const int64_t* starts, const int32_t* columns, const double* values) {
    model_->AddRowsWithData(n, keys, lower, upper, starts, columns, values);
}
void MipSolver::SetCoefficient(int32_t row, int32_t column, double value) {
    model_->SetCoefficient(row, column, value);
}
double MipSolver::GetCoefficient(int32_t row, int32_t column) {
    double value = 0.0;
    model_->GetCoefficient(row, column, &value);
    return value;
}
void MipSolver::SetColumnTypes(const int32_t* types) { model_->SetColumnTypes(types); }
void MipSolver::SetColumnBoundKeys(const int32_t* keys) { model_->SetColumnBoundKeys(keys); }
void MipSolver::SetColumnLowerBounds(const double* lower) { model_->SetColumnLowerBounds(lower); }
void MipSolver::SetColumnUpperBounds(const double* upper) { model_->SetColumnUpperBounds(upper); }
void MipSolver::SetRowBoundKeys(const int32_t* keys) { model_->SetRowBoundKeys(keys); }
void MipSolver::SetRowLowerBounds(const double* lower) { model_->SetRowLowerBounds(lower); }
void MipSolver::SetRowUpperBounds(const double* upper) { model_->SetRowUpperBounds(upper); }
void MipSolver::SetObjective(const double* costs) { model_->SetColumnCosts(costs); }
void MipSolver::Clear() { model_->Clear(); }

int32_t MipSolver::GetSolutionStatus() {
    int32_t status = 0;
    model_->GetSolutionStatus(&status);
    return status;
}

double MipSolver::GetPrimalValue(int32_t column) {
    double value = 0.0;
    model_->GetPrimalValue(column, &value);
    return value;
}

double MipSolver::GetPrimalObjective() { return GetInfoDb(VnlInfoDbPrimObj); }

double MipSolver::GetInfoDb(int32_t index) {
    double value = 0.0;
    model_->GetInfoDb(index, &value);
    return value;
}

void MipSolver::SetPrmInt(int32_t index, int32_t value) { model_->SetPrmInt(index, value); }
void MipSolver::SetPrmDb(int32_t index, double value) { model_->SetPrmDb(index, value); }

void MipSolver::SortMatrix() {
    Matrix& matrix = model_->GetRowMatrix();
    matrix.SortVectors(matrix.GetNumVectors(), nullptr);
}

void MipSolver::Interrupt() { rootEnv_->SetInterrupt(true); }

void MipSolver::AddCallback(MipSolverCallback* callback, int32_t where) {
    callbackEvents_.push_back(where);
    callbacks_.push_back(callback);
    soleCallback_ = callbacks_.size() == 1 && where == VnlWhereEverywhere ? callback : nullptr;
}

int32_t MipSolver::DispatchCallback(int32_t where, void*, void* user) {
    auto* solver = static_cast<MipSolver*>(user);
    // A solver heard by one receiver of every event (a move's interrupt, which
    // the presolve of a small LP polls some hundreds of times) calls it without
    // the walk over the registrations; one it registers meanwhile is then
    // reached by the walk, as in the same dispatch it would be. The walk is
    // out of line: the poll's own path saves no registers for it.
    if (MipSolverCallback* sole = solver->soleCallback_) {
        sole->Callback(solver, where);
        if (solver->callbacks_.size() == 1) return 0;
        return dispatchFrom(solver, where, 1);
    }
    return dispatchFrom(solver, where, 0);
}

int32_t MipSolver::dispatchFrom(MipSolver* solver, int32_t where, size_t first) {
    for (size_t i = first; i < solver->callbacks_.size(); ++i) {
        const int32_t event = solver->callbackEvents_[i];
        if (event == VnlWhereEverywhere || event == where) solver->callbacks_[i]->Callback(solver, where);
    }
    return 0;
}

void MipSolver::Optimize() {
    // A sole receiver with a poll of its own is called without the dispatch:
    // the presolve of a move's small LP polls some hundreds of times.
    const MipSolverCallback::Poll direct = soleCallback_ ? soleCallback_->DirectPoll(this) : nullptr;
    if (direct)
        model_->SetCallback(direct, soleCallback_);
    else
        model_->SetCallback(&MipSolver::DispatchCallback, this);
    convertingErrors([&] { model_->Optimize(); });
}

void MipSolver::WriteProblem(const char* name) {
    convertingErrors([&] { model_->WriteProblem(name); });
}

}  // namespace mipsolver
