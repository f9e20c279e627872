// Strong branching: the trial children of every fractional candidate at
// MIPLIB 3 roots against CLP on the child LP written out (propagation off:
// the same objective; on: never below it), the node left as it was, the
// child bounds of the edge cases, a user stop in the down child and the
// child cutoff; the bounds probe before branching against the full save
// and restore of the LP state; and the factor the end of branching leaves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "NetlibModel.h"
#include "StrongBranchSupport.h"

namespace mipsolver::test {
namespace {

TreeWorker& ReadyWorker(TreeWorkerWorld& world) {
    TreeWorker& w = world.AddWorker();
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    return w;
}

Bound LocalOf(TreeWorker& w, int32_t p) {
    Bound b;
    w.GetLocalBound(p, b.key, b.lower, b.upper);
    return b;
}

std::vector<Bound> AllLocal(TreeWorker& w) {
    std::vector<Bound> out;
    for (int32_t p = 0; p < w.GetNumRows() + w.GetNumCols(); ++p) out.push_back(LocalOf(w, p));
    return out;
}

// The integer columns fractional in the node solution: their positions (after
// the rows) and values.
void FractionalColumns(const TreeWorkerWorld& world, TreeWorker& w, std::vector<int32_t>& positions,
                       std::vector<double>& values) {
    const int32_t m = w.GetNumRows();
    for (int32_t j = 0; j < w.GetNumCols(); ++j) {
        const double v = w.GetNodeSolution().GetXxConst()[j];
        if (world.p.colType[j] != VnlVarTypeCont && std::fabs(v - std::round(v)) > 1e-6) {
            positions.push_back(m + j);
            values.push_back(v);
        }
    }
}

double LpObjective(TreeWorker& w) {
    return w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(), w.GetLpRowBounds(),
                                             w.GetLpColBounds(), w.GetLpObjOffset(), false);
}

// ---- Child LPs against CLP --------------------------------------------------------------

class StrongBranchClp : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
        if (!ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    }
};

TEST_P(StrongBranchClp, ChildrenAgreeWithClp) {
    const std::string model = GetParam();
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = ReadyWorker(world);
    w.InstallNode(world.tree->GetRoot(), true);
    TreeWorker::NodeLpResult root;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), root), TreeWorker::LpOptimal);
    const int32_t m = w.GetNumRows();
    std::vector<int32_t> candidates;
    std::vector<double> values;
    FractionalColumns(world, w, candidates, values);
    ASSERT_FALSE(candidates.empty());
    const std::string path = ::testing::TempDir() + "/strong_" + model + "_" + std::to_string(getpid()) + ".lp";
    // CLP's optimum of one child (NaN when it finds none).
    const auto clpChild = [&](int32_t p, double x, bool down) {
        const Bound b = LocalOf(w, p);
        const double lo = down ? b.lower : std::ceil(x);
        const double up = down ? std::floor(x) : b.upper;
        w.SetLocalBound(p, lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lo, up, false, true, true, false, true);
        WriteNodeLp(w, path);
        w.SetLocalBound(p, b.key, b.lower, b.upper, false, true, true, false, true);
        const PeerResult clp = RunClp(path);
        std::remove(path.c_str());
        return clp.optimal ? clp.objective : std::nan("");
    };
    const std::vector<Bound> before = AllLocal(w);
    w.BeginBranching();
    int32_t evaluated = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const int32_t p = candidates[k];
        const double clpDown = clpChild(p, values[k], true);
        const double clpUp = clpChild(p, values[k], false);
        for (const bool propagate : {false, true}) {
            StrongRequest q;
            q.parentObjective = root.objective;
            q.propagate = propagate;
            const StrongOutcome o = StrongBranchOn(w, p, values[k], q);
            const double offset = w.GetLpObjOffset();
            const auto check = [&](const char* side, int32_t status, double objective, double clp) {
                SCOPED_TRACE(model + " column " + std::to_string(p - m) + " " + side +
                             (propagate ? " propagated" : " plain"));
                ASSERT_TRUE(status == 1 || status == 5 || status == 6 || status == 8) << "status " << status;
                if (!propagate) {
                    if (status == 1 || status == 5) {
                        ASSERT_FALSE(std::isnan(clp)) << "CLP finds no optimum";
                        EXPECT_TRUE(CloseRelative(objective - offset, clp, 1e-6)) << objective - offset << " vs "
                                                                                  << clp;
                    } else if (status == 6) {
                        EXPECT_TRUE(std::isnan(clp)) << "CLP finds " << clp;
                    }
                } else if ((status == 1 || status == 5) && !std::isnan(clp)) {
                    EXPECT_GE(objective - offset, clp - 1e-6 * std::max(1.0, std::fabs(clp)));
                } else if (status == 1 || status == 5) {
                    ADD_FAILURE() << "an LP optimum where CLP finds none";
                }
            };
            check("down", o.downStatus, o.downObjective, clpDown);
            check("up", o.upStatus, o.upObjective, clpUp);
            ++evaluated;
        }
        // The node is as it was: bounds, and the saved LP solution back.
        ASSERT_EQ(w.GetLocalColBounds().GetBoundKeys()[p - m], before[static_cast<size_t>(p)].key);
        EXPECT_NEAR(LpObjective(w), root.objective, 1e-9 * std::max(1.0, std::fabs(root.objective)));
    }
    w.EndBranching();
    const std::vector<Bound> after = AllLocal(w);
    for (size_t p = 0; p < after.size(); ++p) EXPECT_TRUE(SameBound(after[p], before[p])) << model << " position " << p;
    EXPECT_FALSE(w.IsTentative());
    std::printf("%s: %zu candidates\n", model.c_str(), candidates.size());
    EXPECT_GT(evaluated, 0);
}
INSTANTIATE_TEST_SUITE_P(Miplib3, StrongBranchClp, ::testing::Values("p0033", "p0201", "lseu"));

// ---- Child bounds ---------------------------------------------------------------------------

// An integer column y with the given bounds and two continuous columns
// that price its distance from value: x1 >= value - y at weight W, x2 >= y -
// value at weight 1. The parent LP has y = value at objective 0; a child
// with y <= u has objective W (value - u), one with y >= l has l - value,
// so the objectives show the children's trial bounds.
WorkerProblem Priced(uint8_t key, double lo, double up, double value, double weight) {
    WorkerProblem p;
    p.AddCol(VnlVarTypeInt, key, lo, up, 0.0);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, weight);
    p.AddCol(VnlVarTypeCont, VnlBndLo, 0, 1e30, 1.0);
    const int32_t r0 = p.AddRow(VnlBndLo, value, 1e30);
    p.Set(r0, 0, 1.0);
    p.Set(r0, 1, 1.0);
    const int32_t r1 = p.AddRow(VnlBndLo, -value, 1e30);
    p.Set(r1, 0, -1.0);
    p.Set(r1, 2, 1.0);
    return p;
}

TEST(StrongBranchBounds, ChildrenOfEdgeValues) {
    struct Case {
        const char* what;
        uint8_t key;
        double lo, up, value;
        double downUpper, upLower;  // NaN: the child is empty (status 6)
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"2.5 in [0, 10]", VnlBndRa, 0, 10, 2.5, 2, 3},
        {"3.0000001 in [0, 10]", VnlBndRa, 0, 10, 3.0000001, 2, 4},
        {"[2, 5] at 2.3: down fixed at 2", VnlBndRa, 2, 5, 2.3, 2, 3},
        {"[3, 5] at 3.0000001: down empty", VnlBndRa, 3, 5, 3.0000001, none, 4},
        {"Fx [3, 3] at 3: both empty", VnlBndFx, 3, 3, 3.0, none, none},
        {"Up (.., 10] at 4.5", VnlBndUp, -1e30, 10, 4.5, 4, 5},
        {"free at -2.5", VnlBndFr, -1e30, 1e30, -2.5, -3, -2},
    };
    const double weight = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeWorkerWorld world(Priced(c.key, c.lo, c.up, c.value, weight));
        world.dbPrm.Entry(VnlPrmDbMipTolInt).value = 1e-6;
        TreeWorker& w = ReadyWorker(world);
        TreeWorker::NodeLpResult lr;
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
        const Bound before = LocalOf(w, w.GetNumRows());
        w.BeginBranching();
        StrongRequest q;
        q.parentObjective = 123.0;
        q.propagate = false;
        const StrongOutcome o = StrongBranchOn(w, w.GetNumRows(), c.value, q);
        w.EndBranching();
        if (std::isnan(c.downUpper)) {
            EXPECT_EQ(o.downStatus, 6);
            EXPECT_EQ(o.downObjective, 123.0);
            EXPECT_EQ(o.downIterations, 0);
        } else {
            ASSERT_TRUE(o.downStatus == 1 || o.downStatus == 5) << o.downStatus;
            EXPECT_NEAR(c.value - o.downObjective / weight, c.downUpper, 1e-9);
        }
        if (std::isnan(c.upLower)) {
            EXPECT_EQ(o.upStatus, 6);
            EXPECT_EQ(o.upObjective, 123.0);
            EXPECT_EQ(o.upIterations, 0);
        } else {
            ASSERT_TRUE(o.upStatus == 1 || o.upStatus == 5) << o.upStatus;
            EXPECT_NEAR(c.value + o.upObjective, c.upLower, 1e-9);
        }
        EXPECT_TRUE(SameBound(LocalOf(w, w.GetNumRows()), before));
        EXPECT_FALSE(w.IsTentative());
    }
}

// With cutoff 10 and tolPrim 1e-6 the children run with cutoff 9.999999: a
// down child at 9.9999995 is cut off, one at 9.999998 is not.
TEST(StrongBranchBounds, ChildCutoff) {
    for (const auto& [objective, cut] : {std::pair{9.9999995, true}, std::pair{9.999998, false}}) {
        // y <= 2 from 2.5 costs weight * 0.5.
        TreeWorkerWorld world(Priced(VnlBndRa, 0, 10, 2.5, objective / 0.5));
        world.dbPrm.Entry(VnlPrmDbSimTolPrim).value = 1e-6;
        TreeWorker& w = ReadyWorker(world);
        TreeWorker::NodeLpResult lr;
        ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
        w.BeginBranching();
        StrongRequest q;
        q.propagate = false;
        q.cutoff = 10.0;
        const StrongOutcome o = StrongBranchOn(w, w.GetNumRows(), 2.5, q);
        w.EndBranching();
        if (cut)
            EXPECT_EQ(o.downStatus, 8) << objective;
        else
            EXPECT_TRUE(o.downStatus == 1 || o.downStatus == 5) << objective << ": " << o.downStatus;
        EXPECT_TRUE(o.upStatus == 1 || o.upStatus == 5);
    }
}

// A user stop in the down child's LP: status 2 there, and the up child is
// set and taken back without propagation or LP.
bool stopArmed = false;
int32_t StopOnTick(int32_t where, void*, void*) { return where == VnlWhereTick && stopArmed ? 1 : 0; }

TEST(StrongBranchBounds, UserStopInTheDownChild) {
    TreeWorkerWorld world(Priced(VnlBndRa, 0, 10, 2.5, 10.0));
    TreeWorkerSetup setup = world.Setup();
    setup.callback = StopOnTick;
    TreeWorker& w = *world.tree->AddWorker(setup);
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    w.ReceiveDriverStatistics(world.driver);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    const Bound before = LocalOf(w, w.GetNumRows());
    w.BeginBranching();
    stopArmed = true;
    StrongRequest q;
    q.parentObjective = 7.0;
    const StrongOutcome o = StrongBranchOn(w, w.GetNumRows(), 2.5, q);
    stopArmed = false;
    w.EndBranching();
    EXPECT_EQ(o.downStatus, 2);
    EXPECT_EQ(o.upStatus, 0);
    EXPECT_EQ(o.upIterations, 0);
    EXPECT_EQ(o.upObjective, 7.0);
    EXPECT_TRUE(SameBound(LocalOf(w, w.GetNumRows()), before));
}

// A child whose propagation proves it cannot beat the incumbent (as a
// cutoff, status 8, or as an infeasible objective row, status 6): objective
// the parent's, no iterations, both flags false.
TEST(StrongBranchBounds, PropagationEndsTheChild) {
    TreeWorkerWorld world(Priced(VnlBndRa, 0, 10, 2.5, 10.0));
    TreeWorker& w = ReadyWorker(world);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    // An incumbent at 1: the down child (objective 5 at least) cannot beat it.
    w.SetDbCounter(TreeWorker::DbIncumbent, 1.0);
    w.BeginBranching();
    StrongRequest q;
    q.parentObjective = 0.25;
    const StrongOutcome o = StrongBranchOn(w, w.GetNumRows(), 2.5, q);
    w.EndBranching();
    EXPECT_TRUE(o.downStatus == 6 || o.downStatus == 8) << o.downStatus;
    EXPECT_EQ(o.downIterations, 0);
    EXPECT_EQ(o.downObjective, 0.25);
    EXPECT_FALSE(o.downPrimal);
    EXPECT_FALSE(o.downDual);
    EXPECT_TRUE(o.upStatus == 1 || o.upStatus == 5) << o.upStatus;
}

// No offer once the count has reached the limit; kind 17 only after more
// than 20 iterations (the hook finds nothing here, so the count stays).
TEST(StrongBranchBounds, OfferCountStaysAtTheLimit) {
    TreeWorkerWorld world(Priced(VnlBndRa, 0, 10, 2.5, 10.0));
    TreeWorker& w = ReadyWorker(world);
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), lr), TreeWorker::LpOptimal);
    w.BeginBranching();
    StrongRequest q;
    q.offer = true;
    q.offerLimit = 3;
    int32_t offers = 3;
    StrongBranchOn(w, w.GetNumRows(), 2.5, q, &offers);
    EXPECT_EQ(offers, 3);
    offers = 0;
    StrongBranchOn(w, w.GetNumRows(), 2.5, q, &offers);
    EXPECT_EQ(offers, 0);
    w.EndBranching();
}

// The probe of the bounds implied by an objective limit changes bounds only:
// with the factor left in place (BeginBoundProbe) it leaves the node LP as
// the full save and restore of branching leave it (the LP solution, the
// start flags, the edge weights and the bounds), gives the same implied
// bounds, and the next hot solve takes the same iterations to the same
// basis. Limits between the root LP value and far above it.
class BoundProbe : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    }
};

TEST_P(BoundProbe, LeavesTheNodeLpAsTheBranchingRestoreDoes) {
    const std::string model = GetParam();
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    struct Run {
        std::vector<int32_t> head;
        std::vector<int8_t> ks, kx;
        std::vector<double> xx, weights;
        bool primal, dual, lu;
        std::vector<Bound> bounds;
        std::vector<double> implied;
        int32_t status;
        int64_t iterations;
        double objective;
    };
    const auto run = [&](bool probe, double above) {
        TreeWorkerWorld world(ProblemOf(*loaded.model));
        TreeWorker& w = ReadyWorker(world);
        w.InstallNode(world.tree->GetRoot(), true);
        TreeWorker::NodeLpResult root;
        EXPECT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), root), TreeWorker::LpOptimal);
        RowColData rows(w.GetEnv()), cols(w.GetEnv());
        rows.CopyFrom(w.GetLocalRowBounds());
        cols.CopyFrom(w.GetLocalColBounds());
        Run r{};
        const double limit = root.objective + above * std::max(1.0, std::fabs(root.objective));
        if (probe) w.BeginBoundProbe(); else w.BeginBranching();
        w.ProbeCutoffBounds(limit, r.status, rows, cols);
        if (probe) w.EndBoundProbe(); else w.EndBranching();
        const MipSolution& x = w.GetLpSolution();
        const int32_t lpRows = w.GetNumLpRowsWithCuts(), lpCols = w.GetNumLpCols();
        r.head.assign(x.GetBasisHeadConst(), x.GetBasisHeadConst() + lpRows);
        r.ks.assign(x.GetKsConst(), x.GetKsConst() + lpRows);
        r.kx.assign(x.GetKxConst(), x.GetKxConst() + lpCols);
        r.xx.assign(x.GetXxConst(), x.GetXxConst() + lpCols);
        const double* weights = w.GetLu().GetEdgeWeights();
        if (weights) r.weights.assign(weights, weights + lpRows);
        r.primal = w.IsPrimalStartValid();
        r.dual = w.IsDualStartValid();
        r.lu = w.IsLuStartValid();
        r.bounds = AllLocal(w);
        for (int32_t j = 0; j < w.GetNumCols(); ++j) {
            r.implied.push_back(HasLowerBound(cols.GetBoundKeys()[j]) ? cols.GetLowerBounds()[j] : -DBL_MAX);
            r.implied.push_back(HasUpperBound(cols.GetBoundKeys()[j]) ? cols.GetUpperBounds()[j] : DBL_MAX);
        }
        // A tightened column makes the next solve move.
        const int32_t m = w.GetNumRows();
        for (int32_t j = 0; j < w.GetNumCols(); ++j) {
            const double v = w.GetNodeSolution().GetXxConst()[j];
            if (world.p.colType[j] != VnlVarTypeCont && std::fabs(v - std::round(v)) > 1e-6) {
                const Bound b = LocalOf(w, m + j);
                w.SetLocalBound(m + j, VnlBndRa, b.lower, std::floor(v), false, true, true, false, true);
                break;
            }
        }
        TreeWorker::NodeLpResult next;
        w.SolveNodeLp(TreeWorker::NodeLpRequest(), next);
        r.iterations = next.iterations;
        r.objective = next.objective;
        return r;
    };
    for (const double above : {0.0, 1e-3, 0.05, 10.0}) {
        SCOPED_TRACE(model + " limit " + std::to_string(above));
        const Run a = run(false, above);
        const Run b = run(true, above);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.head, b.head);
        EXPECT_EQ(a.ks, b.ks);
        EXPECT_EQ(a.kx, b.kx);
        EXPECT_EQ(a.xx, b.xx);
        EXPECT_EQ(a.weights, b.weights);
        EXPECT_EQ(a.primal, b.primal);
        EXPECT_EQ(a.dual, b.dual);
        EXPECT_EQ(a.lu, b.lu);
        ASSERT_EQ(a.bounds.size(), b.bounds.size());
        for (size_t p = 0; p < a.bounds.size(); ++p) EXPECT_TRUE(SameBound(a.bounds[p], b.bounds[p])) << p;
        EXPECT_EQ(a.implied, b.implied);
        EXPECT_EQ(a.iterations, b.iterations);
        EXPECT_EQ(a.objective, b.objective);
        EXPECT_GT(a.iterations, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Miplib3, BoundProbe, ::testing::Values("p0201", "lseu", "bell5"));

// The end of branching puts the saved factor back unless the last trial's
// restore left it in place untouched. Whatever came between the trial and
// the end (nothing, a node LP solve, a row of the inverse, the factor
// marked invalid through the worker's accessor), the node LP is left as a
// branching without trials leaves it: the LP solution, the start flags, the
// factor's validity and edge weights, and the next hot solve.
class EndOfBranching : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "no MIPLIB folder";
    }
};

TEST_P(EndOfBranching, LeavesTheSavedFactorWhateverTouchedItAfterTheLastTrial) {
    const std::string model = GetParam();
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    enum class Between { NoTrial, Nothing, NodeSolve, InverseRow, FactorInvalid };
    struct Run {
        std::vector<int32_t> head;
        std::vector<int8_t> ks, kx;
        std::vector<double> xx, weights;
        bool primal, dual, lu, factorValid;
        int32_t dimension;
        int32_t status;
        int64_t iterations;
        double objective;
        std::vector<int32_t> nextHead;
    };
    const auto run = [&](Between between) {
        TreeWorkerWorld world(ProblemOf(*loaded.model));
        TreeWorker& w = ReadyWorker(world);
        w.InstallNode(world.tree->GetRoot(), true);
        TreeWorker::NodeLpResult root;
        EXPECT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest(), root), TreeWorker::LpOptimal);
        std::vector<int32_t> fractional;
        std::vector<double> values;
        FractionalColumns(world, w, fractional, values);
        EXPECT_GE(fractional.size(), 2u);
        if (fractional.size() < 2) return Run{};
        const auto tighten = [&](int32_t p, double v) {
            const Bound b = LocalOf(w, p);
            w.SetLocalBound(p, VnlBndRa, b.lower, std::floor(v), false, true, true, false, true);
            return b;
        };
        w.BeginBranching();
        if (between != Between::NoTrial) {
            StrongRequest q;
            q.parentObjective = root.objective;
            q.propagate = false;
            const StrongOutcome o = StrongBranchOn(w, fractional[0], values[0], q);
            EXPECT_GT(o.downIterations + o.upIterations, 0);
        }
        if (between == Between::NodeSolve) {
            const Bound b = tighten(fractional[1], values[1]);
            TreeWorker::NodeLpResult moved;
            w.SolveNodeLp(TreeWorker::NodeLpRequest(), moved);
            EXPECT_GT(moved.iterations, 0);
            w.SetLocalBound(fractional[1], b.key, b.lower, b.upper, false, true, true, false, true);
        } else if (between == Between::InverseRow) {
            SparseVector<double> row(*w.GetLpEnv(), w.GetRowCapacity(), PoolRows, true);
            w.LuSolveUnit(0, row);
        } else if (between == Between::FactorInvalid) {
            w.GetLu().SetFactorValid(false);
        }
        w.EndBranching();
        Run r{};
        const MipSolution& x = w.GetLpSolution();
        const int32_t lpRows = w.GetNumLpRowsWithCuts(), lpCols = w.GetNumLpCols();
        r.head.assign(x.GetBasisHeadConst(), x.GetBasisHeadConst() + lpRows);
        r.ks.assign(x.GetKsConst(), x.GetKsConst() + lpRows);
        r.kx.assign(x.GetKxConst(), x.GetKxConst() + lpCols);
        r.xx.assign(x.GetXxConst(), x.GetXxConst() + lpCols);
        const Lu& factor = w.GetLu();
        if (factor.GetEdgeWeights()) r.weights.assign(factor.GetEdgeWeights(), factor.GetEdgeWeights() + lpRows);
        r.factorValid = factor.IsFactorValid();
        r.dimension = factor.GetDimension();
        r.primal = w.IsPrimalStartValid();
        r.dual = w.IsDualStartValid();
        r.lu = w.IsLuStartValid();
        // A tightened column makes the next solve move.
        tighten(fractional[0], values[0]);
        TreeWorker::NodeLpResult next;
        r.status = w.SolveNodeLp(TreeWorker::NodeLpRequest(), next);
        r.iterations = next.iterations;
        r.objective = next.objective;
        const MipSolution& y = w.GetLpSolution();
        r.nextHead.assign(y.GetBasisHeadConst(), y.GetBasisHeadConst() + w.GetNumLpRowsWithCuts());
        return r;
    };
    const Run reference = run(Between::NoTrial);
    EXPECT_TRUE(reference.factorValid);
    EXPECT_GT(reference.iterations, 0);
    const struct {
        Between between;
        const char* name;
    } cases[] = {{Between::Nothing, "trial alone"},
                 {Between::NodeSolve, "trial, then a node LP solve"},
                 {Between::InverseRow, "trial, then a row of the inverse"},
                 {Between::FactorInvalid, "trial, then the factor marked invalid"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(model + ": " + c.name);
        const Run r = run(c.between);
        EXPECT_EQ(r.head, reference.head);
        EXPECT_EQ(r.ks, reference.ks);
        EXPECT_EQ(r.kx, reference.kx);
        EXPECT_EQ(r.xx, reference.xx);
        EXPECT_EQ(r.weights, reference.weights);
        EXPECT_EQ(r.factorValid, reference.factorValid);
        EXPECT_EQ(r.dimension, reference.dimension);
        EXPECT_EQ(r.primal, reference.primal);
        EXPECT_EQ(r.dual, reference.dual);
        EXPECT_EQ(r.lu, reference.lu);
        EXPECT_EQ(r.status, reference.status);
        EXPECT_EQ(r.iterations, reference.iterations);
        EXPECT_EQ(r.objective, reference.objective);
        EXPECT_EQ(r.nextHead, reference.nextHead);
    }
}
INSTANTIATE_TEST_SUITE_P(Miplib3, EndOfBranching, ::testing::Values("p0201", "lseu", "bell5"));

}  // namespace
}  // namespace mipsolver::test
