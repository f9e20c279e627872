/*
 * Checks the math module through script-style calls: its constants, special values of the
 * elementary functions, pow, rounding to int with a tolerance, and error texts. The call helper
 * runs a module function with given arguments, and d wraps it for functions from double to double.
 * Tables of cases carry the expected results, with NaN and infinity as markers that select how a
 * result is compared.
 */
#include <cmath>
#include <limits>

#include "modules/MathModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class MathModuleTest : public QzpTest {
protected:
    VModule& math() { return *rt().findModule("math"); }
    Value call(const char* name, std::vector<Value> args) { return callGlobal(math(), name, std::move(args)); }
    // Reads the double field of the result, so it suits only functions that return a double; isNaN
    // and the rounding functions go through call and the int field.
    double d(const char* name, double x) { return call(name, {Value::real(x)}).d; }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(MathModuleTest, ConstantsAreReadOnly) {
    for (const char* name : {"pi", "PI"}) {
        auto index = math().findGlobal(rt().intern(name));
        // Stops the test here when the name is missing, because the next lines dereference the
        // index.
        ASSERT_TRUE(index);
        EXPECT_EQ(math().globalValue(*index).d, 3.141592653589793);
        EXPECT_TRUE(math().isReadOnly(*index));
    }
    EXPECT_EQ(math().globalValue(*math().findGlobal(rt().intern("e"))).d, 2.718281828459045);
    EXPECT_EQ(math().globalValue(*math().findGlobal(rt().intern("E"))).d, 2.718281828459045);
    EXPECT_NE(errorOf([&] { math().storeGlobal(rt().intern("pi"), Value::real(3)); }), "<no error>");
}

TEST_F(MathModuleTest, SpecialValues) {
    struct Case {
        const char* name;
        double x;
        double expected;  // NaN: NaN expected
    };
    const Case cases[] = {
        {"exp", -kInf, 0},   {"exp", kInf, kInf},      {"exp", kNaN, kNaN},     {"exp", 1, std::exp(1.0)},
        {"log", -1, kNaN},   {"log", 0, -kInf},        {"log", kInf, kInf},     {"log10", 1000, 3},
        {"log2", 8, 3},      {"log2", 0, -kInf},       {"sqrt", -1, kNaN},      {"sqrt", 4, 2},
        {"sqrt", kInf, kInf}, {"cos", kInf, kNaN},     {"sin", -kInf, kNaN},    {"tan", kNaN, kNaN},
        {"cos", 0, 1},       {"acos", 1.5, kNaN},      {"asin", -1.5, kNaN},    {"asin", 1, M_PI / 2},
        {"atan", kInf, 1.5707963267948966},            {"atan", -kInf, -1.5707963267948966},
        {"cosh", -kInf, kInf}, {"cosh", 0, 1},         {"sinh", -kInf, -kInf},  {"tanh", kInf, 1},
        {"acosh", 0.5, kNaN}, {"acosh", 1, 0},         {"asinh", 0, 0},         {"atanh", 0.5, 0.5 * std::log(3.0)},
        {"abs", -2.5, 2.5},  {"abs", kNaN, kNaN},      {"abs", -kInf, kInf},
    };
    for (const Case& c : cases) {
        double got = d(c.name, c.x);
        // NaN is tested first because it equals nothing. Infinities are compared exactly, since
        // the difference of two equal infinities is NaN and EXPECT_NEAR would fail. Other values
        // get a relative tolerance that never drops below 1e-12: for an expected 3 it is 3e-12,
        // for an expected 0 it is 1e-12.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << "(" << c.x << ")";
        } else if (std::isinf(c.expected)) {
            EXPECT_EQ(got, c.expected) << c.name << "(" << c.x << ")";
        } else {
            EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.name << "(" << c.x << ")";
        }
    }
    // Signed zeros pass through where the table keeps x, not where it gives 0.
    EXPECT_TRUE(std::signbit(d("sqrt", -0.0)));
    // The sign bit is checked because -0.0 == 0.0 holds, so EXPECT_EQ could not tell them apart.
    EXPECT_TRUE(std::signbit(d("sin", -0.0)));
    EXPECT_FALSE(std::signbit(d("abs", -0.0)));
    EXPECT_EQ(call("isNaN", {call("sqrt", {Value::integer(-1)})}).i, 1);
    EXPECT_EQ(call("isInf", {Value::real(-kInf)}).i, 1);
    EXPECT_EQ(call("isInf", {Value::integer(3)}).i, 0);
}

TEST_F(MathModuleTest, Pow) {
    auto pow = [&](double a, double b) { return call("pow", {Value::real(a), Value::real(b)}).d; };
    EXPECT_TRUE(std::isnan(pow(-8, 1.0 / 3)));
    EXPECT_EQ(pow(-2, 3), -8);
    EXPECT_EQ(pow(kInf, 0), 1);
    EXPECT_EQ(pow(-5, 0), 1);
    // Differs from std::pow, which returns 1 for an exponent of 0 even when the base is NaN.
    // Replacing the module's function with a bare std::pow would break this.
    EXPECT_TRUE(std::isnan(pow(kNaN, 0)));
    EXPECT_EQ(pow(-kInf, -1), 0);
    EXPECT_EQ(pow(7, 1), 7);
    // Two ints still give a double.
    EXPECT_EQ(call("pow", {Value::integer(2), Value::integer(10)}).d, 1024);
}

TEST_F(MathModuleTest, RoundingWithTolerance) {
    struct Case {
        const char* name;
        double x;
        int64_t expected;
    };
    // A value that is off an integer by as little as 5e-7 counts as that integer: ceil of
    // 2.0000005 is 2, but ceil of 2.1 is 3. Halves round upward, as in floor(x + 0.5): 2.5 gives 3
    // and -2.5 gives -2. The tolerance applies there too, so 2.4999995 becomes 2.9999995 and then
    // 3.
    const Case cases[] = {
        {"ceil", 2.0000001, 2},    {"ceil", 2.0000005, 2}, {"ceil", 2.1, 3},      {"ceil", -1.5, -1},
        {"floor", 2.9999999, 3},   {"floor", 1.9999995, 2}, {"floor", 2.5, 2},    {"floor", -1.5, -2},
        {"round", 2.5, 3},         {"round", -2.5, -2},   {"round", 2.4999995, 3}, {"round", 2.4, 2},
    };
    for (const Case& c : cases) {
        Value v = call(c.name, {Value::real(c.x)});
        EXPECT_TRUE(v.isInt());
        EXPECT_EQ(v.i, c.expected) << c.name << "(" << c.x << ")";
    }
    // NaN raises no error but yields the smallest int, unlike infinities and values out of range.
    EXPECT_EQ(call("floor", {Value::real(kNaN)}).i, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(errorOf([&] { call("ceil", {Value::real(1e300)}); }), "Invalid ceil operation (out of bounds)");
    // Calls the C++ function directly to look at the error code, which the text from errorOf does
    // not show.
    try {
        math::ceil(1e300);
        ADD_FAILURE() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_SOLVER);
    }
    // The message names floor although round was called.
    EXPECT_EQ(errorOf([&] { call("round", {Value::real(-kInf)}); }), "Invalid floor operation (out of bounds)");
    // Just beyond the largest 64-bit int, about 9.22e18.
    EXPECT_EQ(errorOf([&] { call("floor", {Value::real(9.3e18)}); }), "Invalid floor operation (out of bounds)");
}

TEST_F(MathModuleTest, ArgumentMessagesAndText) {
    EXPECT_EQ(d("sqrt", 4), 2);
    EXPECT_EQ(call("sqrt", {Value::integer(4)}).d, 2);
    // The count is checked against the function's fixed number of arguments; a single int is
    // accepted where a double is expected, as the line above shows.
    EXPECT_EQ(errorOf([&] { call("sqrt", {Value::integer(4), Value::integer(1)}); }),
              "Function 'math.sqrt' takes 1 argument(s) but 2 were provided.");
    EXPECT_EQ(errorOf([&] { call("abs", {str("x")}); }),
              "Function 'math.abs' cannot handle argument of type 'string'. Argument of type 'int' or 'double' is "
              "expected for argument #0.");
    EXPECT_EQ(text(math().globalValue(*math().findGlobal(rt().intern("exp")))), "(native-function math.exp)");
}

}  // namespace
}  // namespace tarvek::qzp
