/*
 * Puts the dual simplex in numerical difficulty and checks how it recovers and what it reports.
 * RefactorWorld builds a small problem with two parallel columns and a third that sets the
 * condition, and hands a DualSimplex pointers to its solution, factor, history and information
 * tables. A test prepares that shared state, calls the method under test, then reads the outcome
 * from the same objects, the pending flags of the run record and the log. The test of dual
 * infeasibilities builds its own SimplexWorld, because it needs a column for each combination of
 * bound key, status and dual.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SimplexTestSupport.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "transform/LpTransform.h"

namespace mipsolver::test {
namespace {

// Each search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa". The tests use it to count the log lines of tolerance raises.
int32_t CountOf(const std::string& text, const std::string& needle) {
    int32_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// m free rows (row 1 has the lower bound 1) and three columns: e_0 on the
// range [-2, 5], 2 e_0 on the range [-3, 3] (together singular), and
// scale e_2 at its lower bound 0 (the condition of a basis holding it is
// scale^2).
struct RefactorWorld {
    // Static because the constructor calls it while w is still being built. It writes rows[1], so
    // m must be at least 2; the third column's entry in row 2 raises the least usable m to 3.
    static std::vector<RowColElem> rowData(int32_t m) {
        std::vector<RowColElem> rows(static_cast<size_t>(m), RowColElem{VnlBndFr, 0.0, -kInf, kInf});
        rows[1] = {VnlBndLo, 0.0, 1.0, kInf};
        return rows;
    }
    // The initializer list relies on the member order: m is declared before w, and the tables come
    // after both. The bodies of the tests may then change anything in w before make() is called.
    RefactorWorld(int32_t m, double scale)
        : m(m), w(m, {{{0, 1.0}}, {{0, 2.0}}, {{2, scale}}}, rowData(m),
                  {{VnlBndRa, 0.0, -2.0, 5.0}, {VnlBndRa, 0.0, -3.0, 3.0}, {VnlBndLo, 0.0, 0.0, kInf}}) {
        w.simplex->FreeWorkArrays();
        infoInt.Init();
        infoDb.Init();
        // Tests that set no tolerance of their own count on starting at 0.008 after this reset,
        // for example the expected log line "from 8.0000000e-03".
        w.lu.ResetPivotingParameters();
    }
    // The returned object works on this world through raw pointers, so the world, and a transform
    // if one is passed, must outlive it. The tests ensure this by declaring them first, as locals
    // are destroyed in reverse order.
    std::unique_ptr<DualSimplex> make(LpTransform* transform = nullptr, double objConstant = 0.0) {
        auto d = std::make_unique<DualSimplex>(&w.world.env, &w.world.env, m, 3, &w.prmInt, &w.prmDb, &w.rowView,
                                               &w.colView, objConstant, &w.world.matrix, &w.rowMatrix, &w.history,
                                               &w.lu, &w.solution, &infoInt, &infoDb, transform, nullptr, nullptr,
                                               nullptr, true, true);
        d->SetSourceData(&w.rows, &w.cols);
        d->AllocatePricing();
        return d;
    }
    // Columns 0 and 1 basic in positions 0 and 1.
    void makeSingular() { w.setBasic({{0, m + 0}, {1, m + 1}}); }
    // Takes a variable number as the basis head stores it: i for the slack of row i, m + j for
    // column j. The head is fetched anew on every call, so the answer reflects a repair made in
    // between.
    bool holds(int32_t v) const {
        const int32_t* head = w.solution.GetBasisHeadConst();
        return std::find(head, head + m, v) != head + m;
    }

    int32_t m;
    SimplexWorld w;
    InfoIntTable infoInt;
    InfoDbTable infoDb;
};

// With pending false it demands that none of the flags is raised, not merely that some flag is
// missing. The flag number in the message tells which one of the list failed.
void ExpectPending(DualSimplex& d, std::initializer_list<SimCmd> flags, bool pending) {
    for (const SimCmd f : flags) EXPECT_EQ(d.GetRunRecord().IsPending(f), pending) << "flag " << f;
}

// A singular basis: the slack of the uncovered row takes the place of one
// of the two parallel columns, which goes to the bound of smaller magnitude
// (the tie to the upper one); the tolerance climbs one step, and the run is
// asked to recompute its solution. The pricing learns that the new basic
// slack violates its bound.
TEST(DualRefactorTest, SingularBasisIsRepairedWithASlack) {
    RefactorWorld rw(20, 1.0);
    rw.makeSingular();
    // A value of 0 lies inside both ranges, [-2, 5] and [-3, 3], so the pricing starts without a
    // candidate. The single candidate counted after the repair can then be put down to the slack
    // that came in.
    rw.w.solution.GetXb()[0] = rw.w.solution.GetXb()[1] = 0.0;
    auto d = rw.make();
    d->RebuildPricingCandidates();
    ASSERT_EQ(d->CountPricingCandidates(), 0);
    EXPECT_EQ(d->Refactorize(false), 0);
    EXPECT_EQ(d->GetRetCode(), 0);
    EXPECT_TRUE(rw.w.lu.IsFactorValid());
    EXPECT_TRUE(rw.holds(1));
    EXPECT_EQ(rw.w.solution.GetKsConst()[1], VnlStaBa);
    // Exactly one of the two parallel columns must have left. The test leaves open which one,
    // since either choice makes the basis regular, and checks the bound for the one that did.
    EXPECT_NE(rw.holds(rw.m + 0), rw.holds(rw.m + 1));
    const int8_t* kx = rw.w.solution.GetKxConst();
    const double* xx = rw.w.solution.GetXxConst();
    if (!rw.holds(rw.m + 0)) {
        // Column 0 has the range [-2, 5]: the lower bound has magnitude 2 against 5, so it leaves
        // to -2.
        EXPECT_EQ(kx[0], VnlStaLo);
        EXPECT_EQ(xx[0], -2.0);
    } else {
        // Column 1 has the range [-3, 3]: both magnitudes are 3, and the tie goes to the upper
        // bound.
        EXPECT_EQ(kx[1], VnlStaUp);
        EXPECT_EQ(xx[1], 3.0);
    }
    EXPECT_EQ(rw.w.lu.GetMarkowitzTolerance(), 0.01);
    ExpectPending(*d,
                  {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas,
                   SimCmdImproveNumerics, SimCmdRaiseMarko},
                  true);
    EXPECT_NE(rw.w.log.find("Increased marko tol from 8.0000000e-03 to 1.0000000e-02"), std::string::npos)
        << rw.w.log;
    EXPECT_EQ(d->CountPricingCandidates(), 1);
    // ChooseRow answers with a basis position, not a variable number, so the head translates it.
    // The variable there must be slack 1, whose lower bound is 1. The assertion on r comes first
    // because a negative value would index before the head.
    const int32_t r = d->ChooseRow();
    ASSERT_GE(r, 0);
    EXPECT_EQ(rw.w.solution.GetBasisHeadConst()[r], 1);
}

// One step of the ladder for a singular basis, by the tolerance before it:
// the new tolerance, the search limit (7 before; the factor keeps it at most
// m), and the drop tolerance back at its entry value.
TEST(DualRefactorTest, SingularLadderSetsToleranceAndSearchLimit) {
    struct Case {
        int32_t m;
        double before, after;
        int32_t limit;
    };
    // The limit stays at 7 for steps ending at or below 0.02 and is replaced from 0.05 on. The
    // step from 0.03 is run twice to show the effect of m: it gives 100 with 2500 rows but 20 with
    // 100 rows. From 0.45 on the limit equals the 2500 rows.
    const Case cases[] = {
        {2500, 0.008, 0.01, 7}, {2500, 0.012, 0.015, 7},  {2500, 0.018, 0.02, 7},   {2500, 0.03, 0.05, 100},
        {100, 0.03, 0.05, 20},  {2500, 0.06, 0.08, 150},  {2500, 0.1, 0.12, 200},   {2500, 0.15, 0.2, 250},
        {2500, 0.22, 0.25, 300}, {2500, 0.3, 0.35, 400},  {2500, 0.4, 0.45, 2500},  {2500, 0.5, 0.55, 2500},
        {2500, 0.6, 0.65, 2500}, {2500, 0.7, 0.75, 2500}, {2500, 0.8, 0.9, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " rows, tolerance " << c.before);
        // A new world per case, because the call changes the basis, the tolerance and the log, and
        // the next case would otherwise start from a repaired basis.
        RefactorWorld rw(c.m, 1.0);
        rw.makeSingular();
        rw.w.prmDb.Entry(VnlPrmDbSimTolPivot).value = 1e-3;  // leaves room for a larger drop tolerance
        rw.w.lu.SetDropTolerance(1e-12);
        rw.w.lu.SetMarkowitzTolerance(c.before);
        rw.w.lu.SetSearchLimit(7);
        auto d = rw.make();
        EXPECT_EQ(d->Refactorize(false), 0);
        EXPECT_DOUBLE_EQ(rw.w.lu.GetMarkowitzTolerance(), c.after);
        EXPECT_EQ(rw.w.lu.GetSearchLimit(), c.limit);
        EXPECT_EQ(rw.w.lu.GetDropTolerance(), 1e-12);
        // One line means the tolerance was raised in a single step, so the value after it belongs
        // to the step under test and not to several climbed in a row.
        EXPECT_EQ(CountOf(rw.w.log, "Increased marko tol from "), 1);
    }
}

// At 0.9 a singular basis stops the run untouched, unless the tolerance is
// kept: then the repair goes on at 0.9 and nothing asks for a higher one.
TEST(DualRefactorTest, SingularBasisAtTheTopOfTheLadder) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        RefactorWorld rw(20, 1.0);
        rw.makeSingular();
        rw.w.lu.SetMarkowitzTolerance(0.9);
        auto d = rw.make();
        // The result 2 goes together with the return code VnlRetNumerical, while a finished repair
        // gives 0 for both.
        EXPECT_EQ(d->Refactorize(keep), keep ? 0 : 2);
        EXPECT_EQ(d->GetRetCode(), keep ? 0 : VnlRetNumerical);
        EXPECT_EQ(rw.w.lu.GetMarkowitzTolerance(), 0.9);
        // Both parallel columns still basic means no repair took place, which must be so exactly
        // when the tolerance may not be kept. The factor is valid in the opposite case.
        EXPECT_EQ(rw.holds(rw.m + 0) && rw.holds(rw.m + 1), !keep);
        EXPECT_EQ(rw.w.lu.IsFactorValid(), keep);
        ExpectPending(*d, {SimCmdImproveNumerics, SimCmdRaiseMarko}, false);
        ExpectPending(*d, {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas},
                      true);
        EXPECT_EQ(rw.w.log.find("Increased marko tol"), std::string::npos);
    }
}

// At 0.008 the ladder still has steps above it, so here it is the argument alone that prevents the
// raise. The repair itself must still happen: slack 1 is basic afterwards and the solution is to
// be recomputed.
TEST(DualRefactorTest, KeptToleranceRepairsWithoutRaising) {
    RefactorWorld rw(20, 1.0);
    rw.makeSingular();
    auto d = rw.make();
    EXPECT_EQ(d->Refactorize(true), 0);
    EXPECT_EQ(rw.w.lu.GetMarkowitzTolerance(), 0.008);
    EXPECT_TRUE(rw.holds(1));
    ExpectPending(*d, {SimCmdImproveNumerics, SimCmdRaiseMarko}, false);
    ExpectPending(*d, {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas},
                  true);
}

// A return code left on the object ends the call: VnlRetNumerical with 2,
// any other code as an error.
TEST(DualRefactorTest, ReturnCodeEndsTheCall) {
    RefactorWorld rw(20, 1.0);
    auto d = rw.make();
    // The code stays on the object until it is overwritten, so the same object serves for both
    // parts of the test without any trouble in the basis itself.
    d->SetRetCode(VnlRetNumerical);
    EXPECT_EQ(d->Refactorize(false), 2);
    d->SetRetCode(VnlRetTimeLimit);
    try {
        d->Refactorize(false);
        // Reached only if Refactorize returns normally. FAIL records a fatal failure and leaves
        // the test, so a missing exception cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const Exc& e) {
        EXPECT_EQ(e.code, VnlRetTimeLimit);
    }
}

// A sound factor whose condition estimate is poor raises the tolerance:
// below 1e10 once to the level the estimate asks for; from 1e10 one step of
// the second ladder per attempt, five attempts at most, none from 0.8.
TEST(DualRefactorTest, PoorConditionClimbsTheSecondLadder) {
    // The last two numbers count the factorizations made by the call and the log lines of raises.
    // Their difference shows where the loop stopped: equal counts mean that the last raise was not
    // followed by another factorization.
    struct Case {
        const char* name;
        double scale;  // condition scale^2
        bool keep;
        double before, after;
        int32_t limit, factorizations, lines;
    };
    // From 0.59 the tolerance reaches 0.8 in three raises, and the fourth factorization finds no
    // step left: 4 and 3. From 0.008 five attempts with a raise after each end at 0.2: 5 and 5. A
    // condition of 2.5e9 jumps straight to 0.02 and factorizes once more: 2 and 1. A kept
    // tolerance still repeats the factorization five times at 1e12, but not at 2.5e9.
    const Case cases[] = {
        {"1e12 from the default", 1e6, false, 0.008, 0.2, 200, 5, 5},
        {"1e12 from 0.25", 1e6, false, 0.25, 0.8, 500, 5, 5},
        {"1e12 from 0.59", 1e6, false, 0.59, 0.8, 7, 4, 3},
        {"1e12 from 0.8", 1e6, false, 0.8, 0.8, 7, 1, 0},
        {"1e12 kept", 1e6, true, 0.008, 0.008, 7, 5, 0},
        {"2.5e9", 5e4, false, 0.008, 0.02, 7, 2, 1},
        {"4e8", 2e4, false, 0.008, 0.015, 7, 2, 1},
        {"2.5e7", 5e3, false, 0.008, 0.01, 7, 2, 1},
        {"2.5e7 above the level", 5e3, false, 0.012, 0.012, 7, 1, 0},
        {"2.5e9 kept", 5e4, true, 0.008, 0.008, 7, 1, 0},
        {"1e6", 1e3, false, 0.008, 0.008, 7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefactorWorld rw(2500, c.scale);
        // Column 2 enters at position 2, where its one entry lies, so the basis is regular and the
        // scale alone makes its condition poor.
        rw.w.setBasic({{2, rw.m + 2}});
        rw.w.lu.SetMarkowitzTolerance(c.before);
        rw.w.lu.SetSearchLimit(7);
        const double drop = rw.w.lu.GetDropTolerance();
        auto d = rw.make();
        // Taken after the setup, so that the difference below counts the factorizations of this
        // call alone.
        const int32_t factorizations = rw.w.lu.GetFactorCount();
        EXPECT_EQ(d->Refactorize(c.keep), 0);
        EXPECT_DOUBLE_EQ(rw.w.lu.GetMarkowitzTolerance(), c.after);
        EXPECT_EQ(rw.w.lu.GetSearchLimit(), c.limit);
        EXPECT_EQ(rw.w.lu.GetFactorCount() - factorizations, c.factorizations);
        EXPECT_EQ(CountOf(rw.w.log, "Increased marko tol from "), c.lines);
        EXPECT_EQ(d->GetRunRecord().IsPending(SimCmdRaiseMarko), c.lines > 0);
        EXPECT_EQ(rw.w.lu.GetDropTolerance(), drop);
        // A raise on a regular basis does not ask for new primal values or better numerics, unlike
        // the repair of a singular one.
        ExpectPending(*d, {SimCmdImproveNumerics, SimCmdCalcPrimal}, false);
    }
}

// The escalation of HandleNumericalTrouble: whether the run gives up, and
// how far the tolerance climbs, from the pending flags, the trouble count
// and the history.
TEST(DualRefactorTest, NumericalTroubleEscalation) {
    using History = FlagHistory<SimCmdEnd>;
    // Returns a function that appends count records at consecutive iterations, each with one flag
    // raised. It captures by value because the returned function is run after the parameters are
    // gone. With 501 and 0 the iterations run from 0 to 500.
    const auto pushes = [](SimCmd flag, int32_t count, int32_t from) {
        return [=](History& h) {
            for (int32_t k = 0; k < count; ++k) {
                RunRecord r;
                r.iteration = from + k;
                r.Raise(flag);
                h.Push(r);
            }
        };
    };
    const auto none = [](History&) {};
    // At iteration 200 this raise lies 50 iterations back. It blocks an ordinary raise but not the
    // cases called strong.
    const auto recentRaise = pushes(SimCmdRaiseMarko, 1, 150);
    struct Case {
        const char* name;
        int32_t trouble;
        int32_t iteration;
        double before;
        std::vector<SimCmd> pending;
        std::function<void(History&)> history;
        bool giveUp;
        double after;
        int32_t limitAdded;
    };
    // Most cases come in pairs around a threshold: 201 troubles give up and 200 do not; 501
    // failures give up at iteration 100 but not at 6000. With no raise on record, iteration 100
    // counts as 101 iterations and allows a raise, while 99 does not. The steps go 0.05, 0.1, 0.2,
    // 0.3, 0.4, and the search limit grows by 5 for the steps to 0.2 and 0.3 and by 10 for the one
    // to 0.4.
    const std::vector<Case> cases = {
        {"trouble count 201 gives up", 201, 200, 0.5, {}, none, true, 0.5, 0},
        {"trouble count 200 does not", 200, 200, 0.5, {}, none, false, 0.5, 0},
        {"501 ratio test failures in total", 0, 100, 0.5, {}, pushes(SimCmdFailedRatio, 501, 0), true, 0.5, 0},
        {"501 failures at iteration 6000", 0, 6000, 0.5, {}, pushes(SimCmdFailedRatio, 501, 0), false, 0.5, 0},
        {"501 singular updates in total", 0, 100, 0.5, {}, pushes(SimCmdSingular, 501, 0), true, 0.5, 0},
        {"singular and rejected update", 0, 200, 0.008, {SimCmdSingular, SimCmdLuReject}, none, false, 0.05, 0},
        {"rejected update with many troubles", 6, 200, 0.008, {SimCmdLuReject}, none, false, 0.05, 0},
        {"101 iterations since none was raised", 0, 100, 0.008, {SimCmdSingular, SimCmdLuReject}, none, false,
         0.05, 0},
        {"100 iterations since none was raised", 0, 99, 0.008, {SimCmdSingular, SimCmdLuReject}, none, false,
         0.008, 0},
        {"a recent raise blocks", 0, 200, 0.008, {SimCmdSingular, SimCmdLuReject}, recentRaise, false, 0.008, 0},
        {"a failed ray is strong", 0, 200, 0.008, {SimCmdFailedRay}, recentRaise, false, 0.05, 0},
        {"a failed ray at 0.3 is not", 0, 200, 0.3, {SimCmdFailedRay}, none, false, 0.3, 0},
        {"a rejection on a fresh factor is strong", 0, 200, 0.05, {SimCmdLuReject}, recentRaise, false, 0.1, 0},
        {"a rejection at 0.1 is not", 0, 200, 0.1, {SimCmdLuReject}, recentRaise, false, 0.1, 0},
        {"step below 0.1", 0, 200, 0.07, {SimCmdSingular, SimCmdLuReject}, none, false, 0.1, 0},
        {"step below 0.2", 0, 200, 0.15, {SimCmdSingular, SimCmdLuReject}, none, false, 0.2, 5},
        {"step below 0.3", 0, 200, 0.25, {SimCmdSingular, SimCmdLuReject}, none, false, 0.3, 5},
        {"step to 0.4", 0, 200, 0.35, {SimCmdSingular, SimCmdLuReject}, none, false, 0.4, 10},
        {"no step from 0.4", 0, 200, 0.45, {SimCmdSingular, SimCmdLuReject}, none, false, 0.45, 0},
        {"11 failures below 0.08", 0, 200, 0.05, {}, pushes(SimCmdFailedFeasibility, 11, 0), false, 0.1, 0},
        {"11 failures at 0.1", 0, 200, 0.1, {}, pushes(SimCmdFailedStability, 11, 0), false, 0.1, 0},
        {"51 failures at 0.1", 0, 200, 0.1, {}, pushes(SimCmdFailedPivotStability, 51, 0), false, 0.2, 5},
        {"11 failures, the last 5 iterations ago",
         0,
         200,
         0.05,
         {},
         [&](History& h) {
             // The 11 failures sit at iterations 0 to 10, as in the case that raises 0.05 to 0.1.
             // The extra record at 195 carries another flag, so what holds the tolerance here is
             // that the newest record is 5 iterations old at iteration 200.
             pushes(SimCmdFailedFeasibility, 11, 0)(h);
             pushes(SimCmdCalcObj, 1, 195)(h);
         },
         false,
         0.05,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefactorWorld rw(100, 1.0);
        rw.w.history.Reset(true);
        c.history(rw.w.history);
        rw.w.lu.SetMarkowitzTolerance(c.before);
        rw.w.lu.SetSearchLimit(30);
        auto d = rw.make();
        // The iteration and the pending flags go to the live run record, while the pushed records
        // form the past. The method weighs both, so a case has to set them separately.
        d->GetRunRecord().iteration = c.iteration;
        for (const SimCmd f : c.pending) d->GetRunRecord().Raise(f);
        EXPECT_EQ(d->HandleNumericalTrouble(c.trouble), c.giveUp);
        EXPECT_DOUBLE_EQ(rw.w.lu.GetMarkowitzTolerance(), c.after);
        EXPECT_EQ(rw.w.lu.GetSearchLimit(), 30 + c.limitAdded);
        const bool rose = c.after > c.before;
        // The flags must follow the tolerance in both directions: all five pending after a raise,
        // none otherwise, including the cases that give up. SimCmdRefac belongs to them because a
        // new pivot tolerance takes effect in a factorization.
        ExpectPending(*d, {SimCmdRaiseMarko, SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdRefac}, rose);
        EXPECT_EQ(CountOf(rw.w.log, "Increased marko tol from "), rose ? 1 : 0);
    }
}

// Dual infeasibilities against the caller's bound keys, with the duals set
// by hand (tolerance 1e-6).
TEST(DualRefactorTest, CountDualInfeasibilities) {
    // A negative dual needs an upper bound in the key and a positive one a lower bound. Without it
    // the variable counts, provided the dual exceeds the tolerance. Ranged and fixed variables
    // therefore do not count even at 100.
    struct Entry {
        uint8_t key;
        int8_t status;
        double dual;
    };
    const std::vector<Entry> rowEntries = {{VnlBndUp, VnlStaUp, 3e-6}, {VnlBndLo, VnlStaBa, -50.0}};
    const std::vector<Entry> colEntries = {
        {VnlBndLo, VnlStaLo, -5e-6},  // counted
        {VnlBndLo, VnlStaLo, 5e-6},
        {VnlBndUp, VnlStaUp, 5e-6},   // counted
        {VnlBndFr, VnlStaSb, 5e-6},   // counted
        {VnlBndFr, VnlStaSb, -5e-6},  // counted
        {VnlBndRa, VnlStaLo, -100.0},
        {VnlBndRa, VnlStaUp, 100.0},
        {VnlBndFx, VnlStaFx, 100.0},
        {VnlBndLo, VnlStaBa, -100.0},  // basic
        {VnlBndLo, VnlStaLo, -1e-6},   // at the tolerance
        {7, VnlStaLo, 3e-6},           // unknown key: no lower bound
    };
    std::vector<Column> columns(colEntries.size(), Column{{0, 1.0}});
    std::vector<RowColElem> rows, cols;
    // The bounds are 0 and 1 whatever the key says, so a count that looked at the numbers instead
    // of the keys would give other results.
    for (const Entry& e : rowEntries) rows.push_back({e.key, 0.0, 0.0, 1.0});
    for (const Entry& e : colEntries) cols.push_back({e.key, 0.0, 0.0, 1.0});
    SimplexWorld w(2, columns, rows, cols);
    w.simplex->FreeWorkArrays();
    for (size_t i = 0; i < rowEntries.size(); ++i) {
        w.solution.GetKs()[i] = rowEntries[i].status;
        w.solution.GetYs()[i] = rowEntries[i].dual;
    }
    for (size_t j = 0; j < colEntries.size(); ++j) {
        w.solution.GetKx()[j] = colEntries[j].status;
        w.solution.GetRc()[j] = colEntries[j].dual;
    }
    const int32_t n = static_cast<int32_t>(colEntries.size());
    // The information tables and the transform are null here, so the count has to work without
    // them.
    DualSimplex d(&w.world.env, &w.world.env, 2, n, &w.prmInt, &w.prmDb, &w.rowView, &w.colView, 0.0,
                  &w.world.matrix, &w.rowMatrix, &w.history, &w.lu, &w.solution, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, true, true);
    d.SetSourceData(&w.rows, &w.cols);
    // A box that the views show (as in phase one) changes nothing.
    std::vector<uint8_t> boxed(colEntries.size(), VnlBndRa);
    // With these keys each variable would have both bounds, and none of the nonbasic duals would
    // count. A result of 6 thus shows that the keys come from the data given to SetSourceData and
    // not from the views.
    w.colView.MakePrivateBoundKeys(boxed.data());
    w.rowView.MakePrivateBoundKeys(boxed.data());
    for (const bool includeBasic : {false, true}) {
        SCOPED_TRACE(includeBasic);
        // The starting values of -1 reveal outputs that are added to instead of set: a count of 6
        // would come out as 5.
        int32_t count = -1;
        double sum = -1.0, maximum = -1.0;
        d.CountDualInfeasibilities(count, sum, maximum, includeBasic);
        // Nonbasic are one row, the four marked columns and the unknown key: 6 entries with the
        // sum 3e-6 + 4 * 5e-6 + 3e-6 = 26e-6. The basic row with 50 and the basic column with 100
        // add 2 entries and 150, and lift the maximum from 5e-6 to 100.
        EXPECT_EQ(count, includeBasic ? 8 : 6);
        EXPECT_NEAR(sum, 26e-6 + (includeBasic ? 150.0 : 0.0), 1e-12);
        EXPECT_EQ(maximum, includeBasic ? 100.0 : 5e-6);
    }
}

// The information items of the run: iterations, basis status, the objective
// in the caller's terms, the phase-one infeasibility, the dual clock.
TEST(DualRefactorTest, StoreRunInfoWritesTheInformationItems) {
    struct Case {
        const char* name;
        bool phaseOne, dualized, maximize, transform;
        double primObj, dualBndInf;
    };
    // Objective 12.5 with constant 2.5; the transform divides by 4.
    const Case cases[] = {
        {"plain", false, false, false, false, 12.5, 0.0},
        {"dualized", false, true, false, false, -12.5, 0.0},
        {"maximized", false, false, true, false, -12.5, 0.0},
        {"dualized maximization", false, true, true, false, 12.5, 0.0},
        {"with a transform", false, false, false, true, 12.5 / 4.0, 0.0},
        {"phase one", true, true, true, true, 0.0, -12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefactorWorld rw(3, 1.0);
        LpTransform transform(&rw.w.world.env, 3, 3, &rw.w.prmInt, &rw.w.prmDb, &rw.w.rows, &rw.w.cols, 2.5,
                              &rw.w.world.matrix, &rw.w.rowMatrix, &rw.w.history, &rw.w.lu, &rw.w.solution,
                              &rw.infoInt, &rw.infoDb);
        transform.SetObjDivisor(4.0);
        rw.w.prmInt.Entry(VnlPrmIntObjSense).value = c.maximize ? VnlObjSenseMax : VnlObjSenseMin;
        rw.infoInt.entries[VnlInfoIntIsDualized].value = c.dualized ? 1 : 0;
        // Written straight into the entry, without marking the item as set. The total must include
        // it, 41 + 7 = 48, yet the item itself must remain unmarked after the call.
        rw.infoInt.entries[VnlInfoIntSimPrimIter].value = 7;
        auto d = rw.make(c.transform ? &transform : nullptr, 2.5);
        d->GetRunRecord().objective = 12.5;
        if (c.phaseOne) d->GetRunRecord().Raise(SimCmdIsPhaseOne);
        rw.w.world.env.phaseClocks[6].Restart();
        d->StoreRunInfo(VnlSolStatDualFeas, 41);
        // Read after the call, so it bounds the stored time from above: the clock was restarted
        // just before the call and has run on since.
        const double dualClock = rw.w.world.env.ElapsedSeconds(VnlInfoDbSimDualTime);

        for (const int32_t item :
             {VnlInfoIntSimDualIter, VnlInfoIntSimIter, VnlInfoIntBasSolSta, VnlInfoIntSimDualFeas})
            EXPECT_TRUE(rw.infoInt.IsSet(item)) << item;
        for (const int32_t item : {VnlInfoDbPrimObj, VnlInfoDbDualObj, VnlInfoDbDualBndInf, VnlInfoDbSimDualTime})
            EXPECT_TRUE(rw.infoDb.IsSet(item)) << item;
        EXPECT_FALSE(rw.infoInt.IsSet(VnlInfoIntSimPrimIter));
        EXPECT_EQ(rw.infoInt.entries[VnlInfoIntSimDualIter].value, 41);
        EXPECT_EQ(rw.infoInt.entries[VnlInfoIntSimIter].value, 48);
        EXPECT_EQ(rw.infoInt.entries[VnlInfoIntBasSolSta].value, VnlSolStatDualFeas);
        // A run still in phase one has not reached dual feasibility for the caller's problem, so
        // the item is 0 there although the status passed in is the same in all cases.
        EXPECT_EQ(rw.infoInt.entries[VnlInfoIntSimDualFeas].value, c.phaseOne ? 0 : 1);
        EXPECT_DOUBLE_EQ(rw.infoDb.entries[VnlInfoDbPrimObj].value, c.primObj);
        EXPECT_DOUBLE_EQ(rw.infoDb.entries[VnlInfoDbDualObj].value, c.primObj);
        EXPECT_DOUBLE_EQ(rw.infoDb.entries[VnlInfoDbDualBndInf].value, c.dualBndInf);
        const double time = rw.infoDb.entries[VnlInfoDbSimDualTime].value;
        EXPECT_GE(time, 0.0);
        EXPECT_LE(time, dualClock);
        EXPECT_LT(time, rw.w.world.env.ElapsedSeconds(VnlInfoDbOptTime));
    }
}

}  // namespace
}  // namespace mipsolver::test
