#include "search/MipTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/Logger.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ObjectiveBound.h"
#include "kernel/ValueWord.h"
#include "model/BoundKey.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/LpBuilder.h"
#include "search/Propagation.h"
#include "search/RuleEngine.h"
#include "search/SearchClock.h"
#include "search/Solution.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The return codes of a solve that ended on a limit or an interruption, or
// on numerical trouble its own recovery could not mend: the solve proves
// nothing, its current solution is read and checked as usual, and the
// search goes on (a relaxation too hard for the LP solver is no failure of
// the user's solve).
bool endedWithoutProof(int32_t code) {
    switch (code) {
        case mipsolver::VnlRetNumerical:
        case mipsolver::VnlRetOk:
        case mipsolver::VnlRetTimeLimit:
        case mipsolver::VnlRetObjLimit:
        case mipsolver::VnlRetUserTerm:
        case mipsolver::VnlRetSimIterLimit:
        case mipsolver::VnlRetMaxNodes:
        case mipsolver::VnlRetMipGap:
        case mipsolver::VnlRetMipMaxNumSol:
            return true;
        default:
            return false;
    }
}

// Relative to the magnitude of its terms, how far a linear row may miss the
// value it is compared with and still be met: the rounding that the LP
// solver's arithmetic leaves in a row whose terms cancel. The solution's own
// check accepts the same residual, so a read-back accepted here is feasible
// by the status the user reads.
constexpr double kTermTolerance = 1e-9;

// The relative gap at which branch and cut may stop: a tenth of the search's
// own tolerance, so that a bound it stops at is within that tolerance of its
// incumbent and the solve reports the incumbent as optimal. The solver's
// default (1e-4) would stop at bounds the search cannot accept.
constexpr double kProofRelativeGap = 1e-7;

// The nodes the check of a search solution's integers may take.
constexpr int32_t kCheckNodes = 1000;

// The sum of the magnitudes of the terms of a double sum at its committed
// values, its constant included; 0 for any other node.
double termMagnitude(const Dag& dag, uint32_t node) {
    const DagFixedFields& graph = dag.graph();
    const uint8_t kind = graph.kind[node];
    if (kind != kindDoubleScalarSum && kind != kindDoubleSum) return 0.0;
    const uint32_t n = dag.operandCount(node);
    double magnitude = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        magnitude += std::fabs(dag.operandCoefficient(node, k) * dag.doubleValue(dag.operand(node, k)));
    }
    const uint32_t entries = graph.coefficientCount(node);
    if (kind == kindDoubleScalarSum && entries > n) magnitude += std::fabs(wordToDouble(dag.coefficientWord(node, n)));
    if (kind == kindDoubleSum && entries > 0) magnitude += std::fabs(wordToDouble(dag.coefficientWord(node, 0)));
    return std::isfinite(magnitude) ? magnitude : 0.0;
}

bool isRowComparison(const Dag& dag, uint32_t node) {
    const uint8_t kind = dag.graph().kind[node];
    return (kind == kindDoubleEq || kind == kindDoubleLeq || kind == kindDoubleGeq) && dag.operandCount(node) == 2;
}

// How far the committed values of a comparison of a linear row with a value
// (zero, a right-hand side) miss it (at most 0 when they meet it), with the
// magnitudes of the row's terms and of its two sides; false for any other
// node, or a side that is no number.
bool rowMiss(const Dag& dag, uint32_t node, double& miss, double& terms, double& sides) {
    if (!isRowComparison(dag, node)) return false;
    const uint8_t kind = dag.graph().kind[node];
    const uint32_t left = dag.operand(node, 0);
    const uint32_t right = dag.operand(node, 1);
    const double a = dag.doubleValue(left);
    const double b = dag.doubleValue(right);
    if (std::isnan(a) || std::isnan(b)) return false;
    miss = kind == kindDoubleEq ? std::fabs(a - b) : kind == kindDoubleLeq ? a - b : b - a;
    terms = std::max(termMagnitude(dag, left), termMagnitude(dag, right));
    sides = std::fabs(a) + std::fabs(b);
    return true;
}

// The same for a linear row and the bounds the model derived for it.
bool boundMiss(const Dag& dag, uint32_t node, double& miss, double& terms, double& sides) {
    const double v = dag.doubleValue(node);
    if (std::isnan(v)) return false;
    miss = std::max(dag.lowerBoundAsDouble(node) - v, v - dag.upperBoundAsDouble(node));
    terms = termMagnitude(dag, node);
    sides = std::fabs(v);
    return true;
}

// Whether a node is a linear row that its committed values meet within the
// rounding of the row's terms: compared with a value, or within the bounds
// the model derived for it.
bool meetsWithinTerms(const Dag& dag, uint32_t node) {
    double miss = 0.0, terms = 0.0, sides = 0.0;
    return rowMiss(dag, node, miss, terms, sides) && miss <= kTermTolerance * terms;
}

bool meetsBoundsWithinTerms(const Dag& dag, uint32_t node) {
    double miss = 0.0, terms = 0.0, sides = 0.0;
    return boundMiss(dag, node, miss, terms, sides) && terms > 0.0 && miss <= kTermTolerance * terms;
}

// Relative to the magnitudes of a row's terms and sides, how far its values
// in the graph may miss it for a point that meets it exactly: a few units of
// the last of the 37 bits the graph keeps of its coefficients and values.
constexpr double kGraphResolution = 0x1p-35;

}  // namespace

void MipCallback::Callback(mipsolver::MipSolver* solver, int32_t) {
    if (task_->isCheckingPoint()) return;
    for (TaskCallback* callback : task_->callbacks) callback->afterIteration();
    // Also raises again a stop that came before the solve cleared the
    // solver's interrupt at its start.
    if (task_->isStopRequested()) solver->Interrupt();
}

MipTask::MipTask(LpBuilder* builder, Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution)
    : Task(dag, seed, bestSolution), builder_(builder) {
    if (builder_ == nullptr || !hasOneObjective()) return;
    mipSolver_ = std::make_unique<mipsolver::MipSolver>();
    mipCallback_ = std::make_unique<MipCallback>(this);
    uint32_t& x = *seed;
    x = x * 1664525u + 1013904223u;
    const auto y = static_cast<uint32_t>((uint64_t{x} * 2147483647u) >> 32);
    mipSolver_->SetPrmInt(mipsolver::VnlPrmIntRandomSeed, static_cast<int32_t>(y % 2147483647u));
    mipSolver_->SetPrmDb(mipsolver::VnlPrmDbMipTolRelGap, kProofRelativeGap);
    silenceSolver(*mipSolver_);
    nbIterations = 0;
    startTime = searchNow();
    bestTime = startTime;
    bestIteration = 0;
    prepare();
}

MipTask::~MipTask() {
    columnMap_.clear();
    mipCallback_.reset();
    mipSolver_.reset();
}

void MipTask::stop() {
    stopRequested_.store(true, std::memory_order_release);
    if (mipSolver_) mipSolver_->Interrupt();
}

bool MipTask::hasOneObjective() const { return dag->graph().objectives.size() == 1; }

void MipTask::prepare() {
    modelCreated_ = false;
    provedAtBuild_ = false;
    boundValid_ = false;
    integerColumns_ = false;
    if (builder_ == nullptr || !hasOneObjective()) return;
    builder_->reset();
    builder_->selectAllFloatDecisions();
    builder_->selectAllBoolDecisions();
    builder_->selectAllIntDecisions();
    builder_->selectWholeModel();
    modelCreated_ = builder_->buildAndLoad(*mipSolver_, 0, false);
    // Two proofs need no solve, when the relaxation is exact: a column
    // whose bounds cross is a quantity of the model that no solution can
    // give a value, and a constraint false over constants is one that no
    // solution meets (the rows leave it out).
    const bool empty = modelCreated_ ? builder_->hasFalseConstantComparison() : builder_->hasEmptyColumn();
    if (empty && builder_->isExact()) {
        provedAtBuild_ = true;
        boundValid_ = true;
        lpStatus_.store(mipsolver::VnlSolStatPrimInf, std::memory_order_release);
    }
    if (!modelCreated_) {
        buildFailure_ = builder_->buildFailure();
        builder_->reset();
        return;
    }
    builder_->collectColumnIndices(columnMap_);
    boundValid_ = builder_->isExact();
    int32_t type = mipsolver::VnlProTypeLp;
    mipSolver_->GetHandle().model->GetProblemType(&type);
    integerColumns_ = type == mipsolver::VnlProTypeMip;
    mipSolver_->SortMatrix();
    mipSolver_->AddCallback(mipCallback_.get(), mipsolver::VnlWhereEverywhere);
}

void MipTask::report(const std::string& text) const {
    if (logger != nullptr && logger->verbosity() >= 80) logger->write(text + "\n");
}

void MipTask::run() {
    stopRequested_.store(false, std::memory_order_release);
    readBackFeasible_.store(false, std::memory_order_release);
    dag->propagation().setRestricted(false);
    if (provedAtBuild_) {
        // Proved when the relaxation was built: the proof ends the run.
        for (TaskCallback* callback : callbacks) callback->beforeRun();
        report("MIP task proved the model infeasible when it built the relaxation");
        for (TaskCallback* callback : callbacks) callback->afterRun();
        return;
    }
    if (!modelCreated_) {
        const char* reason = builder_ == nullptr || !hasOneObjective()
                                 ? "too many objectives or linearizing structure not created"
                                 : "model could not be created";
        // The reason in the user's terms is part of the solve's header
        // (MipThreadEnv::note).
        report(std::string("MIP task was not started: ") + reason);
        return;
    }
    for (TaskCallback* callback : callbacks) callback->beforeRun();
    // Only a solve that ran to its end proves anything: one stopped on the
    // way (a limit, a user stop, even inside presolve) can leave the status
    // of an earlier solve in place. Its values are still read back, as a
    // limited solve's feasible point is worth trying.
    bool completed = false;
    bool limited = false;
    provenBound_.store(kNaN, std::memory_order_release);
    if (!isStopRequested()) {
        try {
            mipSolver_->Optimize();
            completed = true;
        } catch (const mipsolver::MipSolverException& e) {
            if (!endedWithoutProof(e.GetCode())) throw mipsolver::MipSolverException(e);
            limited = e.GetCode() != mipsolver::VnlRetNumerical && e.GetCode() != mipsolver::VnlRetOk;
        }
    }
    report("MIP task ended after " + std::to_string((searchNow() - startTime) / 1000) + "s");
    int32_t status = completed ? mipSolver_->GetSolutionStatus() : int32_t{mipsolver::VnlSolStatUnk};
    bool unbounded = false;
    bool settling = false;
    if (boundValid_ && !isStopRequested() &&
        (status == mipsolver::VnlSolStatDualInf || status == mipsolver::VnlSolStatIntUnBndInf)) {
        settling = true;
        status = settleUnboundedRelaxation(unbounded);
    }
    lpStatus_.store(status, std::memory_order_release);
    unboundedProved_.store(unbounded, std::memory_order_release);
    // The information items of a settling solve are those of a problem
    // without objective: they bound nothing, also when that solve is stopped
    // before it settles anything (its best bound is then 0). The relaxation
    // it follows has no finite bound to give either.
    const bool boundless = settling || provedInfeasible();
    provenBound_.store(boundless ? kNaN : solvedBound(completed, limited), std::memory_order_release);
    if (provedInfeasible()) report("MIP task proved the model infeasible");
    if (provedUnbounded()) report("MIP task proved the model unbounded");
    unheldPoint_.clear();
    unheldReachesBound_.store(false, std::memory_order_release);
    if (readBack()) {
        bool feasible = meetsEveryConstraint();
        if (!feasible && integerColumns_ && polishIntegers()) feasible = meetsEveryConstraint();
        readBackFeasible_.store(feasible, std::memory_order_release);
        std::ostringstream text;
        text << "MIP task succeeded to read solution with status \"" << mipSolver_->GetSolutionStatus()
             << "\" and objective value " << mipSolver_->GetPrimalObjective();
        report(text.str());
    } else {
        report("MIP task failed to read solution");
    }
    for (TaskCallback* callback : callbacks) callback->afterRun();
}

void MipTask::keepUnheldPoint() {
    // The greedy state of a knapsack holds a few explicit amounts only: the
    // solution itself is kept for the end of the solve.
    mipsolver::MipModel& model = *mipSolver_->GetHandle().model;
    unheldPoint_.clear();
    unheldReachesBound_.store(false, std::memory_order_release);
    for (const auto& [node, column] : columnMap_) {
        double x = kNaN;
        model.GetPrimalValue(column, &x);
        if (std::isfinite(x)) unheldPoint_.emplace_back(node, x);
    }
    // An optimum of an exact relaxation at the proven bound is an optimum
    // of the model, by the rule the search applies to the bound.
    const double b = provenBound();
    if (std::isnan(b) || mipSolver_->GetSolutionStatus() != mipsolver::VnlSolStatOpt) return;
    const DagFixedFields& graph = dag->graph();
    const bool maximise = graph.directions[0] == 1;
    double v = mipSolver_->GetPrimalObjective();
    if (maximise) v = -v;
    if (!std::isfinite(v)) return;
    const bool isDouble = dag->type(graph.objectives[0]) == valueDouble;
    const uint64_t bound = isDouble ? doubleToWord(b) : static_cast<uint64_t>(inwardIntegralBound(b, !maximise));
    const uint64_t value = isDouble ? doubleToWord(v) : static_cast<uint64_t>(floorToInt64(v + 0.5));
    unheldReachesBound_.store(reachesObjectiveBound(isDouble, maximise, value, bound), std::memory_order_release);
}

bool MipTask::readBack() {
    if (!builder_->applySolutionToDag(mipSolver_->GetHandle(), columnMap_)) {
        dag->rollback();
        return false;
    }
    if (!builder_->knapsacksHeldValues()) keepUnheldPoint();
    dag->ruleEngine().propagate();
    dag->propagate(static_cast<int32_t>(dag->graph().lastPriority));
    dag->commit();
    dag->transaction().commit();
    return true;
}

bool MipTask::polishIntegers() {
    // The solver accepts an integer column within its integrality tolerance
    // (0.9999997), which the read-back rounds: a row with a large coefficient
    // on it (99900 x) then misses its side by far more than the search
    // accepts, and the read-back, although the MIP's solution, is
    // infeasible. With the integer columns fixed where they were rounded,
    // the continuous ones are solved for again. The bounds are put back
    // after that solve: the check of a search solution at the end of the
    // run solves the relaxation as it was built.
    mipsolver::MipModel& model = *mipSolver_->GetHandle().model;
    int32_t n = 0;
    model.GetNumColumns(&n);
    const auto count = static_cast<size_t>(n);
    std::vector<int32_t> types(count), keys(count);
    std::vector<double> lower(count), upper(count);
    model.GetColumnTypes(types.data());
    model.GetColumnBoundKeys(keys.data());
    model.GetColumnLowerBounds(lower.data());
    model.GetColumnUpperBounds(upper.data());
    const std::vector<int32_t> builtKeys(keys);
    const std::vector<double> builtLower(lower), builtUpper(upper);
    bool fixed = false;
    for (int32_t j = 0; j < n; ++j) {
        const auto k = static_cast<size_t>(j);
        if (!mipsolver::IsIntegerType(static_cast<uint8_t>(types[k]))) continue;
        const double x = std::round(mipSolver_->GetPrimalValue(j));
        if (!std::isfinite(x)) return false;
        keys[k] = mipsolver::VnlBndFx;
        lower[k] = upper[k] = x;
        fixed = true;
    }
    if (!fixed) return false;
    model.SetColumnBoundKeys(keys.data());
    model.SetColumnLowerBounds(lower.data());
    model.SetColumnUpperBounds(upper.data());
    const auto putBack = [&] {
        model.SetColumnBoundKeys(builtKeys.data());
        model.SetColumnLowerBounds(builtLower.data());
        model.SetColumnUpperBounds(builtUpper.data());
    };
    try {
        mipSolver_->Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        if (!endedWithoutProof(e.GetCode())) {
            putBack();
            throw mipsolver::MipSolverException(e);
        }
    }
    putBack();
    // A point that cannot be read leaves the first read-back in place.
    return readBack();
}

bool MipTask::meetsEveryConstraint() {
    if (bestSolution->violation().nbViolatedConstraints == 0) return true;
    // The Dag compares a row with a value below 1 (zero, a small right-hand
    // side) to an absolute tolerance, which the LP's rounding of a row with
    // large terms can miss: such rows are met within the rounding of their
    // terms; any other violation is one.
    const Propagation& propagation = dag->propagation();
    for (uint32_t j = 0; j < dag->nodeCount(); ++j) {
        if (!propagation.isCounted(j) || !dag->node(j).isValueViolated(*dag, j)) continue;
        const bool met = dag->isConstraint(j) ? meetsWithinTerms(*dag, j) : meetsBoundsWithinTerms(*dag, j);
        if (!met) return false;
    }
    return true;
}

int32_t MipTask::settleUnboundedRelaxation(bool& unbounded) {
    // The relaxation has a ray that improves the objective without end; with
    // its rational data the model is then unbounded as soon as it has one
    // solution, and infeasible otherwise. The same problem without its
    // objective tells which, and the point it finds is read back. The
    // objective is not put back: the task runs once per solve.
    unbounded = false;
    mipsolver::MipModel& model = *mipSolver_->GetHandle().model;
    int32_t columns = 0;
    model.GetNumColumns(&columns);
    const std::vector<double> zeros(static_cast<size_t>(columns), 0.0);
    mipSolver_->SetObjective(zeros.data());
    try {
        mipSolver_->Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        if (!endedWithoutProof(e.GetCode())) throw mipsolver::MipSolverException(e);
        return mipsolver::VnlSolStatUnk;
    }
    const int32_t status = mipSolver_->GetSolutionStatus();
    unbounded = status == mipsolver::VnlSolStatOpt || status == mipsolver::VnlSolStatIntFeas ||
                status == mipsolver::VnlSolStatPrimFeas;
    if (unbounded || status == mipsolver::VnlSolStatPrimInf || status == mipsolver::VnlSolStatIntInf) return status;
    return mipsolver::VnlSolStatUnk;
}

double MipTask::optimumAtIntegersOf(const LoadableSolution& found) {
    if (!modelCreated_ || !boundValid_ || !integerColumns_) return kNaN;
    mipsolver::MipModel& model = *mipSolver_->GetHandle().model;
    int32_t n = 0;
    model.GetNumColumns(&n);
    const auto count = static_cast<size_t>(n);
    std::vector<int32_t> types(count), keys(count);
    std::vector<double> lower(count), upper(count);
    model.GetColumnTypes(types.data());
    model.GetColumnBoundKeys(keys.data());
    model.GetColumnLowerBounds(lower.data());
    model.GetColumnUpperBounds(upper.data());
    std::vector<int32_t> fixedKeys(keys);
    std::vector<double> fixedLower(lower), fixedUpper(upper);
    const DagFixedFields& graph = dag->graph();
    for (const auto& [node, column] : columnMap_) {
        const uint8_t kind = graph.kind[node];
        if ((kind != kindInteger && kind != kindBoolean) || types[static_cast<size_t>(column)] == mipsolver::VnlVarTypeCont)
            continue;
        const uint32_t i = decisionIndex(graph, node);
        if (i == UINT32_MAX) continue;
        const double v = static_cast<double>(found.decisionValue(i));
        fixedKeys[static_cast<size_t>(column)] = mipsolver::VnlBndFx;
        fixedLower[static_cast<size_t>(column)] = v;
        fixedUpper[static_cast<size_t>(column)] = v;
    }
    const auto restrict = [&](const std::vector<int32_t>& k, const std::vector<double>& l,
                              const std::vector<double>& u) {
        mipSolver_->SetColumnBoundKeys(k.data());
        mipSolver_->SetColumnLowerBounds(l.data());
        mipSolver_->SetColumnUpperBounds(u.data());
    };
    restrict(fixedKeys, fixedLower, fixedUpper);
    // Integer columns of the relaxation's own (a row's integral value) stay
    // free; a few nodes settle them, and a solve that needs more decides
    // nothing.
    int32_t nodes = 0;
    model.GetPrmInt(mipsolver::VnlPrmIntMipMaxNodes, &nodes);
    mipSolver_->SetPrmInt(mipsolver::VnlPrmIntMipMaxNodes, kCheckNodes);
    checkingPoint_ = true;
    double optimum = kNaN;
    try {
        mipSolver_->Optimize();
        if (mipSolver_->GetSolutionStatus() == mipsolver::VnlSolStatOpt) optimum = mipSolver_->GetPrimalObjective();
    } catch (const mipsolver::MipSolverException&) {
        // A limit or a numerical failure leaves the question open.
    }
    checkingPoint_ = false;
    mipSolver_->SetPrmInt(mipsolver::VnlPrmIntMipMaxNodes, nodes);
    restrict(keys, lower, upper);
    return graph.directions[0] == 1 && !std::isnan(optimum) ? -optimum : optimum;
}

bool MipTask::readBackPointAtIntegers() {
    if (!modelCreated_ || mipSolver_->GetSolutionStatus() != mipsolver::VnlSolStatOpt || !readBack()) return false;
    const bool feasible = meetsEveryConstraint();
    readBackFeasible_.store(feasible, std::memory_order_release);
    return feasible;
}

bool MipTask::provedInfeasible() const {
    // A MIP proved integer infeasible has no solution as surely as an LP
    // proved primal infeasible.
    const int32_t status = lpStatus_.load(std::memory_order_acquire);
    return boundValid_ && (status == mipsolver::VnlSolStatPrimInf || status == mipsolver::VnlSolStatIntInf);
}

bool MipTask::provedUnbounded() const { return boundValid_ && unboundedProved_.load(std::memory_order_acquire); }

double MipTask::solvedBound(bool completed, bool limited) const {
    if (!boundValid_) return kNaN;
    const int32_t status = lpStatus_.load(std::memory_order_acquire);
    double b = kNaN;
    if (integerColumns_) {
        // Branch and cut reports its best bound whenever it ends, on a limit
        // too; a solve stopped before branch and cut began (in presolve, say)
        // reports none, which its clock tells. The solver's infinity proves
        // nothing, unless the solve still proved its incumbent optimal.
        const bool reported =
            completed || (limited && mipSolver_->GetInfoDb(mipsolver::VnlInfoDbMipBranchCutTime) > 0.0);
        if (reported) b = mipSolver_->GetInfoDb(mipsolver::VnlInfoDbMipBoundLP);
        if (!std::isfinite(b) || std::fabs(b) >= 1e30) {
            b = kNaN;
            if (status == mipsolver::VnlSolStatOpt) b = mipSolver_->GetPrimalObjective();
        }
    } else if (status == mipsolver::VnlSolStatOpt) {
        // The LP optimum bounds the objective only when the relaxation was
        // solved to optimality; the information item of the MIP bound is
        // written only by a MIP solve.
        b = mipSolver_->GetPrimalObjective();
    }
    return dag->graph().directions[0] == 1 && !std::isnan(b) ? -b : b;
}

double MipTask::provenBound() const { return provenBound_.load(std::memory_order_acquire); }

double MipTask::bound() const {
    const double b = provenBound();
    if (boundValid_) {
        std::ostringstream text;
        text << "MIP bound found : " << b;
        report(text.str());
    }
    return b;
}

bool MipTask::reachedBound() const {
    const double b = provenBound();
    // Without a proven bound nothing is attained (an integer objective left
    // undefined would otherwise match the undefined rounding of NaN).
    if (std::isnan(b) || !readBackFeasible_.load(std::memory_order_acquire)) return false;
    if (bestSolution->objectiveValues().empty()) return false;
    // The rule the search and the solution's status apply to the bound the
    // task hands them: a double within the search's tolerance, an integer
    // against the proven bound rounded inward.
    const DagFixedFields& graph = dag->graph();
    const bool maximise = graph.directions[0] == 1;
    const bool isDouble = dag->type(graph.objectives[0]) == valueDouble;
    const uint64_t bound =
        isDouble ? doubleToWord(b) : static_cast<uint64_t>(inwardIntegralBound(b, !maximise));
    return reachesObjectiveBound(isDouble, maximise, static_cast<uint64_t>(bestSolution->objectiveValues()[0]), bound);
}

bool meetsEveryRowExactly(Dag& dag) {
    const Propagation& propagation = dag.propagation();
    for (uint32_t j = 0; j < dag.nodeCount(); ++j) {
        if (!propagation.isCounted(j)) continue;
        // A float compared within the search's tolerance (a row's 1e-6 of
        // its sides) is held to the graph's own resolution; every other
        // comparison the search makes is exact already, or stricter.
        double miss = 0.0, terms = 0.0, sides = 0.0;
        const bool row = dag.isConstraint(j) ? rowMiss(dag, j, miss, terms, sides)
                                             : dag.type(j) == valueDouble && boundMiss(dag, j, miss, terms, sides);
        const bool met = row ? miss <= 0.0 || miss <= kGraphResolution * (terms + sides)
                             : !dag.node(j).isValueViolated(dag, j);
        if (!met) return false;
    }
    return true;
}

KernelError mipSolverError(const mipsolver::MipSolverException& error, const std::string& file) {
    const int32_t code = error.GetCode();
    // A file that could not be created or written, whatever the code: the
    // system's reason says why.
    if (error.GetSystemError() != 0) {
        return kernelError(QZ_ERROR_FILE, "Cannot write the file '", file, "': ", std::strerror(error.GetSystemError()));
    }
    const char* description = mipsolver::VnlRetDescription(code);
    const std::string reason = description != nullptr ? description : error.what();
    switch (code) {
        case mipsolver::VnlRetOpenFile:
            // The solver's text asks for read permission whichever way the
            // file was opened; this one was opened for writing.
            return kernelError(QZ_ERROR_FILE, "Cannot write the file '", file,
                               "': it cannot be created or opened for writing");
        case mipsolver::VnlRetExtFile:
        case mipsolver::VnlRetWriteLpFile:
        case mipsolver::VnlRetWriteMpsFile:
            return kernelError(QZ_ERROR_FILE, "Cannot write the file '", file, "': ", reason);
        case mipsolver::VnlRetUtf8Conversion:
            return kernelError(QZ_ERROR_API, "The file name '", file, "' is not a valid UTF-8 text.");
        default:
            return kernelError(QZ_ERROR_INTERNAL, error.what(), ": ", reason);
    }
}

}  // namespace tarvek
