#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "SimplexTestSupport.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "presolve/Presolve.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"

// Perturbation and cost-shift removal, bound-shift removal, the phase-one box
// and the cut-off tightening of the dual simplex, each on a small problem
// whose answer is worked out by hand.

namespace mipsolver::test {
namespace {

// Reaches the protected state the run's set-up would fill.
class DualProbe : public DualSimplex {
public:
    using DualSimplex::DualSimplex;
    // Private copies of the caller's data, as the set-up makes them for
    // bound shifting; the views read them.
    void InstallPrivateCopies() {
        privateRows_ = new RowColData(*sourceRows_);
        privateCols_ = new RowColData(*sourceCols_);
        rowView_->SetSource(privateRows_);
        colView_->SetSource(privateCols_);
        boundsShifted_ = true;
    }
    RowColData* PrivateRows() const { return privateRows_; }
    RowColData* PrivateCols() const { return privateCols_; }
    void SetPerturbLevel(int32_t level) { perturbLevel_ = level; }
};

struct World {
    World(int32_t m, const std::vector<Column>& columns, const std::vector<RowColElem>& rowData,
          const std::vector<RowColElem>& colData)
        : w(m, columns, rowData, colData), m(m), n(static_cast<int32_t>(columns.size())) {
        w.simplex->FreeWorkArrays();
        w.simplex.reset();
    }
    ~World() {
        d.reset();
        w.build(false, false);
    }
    DualProbe& make(InfoIntTable* info = nullptr) {
        d = std::make_unique<DualProbe>(&w.world.env, &w.world.env, m, n, &w.prmInt, &w.prmDb, &w.rowView,
                                        &w.colView, 0.0, &w.world.matrix, &w.rowMatrix, &w.history, &w.lu,
                                        &w.solution, info, nullptr, nullptr, nullptr, nullptr, nullptr, true, true);
        d->SetSourceData(&w.rows, &w.cols);
        d->AllocatePricing();
        return *d;
    }
    SimplexWorld w;
    int32_t m;
    int32_t n;
    std::unique_ptr<DualProbe> d;
};

// Three "<= 4" rows over four lower-bounded columns of 1, 2, 2 and 1 entries.
World smallWorld(const std::vector<RowColElem>& colData) {
    return World(3, {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{2, 3.0}}},
                 std::vector<RowColElem>(3, RowColElem{VnlBndUp, 0.0, -kInf, 4.0}), colData);
}

// The small world with costs 1, 2, 3 and 4.
World costWorld() {
    return smallWorld({{VnlBndLo, 1.0, 0.0, kInf},
                       {VnlBndLo, 2.0, 0.0, kInf},
                       {VnlBndLo, 3.0, 0.0, kInf},
                       {VnlBndLo, 4.0, 0.0, kInf}});
}

std::vector<double> viewCosts(const FakeRowCol& view, int32_t count) {
    return {view.GetCosts(), view.GetCosts() + count};
}

// The perturbation below level 50 starts from 1e-20 scaled by the length
// factor of the column and raised by tens past 0.05 tolDual.
TEST(DualPerturbTest, PerturbsColumnCostsByTheDrawnAmounts) {
    World world = costWorld();
    world.w.world.env.GetRandom().SetSeed(77);
    DualProbe& d = world.make();
    d.SetPerturbLevel(30);
    LcgRandom draws = world.w.world.env.GetRandom();
    d.Perturb(world.w.rowView.GetCosts(), world.w.colView.GetCosts());

    const double lengthFactor[] = {1e-4, 0.01};  // one and two entries beyond the shortest column
    const int32_t extra[] = {0, 1, 1, 0};
    for (int32_t j = 0; j < 4; ++j) {
        const double r1 = draws.NextDouble();
        draws.NextDouble();
        double g = (0.5 * r1 + 0.5) * 1e-20 * lengthFactor[extra[j]];
        while (g <= 0.05 * 1e-6) g *= 10.0;
        EXPECT_NEAR(world.w.colView.GetCosts()[j], 1.0 + j + g, 1e-15) << j;
    }
    EXPECT_EQ(world.w.world.env.GetRandom().State(), draws.State());
    EXPECT_TRUE(d.IsPerturbed());
    for (const int32_t flag : {SimCmdPerturb, SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual,
                               SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
        EXPECT_TRUE(d.GetRunRecord().IsPending(flag)) << flag;
    EXPECT_TRUE(world.w.rowView.HasPrivateCosts());
    EXPECT_EQ(viewCosts(world.w.rowView, 3), std::vector<double>(3, 0.0));
    EXPECT_EQ(world.w.cols.GetCosts()[2], 3.0);
    EXPECT_NE(world.w.log.find("Perturbing the problem"), std::string::npos);
}

// Fixed and basic columns keep their costs; a column at its upper bound only
// goes down; a free column has no bound to push against.
// From level 50 the amounts start at the cap 1e-8 (zero values leave it
// there), shrunk by 20 per earlier perturbation of the run and by 5 on a hot
// start; the ranged bounds keep the bound magnitudes from being uniform.
TEST(DualPerturbTest, CapShrinksWithEarlierPerturbationsAndOnAHotStart) {
    struct Case {
        const char* name;
        int32_t earlier;
        bool hotstart;
        double cap;
    };
    const Case cases[] = {{"first", 0, false, 1e-8},
                          {"after one", 1, false, 1e-8 / 20},
                          {"after two", 2, false, 1e-8 / 40},
                          {"hot start", 0, true, 1e-8 / 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = smallWorld({{VnlBndRa, 0.0, 1.0, 3.0},
                                  {VnlBndRa, 0.0, 1.0, 3.0},
                                  {VnlBndRa, 0.0, 1.0, 3.0},
                                  {VnlBndRa, 0.0, 1.0, 3.0}});
        for (int32_t k = 0; k < c.earlier; ++k) {
            RunRecord record;
            record.iteration = k;
            record.Raise(SimCmdPerturb);
            world.w.history.Push(record);
        }
        DualProbe& d = world.make();
        d.SetPerturbLevel(60);
        d.SetHotstart(c.hotstart);
        LcgRandom draws = world.w.world.env.GetRandom();
        const std::vector<double> zeros(4, 0.0);
        d.Perturb(zeros.data(), zeros.data());
        const double lengthFactor[] = {1e-4, 0.01};
        const int32_t extra[] = {0, 1, 1, 0};
        for (int32_t j = 0; j < 4; ++j) {
            const double r1 = draws.NextDouble();
            draws.NextDouble();
            double g = (0.5 * r1 + 0.5) * c.cap * lengthFactor[extra[j]];
            while (g <= 0.05 * 1e-6) g *= 10.0;
            EXPECT_NEAR(world.w.colView.GetCosts()[j], g, 1e-18) << j;
        }
    }
}

TEST(DualPerturbTest, LeavesFixedBasicAndFreeColumnsAndTurnsUpperOnesDown) {
    for (const int32_t level : {30, 60, 95}) {
        SCOPED_TRACE(level);
        World world = smallWorld({{VnlBndFx, 1.0, 2.0, 2.0},
                                  {VnlBndLo, 0.0, 0.0, kInf},
                                  {VnlBndRa, 3.0, 0.0, 5.0},
                                  {VnlBndFr, 4.0, -kInf, kInf}});
        world.w.setBasic({{0, 3 + 1}});  // column 1 basic
        world.w.solution.GetKx()[0] = VnlStaFx;
        world.w.solution.GetKx()[2] = VnlStaUp;
        world.w.solution.GetKx()[3] = VnlStaSb;
        DualProbe& d = world.make();
        d.SetPerturbLevel(level);
        const std::vector<double> zeros(4, 0.0);
        // Zero values keep the variety test from switching the perturbation off.
        d.Perturb(zeros.data(), zeros.data());
        const double* c = world.w.colView.GetCosts();
        EXPECT_EQ(c[0], 1.0);
        EXPECT_EQ(c[1], 0.0);
        EXPECT_LT(c[2], 3.0);
        EXPECT_GT(c[2], 3.0 - 0.1);
        EXPECT_EQ(c[3], 4.0);
        EXPECT_EQ(viewCosts(world.w.rowView, 3), std::vector<double>(3, 0.0));
    }
}

TEST(DualPerturbTest, LevelZeroAndVariedCostsPerturbNothing) {
    struct Case {
        const char* name;
        int32_t level;
        bool perturbs;
    };
    // Four distinct cost magnitudes over four columns: more than cols / 4.
    const Case cases[] = {{"level 0", 0, false}, {"varied costs at 40", 40, false},
                          {"varied costs at 79", 79, false}, {"level 80 perturbs anyway", 80, true},
                          {"below the variety test", 39, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = costWorld();
        DualProbe& d = world.make();
        d.SetPerturbLevel(c.level);
        d.Perturb(world.w.rowView.GetCosts(), world.w.colView.GetCosts());
        EXPECT_EQ(d.IsPerturbed(), c.perturbs);
        EXPECT_EQ(d.GetRunRecord().IsPending(SimCmdPerturb), c.perturbs);
        EXPECT_EQ(world.w.log.find("Perturbing") != std::string::npos, c.perturbs);
        EXPECT_EQ(viewCosts(world.w.colView, 4) != (std::vector<double>{1.0, 2.0, 3.0, 4.0}), c.perturbs);
    }
}

// A zero-cost column takes a tenth of an amount above 1e-6; every amount
// stays within the largest size, 1000 tolDual here.
TEST(DualPerturbTest, AmountsStayWithinTheirLimits) {
    World world = smallWorld({{VnlBndLo, 0.0, 0.0, kInf},
                              {VnlBndLo, 0.0, 0.0, kInf},
                              {VnlBndLo, 0.0, 0.0, kInf},
                              {VnlBndLo, 0.0, 0.0, kInf}});
    DualProbe& d = world.make();
    d.SetPerturbLevel(95);  // f = 1e-3, floor 1e4 tolDual = 0.01
    std::vector<double> values(4, 0.0);
    d.Perturb(values.data(), values.data());
    for (int32_t j = 0; j < 4; ++j) {
        const double g = world.w.colView.GetCosts()[j];
        EXPECT_GT(g, 0.0) << j;
        // maxSize = min(0.1, max(1000 tolDual, 0)) = 1e-3, then a tenth.
        EXPECT_LE(g, 1e-4 + 1e-18) << j;
        EXPECT_GT(g, 0.05 * 1e-6) << j;
    }
}

TEST(DualPerturbTest, RemovalRestoresTheCallerCostsAndAsksForNewDuals) {
    World world = costWorld();
    DualProbe& d = world.make();
    d.SetPerturbLevel(30);
    d.Perturb(world.w.rowView.GetCosts(), world.w.colView.GetCosts());
    ASSERT_TRUE(d.IsPerturbed());
    d.GetRunRecord().ClearFlags();
    EXPECT_FALSE(d.RemovePerturbations(1e-10));
    EXPECT_EQ(viewCosts(world.w.colView, 4), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_FALSE(world.w.colView.HasPrivateCosts());
    EXPECT_FALSE(world.w.rowView.HasPrivateCosts());
    EXPECT_EQ(world.w.colView.GetElems()[1].cost, 2.0);
    EXPECT_FALSE(d.IsPerturbed());
    const RunRecord& r = d.GetRunRecord();
    for (const int32_t flag : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcObj, SimCmdCheckDualFeas})
        EXPECT_TRUE(r.IsPending(flag)) << flag;
    EXPECT_TRUE(r.WasRaised(SimCmdRemovePerturb));
    EXPECT_FALSE(r.IsPending(SimCmdRemovePerturb));
    EXPECT_NE(world.w.log.find("Removing perturbations\n"), std::string::npos);

    // Perturbed and shifted: both go, and the log says so.
    d.Perturb(world.w.rowView.GetCosts(), world.w.colView.GetCosts());
    d.SetShifted();
    EXPECT_FALSE(d.RemovePerturbations(1e-10));
    EXPECT_FALSE(d.IsShifted());
    EXPECT_TRUE(r.WasRaised(SimCmdRemoveShifts));
    EXPECT_NE(world.w.log.find("Removing perturbations and shifts\n"), std::string::npos);

    // Nothing left: true, and nothing but the pending removal flag changes.
    d.GetRunRecord().ClearFlags();
    d.GetRunRecord().Raise(SimCmdRemovePerturb);
    EXPECT_TRUE(d.RemovePerturbations(1e-10));
    EXPECT_FALSE(r.IsPending(SimCmdRemovePerturb));
    EXPECT_FALSE(r.IsPending(SimCmdCalcDual));
}

// Only cost shifts: the duals are corrected by the shift; a column that the
// correction leaves dual infeasible (or a shift above the tolerance on a
// row) asks for recomputation.
TEST(DualPerturbTest, ShiftRemovalCorrectsTheDualsWhileTheyStayFeasible) {
    struct Case {
        const char* name;
        double colShift;
        double rowShift;
        double rc;
        bool expected;
    };
    const Case cases[] = {
        {"stays feasible", 1e-7, 0.0, 5e-7, true},
        {"turns infeasible", 1e-5, 0.0, 5e-7, false},
        {"row shift above the tolerance", 0.0, 1e-9, 5e-7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = costWorld();
        DualProbe& d = world.make();
        world.w.colView.MakePrivateCosts(nullptr);
        world.w.rowView.MakePrivateCosts(nullptr);
        world.w.colView.SetCost(2, 3.0 + c.colShift);
        world.w.rowView.SetCost(1, c.rowShift);
        world.w.solution.GetRc()[2] = c.rc;
        world.w.solution.GetY()[1] = 0.5;
        d.SetShifted();
        EXPECT_EQ(d.RemovePerturbations(1e-10), c.expected);
        EXPECT_NEAR(world.w.solution.GetRc()[2], c.rc - c.colShift, 1e-15);
        EXPECT_DOUBLE_EQ(world.w.solution.GetY()[1], 0.5 - c.rowShift);
        EXPECT_EQ(d.GetRunRecord().IsPending(SimCmdCalcDual), !c.expected);
        EXPECT_TRUE(d.GetRunRecord().WasRaised(SimCmdRemoveShifts));
        EXPECT_FALSE(d.IsShifted());
        EXPECT_EQ(world.w.colView.GetCosts()[2], 3.0);
        EXPECT_EQ(world.w.log.find("Removing"), std::string::npos);
    }
}

// ---- Phase-one box --------------------------------------------------------

// Rows: "<= 4" (Up), ">= 1" (Lo), free, ranged [1, 3], "= 2".
// Columns: Lo, Up, Fr (nonbasic free), Ra [-1, 2], Fx 5.
World phaseOneWorld() {
    return World(5,
                 {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{2, 1.0}, {3, 1.0}}, {{3, 1.0}, {4, 1.0}},
                  {{4, 1.0}, {0, 1.0}}},
                 {{VnlBndUp, 0.0, -kInf, 4.0},
                  {VnlBndLo, 0.0, 1.0, kInf},
                  {VnlBndFr, 0.0, -kInf, kInf},
                  {VnlBndRa, 0.0, 1.0, 3.0},
                  {VnlBndFx, 0.0, 2.0, 2.0}},
                 {{VnlBndLo, 1.0, 0.0, kInf},
                  {VnlBndUp, 1.0, -kInf, 0.0},
                  {VnlBndFr, 1.0, -kInf, kInf},
                  {VnlBndRa, 1.0, -1.0, 2.0},
                  {VnlBndFx, 1.0, 5.0, 5.0}});
}

TEST(DualPhaseOneTest, BoxInstallsArtificialBoundsAndPlacesTheNonbasicVariables) {
    World world = phaseOneWorld();
    MipSolution& s = world.w.solution;
    // The slack basis: every slack basic, columns nonbasic.
    const int8_t status[] = {VnlStaLo, VnlStaUp, VnlStaSb, VnlStaUp, VnlStaFx};
    for (int32_t j = 0; j < 5; ++j) s.GetKx()[j] = status[j];
    s.GetRc()[2] = -3.0;  // the free column wants to rise
    s.GetXx()[2] = 7.0;
    for (int32_t i = 0; i < 5; ++i) s.GetXb()[i] = 10.0 + i;
    DualProbe& d = world.make();
    d.GetRunRecord().iteration = 7;
    d.EnterPhaseOneBounds();

    const FakeRowCol& rv = world.w.rowView;
    const FakeRowCol& cv = world.w.colView;
    const std::vector<uint8_t> boxKeys = {VnlBndRa, VnlBndRa, VnlBndRa, VnlBndFx, VnlBndFx};
    const std::vector<double> rowLower = {-1, 0, -1000, 0, 0}, rowUpper = {0, 1, 1000, 0, 0};
    const std::vector<double> colLower = {0, -1, -1000, 0, 0}, colUpper = {1, 0, 1000, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(rv.GetBoundKeys(), rv.GetBoundKeys() + 5), boxKeys);
    EXPECT_EQ(std::vector<double>(rv.GetLowerBounds(), rv.GetLowerBounds() + 5), rowLower);
    EXPECT_EQ(std::vector<double>(rv.GetUpperBounds(), rv.GetUpperBounds() + 5), rowUpper);
    EXPECT_EQ((std::vector<uint8_t>(cv.GetBoundKeys(), cv.GetBoundKeys() + 5)),
              (std::vector<uint8_t>{VnlBndRa, VnlBndRa, VnlBndRa, VnlBndFx, VnlBndFx}));
    EXPECT_EQ(std::vector<double>(cv.GetLowerBounds(), cv.GetLowerBounds() + 5), colLower);
    EXPECT_EQ(std::vector<double>(cv.GetUpperBounds(), cv.GetUpperBounds() + 5), colUpper);
    EXPECT_EQ(cv.GetElems()[2].lower, -1000.0);
    // The caller's data keep their bounds.
    EXPECT_EQ(world.w.cols.GetBoundKeys()[0], VnlBndLo);
    EXPECT_EQ(world.w.rows.GetUpperBounds()[0], 4.0);

    // Lo at 0, Up at 0, free with negative reduced cost at 1000, boxed ones fixed.
    EXPECT_EQ((std::vector<int8_t>(s.GetKxConst(), s.GetKxConst() + 5)),
              (std::vector<int8_t>{VnlStaLo, VnlStaUp, VnlStaUp, VnlStaFx, VnlStaFx}));
    EXPECT_EQ((std::vector<double>(s.GetXxConst(), s.GetXxConst() + 5)),
              (std::vector<double>{0.0, 0.0, 1000.0, 0.0, 0.0}));
    // Basic slacks untouched; their values went into both snapshots.
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s.GetKsConst()[i], VnlStaBa);
    EXPECT_EQ(d.SavedIteration(), 7);
    EXPECT_TRUE(d.GetRunRecord().IsPending(SimCmdCalcPrimal));
    EXPECT_TRUE(d.GetRunRecord().IsPending(SimCmdCalcObj));
    // The free column's snapshot value was its value before the box.
    EXPECT_EQ(d.PhaseOneCols()[2], 7.0);
}

TEST(DualPhaseOneTest, FreeSuperbasicStartsAtTheLowerBoxEndWithANonnegativeCost) {
    World world = phaseOneWorld();
    world.w.solution.GetKx()[2] = VnlStaSb;
    world.w.solution.GetRc()[2] = 0.0;
    DualProbe& d = world.make();
    d.EnterPhaseOneBounds();
    EXPECT_EQ(world.w.solution.GetKxConst()[2], VnlStaLo);
    EXPECT_EQ(world.w.solution.GetXxConst()[2], -1000.0);
}

// Leaving: real bounds back, statuses by the real key and the reduced cost.
TEST(DualPhaseOneTest, LeavingRestoresTheRealBoundsAndPlacesByReducedCost) {
    struct Case {
        const char* name;
        int32_t column;
        double entryValue;  // value when the box went in
        double rc;
        int8_t status;      // status reached in the box
        int8_t expected;
        double value;
    };
    const double tol = 1e-6;
    const Case cases[] = {
        {"ranged, fixed in the box, small cost, nearer the lower", 3, -0.5, 0.0, VnlStaFx, VnlStaLo, -1.0},
        {"ranged, fixed in the box, small cost, nearer the upper", 3, 1.5, 0.0, VnlStaFx, VnlStaUp, 2.0},
        {"ranged, positive cost still goes by distance", 3, 1.5, 10 * tol, VnlStaFx, VnlStaUp, 2.0},
        {"ranged, negative cost goes up", 3, -0.5, -10 * tol, VnlStaFx, VnlStaUp, 2.0},
        {"lower-bounded at its box upper", 0, 0.0, -1.0, VnlStaUp, VnlStaLo, 0.0},
        {"upper-bounded at its box lower", 1, 0.0, 1.0, VnlStaLo, VnlStaUp, 0.0},
        {"free column", 2, 7.0, 1.0, VnlStaUp, VnlStaSb, 0.0},
        {"fixed column", 4, 5.0, 1.0, VnlStaFx, VnlStaFx, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world = phaseOneWorld();
        MipSolution& s = world.w.solution;
        s.GetXx()[c.column] = c.entryValue;
        s.GetKx()[c.column] = VnlStaSb;  // placed by the box below
        s.GetKx()[2] = VnlStaSb;
        DualProbe& d = world.make();
        d.EnterPhaseOneBounds();
        s.GetKx()[c.column] = c.status;
        s.GetRc()[c.column] = c.rc;
        for (int32_t i = 0; i < 5; ++i) s.GetXb()[i] = 3.0;
        d.LeavePhaseOneBounds(true);
        EXPECT_FALSE(world.w.colView.HasPrivateLowerBounds());
        EXPECT_FALSE(world.w.rowView.HasPrivateBoundKeys());
        EXPECT_EQ(world.w.colView.GetUpperBounds()[3], 2.0);
        EXPECT_EQ(s.GetKxConst()[c.column], c.expected);
        EXPECT_EQ(s.GetXxConst()[c.column], c.value);
        EXPECT_EQ(s.GetXbConst()[2], 0.0);
        EXPECT_TRUE(d.GetRunRecord().IsPending(SimCmdCalcPrimal));
    }
}

TEST(DualPhaseOneTest, LeavingWithoutABoxChangesNothing) {
    World world = phaseOneWorld();
    MipSolution& s = world.w.solution;
    s.GetKx()[3] = VnlStaUp;
    s.GetXx()[3] = 2.0;
    s.GetXb()[1] = 3.0;
    DualProbe& d = world.make();
    d.LeavePhaseOneBounds(true);
    EXPECT_EQ(s.GetKxConst()[3], VnlStaUp);
    EXPECT_EQ(s.GetXbConst()[1], 3.0);
    EXPECT_FALSE(d.GetRunRecord().IsPending(SimCmdCalcPrimal));
    // The pricing is rebuilt all the same: only the slack above "<= 4" is a candidate.
    const double xb[] = {9.0, 3.0, 0.0, 2.0, 2.0};
    std::copy(xb, xb + 5, s.GetXb());
    d.LeavePhaseOneBounds(true);
    EXPECT_EQ(d.CountPricingCandidates(), 1);
}

// ---- Bound shift removal ------------------------------------------------

// Two rows "x0 + x1 >= 1", "x1 + x2 <= 8"; columns x0 Lo 0, x1 Ra [0, 10],
// x2 free, x3 Up 5 (no entries beyond row 0).
World shiftWorld() {
    return World(2, {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{1, 1.0}}, {{0, 1.0}}},
                 {{VnlBndLo, 0.0, 1.0, kInf}, {VnlBndUp, 0.0, -kInf, 8.0}},
                 {{VnlBndLo, 0.0, 0.0, kInf},
                  {VnlBndRa, 0.0, 0.0, 10.0},
                  {VnlBndFr, 0.0, -kInf, kInf},
                  {VnlBndUp, 0.0, -kInf, 5.0}});
}

TEST(DualShiftTest, NothingShiftedOnlyClearsTheRequest) {
    World world = shiftWorld();
    DualProbe& d = world.make();
    d.GetRunRecord().Raise(SimCmdRemoveShifts);
    EXPECT_EQ(d.RemoveShifts(false), 0);
    EXPECT_FALSE(d.GetRunRecord().IsPending(SimCmdRemoveShifts));
    EXPECT_FALSE(d.GetRunRecord().IsPending(SimCmdCalcPrimal));
}

TEST(DualShiftTest, FinalRemovalRestoresTheCallerBoundsAndRepairsStatuses) {
    World world = shiftWorld();
    MipSolution& s = world.w.solution;
    DualProbe& d = world.make();
    d.InstallPrivateCopies();
    // Shifted: x0 >= 2, x1 in [1, 4] and fixed view key for x3 at 3.
    d.PrivateCols()->SetLowerBound(0, 2.0);
    d.PrivateCols()->SetLowerBound(1, 1.0);
    d.PrivateCols()->SetUpperBound(1, 4.0);
    d.PrivateCols()->SetBoundKey(3, VnlBndRa);
    d.PrivateCols()->SetLowerBound(3, 3.0);
    s.GetKx()[0] = VnlStaLo, s.GetXx()[0] = 2.0;
    s.GetKx()[1] = VnlStaUp, s.GetXx()[1] = 4.0;
    s.GetKx()[2] = VnlStaSb, s.GetXx()[2] = 0.5;
    s.GetKx()[3] = VnlStaLo, s.GetXx()[3] = 3.0;  // Lo does not fit the caller's key Up
    d.GetRunRecord().Raise(SimCmdIsPhaseOne);
    world.w.prmInt.Entry(VnlPrmIntInternal1).value = 1;

    EXPECT_EQ(d.RemoveShifts(true), 1);
    EXPECT_FALSE(d.AreBoundsShifted());
    EXPECT_EQ(d.PrivateRows(), nullptr);
    EXPECT_EQ(d.PrivateCols(), nullptr);
    EXPECT_EQ(world.w.colView.GetSource(), &world.w.cols);
    EXPECT_EQ(world.w.rowView.GetSource(), &world.w.rows);
    EXPECT_EQ(world.w.prmInt.Value(VnlPrmIntInternal1), 0);
    EXPECT_EQ((std::vector<int8_t>(s.GetKxConst(), s.GetKxConst() + 4)),
              (std::vector<int8_t>{VnlStaLo, VnlStaUp, VnlStaSb, VnlStaUp}));
    EXPECT_EQ((std::vector<double>(s.GetXxConst(), s.GetXxConst() + 4)),
              (std::vector<double>{0.0, 10.0, 0.5, 5.0}));
    const RunRecord& r = d.GetRunRecord();
    for (const int32_t flag :
         {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
        EXPECT_TRUE(r.IsPending(flag)) << flag;
    EXPECT_FALSE(r.IsPending(SimCmdIsPhaseOne));
    EXPECT_FALSE(r.IsPending(SimCmdRemoveShifts));
}

// Partial relaxations move a shifted bound that a variable sits at back by
// 0.01, 0.1 and 10, never past the caller's bound; the fourth call restores.
TEST(DualShiftTest, RelaxationsMoveShiftedBoundsBackStepByStep) {
    World world = shiftWorld();
    MipSolution& s = world.w.solution;
    DualProbe& d = world.make();
    d.InstallPrivateCopies();
    RowColData& shifted = *d.PrivateCols();
    shifted.SetLowerBound(0, 0.05);                          // x0 >= 0.05 (caller 0)
    shifted.SetBoundKey(2, VnlBndLo), shifted.SetLowerBound(2, -1.0);  // x2 free at the caller
    shifted.SetUpperBound(1, 4.0);                            // x1 <= 4 (caller 10)
    s.GetKx()[0] = VnlStaLo, s.GetXx()[0] = 0.05;
    s.GetKx()[1] = VnlStaUp, s.GetXx()[1] = 4.0;
    s.GetKx()[2] = VnlStaLo, s.GetXx()[2] = -1.0;
    s.GetRc()[0] = 1.0, s.GetRc()[1] = -1.0, s.GetRc()[2] = 1.0;

    const double expected0[] = {0.04, 0.0, 0.0};
    const double expected1[] = {4.01, 4.11, 10.0};
    const double expected2[] = {-1.01, -1.11, -11.11};
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(d.RemoveShifts(false), 0);
        EXPECT_TRUE(d.AreBoundsShifted());
        EXPECT_EQ(d.RelaxAttempts(), attempt + 1);
        EXPECT_NEAR(shifted.GetLowerBounds()[0], expected0[attempt], 1e-12);
        EXPECT_NEAR(s.GetXxConst()[0], expected0[attempt], 1e-12);
        EXPECT_NEAR(shifted.GetUpperBounds()[1], expected1[attempt], 1e-12);
        EXPECT_NEAR(s.GetXxConst()[1], expected1[attempt], 1e-12);
        EXPECT_NEAR(shifted.GetLowerBounds()[2], expected2[attempt], 1e-12);
        EXPECT_EQ(shifted.GetElems()[2].lower, shifted.GetLowerBounds()[2]);
        EXPECT_TRUE(d.GetRunRecord().IsPending(SimCmdCalcPrimal));
    }
    EXPECT_EQ(d.RemoveShifts(false), 1);  // x2 at Lo of a free column becomes superbasic
    EXPECT_FALSE(d.AreBoundsShifted());
    EXPECT_EQ(s.GetKxConst()[2], VnlStaSb);
    EXPECT_EQ(world.w.colView.GetSource(), &world.w.cols);
}

// A fixed view key with status Fx opens into a range, the status by the sign
// of the dual.
TEST(DualShiftTest, FixedShiftOpensByTheDualSign) {
    for (const double rc : {1.0, -1.0}) {
        SCOPED_TRACE(rc);
        World world = shiftWorld();
        MipSolution& s = world.w.solution;
        DualProbe& d = world.make();
        d.InstallPrivateCopies();
        RowColData& shifted = *d.PrivateCols();
        shifted.SetBoundKey(1, VnlBndFx), shifted.SetLowerBound(1, 3.0), shifted.SetUpperBound(1, 3.0);
        s.GetKx()[1] = VnlStaFx, s.GetXx()[1] = 3.0, s.GetRc()[1] = rc;
        EXPECT_EQ(d.RemoveShifts(false), 0);
        EXPECT_EQ(shifted.GetBoundKeys()[1], VnlBndRa);
        EXPECT_NEAR(shifted.GetLowerBounds()[1], 2.99, 1e-12);
        // Only the side the variable sits at moves.
        EXPECT_NEAR(shifted.GetUpperBounds()[1], rc > 0 ? 3.0 : 3.01, 1e-12);
        EXPECT_EQ(s.GetKxConst()[1], rc > 0 ? VnlStaLo : VnlStaUp);
        EXPECT_NEAR(s.GetXxConst()[1], rc > 0 ? 2.99 : 3.01, 1e-12);
    }
}

// The propagation the dual simplex starts its hot runs with: x1 + x2 <= 8
// with x1 >= 0 gives the free x2 the upper bound 8 (a key change, so mode 5
// has no range to widen); x0 + x1 + x3 >= 1 gives nothing (x0 has no upper
// bound). The row's mark says it tightened an upper bound; the reference
// data and the rows stay as they were.
TEST(DualShiftTest, BoundShiftPassTightensTheWorkingBounds) {
    World world = shiftWorld();
    RowColData rows(world.w.rows);
    RowColData cols(world.w.cols);
    std::vector<int32_t> queue(2), changed(6), marks(2, 5);
    int32_t count = 0;
    PresolveBoundShift(&world.w.world.env, -1, queue.data(), &count, changed.data(), marks.data(), 2, 4,
                       &world.w.rows, &world.w.cols, &rows, &cols, &world.w.world.matrix, &world.w.rowMatrix,
                       &world.w.solution, 10, 5, 1e-6, false);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(changed[0], 2);
    EXPECT_EQ(marks, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(cols.GetBoundKeys()[2], VnlBndUp);
    EXPECT_EQ(cols.GetUpperBounds()[2], 8.0);
    EXPECT_EQ(cols.GetElems()[2].key, VnlBndUp);
    EXPECT_EQ(cols.GetElems()[2].upper, 8.0);
    EXPECT_EQ(world.w.cols.GetBoundKeys()[2], VnlBndFr);
    EXPECT_EQ(cols.GetUpperBounds()[1], 10.0);
    EXPECT_EQ(rows.GetLowerBounds()[0], 1.0);
}

// ---- Objective cut-off --------------------------------------------------

// min x1 + c2 x2 s.t. x1 + x2 >= 1, x1 in [0, 10], x2 >= 0 (or ranged): x1
// basic at 1, y = 1, reduced cost of x2 c2 - 1, objective bound 1.
struct CutoffWorld {
    explicit CutoffWorld(double c2, RowColElem x2 = {VnlBndLo, 0.0, 0.0, kInf})
        : world(1, {{{0, 1.0}}, {{0, 1.0}}}, {{VnlBndLo, 0.0, 1.0, kInf}},
                {{VnlBndRa, 1.0, 0.0, 10.0}, {x2.key, c2, x2.lower, x2.upper}}) {}
    DualProbe& make(double cutoff, InfoIntTable* info = nullptr) {
        world.w.prmDb.Entry(VnlPrmDbSimObjUpCut).value = cutoff;
        DualProbe& d = world.make(info);
        world.w.setBasic({{0, 1}});
        world.w.solution.GetKs()[0] = VnlStaLo;
        world.w.solution.GetXs()[0] = 1.0;
        world.w.solution.GetKx()[1] = VnlStaLo;
        world.w.solution.GetXb()[0] = 1.0;
        d.PrepareFactor();
        d.Refactor(true, false, true, nullptr, false);
        d.InstallPrivateCopies();
        d.ClearBoundsShifted();
        // The duals as the run would hold them.
        world.w.solution.GetY()[0] = 1.0;
        d.ComputeDualSolution();
        d.GetRunRecord().objective = 1.0;
        d.GetRunRecord().Raise(SimCmdIsDualFeas);
        return d;
    }
    World world;
};

TEST(DualCutoffTest, TightensANonbasicColumnByTheGapOverItsReducedCost) {
    CutoffWorld cw(2.0);
    DualProbe& d = cw.make(3.0);
    // A stale reduced cost still passes the quick look; the bound comes from
    // the recomputed one (1).
    cw.world.w.solution.GetRc()[1] = 50.0;
    d.TightenByObjectiveCutoff();
    const RowColData& cols = *d.PrivateCols();
    EXPECT_EQ(cols.GetBoundKeys()[1], VnlBndRa);
    EXPECT_DOUBLE_EQ(cols.GetUpperBounds()[1], 2.0);
    EXPECT_DOUBLE_EQ(cols.GetElems()[1].upper, 2.0);
    EXPECT_EQ(d.GetChangedColumnCount(), 1);
    EXPECT_EQ(d.GetWorkVectorInt()->Nnz(), 1);
    EXPECT_EQ(d.GetWorkVectorInt()->GetValue(1), 1);
    EXPECT_DOUBLE_EQ(d.GetWorkVectorB()->GetValue(1), 2.0);
    EXPECT_EQ(d.GetWorkVectorA()->Nnz(), 0);
    // The caller's data and the basic column are untouched.
    EXPECT_EQ(cw.world.w.cols.GetBoundKeys()[1], VnlBndLo);
    EXPECT_EQ(cols.GetUpperBounds()[0], 10.0);
}

TEST(DualCutoffTest, BoundWithinTheToleranceFixesTheColumn) {
    CutoffWorld cw(1001.0, {VnlBndRa, 0.0, 0.0, 5.0});
    DualProbe& d = cw.make(1.0 + 2e-6);
    d.TightenByObjectiveCutoff();
    const RowColData& cols = *d.PrivateCols();
    EXPECT_EQ(cols.GetBoundKeys()[1], VnlBndFx);
    EXPECT_EQ(cols.GetUpperBounds()[1], 0.0);
    EXPECT_EQ(d.GetChangedColumnCount(), 1);
}

// An upper-bounded column at its upper bound with a negative reduced cost
// gets a new lower bound; a second call tightening the other side lists the
// column once, with kind 2.
TEST(DualCutoffTest, ColumnAtItsUpperBoundGetsALowerBound) {
    CutoffWorld cw(-1.0, {VnlBndUp, 0.0, -kInf, 4.0});
    DualProbe& d = cw.make(3.0);
    cw.world.w.solution.GetKx()[1] = VnlStaUp;
    d.GetRunRecord().objective = 1.0 + 4.0 * -2.0;  // 1 - 8
    d.GetWorkVectorInt()->AppendNew(1, 1);
    d.GetWorkVectorB()->AppendNew(1, 9.0);
    d.SetChangedColumnCount(1);
    d.TightenByObjectiveCutoff();
    // rc = -2, L = 1 + 4 * -2 = -7, gap 10: lower = 4 + 10 / -2 = -1.
    const RowColData& cols = *d.PrivateCols();
    EXPECT_EQ(cols.GetBoundKeys()[1], VnlBndRa);
    EXPECT_DOUBLE_EQ(cols.GetLowerBounds()[1], -1.0);
    EXPECT_DOUBLE_EQ(d.GetWorkVectorA()->GetValue(1), -1.0);
    EXPECT_EQ(d.GetWorkVectorInt()->GetValue(1), 2);
    EXPECT_EQ(d.GetChangedColumnCount(), 1);
}

TEST(DualCutoffTest, DoesNothingOutsideItsPreconditions) {
    struct Case {
        const char* name;
        double cutoff;
        int setup;  // 0 none, 1 phase one, 2 maximise, 3 dualised, 4 superbasic row, 5 no dual feasibility
    };
    const Case cases[] = {
        {"cut-off 1e20", 1e20, 0},          {"cut-off within 1e-6", 1.0 + 5e-7, 0},
        {"phase one", 3.0, 1},              {"maximisation", 3.0, 2},
        {"dualised", 3.0, 3},               {"superbasic slack", 3.0, 4},
        {"not dual feasible", 3.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutoffWorld cw(2.0);
        InfoIntTable info;
        info.Init();
        if (c.setup == 3) info.MarkSet(VnlInfoIntIsDualized).Value() = 1;
        if (c.setup == 2) cw.world.w.prmInt.Entry(VnlPrmIntObjSense).value = 1;
        DualProbe& d = cw.make(c.cutoff, &info);
        if (c.setup == 1) d.GetRunRecord().Raise(SimCmdIsPhaseOne);
        if (c.setup == 4) cw.world.w.solution.GetKs()[0] = VnlStaSb;
        if (c.setup == 5) d.GetRunRecord().Clear(SimCmdIsDualFeas);
        d.TightenByObjectiveCutoff();
        EXPECT_EQ(d.PrivateCols()->GetBoundKeys()[1], VnlBndLo);
        EXPECT_EQ(d.GetChangedColumnCount(), 0);
        EXPECT_EQ(d.GetWorkVectorInt()->Nnz(), 0);
    }
}

}  // namespace
}  // namespace mipsolver::test
