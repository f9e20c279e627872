/*
 * Runs the primal, dual, objective and residual checks on one-row problems small enough to work
 * out by hand. Var records describe the row and the columns, CheckWorld copies them into bound
 * stores and a solution, and a test compares the reported measures and counts with its own
 * numbers. Several tests call a check more than once on the same solution and overwrite single
 * entries in between, so the order of the statements in a test matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "LuTestSupport.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/SolutionChecks.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One variable as the tests write it down. The initialisers are positional, so the field order
// must stay; type comes last because its default lets most cases leave it out.
struct Var {
    uint8_t key;
    double lower, upper, cost;
    int8_t status;
    double value, dual;
    uint8_t type = VnlVarTypeCont;
};

// One row (its slack first) and the given columns, all with coefficient 1 in
// the row, as stores and a solution of the given kind.
struct CheckWorld {
    CheckWorld(const Var& row, const std::vector<Var>& columns, int32_t kind = MipSolution::PrimalAndDual)
        : world(1, std::vector<Column>(columns.size(), Column{{0, 1.0}})), rows(&world.env), cols(&world.env),
          solution(&world.env) {
        add(rows, {row});
        add(cols, columns);
        solution.AddRows(1);
        solution.AddColumns(static_cast<int32_t>(columns.size()));
        // DropPart takes the kind that is to remain, so DualOnly leaves the dual arrays. The two
        // flags below then keep the constructor from writing to the part that was dropped.
        if (kind != MipSolution::PrimalAndDual) solution.DropPart(kind);
        const bool primal = kind != MipSolution::DualOnly;
        const bool dual = kind != MipSolution::PrimalOnly;
        if (primal) {
            solution.GetKs()[0] = row.status;
            solution.GetXs()[0] = row.value;
        }
        if (dual) {
            solution.GetYs()[0] = row.dual;
            // The dual of the slack is its cost plus y, so y follows as dual minus cost: 3.5 with
            // cost 0.5 would give 3.
            solution.GetY()[0] = row.dual - row.cost;
        }
        for (size_t j = 0; j < columns.size(); ++j) {
            if (primal) {
                solution.GetKx()[j] = columns[j].status;
                solution.GetXx()[j] = columns[j].value;
            }
            if (dual) solution.GetRc()[j] = columns[j].dual;
        }
    }
    // Fills by index from 0, so the store must be empty when this is called.
    static void add(RowColData& store, const std::vector<Var>& vars) {
        store.Append(static_cast<int32_t>(vars.size()));
        for (size_t i = 0; i < vars.size(); ++i) {
            const auto k = static_cast<int32_t>(i);
            store.SetBoundKey(k, vars[i].key);
            store.SetLowerBound(k, vars[i].lower);
            store.SetUpperBound(k, vars[i].upper);
            store.SetCost(k, vars[i].cost);
            store.SetType(k, vars[i].type);
        }
    }

    struct Primal {
        double basic, nonbasic, superbasic;
        int32_t violations, statusErrors;
    };
    // Checks with tolerance 1e-6 and starts from zeroed measures, so nothing carries over from an
    // earlier call.
    Primal primal(bool ignoreSuperbasic = false, bool ray = false) {
        Primal p{};
        CheckPrimalBounds(world.env, 1, cols.GetCount(), rows, cols, solution, p.basic, p.nonbasic, p.superbasic,
                          p.violations, 1e-6, p.statusErrors, ignoreSuperbasic, ray);
        return p;
    }

    LuWorld world;
    RowColData rows;
    RowColData cols;
    MipSolution solution;
};

// Basic, without finite bounds and at 0, this row adds nothing to the measures, so the expected
// numbers come from the columns alone. Its value need not match the column sum, since the bound
// checks are given no matrix.
const Var kFreeRow{VnlBndFr, -kInf, kInf, 0.0, VnlStaBa, 0.0, 0.0};

// A distance below the tolerance is still measured but not counted: 1e-7 over the lower bound
// gives nonbasic 1e-7 and 0 violations. The superbasic measure is 5, the value itself, and not its
// distance 2 from the upper bound. Ignoring superbasics clears the status error but keeps the
// violation.
TEST(SolutionChecksTest, PrimalBoundsAndStatusErrors) {
    const struct {
        const char* name;
        Var column;
        bool ignoreSuperbasic;
        double nonbasic, superbasic;
        int32_t violations, statusErrors;
    } cases[] = {
        {"at lower", {VnlBndRa, 1.0, 3.0, 0.0, VnlStaLo, 1.0 + 1e-7, 0.0}, false, 1e-7, 0.0, 0, 0},
        {"Lo status, Up key", {VnlBndUp, -kInf, 3.0, 0.0, VnlStaLo, 3.0, 0.0}, false, 0.0, 0.0, 0, 1},
        {"Fx status, Ra key", {VnlBndRa, 1.0, 3.0, 0.0, VnlStaFx, 1.0, 0.0}, false, 0.0, 0.0, 0, 1},
        {"semicontinuous at zero", {VnlBndRa, 2.0, 3.0, 0.0, VnlStaLo, 0.0, 0.0, VnlVarTypeSemiCont}, false, 0.0,
         0.0, 1, 0},
        {"superbasic outside", {VnlBndRa, 1.0, 3.0, 0.0, VnlStaSb, 5.0, 0.0}, false, 0.0, 5.0, 1, 1},
        {"superbasic outside, ignored", {VnlBndRa, 1.0, 3.0, 0.0, VnlStaSb, 5.0, 0.0}, true, 0.0, 5.0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckWorld w(kFreeRow, {c.column});
        const CheckWorld::Primal p = w.primal(c.ignoreSuperbasic);
        // (1.0 + 1e-7) - 1.0 is not exactly 1e-7 in floating point, hence a near comparison here
        // and exact ones below.
        EXPECT_NEAR(p.nonbasic, c.nonbasic, 1e-15);
        EXPECT_EQ(p.superbasic, c.superbasic);
        EXPECT_EQ(p.violations, c.violations);
        EXPECT_EQ(p.statusErrors, c.statusErrors);
        EXPECT_EQ(p.basic, 0.0);
    }
    // A basic column above its upper bound; with ray the bounds scale by 0.
    CheckWorld basic({VnlBndRa, 2.0, 4.0, 0.0, VnlStaLo, 2.0, 0.0}, {{VnlBndRa, 1.0, 3.0, 0.0, VnlStaBa, 3.5, 0.0}});
    EXPECT_DOUBLE_EQ(basic.primal().basic, 0.5);
    EXPECT_EQ(basic.primal().violations, 1);
    // With both bound pairs scaled to [0, 0], zero values fit. Without the ray flag they would lie
    // below the lower bounds 2 and 1.
    basic.solution.GetXs()[0] = 0.0;
    basic.solution.GetXx()[0] = 0.0;
    EXPECT_EQ(basic.primal(false, true).violations, 0);
}

TEST(SolutionChecksTest, DualSignsAndTheRepairByBoundFlips) {
    // A boxed column at its lower bound with reduced cost -1 moves to its
    // upper bound; a fixed one never counts; a basic one with a dual counts.
    CheckWorld w(kFreeRow, {{VnlBndRa, 1.0, 4.0, 2.0, VnlStaLo, 1.0, -1.0},
                            {VnlBndFx, 2.0, 2.0, 0.0, VnlStaFx, 2.0, 7.0},
                            {VnlBndLo, 0.0, kInf, 0.0, VnlStaBa, 1.0, 0.5}});
    double infeasibility = 0, basicSigned = 0, basicDual = 0, change = 0;
    int32_t violations = 0, flips = 0;
    // Flips are off, so the solution stays as it is. The boxed column and the basic one make the 2
    // violations, while the infeasibility 1.0 comes from the boxed column only.
    CheckDualSigns(w.world.env, 1, 3, w.rows, w.cols, w.solution, infeasibility, basicSigned, basicDual, violations,
                   1e-6, flips, false, &change, false);
    EXPECT_EQ(violations, 2);
    EXPECT_DOUBLE_EQ(infeasibility, 1.0);
    EXPECT_EQ(flips, 0);
    EXPECT_EQ(w.solution.GetKxConst()[0], VnlStaLo);
    // The same call with flips on changes the value and status inside w.solution, and the throwing
    // call further down starts from that changed state.
    CheckDualSigns(w.world.env, 1, 3, w.rows, w.cols, w.solution, infeasibility, basicSigned, basicDual, violations,
                   1e-6, flips, true, &change, false);
    EXPECT_EQ(flips, 1);
    EXPECT_EQ(violations, 1);  // the basic column only
    EXPECT_DOUBLE_EQ(basicDual, 0.5);
    // A dual of +0.5 has the sign that a lower bound asks for, so the signed measure stays 0
    // although basicDual reports 0.5.
    EXPECT_DOUBLE_EQ(basicSigned, 0.0);
    EXPECT_DOUBLE_EQ(change, 6.0);  // (4 - 1) x cost 2
    EXPECT_EQ(w.solution.GetKxConst()[0], VnlStaUp);
    EXPECT_EQ(w.solution.GetXxConst()[0], 4.0);
    // The dual 0.5 on the basic column is still there, and with the last argument true the check
    // throws.
    EXPECT_THROW(CheckDualSigns(w.world.env, 1, 3, w.rows, w.cols, w.solution, infeasibility, basicSigned, basicDual,
                                violations, 1e-6, flips, true, &change, true),
                 Exc);

    // A dual-only solution: signs by bound key, no flips, no basic measures.
    CheckWorld d(kFreeRow, {{VnlBndRa, 1.0, 4.0, 2.0, VnlStaLo, 1.0, -1.0}, {VnlBndLo, 0.0, kInf, 0.0, VnlStaLo, 0.0, -2.0}},
                 MipSolution::DualOnly);
    // A boxed column can take either sign, as it could sit at either bound, so -1 is accepted. The
    // column with only a lower bound has -2, which gives the one violation of size 2. Flips are
    // allowed here but there are no primal values to move.
    CheckDualSigns(d.world.env, 1, 2, d.rows, d.cols, d.solution, infeasibility, basicSigned, basicDual, violations,
                   1e-6, flips, true, &change, false);
    EXPECT_EQ(violations, 1);
    EXPECT_DOUBLE_EQ(infeasibility, 2.0);
    EXPECT_EQ(flips, 0);
    EXPECT_EQ(basicSigned, 0.0);
    EXPECT_EQ(basicDual, 0.0);
}

TEST(SolutionChecksTest, ObjectivesAndResiduals) {
    // x0 + x1 - s = 0 with s = 3, x0 = 1 at its lower bound, x1 = 2 basic.
    CheckWorld w({VnlBndFx, 3.0, 3.0, 0.5, VnlStaFx, 3.0, 0.0},
                 {{VnlBndRa, 1.0, 4.0, 2.0, VnlStaLo, 1.0, 0.0}, {VnlBndLo, 0.0, kInf, 3.0, VnlStaBa, 2.0, 0.0}});
    // Duals y = 3: the basic column has reduced cost 0.
    w.solution.GetY()[0] = 3.0;
    w.solution.GetYs()[0] = 3.5;      // 0.5 + 3
    w.solution.GetRc()[0] = -1.0;     // 2 - 3
    w.solution.GetRc()[1] = 0.0;      // 3 - 3
    // The cost of the row counts too: 0.5 x 3 + 2 x 1 + 3 x 2 = 9.5.
    EXPECT_DOUBLE_EQ(ComputePrimalObjective(w.world.env, 1, 2, w.rows, w.cols, w.solution, false), 1.5 + 2.0 + 6.0);
    // ys 3.5 at the fixed level 3, rc -1 at the lower bound 1.
    EXPECT_DOUBLE_EQ(ComputeDualObjective(w.world.env, 1, 2, w.rows, w.cols, w.solution), 10.5 - 1.0);
    double a, b, c, residual;
    int32_t violations, errors = 0, count;
    CheckPrimalSolution(w.world.env, 1, 2, w.rows, w.cols, w.world.matrix, w.solution, a, b, c, residual, violations,
                        1e-6, errors, count, false, false);
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(count, 0);
    // Breaks the row by 1 + 2.5 - 3 = 0.5. The column has no upper bound, so the change shows in
    // the residual and not as a bound violation.
    w.solution.GetXx()[1] = 2.5;
    CheckPrimalSolution(w.world.env, 1, 2, w.rows, w.cols, w.world.matrix, w.solution, a, b, c, residual, violations,
                        1e-6, errors, count, false, false);
    EXPECT_DOUBLE_EQ(residual, 0.5);
    EXPECT_EQ(count, 1);
    int32_t flips;
    double basicDual;
    // x1 is still 2.5 here, but the dual residual compares costs, y and reduced costs and so stays
    // 0.
    CheckDualSolution(w.world.env, 1, 2, w.rows, w.cols, w.world.matrix, w.solution, a, b, basicDual, residual,
                      violations, count, 1e-6, flips, false, nullptr, false);
    EXPECT_EQ(residual, 0.0);
    // Cost 3 minus y 3 leaves 0, so a reduced cost of 0.25 is off by exactly 0.25.
    w.solution.GetRc()[1] = 0.25;
    CheckDualSolution(w.world.env, 1, 2, w.rows, w.cols, w.world.matrix, w.solution, a, b, basicDual, residual,
                      violations, count, 1e-6, flips, false, nullptr, false);
    EXPECT_DOUBLE_EQ(residual, 0.25);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace mipsolver::test
