// The builder of LP and MPS models: decisions by variable type and bounds,
// constraints by row sense and range, the expression of a linear plus
// quadratic part, shared constants and names.
#include "io/LpQzCreator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"

namespace tarvek {
namespace {

using iotest::Solver;

// Passing this value counts as setting a bound, which for an integer column differs from setting
// none: an upper bound of kInf gives int(0, 9223372036854775807), while no upper bound gives
// int(0, 1).
constexpr double kInf = std::numeric_limits<double>::infinity();

// The expression written out: named expressions by name, constants by value
// (doubles with a fraction or as inf), others as operator(operands).
std::string show(const BModel& m, uint32_t e) {
    // The recursion stops at constants and at named expressions, so a decision inside a constraint
    // prints as x and not as its domain. A constant prints by value even when it has a name.
    const ExpressionRecord& r = m.record(e);
    if (m.isNamed(e) && r.op != QZ_OP_CONST) return m.getName(e);
    std::ostringstream out;
    if (r.op == QZ_OP_CONST) {
        if (r.type != kTypeDouble) {
            out << m.constantIntValue(e);
        } else {
            // A stream prints the double 10.0 as 10, the same text as the integer 10. The suffix
            // keeps the two types apart: 10.0 gives "10.0", while 0.5 stays "0.5". Infinity equals
            // its own floor, so it is the isfinite test that keeps it "inf" and not "inf.0".
            const double v = m.constantDoubleValue(e);
            out << v;
            if (std::isfinite(v) && v == std::floor(v)) out << ".0";
        }
        return out.str();
    }
    out << Operator::get(r.op).name << '(';
    for (uint32_t k = 0; k < m.operandCount(e); ++k) out << (k > 0 ? ", " : "") << show(m, m.operand(e, k));
    out << ')';
    return out.str();
}

// The strings follow the model's constraint order, so comparing the whole vector checks the
// number, the order and the form of the constraints at once.
std::vector<std::string> constraints(const BModel& m) {
    std::vector<std::string> all;
    for (uint32_t c : m.constraints()) all.push_back(show(m, c));
    return all;
}

// Prints the operator of a named expression with its operands. Calling show on the decision itself
// would only give back its name; here just the operands go through show, so the bounds appear as
// values, as in float(0.0, inf). An unknown name returns "(none)" before the negative result of
// findName can be cast to an unsigned id.
std::string decision(const BModel& m, const std::string& name) {
    const int64_t e = m.findName(name);
    if (e < 0) return "(none)";
    const ExpressionRecord& r = m.record(static_cast<uint32_t>(e));
    std::ostringstream out;
    out << Operator::get(r.op).name << '(';
    for (uint32_t k = 0; k < m.operandCount(static_cast<uint32_t>(e)); ++k) {
        out << (k > 0 ? ", " : "") << show(m, m.operand(static_cast<uint32_t>(e), k));
    }
    out << ')';
    return out.str();
}

// The five constants take the ids 0 to 4 in a fixed order, and the constant-sharing test below
// relies on 0.0 being 2 and infinity being 3. The count is an ASSERT because the lines after it
// read these ids. Zero exists twice, as an integer and as a double, and show tells them apart.
TEST(LpQzCreatorTest, ConstructionMakesTheSharedConstants) {
    Solver s;
    LpQzCreator creator(*s.s);
    const BModel& m = s->model();
    ASSERT_EQ(m.expressionCount(), 5u);
    EXPECT_EQ(show(m, 0), "1");
    EXPECT_EQ(show(m, 1), "0");
    EXPECT_EQ(show(m, 2), "0.0");
    EXPECT_EQ(show(m, 3), "inf");
    EXPECT_EQ(m.constantIntValue(4), kIntPlusInfinity);
}

TEST(LpQzCreatorTest, DecisionsFollowTheVariableTypeAndBounds) {
    Solver s;
    LpQzCreator c(*s.s);
    auto variable = [&](const char* name, int32_t type) {
        const int32_t v = c.getOrCreateVariable(name);
        c.setVariableType(v, type);
        return v;
    };
    // With no lower bound set, a negative upper bound on a continuous column drops the lower bound
    // from the default 0 to -inf, which gives float(-inf, -5.0).
    c.setUpperBound(variable("negative", lp::kContinuous), -5);
    variable("plain", lp::kContinuous);
    variable("integer", lp::kInteger);
    c.setUpperBound(variable("unboundedAbove", lp::kInteger), kInf);
    c.setLowerBound(variable("unboundedBelow", lp::kInteger), -kInf);
    // Integer bounds are rounded inward with a tolerance. 1.5 goes up to 2, but 7.9999995 is
    // within 5e-7 of 8 and becomes 8, where a plain floor would give 7 and lose a value.
    const int32_t rounded = variable("rounded", lp::kInteger);
    c.setLowerBound(rounded, 1.5);
    c.setUpperBound(rounded, 7.9999995);
    // A binary is built as bool(), which has no operands to hold bounds. Fixing it therefore takes
    // a constraint of its own, eq(fixedZero, 0) or eq(fixedOne, 1), while bounds of 0 and 1 on
    // "free" add none.
    const int32_t zero = variable("fixedZero", lp::kBinary);
    c.setLowerBound(zero, 0);
    c.setUpperBound(zero, 0);
    const int32_t one = variable("fixedOne", lp::kBinary);
    c.setLowerBound(one, 1);
    c.setUpperBound(one, 1);
    const int32_t free = variable("free", lp::kBinary);
    c.setLowerBound(free, 0);
    c.setUpperBound(free, 1);
    c.addObjectiveTerm(2, variable("used", lp::kContinuous));
    c.buildModel();
    const BModel& m = s->model();
    EXPECT_EQ(decision(m, "negative"), "float(-inf, -5.0)");
    EXPECT_EQ(decision(m, "plain"), "float(0.0, inf)");
    EXPECT_EQ(decision(m, "integer"), "int(0, 1)");
    EXPECT_EQ(decision(m, "unboundedAbove"), "int(0, 9223372036854775807)");
    EXPECT_EQ(decision(m, "unboundedBelow"), "int(-9223372036854775807, 1)");
    EXPECT_EQ(decision(m, "rounded"), "int(2, 8)");
    EXPECT_EQ(decision(m, "fixedZero"), "bool()");
    EXPECT_EQ(constraints(m), (std::vector<std::string>{"eq(fixedZero, 0)", "eq(fixedOne, 1)"}));
    // Columns become decisions whether or not a term uses them: ten are made here and just "used"
    // appears in the objective.
    EXPECT_EQ(m.decisionCount(), 10u);
    EXPECT_TRUE(m.isClosed());
}

// The counterpart of "negative" above. The lower bound has the same value as the default, 0, but
// it was set, so the upper bound of -5 does not push it down to -inf and the build fails. The
// creator has to remember whether a bound was set and not just its value.
TEST(LpQzCreatorTest, AnExplicitLowerBoundStaysAboveANegativeUpperBound) {
    Solver s;
    LpQzCreator c(*s.s);
    const int32_t v = c.getOrCreateVariable("v");
    c.setLowerBound(v, 0);
    c.setUpperBound(v, -5);
    // The bounds stay as given, and leave the variable no value.
    EXPECT_EQ(iotest::errorOf([&] { c.buildModel(); }), "The bounds [0, -5] of the variable 'v' leave it no value");
    EXPECT_FALSE(s->model().isClosed());
}

TEST(LpQzCreatorTest, VariableErrors) {
    // The message for an unnamed and for a named variable; whether the bounds
    // take part tells the reader which of its lines to name.
    struct Case {
        int32_t type;
        double lower;
        double upper;
        std::string unnamed;
        std::string named;
        bool fromBounds;
    };
    const std::vector<Case> cases = {
        {lp::kBinary, -1, 1, "Bounds of binary variable must be [0, 1] but [-1, 1] was found",
         "Bounds of binary variable must be [0, 1] but [-1, 1] was found (variable 'v')", true},
        {lp::kBinary, 0, 1.5, "Bounds of binary variable must be [0, 1] but [0, 1.5] was found",
         "Bounds of binary variable must be [0, 1] but [0, 1.5] was found (variable 'v')", true},
        {lp::kSemiContinuous, 0, 1, "Semi-continuous variables are not supported",
         "Semi-continuous variables are not supported (variable 'v')", false},
        {7, 0, 1, "Unknown variable type", "Unknown variable type (variable 'v')", false},
        {lp::kContinuous, 2, 1.5, "The bounds [2, 1.5] of the variable leave it no value",
         "The bounds [2, 1.5] of the variable 'v' leave it no value", true},
        {lp::kInteger, 0.5, 0.75, "The bounds [0.5, 0.75] of the integer variable leave it no value",
         "The bounds [0.5, 0.75] of the integer variable 'v' leave it no value", true},
    };
    // Each case runs once with an unnamed column and once with a column called v, as the two
    // messages differ. For the integer bounds [0.5, 0.75], rounding inward gives 1 and 0, an empty
    // range, yet the message quotes the bounds as they were given.
    for (const Case& k : cases) {
        for (const bool named : {false, true}) {
            const std::string& expected = named ? k.named : k.unnamed;
            Solver s;
            LpQzCreator c(*s.s);
            // This column is valid and fixed at 1, so it yields one constraint before v is
            // refused. It also gives v an index other than that of the first column, which makes
            // the check of e.variable() meaningful.
            const int32_t first = c.getOrCreateVariable("first");
            c.setVariableType(first, lp::kBinary);
            c.setLowerBound(first, 1);
            c.setUpperBound(first, 1);
            const int32_t v = named ? c.getOrCreateVariable("v") : c.addVariable();
            c.setVariableType(v, k.type);
            c.setLowerBound(v, k.lower);
            c.setUpperBound(v, k.upper);
            try {
                c.buildModel();
                // Reached when buildModel returns normally. The failure is not fatal, so the
                // remaining cases still run.
                ADD_FAILURE() << "no error for " << expected;
            } catch (const LpVariableError& e) {
                EXPECT_EQ(e.code(), QZ_ERROR_FILE);
                EXPECT_EQ(e.message(), expected);
                EXPECT_EQ(e.variable(), v);
                EXPECT_EQ(e.fromBounds(), k.fromBounds) << expected;
            }
            // Variables are built in order: the first one's constraint is there.
            EXPECT_EQ(s->model().constraintCount(), 1u);
        }
    }
}

// A range turns one row into an interval around the right-hand side of 10. On an equality its sign
// picks the side: 3 gives 10 to 13 and -3 gives 7 to 10. On an inequality only the magnitude
// counts, so -2 on a >= row gives 10 to 12. The constraint on the right-hand side itself comes
// first.
TEST(LpQzCreatorTest, RowsBecomeConstraintsBySenseAndRange) {
    struct Case {
        int32_t sense;
        bool ranged;
        double range;
        std::vector<std::string> constraints;
    };
    const std::vector<Case> cases = {
        {lp::kEqual, false, 0, {"eq(x, 10.0)"}},
        {lp::kGreaterEqual, false, 0, {"geq(x, 10.0)"}},
        {lp::kLessEqual, false, 0, {"leq(x, 10.0)"}},
        {lp::kGreaterEqual, true, 0, {"eq(x, 10.0)"}},
        {lp::kEqual, true, 3, {"geq(x, 10.0)", "leq(x, 13.0)"}},
        {lp::kEqual, true, -3, {"leq(x, 10.0)", "geq(x, 7.0)"}},
        {lp::kGreaterEqual, true, -2, {"geq(x, 10.0)", "leq(x, 12.0)"}},
        {lp::kLessEqual, true, 2, {"leq(x, 10.0)", "geq(x, 8.0)"}},
        {lp::kFree, true, 2, {}},
    };
    for (const Case& k : cases) {
        Solver s;
        LpQzCreator c(*s.s);
        const int32_t row = c.addRow(k.sense);
        c.addRowTerm(row, 1, c.getOrCreateVariable("x"));
        c.setRhs(row, 10);
        // A range of 0 is not the same as no range: on a >= row it closes the interval to a single
        // point and gives eq(x, 10.0), while the row without a range stays geq(x, 10.0).
        if (k.ranged) c.setRange(row, k.range);
        c.buildModel();
        EXPECT_EQ(constraints(s->model()), k.constraints) << k.sense << " " << k.range;
    }
}

TEST(LpQzCreatorTest, ARowWithoutTermsIsAConstraintOnZero) {
    Solver s;
    LpQzCreator c(*s.s);
    // With no terms, the left side becomes a sum over the shared integer 0, and so does an
    // objective without terms.
    c.setRhs(c.addRow(lp::kGreaterEqual), 5);
    c.buildModel();
    EXPECT_EQ(constraints(s->model()), (std::vector<std::string>{"geq(sum(0), 5.0)"}));
    EXPECT_EQ(show(s->model(), s->model().objective(0)), "sum(0)");
    // 0 >= 5 never holds: bound inference proves the model inconsistent.
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
}

TEST(LpQzCreatorTest, AnUnknownRowSenseIsRefused) {
    Solver s;
    LpQzCreator c(*s.s);
    // addRow accepts the sense as it is; the error comes from buildModel, so only that call is
    // wrapped.
    c.addRow(5);
    EXPECT_EQ(iotest::errorOf([&] { c.buildModel(); }), "Unknown operator type");
}

TEST(LpQzCreatorTest, LinearAndQuadraticParts) {
    Solver s;
    LpQzCreator c(*s.s);
    const int32_t x = c.getOrCreateVariable("x");
    const int32_t y = c.getOrCreateVariable("y");
    // Each call opens a new <= row whose right-hand side is left unset and prints as 0.0. The rows
    // match the expected strings below in the order of these calls.
    auto row = [&] { return c.addRow(lp::kLessEqual); };
    c.addRowTerm(row(), 2, x);
    const int32_t two = row();
    c.addRowTerm(two, 1, x);
    c.addRowTerm(two, -3, y);
    // A quadratic term with coefficient 0 that stands alone still needs an expression, and gives
    // the double 0.0. A coefficient of 1, as in the next row, adds no factor: prod(x, y).
    c.addRowQuadTerm(row(), 0, x, y);
    c.addRowQuadTerm(row(), 1, x, y);
    const int32_t square = row();
    c.addRowTerm(square, 1, y);
    c.addRowQuadTerm(square, 3, x, x);
    // With more than one quadratic term the products come first and the linear part last; with a
    // single one, as in the rows "square" and "mixed", the linear part leads. The zero term on y
    // and y leaves no trace among the others.
    const int32_t several = row();
    c.addRowTerm(several, 1, y);
    c.addRowQuadTerm(several, 0.5, x, y);
    c.addRowQuadTerm(several, 0, y, y);
    c.addRowQuadTerm(several, -1, y, y);
    const int32_t mixed = row();
    c.addRowTerm(mixed, 2, x);
    c.addRowTerm(mixed, 3, y);
    c.addRowQuadTerm(mixed, 1, y, y);
    c.addObjectiveTerm(1, x);
    c.setObjectiveSense(lp::kMaximize);
    c.buildModel();
    const BModel& m = s->model();
    EXPECT_EQ(constraints(m), (std::vector<std::string>{
                                  "leq(prod(2.0, x), 0.0)",
                                  "leq(scalar(array(1.0, -3.0), array(x, y)), 0.0)",
                                  "leq(sum(0, 0.0), 0.0)",
                                  "leq(sum(0, prod(x, y)), 0.0)",
                                  "leq(sum(y, prod(x, x, 3.0)), 0.0)",
                                  "leq(sum(prod(x, y, 0.5), prod(y, y, -1.0), y), 0.0)",
                                  "leq(sum(scalar(array(2.0, 3.0), array(x, y)), prod(y, y)), 0.0)",
                              }));
    // The objective x alone gets an expression of its own, so that x keeps its name.
    EXPECT_EQ(show(m, m.objective(0)), "sum(x)");
    EXPECT_EQ(m.objectiveDirection(0), QZ_OBJECTIVE_MAXIMIZE);
}

// Shared values are multiples of 0.25 with a magnitude up to 255.75. Asking twice for one of them
// gives the same id, which keeps a model with many equal coefficients small.
TEST(LpQzCreatorTest, SmallQuarterMultiplesShareOneConstant) {
    Solver s;
    LpQzCreator c(*s.s);
    const BModel& m = s->model();
    const uint32_t start = m.expressionCount();
    EXPECT_EQ(c.constantFor(2.0), c.constantFor(2.0));
    EXPECT_EQ(c.constantFor(-0.25), c.constantFor(-0.25));
    EXPECT_NE(c.constantFor(0.25), c.constantFor(-0.25));
    EXPECT_EQ(c.constantFor(255.75), c.constantFor(255.75));
    EXPECT_EQ(c.constantFor(-255.75), c.constantFor(-255.75));
    // The five new constants are 2.0, -0.25, 0.25, 255.75 and -255.75. The count starts after
    // construction, so the creator's own constants are not in it.
    EXPECT_EQ(m.expressionCount(), start + 5);
    // Zero of either sign and +infinity map to the constants made at construction, so they add
    // nothing to the model.
    EXPECT_EQ(c.constantFor(0.0), 2u);
    EXPECT_EQ(c.constantFor(-0.0), 2u);
    EXPECT_EQ(c.constantFor(kInf), 3u);
    // Every other value is a new constant each time, whatever its size.
    for (const double v : {0.3, 256.0, -256.0, 1e10, -3e9, 1e300, -kInf}) {
        const uint32_t a = c.constantFor(v);
        const uint32_t b = c.constantFor(v);
        EXPECT_NE(a, b) << v;
        EXPECT_EQ(m.constantDoubleValue(a), v);
    }
}

TEST(LpQzCreatorTest, NamesGoToDecisionsRowsAndTheObjective) {
    Solver s;
    LpQzCreator c(*s.s);
    const int32_t x = c.getOrCreateVariable("x");
    // The decision x already holds this name, so the row's constraint stays unnamed and the build
    // goes on without an error.
    const int32_t clash = c.addRow(lp::kGreaterEqual);
    c.addRowTerm(clash, 1, x);
    c.setRowName(clash, "x");
    const int32_t named = c.addRow(lp::kGreaterEqual);
    c.addRowTerm(named, 2, x);
    c.setRowName(named, "r");
    // An equality with range 1 gives two constraints, numbers 2 and 3 of the model. The name goes
    // to the first of them, since one name cannot stand for both.
    const int32_t ranged = c.addRow(lp::kEqual);
    c.addRowTerm(ranged, 2, x);
    c.setRange(ranged, 1);
    c.setRowName(ranged, "ranged");
    // A free row yields no constraint, so there is nothing to carry its name and findName returns
    // -1.
    c.setRowName(c.addRow(lp::kFree), "freeRow");
    c.addObjectiveTerm(1, x);
    c.setObjectiveName("cost");
    c.buildModel();
    const BModel& m = s->model();
    // The objective is the single column x with coefficient 1: both keep
    // their own names.
    EXPECT_EQ(m.getName(m.objective(0)), "cost");
    EXPECT_EQ(m.findName("x"), static_cast<int64_t>(m.decision(0)));
    EXPECT_NE(m.objective(0), m.decision(0));
    EXPECT_FALSE(m.isNamed(m.constraint(0)));
    EXPECT_EQ(m.getName(m.constraint(1)), "r");
    EXPECT_EQ(m.getName(m.constraint(2)), "ranged");
    EXPECT_FALSE(m.isNamed(m.constraint(3)));
    EXPECT_EQ(m.findName("freeRow"), -1);

    // Here the row and the objective want the same name. The objective is the one left unnamed,
    // and the build still succeeds.
    Solver other;
    LpQzCreator d(*other.s);
    const int32_t y = d.getOrCreateVariable("y");
    d.setRowName(d.addRow(lp::kLessEqual), "row");
    d.addObjectiveTerm(2, y);
    d.setObjectiveName("row");
    d.buildModel();
    EXPECT_FALSE(other->model().isNamed(other->model().objective(0)));
    EXPECT_EQ(other->model().getName(other->model().decision(0)), "y");
}

}  // namespace
}  // namespace tarvek
