#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "../support/QzpSourceSupport.h"
#include "modeler/CmdLineModule.h"
#include "modules/IOModule.h"

// One table of number texts through every reader of the QZP runtime: the
// program's literal, the string method toDouble, the data reader's
// readDouble and a command-line argument. Each gives the double that
// std::from_chars reads, bit for bit, and each refuses a text beyond the
// largest double.

namespace tarvek::qzp {
namespace {

using testing::QzpSourceTest;
namespace fs = std::filesystem;

// The double std::from_chars reads from the whole text, if any.
std::optional<double> fromChars(const std::string& text) {
    double value = 0;
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

class NumberReadersTest : public QzpSourceTest {
protected:
    void TearDown() override {
        if (!dataFile_.empty()) fs::remove(dataFile_);
    }

    // The literals as the elements of one map a compiled function returns.
    std::vector<double> literals(const std::vector<std::string>& texts) {
        std::string source = "function numbers() {\n  return {";
        for (size_t i = 0; i < texts.size(); ++i) source += (i == 0 ? "" : ",\n") + texts[i];
        compile(source + "};\n}\n");
        Value map = callGlobal(mainModule(), "numbers");
        std::vector<double> values;
        for (size_t i = 0; i < texts.size(); ++i) {
            values.push_back(map.as<VMap>()->get(Value::integer(static_cast<int64_t>(i))).d);
        }
        return values;
    }

    // The numbers read one after the other by readDouble from a data file.
    std::vector<double> readDoubles(const std::vector<std::string>& texts) {
        dataFile_ = (fs::temp_directory_path() / ("qzp_numbers_" + std::to_string(::getpid()))).string();
        {
            std::ofstream out(dataFile_, std::ios::binary);
            for (const std::string& text : texts) out << text << '\n';
        }
        Value reader = callGlobal(*rt().io(), "openRead", {str(dataFile_)});
        std::vector<double> values;
        for (size_t i = 0; i < texts.size(); ++i) values.push_back(callMember(reader, "readDouble").d);
        return values;
    }

    // The value of the argument v=text as the command line gives it.
    Value argument(const std::string& text) {
        AutoRef<VMap> map(rt().cmdlineModule()->parseArguments({"v=" + text}));
        return keep(map->get(str("v")));
    }

    std::string dataFile_;
};

TEST_F(NumberReadersTest, EveryReaderGivesTheDoubleFromCharsReads) {
    std::vector<std::string> texts = {
        "1.7976931348623157e308", "-1.7976931348623157e308", "2.2250738585072014e-308", "2.2250738585072009e-308",
        "4.9406564584124655e-294", "5e-324", "-5e-324", "1e-310", "0.0000000000000000000001",
        "100000000000000000000.0", "000000000000000000000012.5", "0.1", "-0.0", "1e0000000000000000000000001",
        "1.00000000000000011102230246251565404236316680908203125", "0." + std::string(330, '0') + "5e330",
    };
    // Random doubles as writers give them: the shortest text, 17 digits and
    // 41 digits.
    std::mt19937_64 random(114);
    while (texts.size() < 3000) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        char buffer[128];
        for (int form = 0; form < 3; ++form) {
            const int n = form == 0 ? static_cast<int>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer)
                                    : std::snprintf(buffer, sizeof buffer, form == 1 ? "%.16e" : "%.40e", value);
            std::string text(buffer, static_cast<size_t>(n));
            // Only texts with a point or an exponent are doubles to every reader.
            if (text.find_first_of(".e") != std::string::npos) texts.push_back(text);
        }
    }
    const std::vector<double> fromLiterals = literals(texts);
    const std::vector<double> fromData = readDoubles(texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SCOPED_TRACE(text);
        const std::optional<double> expected = fromChars(text);
        ASSERT_TRUE(expected);
        const uint64_t bits = std::bit_cast<uint64_t>(*expected);
        EXPECT_EQ(std::bit_cast<uint64_t>(fromLiterals[i]), bits);
        EXPECT_EQ(std::bit_cast<uint64_t>(callMember(str(text), "toDouble").d), bits);
        EXPECT_EQ(std::bit_cast<uint64_t>(fromData[i]), bits);
        const Value v = argument(text);
        ASSERT_TRUE(v.isDouble()) << v.typeName();
        EXPECT_EQ(std::bit_cast<uint64_t>(v.d), bits);
    }
}

// Beyond the largest double, or so small that it rounds to zero: every
// reader refuses the text (the command line keeps it as a string).
TEST_F(NumberReadersTest, EveryReaderRefusesATextOutsideTheDoubles) {
    for (std::string text : {"1e309", "1.7976931348623159e308", "2e-324", "1e-99999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(compileError("function f() { return " + text + "; }"),
                  "At line 1, file 'test.qzp': Cannot cast '" + text + "' to qzdouble.");
        EXPECT_EQ(errorOf([&] { callMember(str(text), "toDouble"); }), "Cannot cast '" + text + "' to qzdouble.");
        EXPECT_NE(errorOf([&] { readDoubles({text}); }).find("Cannot convert the current token to double. (token '" +
                                                             text + "'"),
                  std::string::npos);
        EXPECT_EQ(std::string(argument(text).typeName()), "string");
    }
}

}  // namespace
}  // namespace tarvek::qzp
