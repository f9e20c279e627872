#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Exc.h"

namespace mipsolver {

class MipModel;
class MipSolver;
class RootEnv;

// A receiver of optimizer events, registered with MipSolver::AddCallback.
class MipSolverCallback {
public:
    // The optimizer's own form of a callback: nonzero asks the run to stop.
    using Poll = int32_t (*)(int32_t where, void* data, void* user);

    virtual void Callback(MipSolver* solver, int32_t where) = 0;
    // A function the optimizer may call in place of the dispatch, with the
    // receiver as user, while the receiver is the solver's only one and hears
    // every event; it does what Callback(solver, where) does and returns 0.
    // Null (the default): the dispatch calls Callback. A receiver polled so
    // hears nothing of a registration made during the run (the next run
    // dispatches to both), so it should be one that makes none.
    virtual Poll DirectPoll(MipSolver* solver) {
        (void)solver;
        return nullptr;
    }
    virtual ~MipSolverCallback() = default;
};

// The model and root environment of a facade, not owned: the forwarding
// operations need nothing else.
struct MipHandle {
    MipModel* model = nullptr;
    RootEnv* rootEnv = nullptr;
};

// The door from the local-search core into the LP/MIP solver: one root
// environment and one model, the model operations the core needs, callbacks
// per optimizer event, and MipSolverException in place of the solver's errors
// around Optimize and WriteProblem. Driven by one thread; Interrupt may be
// called from any thread.
class MipSolver {
public:
    MipSolver();
    ~MipSolver();
    MipSolver(const MipSolver&) = delete;
    MipSolver& operator=(const MipSolver&) = delete;

    MipHandle GetHandle() const { return handle_; }

    void AddRows(int32_t n);
    void AddColumns(int32_t n);
    void SetCoefficient(int32_t row, int32_t column, double value);
    // Appends n rows with their bound keys, bounds and coefficients: row k's
    // columns and values at starts[k] to starts[k + 1], each column at most
    // once. One call instead of a coefficient at a time.
    void AddRows(int32_t n, const int32_t* keys, const double* lower, const double* upper, const int64_t* starts,
                 const int32_t* columns, const double* values);
    double GetCoefficient(int32_t row, int32_t column);
    void SetColumnTypes(const int32_t* types);
    void SetColumnBoundKeys(const int32_t* keys);
    void SetColumnLowerBounds(const double* lower);
    void SetColumnUpperBounds(const double* upper);
    void SetRowBoundKeys(const int32_t* keys);
    void SetRowLowerBounds(const double* lower);
    void SetRowUpperBounds(const double* upper);
    // The column costs.
    void SetObjective(const double* costs);
    void Clear();
    int32_t GetSolutionStatus();
    double GetPrimalValue(int32_t column);
    double GetPrimalObjective();
    double GetInfoDb(int32_t index);
    void SetPrmInt(int32_t index, int32_t value);
    void SetPrmDb(int32_t index, double value);

    // Sorts the entries of every vector of the coefficient matrix by index.
    void SortMatrix();
    // Asks a running Optimize to stop; a request made before Optimize is
    // discarded when the run starts.
    void Interrupt();
    // Registers callback for one event (VnlWhere*) or for every event
    // (VnlWhereEverywhere); registrations stay, repeats are called again.
    void AddCallback(MipSolverCallback* callback, int32_t where);
    // The model's optimizer callback: calls the callbacks registered for the
    // event in registration order, those registered meanwhile included.
    static int32_t DispatchCallback(int32_t where, void* data, void* user);

    // Solves the problem; an error leaves as MipSolverException.
    void Optimize();
    // Writes the problem to the named file, LP or MPS by its extension.
    void WriteProblem(const char* name);

private:
    // The registrations from the first one on, for the event.
    [[gnu::noinline]] static int32_t dispatchFrom(MipSolver* solver, int32_t where, size_t first);

    MipHandle handle_;
    std::unique_ptr<RootEnv> rootEnv_;
    std::unique_ptr<MipModel> model_;
    std::vector<MipSolverCallback*> callbacks_;
    std::vector<int32_t> callbackEvents_;
    // The one registration while it is the only one and hears every event.
    MipSolverCallback* soleCallback_ = nullptr;
};

}  // namespace mipsolver
