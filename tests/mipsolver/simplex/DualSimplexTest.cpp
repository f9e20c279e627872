/*
 * Checks how a dual simplex object starts, prices and is torn down, on a hand-made model of three
 * rows and four columns. DualWorld owns the model, parameters, views and solution, and the simplex
 * objects are built on pointers into it, so it has to outlive them. Pricing tests set the
 * parameters, build the object, allocate the pricing arrays, write basic values straight into the
 * solution and then ask which rows became candidates. Teardown tests destroy the object in an
 * inner scope and inspect what the world still holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SimplexTestSupport.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"

namespace mipsolver::test {
namespace {

// Reaches the private data copies, which the run's set-up makes.
class DualSimplexProbe : public DualSimplex {
public:
    using DualSimplex::DualSimplex;
    // Duplicates the source data, so SetSourceData must have run first, as make() ensures. Both
    // views are then pointed at the copies, which lets a test see whether the destructor points
    // them back.
    void InstallPrivateCopies() {
        privateRows_ = new RowColData(*sourceRows_);
        privateCols_ = new RowColData(*sourceCols_);
        rowView_->SetSource(privateRows_);
        colView_->SetSource(privateCols_);
    }
    RowColData* PrivateRows() const { return privateRows_; }
    RowColData* PrivateCols() const { return privateCols_; }
};

// Each row has the upper bound 4 and no lower bound, and each column runs from 0 upwards, so a
// basic value of a row's slack is infeasible only above 4.
struct DualWorld {
    DualWorld()
        : w(3, {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{2, 3.0}}},
            std::vector<RowColElem>(3, RowColElem{VnlBndUp, 0.0, -kInf, 4.0}),
            std::vector<RowColElem>(4, RowColElem{VnlBndLo, 1.0, 0.0, kInf})) {
        // The pool checks look at the shared environment, so arrays still held by the world's own
        // simplex would be mistaken for ones the object under test failed to return.
        w.simplex->FreeWorkArrays();
    }
    // The sizes 3 and 4 must match the model built in the constructor. The result refers to
    // members of this world, so a test declares the world first and the object after it.
    std::unique_ptr<DualSimplexProbe> make() {
        auto d = std::make_unique<DualSimplexProbe>(
            &w.world.env, &w.world.env, 3, 4, &w.prmInt, &w.prmDb, &w.rowView, &w.colView, 0.0, &w.world.matrix,
            &w.rowMatrix, &w.history, &w.lu, &w.solution, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            true, true);
        d->SetSourceData(&w.rows, &w.cols);
        return d;
    }
    bool anyPoolInUse() {
        MemPools* pools = w.world.env.GetMemory();
        return pools->CheckInUse(PoolRows, false) || pools->CheckInUse(PoolColumns, false) ||
               pools->CheckInUse(PoolRowsAndColumns, false);
    }
    SimplexWorld w;
};

TEST(DualSimplexTest, NewObjectStartsClean) {
    DualWorld dw;
    auto d = dw.make();
    EXPECT_EQ(d->GetRunRecord().iteration, -1);
    EXPECT_EQ(d->SavedIteration(), -1);
    EXPECT_EQ(d->BoundFlipCount(), 0);
    EXPECT_EQ(d->RelaxAttempts(), 0);
    EXPECT_TRUE(d->WeightByColumnLength());
    EXPECT_TRUE(d->GetPivotLog().IsAllocated());
    ASSERT_NE(d->BoundFlipList(), nullptr);
    // Flip marks cover rows and columns together, 3 + 4 = 7 entries, while the pivot row has one
    // place per column and the pivot column one per row.
    for (int32_t v = 0; v < 7; ++v) {
        EXPECT_EQ(d->FlipsToUpper()[v], 0) << v;
        EXPECT_EQ(d->FlipsToLower()[v], 0) << v;
    }
    EXPECT_EQ(d->PivotRow().Capacity(), 4);
    EXPECT_EQ(d->PivotColumn().Capacity(), 3);
}

// Every pooled array, the pricing arrays included, goes back on teardown.
TEST(DualSimplexTest, TeardownReturnsEveryArray) {
    DualWorld dw;
    {
        auto d = dw.make();
        d->AllocatePricing();
        // Shows that the arrays really came from the pools; without it the check after the scope
        // could pass with nothing ever allocated.
        EXPECT_TRUE(dw.anyPoolInUse());
    }
    EXPECT_FALSE(dw.anyPoolInUse());
}

// Without the switch request the destructor points the views back at the source data. With it the
// views keep the copies, whose ownership passes to the caller, here the test.
TEST(DualSimplexTest, TeardownFreesPrivateCopiesUnlessSwitchRequested) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        DualWorld dw;
        RowColData* rows = nullptr;
        RowColData* cols = nullptr;
        {
            auto d = dw.make();
            d->InstallPrivateCopies();
            // Read now because the accessors are gone once the object is destroyed, while the
            // addresses are still needed for comparison.
            rows = d->PrivateRows();
            cols = d->PrivateCols();
            if (keep) d->SetSwitchRequested();
        }
        if (keep) {
            EXPECT_EQ(dw.w.rowView.GetSource(), rows);
            EXPECT_EQ(dw.w.colView.GetSource(), cols);
            // The views leave the copies before these are deleted, so that they don't point at
            // freed memory while the world is torn down.
            dw.w.rowView.SetSource(&dw.w.rows);
            dw.w.colView.SetSource(&dw.w.cols);
            delete rows;
            delete cols;
        } else {
            EXPECT_EQ(dw.w.rowView.GetSource(), &dw.w.rows);
            EXPECT_EQ(dw.w.colView.GetSource(), &dw.w.cols);
        }
    }
}

// Rows are "<= 4" slacks; basic values 5 (1 over), 4 + 5e-6 and 3 (inside).
// The primal tolerance 1e-6 admits two candidates, the dual 1e-5 one.
TEST(DualSimplexTest, RebuildPricesWithTheRuleAndToleranceInForce) {
    // The hot start rule should count only when hotstart is set. In every case but phase one it
    // differs from the main rule, so choosing the wrong one changes the expected counts.
    struct Case {
        const char* name;
        int32_t rule;
        int32_t hotstartRule;
        bool hotstart;
        bool phaseOne;
        int32_t steep, approx;  // candidates expected
    };
    const Case cases[] = {
        {"steepest edge", VnlSimPriceSteep, VnlSimPriceAppSteep, false, false, 2, 0},
        {"free uses steepest edge", VnlSimPriceFree, VnlSimPriceAppSteep, false, false, 2, 0},
        {"partial uses steepest edge", VnlSimPricePartial, VnlSimPriceAppSteep, false, false, 2, 0},
        {"out of range uses steepest edge", 9, VnlSimPriceAppSteep, false, false, 2, 0},
        {"approximate", VnlSimPriceAppSteep, VnlSimPriceSteep, false, false, 0, 2},
        {"mix rebinds both", VnlSimPriceMix, VnlSimPriceSteep, false, false, 2, 2},
        {"hot start takes its own rule", VnlSimPriceSteep, VnlSimPriceAppSteep, true, false, 0, 2},
        {"phase one uses the dual tolerance", VnlSimPriceSteep, VnlSimPriceSteep, false, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DualWorld dw;
        dw.w.prmInt.Entry(VnlPrmIntSimDualPrice).value = c.rule;
        dw.w.prmInt.Entry(VnlPrmIntSimDualPriceHotstart).value = c.hotstartRule;
        dw.w.prmDb.Entry(VnlPrmDbSimTolPrim).value = 1e-6;
        dw.w.prmDb.Entry(VnlPrmDbSimTolDual).value = 1e-5;
        auto d = dw.make();
        d->AllocatePricing();
        double* xb = dw.w.solution.GetXb();
        xb[0] = 5.0;
        // The excess 5e-6 lies between the two tolerances: above 1e-6 the row is a candidate,
        // below 1e-5 it is not. The count therefore tells which tolerance was used.
        xb[1] = 4.0 + 5e-6;
        xb[2] = 3.0;
        d->SetHotstart(c.hotstart);
        // Raised before the rebuild, since the choice of tolerance depends on the phase at that
        // moment.
        if (c.phaseOne) d->GetRunRecord().Raise(SimCmdIsPhaseOne);
        d->RebuildPricingCandidates();
        EXPECT_EQ(d->SteepestEdge().GetCandidateCount(), c.steep);
        EXPECT_EQ(d->ApproximateSteepestEdge().GetCandidateCount(), c.approx);
        // A rule not in force holds 0 candidates, so the larger count is that of the active one.
        // Under the mix both hold the same 2 rows, and the answer is 2, not 4.
        EXPECT_EQ(d->CountPricingCandidates(), std::max(c.steep, c.approx));
        // Row 0 is over its bound by 1 and row 1 by at most 5e-6, so row 0 wins under every rule.
        EXPECT_EQ(d->ChooseRow(), 0);
        // A position that turns feasible leaves the set of the rule in force.
        xb[0] = 4.0;
        // The value now sits exactly on its bound, so the single update must remove row 0 without
        // a rebuild: 2 candidates become 1, and in phase one 1 becomes 0.
        d->NotifyRowInfeasibility(0, 1e-6);
        EXPECT_EQ(d->CountPricingCandidates(), std::max(c.steep, c.approx) - 1);
    }
}

// The mix rebuilds both members even when only a rebind is asked.
TEST(DualSimplexTest, ResetRebuildsOnlyWhenAskedExceptUnderTheMix) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceMix}) {
        SCOPED_TRACE(rule);
        DualWorld dw;
        dw.w.prmInt.Entry(VnlPrmIntSimDualPrice).value = rule;
        auto d = dw.make();
        d->AllocatePricing();
        // Exceeds the bound 4 by 5, making row 1 the one infeasible position.
        dw.w.solution.GetXb()[1] = 9.0;
        d->ResetPricing(&dw.w.rowView, &dw.w.colView, false, 1e-6);
        // With false, steepest edge is only bound to the views and its set stays empty, hence 0
        // although row 1 is infeasible.
        EXPECT_EQ(d->CountPricingCandidates(), rule == VnlSimPriceMix ? 1 : 0);
        d->ResetPricing(&dw.w.rowView, &dw.w.colView, true, 1e-6);
        EXPECT_EQ(d->CountPricingCandidates(), 1);
        EXPECT_EQ(d->ChooseRow(), 1);
    }
}

// The base class Run must leave the return code at 0 and the first basic value unchanged, hence
// the exact comparison.
TEST(DualSimplexTest, PrimalRunDoesNothing) {
    DualWorld dw;
    PrimalSimplex p(&dw.w.world.env, &dw.w.world.env, 3, 4, &dw.w.prmInt, &dw.w.prmDb, &dw.w.rowView, &dw.w.colView,
                    0.0, &dw.w.world.matrix, &dw.w.rowMatrix, &dw.w.history, &dw.w.lu, &dw.w.solution, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, false);
    const double before = dw.w.solution.GetXb()[0];
    p.Run();
    EXPECT_EQ(p.GetRetCode(), 0);
    EXPECT_EQ(dw.w.solution.GetXb()[0], before);
}

}  // namespace
}  // namespace mipsolver::test
