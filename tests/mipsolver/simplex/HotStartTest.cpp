/*
 * Drives Simplex::HotStart on small linear programs and checks the statuses, values, duals, flags,
 * factor and log text it leaves. A test puts a basis into the world's solution, or resets it to
 * force a cold start, sets the result flags and only then calls HotStart. A basis head entry below
 * m is the slack of that row, and an entry m + j is column j. Solution, factor and log belong to
 * the world, so a rebuilt simplex object starts from what the earlier one left. The last test
 * instead copies run state from one simplex object to another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "SimplexTestSupport.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/Simplex.h"

namespace mipsolver::test {
namespace {

// NaN compares unequal to everything, itself included, so the case that stores it must expect a
// bound value back, and a HotStart that left it in place would fail the check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Searches all text gathered so far. A test that needs a line from one particular call must clear
// the log before that call.
bool Logged(const SimplexWorld& w, const char* text) { return w.log.find(text) != std::string::npos; }

// Every basis position holds a distinct valid variable stored as basic, and
// no other variable is stored as basic.
void ExpectSoundBasis(SimplexWorld& w) {
    const int32_t m = w.simplex->Rows();
    const int32_t n = w.simplex->Cols();
    const int32_t* head = w.solution.GetBasisHeadConst();
    std::set<int32_t> seen;
    for (int32_t p = 0; p < m; ++p) {
        // These two are fatal because the entry is used as an array index just below. A fatal
        // failure leaves only this helper; the calling test carries on.
        ASSERT_GE(head[p], 0) << p;
        ASSERT_LT(head[p], m + n) << p;
        EXPECT_TRUE(seen.insert(head[p]).second) << p;
        // With m = 5, entry 3 reads the status of row 3's slack and entry 6 that of column 1.
        const int8_t key = head[p] < m ? w.solution.GetKsConst()[head[p]] : w.solution.GetKxConst()[head[p] - m];
        EXPECT_EQ(key, VnlStaBa) << p;
    }
    // The loop above found m distinct variables stored as basic. A total of exactly m therefore
    // leaves no basic variable without a position.
    int32_t basic = 0;
    for (int32_t i = 0; i < m; ++i) basic += w.solution.GetKsConst()[i] == VnlStaBa;
    for (int32_t j = 0; j < n; ++j) basic += w.solution.GetKxConst()[j] == VnlStaBa;
    EXPECT_EQ(basic, m);
}

// Two rows, one column per bound key: free, range [-5, 3], lower 1, upper 2,
// fixed 4.
struct ColdWorld {
    // Static, because the constructor needs the columns before any member exists, and the cold
    // start test reads the same lists again to recompute activities and duals.
    static std::vector<Column> columns() {
        return {{{0, 1.0}, {1, 2.0}}, {{0, -1.0}}, {{1, 4.0}}, {{0, 2.0}, {1, -1.0}}, {{0, 0.5}}};
    }
    // The three parameters are the only data the cases vary. The row bound decides primal
    // feasibility; the two costs decide the signs of the reduced costs of columns 0 and 3.
    ColdWorld(double rowOneLower, double costZero, double costThree)
        : w(2, columns(), {{VnlBndRa, 0.25, -100.0, 100.0}, {VnlBndLo, -0.5, rowOneLower, kInf}},
            {{VnlBndFr, costZero, -kInf, kInf},
             {VnlBndRa, -2.0, -5.0, 3.0},
             {VnlBndLo, 3.0, 1.0, kInf},
             {VnlBndUp, costThree, -kInf, 2.0},
             {VnlBndFx, -1.0, 4.0, 4.0}}) {}
    SimplexWorld w;
};

// Without a stored solution the slack basis is built and its values and
// duals computed: checked against s = A x and y = -c_rows, d = c - A^T y
// worked out here, and the two feasibility flags against the bounds and
// the dual signs.
TEST(HotStartTest, ColdStartBuildsTheSlackBasisWithItsSolution) {
    struct Case {
        const char* name;
        double rowOneLower, costZero, costThree;
        bool primalFeasible, dualFeasible;
    };
    // With x = (0, 3, 1, 2, 4) the activities are s = (3, 2), so a lower bound of 5 on row 1 fails
    // and 0 holds. With y = (-0.25, 0.5) the reduced cost of column 0 is costZero - 0.75, which
    // must be zero for a free column, and that of column 3 is costThree + 1, which must not be
    // positive at an upper bound. Costs 1 and 0.5 give 0.25 and 1.5, both wrong; 0.75 and -1.5
    // give 0 and -0.5.
    const Case cases[] = {
        {"dual infeasible", 0.0, 1.0, 0.5, true, false},
        {"primal infeasible", 5.0, 1.0, 0.5, false, false},
        {"both feasible", 0.0, 0.75, -1.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColdWorld cw(c.rowOneLower, c.costZero, c.costThree);
        SimplexWorld& w = cw.w;
        w.solution.GetBasisHead()[0] = 3;  // garbage the slack basis must replace
        w.solution.GetBasisHead()[1] = 5;
        w.solution.Reset();  // no stored solution (the head stays)
        // Flags left from earlier that the checks must clear.
        if (!c.primalFeasible) w.simplex->GetRunRecord().Raise(SimCmdIsPrimalFeas);
        if (!c.dualFeasible) w.simplex->GetRunRecord().Raise(SimCmdIsDualFeas);
        w.simplex->HotStart(VnlOptDual);
        EXPECT_EQ(w.simplex->GetRetCode(), 0);

        const int32_t m = 2;
        // Column 1 has the range [-5, 3] and starts at 3, the bound of smaller magnitude. The free
        // column starts superbasic at 0.
        const std::vector<int8_t> status = {VnlStaSb, VnlStaUp, VnlStaLo, VnlStaUp, VnlStaFx};
        const std::vector<double> x = {0.0, 3.0, 1.0, 2.0, 4.0};
        const std::vector<Column> columns = ColdWorld::columns();
        std::vector<double> s(m, 0.0);
        for (size_t j = 0; j < columns.size(); ++j) {
            EXPECT_EQ(w.solution.GetKxConst()[j], status[j]) << j;
            // Compared exactly, since a nonbasic value is a bound or zero and involves no
            // arithmetic. The computed basic values and duals below get a tolerance.
            EXPECT_EQ(w.solution.GetXxConst()[j], x[j]) << j;
            for (const auto& [i, a] : columns[j]) s[i] += a * x[j];
        }
        const double rowCosts[] = {0.25, -0.5};
        const double* y = w.solution.GetYConst();
        for (int32_t i = 0; i < m; ++i) {
            EXPECT_EQ(w.solution.GetBasisHeadConst()[i], i);
            EXPECT_EQ(w.solution.GetKsConst()[i], VnlStaBa);
            EXPECT_NEAR(w.solution.GetXbConst()[i], s[i], 1e-12) << i;
            EXPECT_NEAR(y[i], -rowCosts[i], 1e-12) << i;
            EXPECT_NEAR(w.solution.GetYsConst()[i], 0.0, 1e-12) << i;
        }
        bool dualFeasible = true;
        for (size_t j = 0; j < columns.size(); ++j) {
            double d = w.cols.GetCosts()[j];
            for (const auto& [i, a] : columns[j]) d -= y[i] * a;
            EXPECT_NEAR(w.solution.GetRcConst()[j], d, 1e-12) << j;
            // A reduced cost may not be negative at a lower bound, positive at an upper bound, or
            // nonzero for a free variable. The fixed column has no test, as either sign is optimal
            // there.
            if (status[j] == VnlStaLo) dualFeasible &= d >= -1e-6;
            if (status[j] == VnlStaUp) dualFeasible &= d <= 1e-6;
            if (status[j] == VnlStaSb) dualFeasible &= std::fabs(d) <= 1e-6;
        }
        const bool primalFeasible = s[0] >= -100.0 && s[0] <= 100.0 && s[1] >= c.rowOneLower;
        // Checks the case table against the recomputed values first, so that a wrong table entry
        // stops the test before HotStart's flags are judged by it.
        ASSERT_EQ(primalFeasible, c.primalFeasible);
        ASSERT_EQ(dualFeasible, c.dualFeasible);
        // Where a flag is expected it was not raised beforehand, so HotStart must raise it itself;
        // where it is not expected it was raised, so doing nothing fails as well.
        EXPECT_EQ(w.simplex->GetRunRecord().IsPending(SimCmdIsPrimalFeas), primalFeasible);
        EXPECT_EQ(w.simplex->GetRunRecord().IsPending(SimCmdIsDualFeas), dualFeasible);

        EXPECT_TRUE(w.simplex->GetResultFlag1());
        EXPECT_TRUE(w.simplex->GetResultFlag2());
        EXPECT_TRUE(w.simplex->GetResultFlag3());
        EXPECT_TRUE(w.lu.IsFactorValid());
        EXPECT_TRUE(Logged(w, "No hotstart used"));
        EXPECT_FALSE(Logged(w, "Advanced hotstart used"));
    }
}

TEST(HotStartTest, QuietStartWritesNoHotStartLine) {
    ColdWorld cw(0.0, 1.0, 0.5);
    // The log lines are checked elsewhere after build(false, false); here the first argument
    // differs and both starts must be silent.
    cw.w.build(true, false);
    cw.w.solution.Reset();
    cw.w.simplex->HotStart(VnlOptDual);
    EXPECT_EQ(cw.w.log, "");
    // The first call went the cold way after Reset. This one finds the basis it stored, so the
    // other branch is checked for silence too.
    cw.w.simplex->HotStart(VnlOptDual);
    EXPECT_EQ(cw.w.log, "");
}

// A stored basis that agrees with the bounds keeps the validity flags and,
// when the factor is current, the factor itself.
TEST(HotStartTest, AgreeingBasisKeepsFlagsAndReusesOrRebuildsTheFactor) {
    for (const bool factorValid : {true, false}) {
        SCOPED_TRACE(factorValid);
        ColdWorld cw(0.0, 1.0, 0.5);
        SimplexWorld& w = cw.w;
        w.solution.Reset();
        w.simplex->HotStart(VnlOptDual);
        // Copies, not pointers: the second HotStart works on the same arrays, and comparing them
        // with themselves would prove nothing.
        const std::vector<int8_t> keys(w.solution.GetKxConst(), w.solution.GetKxConst() + 5);
        const std::vector<double> values(w.solution.GetXxConst(), w.solution.GetXxConst() + 5);
        const int32_t factorizations = w.lu.GetFactorCount();
        // The new simplex object gets the solution and factor the cold start left. Clearing the
        // log afterwards keeps the cold start's text out of the checks below.
        w.build(false, false);
        w.log.clear();
        w.simplex->SetResultFlag1(true);
        w.simplex->SetResultFlag2(true);
        // This flag alone separates the two passes. The factor object holds the same factorisation
        // in both, so a cleared flag must be enough to force a new one.
        w.simplex->SetResultFlag3(factorValid);
        w.simplex->HotStart(VnlOptDual);
        EXPECT_TRUE(Logged(w, "Advanced hotstart used"));
        EXPECT_EQ(Logged(w, "Reusing LU factor"), factorValid);
        EXPECT_EQ(Logged(w, "Refactor LU factor"), !factorValid);
        // The log could claim reuse while factorising anyway; the counter shows that no
        // factorisation ran in one pass and exactly one in the other.
        EXPECT_EQ(w.lu.GetFactorCount(), factorizations + (factorValid ? 0 : 1));
        EXPECT_TRUE(w.simplex->GetResultFlag1());
        EXPECT_TRUE(w.simplex->GetResultFlag2());
        EXPECT_TRUE(w.simplex->GetResultFlag3());
        EXPECT_TRUE(w.lu.IsFactorValid());
        EXPECT_EQ(std::vector<int8_t>(w.solution.GetKxConst(), w.solution.GetKxConst() + 5), keys);
        EXPECT_EQ(std::vector<double>(w.solution.GetXxConst(), w.solution.GetXxConst() + 5), values);
    }
}

// One stored variable against its current bounds: the row or the column of
// a one-row problem (the other one basic).
TEST(HotStartTest, StoredStatusesFollowTheCurrentBounds) {
    struct Case {
        const char* name;
        bool row;
        int8_t status;
        double x;
        uint8_t key;
        double lower, upper;
        int8_t wantStatus;
        double wantX;
        bool primalValid;
    };
    const double b = 1e-6;
    // When a variable has to move and both bounds are finite, its old value may decide. A fixed
    // one at 9 in [-1, 9] stays at 9, but from 4 it goes to -1, the bound of smaller magnitude,
    // and [-3, 3] ties to the upper. A superbasic column in [0, 10] drops to 0 from 3 yet stays
    // put at 7. A superbasic slack does not stay: from 9 in [0, 10] it goes to 0, although 10 is
    // nearer.
    const Case cases[] = {
        {"lower bound became free", false, VnlStaLo, 0.0, VnlBndFr, -kInf, kInf, VnlStaSb, 0.0, false},
        {"upper bound moved, key Up", false, VnlStaUp, 5.0, VnlBndUp, -kInf, 70.0, VnlStaUp, 70.0, false},
        {"upper bound moved, key Ra", false, VnlStaUp, 5.0, VnlBndRa, -100.0, 9.0, VnlStaUp, 9.0, false},
        {"at its unchanged upper bound", false, VnlStaUp, 5.0, VnlBndUp, -kInf, 5.0, VnlStaUp, 5.0, true},
        {"at the lower bound of a range", false, VnlStaLo, 0.0, VnlBndRa, 0.0, 4.0, VnlStaLo, 0.0, true},
        {"lower key became Up, within b", false, VnlStaLo, 2.0, VnlBndUp, -kInf, 2.0 + 0.5 * b, VnlStaUp,
         2.0 + 0.5 * b, false},
        {"upper key became Lo, far", false, VnlStaUp, 5.0, VnlBndLo, 0.0, kInf, VnlStaLo, 0.0, false},
        {"fixed became a range, at upper", false, VnlStaFx, 9.0, VnlBndRa, -1.0, 9.0, VnlStaUp, 9.0, false},
        {"fixed became a range, inside", false, VnlStaFx, 4.0, VnlBndRa, -1.0, 9.0, VnlStaLo, -1.0, false},
        {"fixed became a range, inside, tie", false, VnlStaFx, 0.0, VnlBndRa, -3.0, 3.0, VnlStaUp, 3.0, false},
        {"fixed stays fixed", false, VnlStaFx, 4.0, VnlBndFx, 4.0, 4.0, VnlStaFx, 4.0, true},
        {"superbasic column nearer lower", false, VnlStaSb, 3.0, VnlBndRa, 0.0, 10.0, VnlStaLo, 0.0, false},
        {"superbasic column nearer upper stays", false, VnlStaSb, 7.0, VnlBndRa, 0.0, 10.0, VnlStaSb, 7.0, false},
        {"superbasic column within b of lower", false, VnlStaSb, 0.5 * b, VnlBndLo, 0.0, kInf, VnlStaLo, 0.0,
         false},
        {"superbasic column off its lower bound stays", false, VnlStaSb, 5.0, VnlBndLo, 0.0, kInf, VnlStaSb, 5.0,
         false},
        {"superbasic column becomes fixed", false, VnlStaSb, 5.0, VnlBndFx, 2.0, 2.0, VnlStaFx, 2.0, false},
        {"free column at 0", false, VnlStaSb, 0.0, VnlBndFr, -kInf, kInf, VnlStaSb, 0.0, true},
        {"superbasic slack of a range", true, VnlStaSb, 9.0, VnlBndRa, 0.0, 10.0, VnlStaLo, 0.0, false},
        {"superbasic slack with an upper bound", true, VnlStaSb, 3.0, VnlBndUp, -kInf, 8.0, VnlStaUp, 8.0, false},
        {"undetermined placed by its key", false, VnlStaUn, 0.0, VnlBndRa, -5.0, 3.0, VnlStaUp, 3.0, false},
        {"unknown bound key", false, VnlStaLo, 1.0, 7, 0.0, 2.0, VnlStaUn, 1.0, false},
        {"NaN value", false, VnlStaLo, kNaN, VnlBndLo, 0.0, kInf, VnlStaLo, 0.0, false},
        {"basic without a place", false, VnlStaBa, 3.0, VnlBndLo, 1.0, kInf, VnlStaLo, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowColElem free{VnlBndFr, 0.0, -kInf, kInf};
        const RowColElem tested{c.key, 0.0, c.lower, c.upper};
        SimplexWorld w(1, {{{0, 1.0}}}, {c.row ? tested : free}, {c.row ? free : tested});
        // References into the solution's own arrays: writing through them stores the start, and
        // reading them after HotStart gives its result.
        int8_t& status = c.row ? w.solution.GetKs()[0] : w.solution.GetKx()[0];
        double& x = c.row ? w.solution.GetXs()[0] : w.solution.GetXx()[0];
        // To test the slack as nonbasic, the column takes the single basis position; with one row,
        // column 0 is variable 1.
        if (c.row) {
            w.solution.GetBasisHead()[0] = 1;
            w.solution.GetKx()[0] = VnlStaBa;
        }
        status = c.status;
        x = c.x;
        w.simplex->SetResultFlag1(true);
        w.simplex->HotStart(VnlOptDual);
        EXPECT_EQ(status, c.wantStatus);
        EXPECT_EQ(x, c.wantX);
        // Kept only where status and value already agree with the bounds. A superbasic column that
        // stays at 7 in [0, 10] still loses the flag, as does a column whose value 0 stays but
        // whose status changes.
        EXPECT_EQ(w.simplex->GetResultFlag1(), c.primalValid);
    }
}

// Five rows, three columns (column 0 on rows 0 and 1, column 1 on rows 2 and
// 3, column 2 on row 4); every row at its lower bound 0 unless basic.
struct HoleWorld {
    HoleWorld()
        : w(5, {{{0, 1.0}, {1, 1.0}}, {{2, 1.0}, {3, 1.0}}, {{4, 1.0}}},
            std::vector<RowColElem>(5, RowColElem{VnlBndLo, 0.0, 0.0, kInf}),
            std::vector<RowColElem>(3, RowColElem{VnlBndLo, 0.0, 0.0, kInf})) {}
    // Writes the head and the statuses unchecked, so a test can make them contradict each other.
    // Values are left alone and must be set separately.
    void store(const std::vector<int32_t>& head, const std::vector<int8_t>& ks, const std::vector<int8_t>& kx) {
        for (int32_t p = 0; p < 5; ++p) w.solution.GetBasisHead()[p] = head[p];
        for (int32_t i = 0; i < 5; ++i) w.solution.GetKs()[i] = ks[i];
        for (int32_t j = 0; j < 3; ++j) w.solution.GetKx()[j] = kx[j];
    }
    SimplexWorld w;
};

// An index past the last variable, a negative one, a duplicate and a
// nonbasic variable make holes; the unplaced basic variables fill them,
// rows before columns, each taking the most recent hole, with their values.
TEST(HotStartTest, InvalidHeadEntriesBecomeHolesFilledByUnplacedBasics) {
    HoleWorld hw;
    SimplexWorld& w = hw.w;
    const int32_t m = 5, n = 3;
    // The head reads 5, 8, -1, 5, 7. Position 0 keeps column 0; 8 is past the last variable, the
    // second 5 is a duplicate, and 7 is column 2, stored at its lower bound. That makes holes at
    // 1, 2, 3 and 4 for the four unplaced basics: slacks 1, 3 and 4 and column 1.
    hw.store({m + 0, m + n, -1, m + 0, m + 2}, {VnlStaLo, VnlStaBa, VnlStaLo, VnlStaBa, VnlStaBa},
             {VnlStaBa, VnlStaBa, VnlStaLo});
    // Distinct values, so that a value landing at the wrong position shows up. Column 0 already
    // has its place, hence its value is stored by position in xb.
    const double xs[] = {0.0, 11.0, 0.0, 33.0, 44.0};
    for (int32_t i = 0; i < m; ++i) w.solution.GetXs()[i] = xs[i];
    w.solution.GetXx()[1] = 55.0;
    w.solution.GetXb()[0] = 66.0;
    // Differs from the 2 expected afterwards, which shows that HotStart changed it.
    w.lu.SetWeightStatus(1);
    w.simplex->SetResultFlag1(true);
    w.simplex->SetResultFlag2(true);
    w.simplex->SetResultFlag3(true);
    w.simplex->HotStart(VnlOptDual);

    // Before the factorisation reordered them: positions 4, 3, 2 took the
    // slacks of rows 1, 3, 4 and position 1 column 1.
    const std::vector<int32_t> head = {m + 0, m + 1, 4, 3, 1};
    const std::vector<double> xb = {66.0, 55.0, 44.0, 33.0, 11.0};
    // The factorisation may permute the basis positions; map[l] is where the entry formerly at
    // position l now stands. Head and values must have moved together.
    const int32_t* map = w.lu.GetReorderMap();
    for (int32_t l = 0; l < m; ++l) {
        EXPECT_EQ(w.solution.GetBasisHeadConst()[map[l]], head[l]) << l;
        EXPECT_EQ(w.solution.GetXbConst()[map[l]], xb[l]) << l;
    }
    ExpectSoundBasis(w);
    EXPECT_EQ(w.lu.GetWeightStatus(), 2);
    // The first flag survives because each basic variable brought its value along. The second is
    // dropped with the changed basis, and the third is set again by the new factorisation.
    EXPECT_TRUE(w.simplex->GetResultFlag1());
    EXPECT_FALSE(w.simplex->GetResultFlag2());
    EXPECT_TRUE(w.simplex->GetResultFlag3());
    EXPECT_TRUE(w.lu.IsFactorValid());
    EXPECT_TRUE(Logged(w, "Refactor LU factor"));
}

// A hole that no basic variable fills is left to the singular repair of the
// factorisation, which says nothing about its tolerance step.
TEST(HotStartTest, UnfilledHoleIsRepairedQuietlyWithASlack) {
    HoleWorld hw;
    SimplexWorld& w = hw.w;
    // Only four variables are stored as basic: column 0 and the slacks of rows 2, 3 and 4. Entry 8
    // leaves position 1 a hole with nothing to fill it.
    hw.store({5, 8, 2, 3, 4}, {VnlStaLo, VnlStaLo, VnlStaBa, VnlStaBa, VnlStaBa}, {VnlStaBa, VnlStaLo, VnlStaLo});
    w.simplex->HotStart(VnlOptDual);
    EXPECT_EQ(w.simplex->GetRetCode(), 0);
    ExpectSoundBasis(w);
    const int32_t* head = w.solution.GetBasisHeadConst();
    // Column 0 can cover row 0 or row 1, and the slack of the other must complete the basis. Which
    // one is the factorisation's choice, so the test accepts either but not both.
    EXPECT_TRUE(std::count(head, head + 5, 0) + std::count(head, head + 5, 1) == 1);
    EXPECT_TRUE(w.lu.IsFactorValid());
    // Read from the factor directly, because the log must not mention the step.
    EXPECT_GT(w.lu.GetMarkowitzTolerance(), 0.008);
    EXPECT_FALSE(Logged(w, "Increased marko tol"));
}

// Opens up members of Simplex that a test can't otherwise set or read. It adds no state or
// behaviour, so CopyRunState runs as it does on the base class.
class SimplexProbe : public Simplex<double> {
public:
    using Simplex<double>::Simplex;
    void SetPerturbLevel(int32_t level) { perturbLevel_ = level; }
    void SetPrivateData(RowColData* rows, RowColData* cols) {
        privateRows_ = rows;
        privateCols_ = cols;
    }
    RowColData* PrivateRows() const { return privateRows_; }
    RowColData* PrivateCols() const { return privateCols_; }
    const RowColData* SourceRows() const { return sourceRows_; }
    const RowColData* SourceCols() const { return sourceCols_; }
};

// The listed run state is copied; the changed-column vectors are merged only
// between objects of the same size.
TEST(HotStartTest, CopyRunStateCopiesExactlyTheRunState) {
    for (const bool sameSize : {true, false}) {
        SCOPED_TRACE(sameSize);
        SimplexWorld w(2, {{{0, 1.0}}, {{1, 1.0}}, {{0, 1.0}}},
                       std::vector<RowColElem>(2, RowColElem{VnlBndLo, 0.0, 0.0, kInf}),
                       std::vector<RowColElem>(3, RowColElem{VnlBndLo, 0.0, 0.0, kInf}));
        // Only the column count varies. Both objects share the world's solution, factor and
        // history, so any difference after the copy lies in the simplex objects themselves.
        const auto make = [&](int32_t cols) {
            return std::make_unique<SimplexProbe>(&w.world.env, &w.world.env, 2, cols, &w.prmInt, &w.prmDb,
                                                  &w.rowView, &w.colView, 0.0, &w.world.matrix, &w.rowMatrix,
                                                  &w.history, &w.lu, &w.solution, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, false, false);
        };
        auto source = make(3);
        auto target = make(sameSize ? 3 : 2);
        RowColData privateRows(w.rows), privateCols(w.cols);
        source->SetHotstart(true);
        source->SetSwitchRequested();
        source->SetShifted();
        source->SetPerturbed();
        source->SetBoundsShifted();
        source->SetResultFlag1(true);
        source->SetResultFlag2(true);
        source->SetResultFlag3(true);
        source->DisableShifting();
        source->DisableBoundShifting();
        source->SetPerturbLevel(37);
        source->SetSourceData(&privateRows, &privateCols);
        source->SetPrivateData(&privateRows, &privateCols);
        source->EnableCleanup();
        // Set only on the source, as a value that must not be carried over: the target has to keep
        // its 0.
        source->SetRetCode(4);
        source->GetWorkVectorInt()->Set(0, 1);
        source->GetWorkVectorA()->Set(0, -1.5);
        source->GetWorkVectorB()->Set(0, 2.5);
        // Index 2 exists only in a target with three columns; with two it would be out of range,
        // which is why sizes must match for a merge.
        source->GetWorkVectorA()->Set(2, 7.0);
        source->SetChangedColumnCount(2);
        // Index 0 is set on both sides and index 1 only here, so the result tells a merge from a
        // plain overwrite.
        target->GetWorkVectorA()->Set(0, 9.0);
        target->GetWorkVectorA()->Set(1, 3.0);
        target->SetChangedColumnCount(1);
        // The source has cleanup enabled, but the target must keep its own setting, whatever that
        // was before the copy.
        const bool targetCleanup = target->IsCleanupEnabled();

        target->CopyRunState(*source);
        EXPECT_TRUE(target->IsHotstart());
        EXPECT_TRUE(target->IsSwitchRequested());
        EXPECT_TRUE(target->IsShifted());
        EXPECT_TRUE(target->IsPerturbed());
        EXPECT_TRUE(target->AreBoundsShifted());
        EXPECT_TRUE(target->GetResultFlag1());
        EXPECT_TRUE(target->GetResultFlag2());
        EXPECT_TRUE(target->GetResultFlag3());
        EXPECT_FALSE(target->IsShiftingEnabled());
        EXPECT_FALSE(target->IsBoundShiftingEnabled());
        EXPECT_EQ(target->GetPerturbLevel(), 37);
        EXPECT_EQ(target->SourceRows(), &privateRows);
        EXPECT_EQ(target->SourceCols(), &privateCols);
        EXPECT_EQ(target->PrivateRows(), &privateRows);
        EXPECT_EQ(target->PrivateCols(), &privateCols);
        EXPECT_EQ(target->GetRetCode(), 0);
        EXPECT_EQ(target->IsCleanupEnabled(), targetCleanup);
        SparseVector<double>& lower = *target->GetWorkVectorA();
        // Merging {0: -1.5, 2: 7} into {0: 9, 1: 3} gives {0: -1.5, 1: 3, 2: 7}: the source wins
        // on a shared index and the target's other entries stay. The count is taken from the
        // source, so it reads 2 although three entries are stored.
        if (sameSize) {
            EXPECT_EQ(target->GetChangedColumnCount(), 2);
            EXPECT_EQ(target->GetWorkVectorInt()->GetValue(0), 1);
            EXPECT_EQ(lower.Nnz(), 3);
            EXPECT_EQ(lower.GetValue(0), -1.5);
            EXPECT_EQ(lower.GetValue(1), 3.0);
            EXPECT_EQ(lower.GetValue(2), 7.0);
            EXPECT_EQ(target->GetWorkVectorB()->GetValue(0), 2.5);
        } else {
            // With unequal sizes the count and the vectors stay as the target had them, while the
            // flags and pointers checked above were copied all the same.
            EXPECT_EQ(target->GetChangedColumnCount(), 1);
            EXPECT_EQ(target->GetWorkVectorInt()->Nnz(), 0);
            EXPECT_EQ(lower.Nnz(), 2);
            EXPECT_EQ(lower.GetValue(0), 9.0);
            EXPECT_EQ(target->GetWorkVectorB()->Nnz(), 0);
        }
        target->FreeWorkArrays();
        source->FreeWorkArrays();
    }
}

}  // namespace
}  // namespace mipsolver::test
