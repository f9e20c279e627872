/*
 * Checks the conversions between text and numbers in both directions. The scans parseInt64 and
 * parseDouble report failure without throwing: stop is left at the beginning and the value is 0 or
 * NaN. stringToInt and stringToDouble demand the whole text and throw KernelError otherwise.
 * Reading doubles is also compared bit by bit with std::from_chars over chosen and random texts,
 * while formatting is checked against fixed strings.
 */
#include "kernel/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"

namespace tarvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct IntCase {
    std::string text;
    bool ok;
    int64_t value;
    size_t consumed;  // where the scan stopped when it succeeded
};

// White space on both sides counts as consumed, so " \t42 \n" stops at 6 and "12 abc" at 3, just
// before the letters. A number outside the 64-bit range fails instead of being clamped, and "0x10"
// reads as the single digit 0.
TEST(NumberTextTest, ParseInt64) {
    const std::vector<IntCase> cases = {
        {" \t42 \n", true, 42, 6},
        {"+17", true, 17, 3},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), 19},
        {"9223372036854775808", false, 0, 0},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), 20},
        {"-9223372036854775809", false, 0, 0},
        {"12abc", true, 12, 2},
        {"12 abc", true, 12, 3},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"-", false, 0, 0},
        {"+ 5", false, 0, 0},
        {"0x10", true, 0, 1},
    };
    for (const IntCase& c : cases) {
        const char* begin = c.text.data();
        const char* stop = nullptr;
        int64_t value = parseInt64(begin, begin + c.text.size(), stop);
        // The value 0 alone does not show a failure, since "0x10" yields 0 as well. Only the stop
        // position tells them apart: 1 for that text, 0 for a failed scan.
        EXPECT_EQ(c.ok ? c.value : 0, value) << "'" << c.text << "'";
        EXPECT_EQ(c.ok ? c.consumed : 0u, static_cast<size_t>(stop - begin)) << "'" << c.text << "'";
    }
}

// Needs no stop position: the accepted texts in this table are consumed to their end, and refused
// ones consume nothing.
struct DoubleCase {
    std::string text;
    bool ok;
    double value;
};

// A number too large or rounding to zero is refused, though infinity may be spelled out. An
// exponent mark without digits spoils the whole text: "1e" does not fall back to reading the 1.
TEST(NumberTextTest, ParseDouble) {
    const std::vector<DoubleCase> cases = {
        {"1e309", false, 0},
        {"1e308", true, 1e308},
        {"1e-307", true, 1e-307},
        {"1e-308", true, 1e-308},
        {"2e-324", false, 0},  // rounds to zero
        {"1.7976931348623159e308", false, 0},  // rounds to infinity
        {"-inf", true, -kInf},
        {"+inf", true, kInf},
        {"inf", true, kInf},
        {"-nan", false, 0},
        {"+nan", false, 0},
        {"1234567890123456789012", true, 1234567890123456789012.0},
        {"123456789012345678901", true, 123456789012345678901.0},
        {"5.", true, 5.0},
        {".5", true, 0.5},
        {".", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1E2", true, 100.0},
        {"2.5e-1", true, 0.25},
        {"1e12345678901234567", false, 0},  // 17 exponent digits, out of range
        {"1e123456789012345678", false, 0},  // 18 exponent digits
        {" -3.75 ", true, -3.75},
        {"", false, 0},
        {"abc", false, 0},
    };
    for (const DoubleCase& c : cases) {
        const char* begin = c.text.data();
        const char* end = begin + c.text.size();
        const char* stop = nullptr;
        double value = parseDouble(begin, end, stop);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(c.value, value) << "'" << c.text << "'";
            EXPECT_EQ(end, stop) << "'" << c.text << "'";
        } else {
            EXPECT_TRUE(std::isnan(value)) << "'" << c.text << "'";
            EXPECT_EQ(begin, stop) << "'" << c.text << "'";
        }
    }
    // An unsigned "nan" is accepted, so a NaN result can also be a success. The stop position
    // shows it: three letters and the blank after them make 4.
    const char* text = "nan rest";
    const char* stop = nullptr;
    EXPECT_TRUE(std::isnan(parseDouble(text, text + std::strlen(text), stop)));
    EXPECT_EQ(text + 4, stop);
}

// The double std::from_chars reads from the text (which takes no "+").
double fromChars(const std::string& text) {
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    double value = 0;
    const std::from_chars_result r = std::from_chars(begin, text.data() + text.size(), value);
    // A refused or partly read text fails the test here, so a wrong reference value cannot pass
    // unnoticed.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) ADD_FAILURE() << "from_chars refuses " << text;
    return value;
}

// What another tool writes at full precision reads back as the very double:
// the extremes, subnormals, leading zeros and digits beyond any limit.
TEST(NumberTextTest, ReadsEveryFiniteTextAsFromChars) {
    // The entry with 400 zeros is 1e-401 times 1e400, which is 0.1, so digits and exponent have to
    // be combined before the range is judged. Likewise a zero mantissa stays zero whatever its
    // exponent.
    std::vector<std::string> texts = {
        "1.7976931348623157e308", "-1.7976931348623157e308", "2.2250738585072014e-308", "2.2250738585072009e-308",
        "4.9406564584124655e-294", "5e-324", "-5e-324", "3e-324", "1e-310", "0.0000000000000000000001",
        "100000000000000000000.0", "99999999999999999999", "0000000000000000000000001.5", "+0.1",
        "1.00000000000000011102230246251565404236316680908203125",  // a tie between two doubles
        "1.00000000000000011102230246251565404236316680908203126",  // just above it
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096"
        "330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730"
        "270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497"
        "791.9",  // below the halfway point to the next power of two: the largest double
        "0." + std::string(400, '0') + "1e400", "1e0000000000000000000000001", "0e99999999999999999999", "-0.0",
    };
    // The fixed seed gives the same sequence of bit patterns on every run, so a failure can be
    // repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread the values over the whole range of exponents, which a uniform
        // distribution over numbers would not. Patterns that are infinite or NaN are skipped.
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        char buffer[512];
        // to_chars returns an end pointer and snprintf a length, so the string is built from a
        // range here and from a count below. This form is the shortest that reads back exactly; 17
        // significant digits also suffice, and 40 decimals go far beyond that.
        texts.emplace_back(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        texts.emplace_back(buffer, std::snprintf(buffer, sizeof buffer, "%.17g", value));
        texts.emplace_back(buffer, std::snprintf(buffer, sizeof buffer, "%.40e", value));
        // Fixed notation with 60 decimals keeps about 30 significant digits at 1e-30. Far smaller
        // values would print as zeros alone and test nothing.
        if (std::fabs(value) < 1e30 && std::fabs(value) > 1e-30) {
            texts.emplace_back(buffer, std::snprintf(buffer, sizeof buffer, "%.60f", value));
        }
    }
    for (const std::string& text : texts) {
        const char* stop = nullptr;
        const double value = parseDouble(text.data(), text.data() + text.size(), stop);
        // Comparing the bits instead of the values tells -0.0 from 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(fromChars(text))) << text;
        EXPECT_EQ(text.data() + text.size(), stop) << text;
        EXPECT_EQ(std::bit_cast<uint64_t>(value),
                  std::bit_cast<uint64_t>(stringToDouble(text.data(), text.data() + text.size())))
            << text;
    }
    // Beyond the largest double, or so small that it rounds to zero.
    for (std::string text : {"1e309", "-1e309", "1.7976931348623159e308", "2e-324", "-1e-400", "1e99999999999999999999"}) {
        const char* stop = nullptr;
        EXPECT_TRUE(std::isnan(parseDouble(text.data(), text.data() + text.size(), stop))) << text;
        EXPECT_EQ(text.data(), stop) << text;
    }
}

// Formatting keeps 15 significant digits and drops trailing zeros, so 1/3 becomes fifteen threes
// and does not read back as the same double. The sign of a zero is kept, that of a NaN is not.
TEST(NumberTextTest, FormatDouble) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0, "2"},
        {-0.0, "-0"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {1e21, "1e+21"},
        {123456.5, "123456.5"},
        {1e-5, "1e-05"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(text, formatDoubleText(value)) << value;
    // Integers are held to 15 digits too: the largest one has 19 and comes out rounded in exponent
    // form.
    EXPECT_EQ("9.22337203685478e+18", formatInt64Text(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ("42", formatInt64Text(42));

    char small[4];
    // Text that does not fit is cut at the end of the buffer. The four characters fill it
    // completely and leave no room for a terminator, so the returned end is what marks the length.
    char* end = formatDouble(0.333, small, small + sizeof small);
    EXPECT_EQ("0.33", std::string(small, end));
}

TEST(NumberTextTest, StringConversionsNeedTheWholeText) {
    EXPECT_EQ(-12, stringToInt(" -12 ", " -12 " + 5));
    EXPECT_DOUBLE_EQ(0.5, stringToDouble(".5", ".5" + 2));
    // parseInt64 would take the 12 and stop at the letter. The conversions need the scan to reach
    // the end, and their message quotes the whole text.
    const std::string bad = "12a";
    try {
        stringToInt(bad.data(), bad.data() + bad.size());
        FAIL() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(QZ_ERROR_INTERNAL, e.code());
        EXPECT_EQ(
            "Cannot cast '12a' to qzint (max value allowed : 9223372036854775807, min value allowed : "
            "-9223372036854775808).",
            e.message());
    }
    // An empty range is an error as well, not a zero.
    const std::string empty;
    EXPECT_THROW(stringToInt(empty.data(), empty.data()), KernelError);
    try {
        stringToDouble(bad.data(), bad.data() + bad.size());
        FAIL() << "no error";
    } catch (const KernelError& e) {
        EXPECT_EQ(QZ_ERROR_INTERNAL, e.code());
        EXPECT_EQ("Cannot cast '12a' to qzdouble.", e.message());
    }
}

}  // namespace
}  // namespace tarvek
