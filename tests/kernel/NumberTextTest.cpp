#include "kernel/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>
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
        EXPECT_EQ(c.ok ? c.value : 0, value) << "'" << c.text << "'";
        EXPECT_EQ(c.ok ? c.consumed : 0u, static_cast<size_t>(stop - begin)) << "'" << c.text << "'";
    }
}

struct DoubleCase {
    std::string text;
    bool ok;
    double value;
};

TEST(NumberTextTest, ParseDouble) {
    const std::vector<DoubleCase> cases = {
        {"1e309", false, 0},
        {"1e308", true, 1e308},
        {"1e-307", true, 1e-307},
        {"1e-308", false, 0},
        {"-inf", true, -kInf},
        {"+inf", true, kInf},
        {"inf", true, kInf},
        {"-nan", false, 0},
        {"+nan", false, 0},
        {"1234567890123456789012", false, 0},  // 22 digits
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
    const char* text = "nan rest";
    const char* stop = nullptr;
    EXPECT_TRUE(std::isnan(parseDouble(text, text + std::strlen(text), stop)));
    EXPECT_EQ(text + 4, stop);
}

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
    EXPECT_EQ("9.22337203685478e+18", formatInt64Text(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ("42", formatInt64Text(42));

    char small[4];
    char* end = formatDouble(0.333, small, small + sizeof small);
    EXPECT_EQ("0.33", std::string(small, end));
}

TEST(NumberTextTest, StringConversionsNeedTheWholeText) {
    EXPECT_EQ(-12, stringToInt(" -12 ", " -12 " + 5));
    EXPECT_DOUBLE_EQ(0.5, stringToDouble(".5", ".5" + 2));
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
