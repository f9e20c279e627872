/*
 * Solves the LP of one tree node by simplex and writes the outcome to the tables and the solution
 * passed in by the caller. Solve lets an LpTransform dualise and then scale the problem if wanted,
 * runs the simplex on the transformed data and undoes the steps in reverse order. When the
 * transform then asks for it, a second run cleans the solution on the caller's own data with
 * perturbation off. Three result flags pass from run to run and are reset whenever a transform
 * step changes the problem. The log level is set for the solve and put back on success and on
 * error.
 */
#include "tree/NodeLpSolver.h"

#include <iomanip>
#include <ostream>

#include "model/Env.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"
#include "simplex/Simplex.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

// One simplex run with its two views; the views' private arrays and the run's
// work arrays go back however the run ends.
struct NodeSimplexRun {
    NodeSimplexRun(Env* env, int32_t rows, int32_t cols, const PrmIntTable* prmInt, const PrmDbTable* prmDb,
                   RowColData* rowData, RowColData* colData, double objConstant, const Matrix* colMatrix,
                   const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu, MipSolution* solution,
                   InfoIntTable* infoInt, InfoDbTable* infoDb, LpTransform* transform, MipCallback callback,
                   void* callbackData, void* callbackUser)
        : rowView(rowData, PoolRows),
          colView(colData, PoolColumns),
          simplex(env, env, rows, cols, prmInt, prmDb, &rowView, &colView, objConstant, colMatrix, rowMatrix, history,
                  lu, solution, infoInt, infoDb, transform, callback, callbackData, callbackUser, false, false) {
        simplex.SetSourceData(rowData, colData);
    }
    // The simplex gives up its work arrays while both views still exist; the views release theirs
    // afterwards.
    ~NodeSimplexRun() {
        simplex.FreeWorkArrays();
        rowView.Release();
        colView.Release();
    }
    // A copy would hold a simplex that points at another object's views, and would release the
    // same arrays twice.
    NodeSimplexRun(const NodeSimplexRun&) = delete;
    NodeSimplexRun& operator=(const NodeSimplexRun&) = delete;

    // The views must stay declared before the simplex: members are built in this order, and the
    // simplex receives the views' addresses.
    FakeRowCol rowView;
    FakeRowCol colView;
    Simplex<double> simplex;
};

}  // namespace

// Stores the pointers without taking ownership, so the data, tables, factorization and solution
// must outlive the solver.
NodeLpSolver::NodeLpSolver(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb,
                           RowColData* rowData, RowColData* colData, double objConstant, Matrix* colMatrix,
                           Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu, MipSolution* solution,
                           InfoIntTable* infoInt, InfoDbTable* infoDb, MipCallback callback, void* callbackData,
                           void* callbackUser)
    : env_(env),
      rows_(rows),
      cols_(cols),
      prmInt_(prmInt),
      prmDb_(prmDb),
      rowData_(rowData),
      colData_(colData),
      objConstant_(objConstant),
      colMatrix_(colMatrix),
      rowMatrix_(rowMatrix),
      history_(history),
      lu_(lu),
      solution_(solution),
      infoInt_(infoInt),
      infoDb_(infoDb),
      callback_(callback),
      callbackData_(callbackData),
      callbackUser_(callbackUser) {}

void NodeLpSolver::Solve() {
    try {
        env_->SetLogLevel(prmInt_->Value(VnlPrmIntSimLogLevel));
        infoInt_->Clear();
        infoDb_->Clear();
        infoInt_->MarkAllSet();
        infoDb_->MarkAllSet();
        history_->Reset(true);
        const bool quiet = prmInt_->Value(VnlPrmIntLogNoModuleMessage) != 0;
        std::ostream& start =
            env_->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::NodeOptimizer), VnlWhereOptMipNodeOptStart,
                           *prmInt_, *prmDb_, *infoInt_, *infoDb_, quiet);
        if (!quiet) start << "" << '\n';
        env_->ResetRandom();
        // Read before a run can write to the solution, then used for both runs: a solution defined
        // on entry means a hotstart, which also has its own scaling parameter.
        const bool hot = solution_->IsDefined() != 0;
        // The simplex switches perturbation off in the table it reads when it
        // cleans up after a perturbed run; the caller's table keeps its level
        // unless the cleaning solve below runs, or every later node LP would
        // go without perturbation.
        const int32_t perturbLevel = prmInt_->Value(VnlPrmIntSimPerturbLevel);

        LpTransform transform(env_, rows_, cols_, prmInt_, prmDb_, rowData_, colData_, objConstant_, colMatrix_,
                              rowMatrix_, history_, lu_, solution_, infoInt_, infoDb_);
        transform.SetObjDivisor(objFactor_);
        const bool scale = prmInt_->Value(hot ? VnlPrmIntSimScaleHotstart : VnlPrmIntSimScale) == 1;
        bool dualised = false;
        bool scaled = false;
        // What a run hands back: its code, its flags and, when asked for, its
        // change logs merged into the caller's.
        const auto takeRun = [&](Simplex<double>& simplex, bool logChanges) {
            // The three change vectors belong together: once changeMarks_ is set, changeLower_ and
            // changeUpper_ are used without a test. A second run overwrites entries of the same
            // index, and its column count replaces the first one.
            if (logChanges && changeMarks_ && simplex.GetChangedColumnCount() > 0) {
                const SparseVector<char>& marks = *simplex.GetWorkVectorInt();
                for (int32_t p = 0; p < marks.Nnz(); ++p) changeMarks_->Set(marks.Items()[p].index, marks.Items()[p].value);
                const SparseVector<double>& lower = *simplex.GetWorkVectorA();
                for (int32_t p = 0; p < lower.Nnz(); ++p) changeLower_->Set(lower.Items()[p].index, lower.Items()[p].value);
                const SparseVector<double>& upper = *simplex.GetWorkVectorB();
                for (int32_t p = 0; p < upper.Nnz(); ++p) changeUpper_->Set(upper.Items()[p].index, upper.Items()[p].value);
                changeCount_ = simplex.GetChangedColumnCount();
            }
            if (simplex.GetRetCode() != VnlRetOk) {
                resetFlags();
                simplex.SetResultFlag1(false);
                simplex.SetResultFlag2(false);
                simplex.SetResultFlag3(false);
                resultCode_ = simplex.GetRetCode();
            } else {
                flags_[0] = simplex.GetResultFlag1();
                flags_[1] = simplex.GetResultFlag2();
                flags_[2] = simplex.GetResultFlag3();
            }
        };

        try {
            // Dualising comes before scaling, so the scaling applies to the problem the simplex
            // really sees and has to be undone first.
            if (transform.DecideDual()) {
                transform.BuildDual();
                dualised = true;
                resetFlags();
            }
            if (scale) {
                transform.Scale(randomScaling_);
                scaled = true;
                resetFlags();
            }
            NodeSimplexRun run(env_, transform.GetNumRows(), transform.GetNumCols(), transform.GetIntParams(),
                               transform.GetDoubleParams(), transform.GetRowData(), transform.GetColData(),
                               transform.GetObjConstant(), transform.GetMatrix(), transform.GetSecondMatrix(),
                               transform.GetRunHistory(), transform.GetLu(), transform.GetSolution(),
                               transform.GetIntInfo(), transform.GetDoubleInfo(), &transform, callback_,
                               callbackData_, callbackUser_);
            run.simplex.SetResultFlag1(flags_[0]);
            run.simplex.SetResultFlag2(flags_[1]);
            run.simplex.SetResultFlag3(flags_[2]);
            run.simplex.SetHotstart(hot);
            run.simplex.Optimize();
            // After dualising, the columns of the run are not the caller's columns, so their
            // changes must not go into the caller's logs.
            takeRun(run.simplex, !dualised);
        } catch (const Exc& e) {
            // After these two codes the transform is left as it is. After other errors the
            // caller's data is restored before the error goes on, and a failure during that work
            // is swallowed.
            if (e.code != VnlRetSpace && e.code != VnlRetPosBug) {
                try {
                    if (scaled) transform.Unscale(prmDb_->Value(VnlPrmDbSimTolPrim), prmDb_->Value(VnlPrmDbSimTolDual));
                    if (dualised) {
                        transform.UndoDual();
                        // The factorization was used at the size of the dual, so it is reset to
                        // the row count of the original problem.
                        lu_->Reset(rows_);
                    }
                } catch (...) {
                    // The first error is the one to report.
                }
            }
            resetFlags();
            throw;
        }
        // Same reverse order as in the error path. The flags therefore reach the cleaning run only
        // if neither step was taken.
        if (scaled) {
            transform.Unscale(prmDb_->Value(VnlPrmDbSimTolPrim), prmDb_->Value(VnlPrmDbSimTolDual));
            resetFlags();
        }
        if (dualised) {
            transform.UndoDual();
            lu_->Reset(rows_);
            resetFlags();
        }

        prmInt_->Entry(VnlPrmIntSimPerturbLevel).value = perturbLevel;
        if (transform.NeedsUnscaledSolve()) {
            env_->Log(VnlStrInfo, 0) << "Solution needs cleaning" << '\n' << std::flush;
            prmInt_->Entry(VnlPrmIntSimPerturbLevel).value = 0;
            // Runs without a transform, on the caller's dimensions and matrices, and starts from
            // the solution that the first run left.
            NodeSimplexRun run(env_, rows_, cols_, prmInt_, prmDb_, rowData_, colData_, objConstant_, colMatrix_,
                               rowMatrix_, history_, lu_, solution_, infoInt_, infoDb_, nullptr, callback_,
                               callbackData_, callbackUser_);
            run.simplex.SetResultFlag1(flags_[0]);
            run.simplex.SetResultFlag2(flags_[1]);
            run.simplex.SetResultFlag3(flags_[2]);
            run.simplex.SetHotstart(hot);
            run.simplex.DisableBoundShifting();
            run.simplex.EnableCleanup();
            run.simplex.Optimize();
            // The columns are the caller's own here even if the first run was dualised, so the
            // changes are logged.
            takeRun(run.simplex, true);
        }

        std::ostream& end =
            env_->LogEvent(VnlStrLog, static_cast<int32_t>(LogEventKind::NodeOptimizer), VnlWhereOptMipNodeOptEnd,
                           *prmInt_, *prmDb_, *infoInt_, *infoDb_, quiet);
        if (!quiet) end << "" << '\n';
        env_->Log(VnlStrLog, 0) << "Optimizer Time  : " << std::left << std::setw(12) << std::fixed
                                << std::setprecision(3) << infoDb_->entries[VnlInfoDbOptTime].value << '\n'
                                << std::flush;
        env_->SetLogLevel(prmInt_->Value(VnlPrmIntLogLevel));
    } catch (...) {
        // The level goes back before the error is raised again, so the caller logs at its own
        // level.
        env_->SetLogLevel(prmInt_->Value(VnlPrmIntLogLevel));
        RaiseGuarded();
    }
}

}  // namespace mipsolver
