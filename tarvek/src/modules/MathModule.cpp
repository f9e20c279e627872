/*
 * Computes elementary functions over double, settling special values by explicit tests where the
 * library or a formula would not give the wanted result. The functions with real results answer
 * out-of-domain input with NaN instead of failing. They know nothing of the virtual machine: small
 * adapters add the module pointer the native binding expects, and registerNatives enters them in
 * the module's table.
 */
#include "modules/MathModule.h"

#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace math {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;

// log, log10 and log2 share their special values.
template <class F>
double logarithm(double x, F f) {
    // Negative zero is not below 0, so it passes this test and gives minus infinity like plain
    // zero.
    if (x < 0 || std::isnan(x)) return kNaN;
    if (x == kInf) return kInf;
    if (x == 0) return -kInf;
    return f(x);
}
}  // namespace

double exp(double x) {
    if (x == -kInf) return 0;
    if (x == kInf) return kInf;
    if (std::isnan(x)) return kNaN;
    return std::exp(x);
}

double pow(double a, double b) {
    // Comes first so that NaN wins: the C library would give 1 for pow(NaN, 0) and pow(1, NaN).
    if (std::isnan(a) || std::isnan(b)) return kNaN;
    if (b == 0) return 1;
    if (b == 1) return a;
    // Stands before the fraction test, so pow(-inf, -0.5) is 0 and not NaN.
    if (a == -kInf && b < 0) return 0;
    // A negative base has a real power only for whole exponents: pow(-2, 3) is -8, but pow(-2,
    // 0.5) is NaN.
    if (a < 0 && b != std::trunc(b)) return kNaN;
    return std::pow(a, b);
}

double log(double x) {
    return logarithm(x, [](double v) { return std::log(v); });
}
double log10(double x) {
    return logarithm(x, [](double v) { return std::log10(v); });
}
double log2(double x) {
    return logarithm(x, [](double v) { return std::log(v) / std::log(2.0); });
}

double sqrt(double x) {
    if (x < 0 || std::isnan(x)) return kNaN;
    // Returns x itself to keep the sign of a negative zero.
    if (x == 0) return x;
    if (x == kInf) return kInf;
    return std::sqrt(x);
}

double cos(double x) { return std::isfinite(x) ? std::cos(x) : kNaN; }
double sin(double x) {
    if (!std::isfinite(x)) return kNaN;
    return x == 0 ? x : std::sin(x);
}
double tan(double x) { return std::isfinite(x) ? std::tan(x) : kNaN; }
double acos(double x) { return (x < -1 || x > 1 || std::isnan(x)) ? kNaN : std::acos(x); }
double asin(double x) { return (x < -1 || x > 1 || std::isnan(x)) ? kNaN : std::asin(x); }

double atan(double x) {
    if (std::isnan(x)) return kNaN;
    if (x == 0) return x;
    if (x == kInf) return 1.5707963267948966;
    if (x == -kInf) return -1.5707963267948966;
    return std::atan(x);
}

double cosh(double x) {
    if (std::isnan(x)) return kNaN;
    if (std::isinf(x)) return kInf;
    if (x == 0) return 1;
    return (std::exp(-x) + std::exp(x)) * 0.5;
}

double sinh(double x) {
    if (std::isnan(x)) return kNaN;
    // Returning x keeps the sign of infinity and of zero; the formula would turn -0 into +0.
    if (std::isinf(x) || x == 0) return x;
    return (std::exp(x) - std::exp(-x)) * 0.5;
}

double tanh(double x) { return std::isnan(x) ? kNaN : std::tanh(x); }
double acosh(double x) { return (std::isnan(x) || x < 1) ? kNaN : std::log(x + std::sqrt(x * x - 1)); }

double asinh(double x) {
    if (std::isnan(x)) return kNaN;
    if (x == 0) return x;
    return std::log(std::sqrt(x * x + 1) + x);
}

double atanh(double x) {
    if (std::isnan(x)) return kNaN;
    if (x == 0) return x;
    // The division settles the ends: 1 gives 2 / 0 and so infinity, -1 gives log(0) and so minus
    // infinity. Finite values beyond them make the ratio negative and the logarithm NaN.
    return 0.5 * std::log((1 + x) / (1 - x));
}

double abs(double x) { return x == 0 ? 0 : std::fabs(x); }
int64_t ceil(double x) { return checkedCeil(x); }
// Halves go up, towards plus infinity: 2.5 gives 3 and -2.5 gives -2.
int64_t round(double x) { return checkedFloor(x + 0.5); }
int64_t floor(double x) { return checkedFloor(x); }

}  // namespace math

namespace {

// Adapts a function of numbers to the module's single dispatch.
template <auto F>
auto bound(MathModule*, double x) {
    // The unused module pointer fills the object parameter of single dispatch. The result type
    // follows F, so ceil gives an integer and exp a real.
    return F(x);
}
double boundPow(MathModule*, double a, double b) { return math::pow(a, b); }
bool isInf(MathModule*, double x) { return std::isinf(x); }
bool isNaN(MathModule*, double x) { return std::isnan(x); }

}  // namespace

void MathModule::registerNatives() {
    // A module builder turns each entry into a read-only global; number parameters accept int and
    // double alike, through Param<double>.
    NativeTableBuilder(*this)
        .constant("pi", Value::real(math::kPi))
        .constant("e", Value::real(math::kE))
        .constant("PI", Value::real(math::kPi))
        .constant("E", Value::real(math::kE))
        .method("exp", &bound<math::exp>)
        .method("pow", &boundPow)
        .method("log", &bound<math::log>)
        .method("log10", &bound<math::log10>)
        .method("log2", &bound<math::log2>)
        .method("sqrt", &bound<math::sqrt>)
        .method("cos", &bound<math::cos>)
        .method("sin", &bound<math::sin>)
        .method("tan", &bound<math::tan>)
        .method("acos", &bound<math::acos>)
        .method("asin", &bound<math::asin>)
        .method("atan", &bound<math::atan>)
        .method("cosh", &bound<math::cosh>)
        .method("sinh", &bound<math::sinh>)
        .method("tanh", &bound<math::tanh>)
        .method("acosh", &bound<math::acosh>)
        .method("asinh", &bound<math::asinh>)
        .method("atanh", &bound<math::atanh>)
        .method("abs", &bound<math::abs>)
        .method("ceil", &bound<math::ceil>)
        .method("round", &bound<math::round>)
        .method("floor", &bound<math::floor>)
        .method("isInf", &isInf)
        .method("isNaN", &isNaN);
}

}  // namespace tarvek::qzp
