// The netlib LP collection read through the MPS reader: every file loads and
// closes with as many decisions and constraints as an independent count of
// its columns, rows and ranges gives; ten of them, written in LP format by
// this test, load to the same counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "io/LpReader.h"
#include "kernel/BModel.h"

namespace tarvek {
namespace {

const std::filesystem::path kNetlib = "/work/shared/data/netlib";

// Gives the sorted file names without their ending, "afiro" for afiro.mps.gz. It supplies the test
// parameters, so it runs while the tests are being registered. A missing folder must therefore
// yield an empty list and not an exception, hence the calls that take an error code.
std::vector<std::string> netlibFiles() {
    std::vector<std::string> names;
    std::error_code error;
    if (!std::filesystem::is_directory(kNetlib, error)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(kNetlib, error)) {
        const std::string name = entry.path().filename().string();
        // The ending has 7 characters. Asking for more than 7 keeps the substr position valid and
        // leaves out a file that is named by the ending alone.
        if (name.size() > 7 && name.substr(name.size() - 7) == ".mps.gz") names.push_back(name.substr(0, name.size() - 7));
    }
    // A directory is listed in no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(names.begin(), names.end());
    return names;
}

std::string gunzip(const std::filesystem::path& path) {
    gzFile file = gzopen(path.string().c_str(), "rb");
    std::string content;
    if (file == nullptr) return content;
    char block[65536];
    // gzread returns 0 at the end and a negative number on an error; either ends the loop, and the
    // text read so far is returned. A file that cannot be opened gives an empty string.
    int got = 0;
    while ((got = gzread(file, block, sizeof block)) > 0) content.append(block, static_cast<size_t>(got));
    gzclose(file);
    return content;
}

// The linear program of an MPS file, as this test reads it on its own.
struct Program {
    std::string objective;                       // the first N row
    std::vector<std::string> rows;               // E, G and L rows in order
    std::map<std::string, char> sense;           // 'E', 'G', 'L' or 'N' per row name
    std::vector<std::string> columns;            // in order of first appearance
    std::map<std::string, std::vector<std::pair<std::string, double>>> entries;  // column -> (row, value)
    std::map<std::string, double> rhs;
    std::map<std::string, double> ranges;
    std::vector<std::vector<std::string>> bounds;  // the fields of each bound line
    size_t boundOnlyColumns = 0;

    // A range other than zero turns a row into two constraints, so that row counts twice; a range
    // of 0 adds none, and N rows do not count. Three rows with the ranges 2.5 and 0 give 4. A
    // range on a row that ROWS did not declare makes at() throw.
    size_t constraintCount() const {
        size_t ranged = 0;
        for (const auto& [row, value] : ranges) {
            if (value != 0.0 && sense.at(row) != 'N') ++ranged;
        }
        return rows.size() + ranged;
    }
};

// Reads by sections with one pass over the lines and does not check the input: fields are taken by
// index, so the text must be well formed. It shares no code with the reader under test, which is
// what makes its counts worth comparing.
Program readProgram(const std::string& text) {
    Program p;
    std::istringstream in(text);
    std::string line;
    std::string section;
    std::string previous;
    std::set<std::string> known;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*') continue;
        std::istringstream words(line);
        std::vector<std::string> f;
        for (std::string w; words >> w;) f.push_back(w);
        // A line that starts without a blank opens a section; lines that start with one are data
        // of the current section.
        if (line[0] != ' ' && line[0] != '\t') {
            section = f.empty() ? "" : f[0];
            continue;
        }
        if (section == "ROWS") {
            p.sense[f[1]] = f[0][0];
            if (f[0] == "N") {
                if (p.objective.empty()) p.objective = f[1];
            } else {
                p.rows.push_back(f[1]);
            }
        } else if (section == "COLUMNS") {
            if (f[1] == "'MARKER'") continue;
            // The entries of a column are consecutive, so a change of name marks a new column, and
            // comparing with the previous name is enough.
            if (f[0] != previous) {
                p.columns.push_back(f[0]);
                known.insert(f[0]);
                previous = f[0];
            }
            for (size_t k = 1; k + 1 < f.size(); k += 2) p.entries[f[0]].push_back({f[k], std::stod(f[k + 1])});
        } else if (section == "RHS") {
            // An even number of fields means that the set name is missing. An empty one is put in
            // front, so "LIM2 1.0" becomes three fields and the pairs start at index 1 in both
            // forms.
            if (f.size() % 2 == 0) f.insert(f.begin(), "");
            for (size_t k = 1; k + 1 < f.size(); k += 2) {
                // The objective's right-hand side is a constant and not a constraint, so it is
                // left out.
                if (f[k] != p.objective) p.rhs[f[k]] = std::stod(f[k + 1]);
            }
        } else if (section == "RANGES") {
            for (size_t k = 1; k + 1 < f.size(); k += 2) p.ranges[f[k]] = std::stod(f[k + 1]);
        } else if (section == "BOUNDS") {
            // The same padding for bounds: afterwards the column is at index 2 and the value, if
            // there is one, at index 3. lpText relies on these positions.
            if (f.size() == 3 && (f[0] == "UP" || f[0] == "LO" || f[0] == "FX")) f.insert(f.begin() + 1, "");
            if (known.insert(f[2]).second) ++p.boundOnlyColumns;
            p.bounds.push_back(f);
        }
    }
    return p;
}

// 17 significant digits are enough for a double to be read back unchanged.
std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The program in LP format, columns named x<i> and rows r<i>; a ranged row
// becomes two rows.
std::string lpText(const Program& p) {
    std::map<std::string, size_t> column;
    for (const std::string& c : p.columns) column.emplace(c, column.size());
    // Gives a column its number, adding the next free one for a name not seen before. The size is
    // taken before the insertion, so the first column is x0.
    auto name = [&](const std::string& c) { return "x" + std::to_string(column.emplace(c, column.size()).first->second); };
    std::map<std::string, std::string> terms;
    // The entries are stored by column but LP format is written by row, so the terms are first
    // gathered per row.
    for (const std::string& c : p.columns) {
        for (const auto& [row, value] : p.entries.at(c)) {
            terms[row] += (value < 0 ? " - " : " + ") + number(std::fabs(value)) + " " + name(c);
        }
    }
    // An expression without entries is written as " 0 x0", so that there is still a term to read;
    // empty rows below get the same.
    std::string text = "minimize\n obj:" + (terms.count(p.objective) != 0 ? terms[p.objective] : " 0 x0") + "\nsubject to\n";
    size_t label = 0;
    auto row = [&](const std::string& lhs, const char* op, double value) {
        text += " r" + std::to_string(label++) + ":" + lhs + " " + op + " " + number(value) + "\n";
    };
    for (const std::string& r : p.rows) {
        const std::string lhs = terms.count(r) != 0 ? terms[r] : " 0 x0";
        const double b = p.rhs.count(r) != 0 ? p.rhs.at(r) : 0.0;
        const char s = p.sense.at(r);
        const double range = p.ranges.count(r) != 0 ? p.ranges.at(r) : 0.0;
        if (range == 0.0) {
            row(lhs, s == 'E' ? "=" : s == 'G' ? ">=" : "<=", b);
        } else {
            // Which side of the interval the right-hand side b is on. An L row with b = 4 and
            // range 2.5 becomes <= 4 and >= 1.5; an E row with b = 7 and range -3 becomes <= 7 and
            // >= 4. For L and G the sign of the range is ignored.
            const bool up = s == 'G' || (s == 'E' && range > 0);
            const double other = s == 'G' ? b + std::fabs(range) : s == 'L' ? b - std::fabs(range) : b + range;
            row(lhs, up ? ">=" : "<=", b);
            row(lhs, up ? "<=" : ">=", other);
        }
    }
    text += "bounds\n";
    for (const auto& f : p.bounds) {
        const std::string x = name(f[2]);
        const std::string v = f.size() > 3 ? number(std::stod(f[3])) : "";
        if (f[0] == "UP") text += " " + x + " <= " + v + "\n";
        if (f[0] == "LO") text += " " + x + " >= " + v + "\n";
        if (f[0] == "FX") text += " " + v + " <= " + x + " <= " + v + "\n";
        if (f[0] == "FR") text += " " + x + " free\n";
        if (f[0] == "MI") text += " " + x + " >= -inf\n";
        if (f[0] == "PL") text += " " + x + " <= inf\n";
    }
    return text + "end\n";
}

class NetlibTest : public ::testing::TestWithParam<std::string> {};

// Makes an absent folder visible as a skip, since NetlibTest then simply has no instances. The
// lower limit of 90 notices a folder that is there but incomplete.
TEST(NetlibFolderTest, IsPresent) {
    if (netlibFiles().empty()) GTEST_SKIP() << "the netlib folder " << kNetlib << " is absent: netlib tests skipped";
    EXPECT_GE(netlibFiles().size(), 90u);
}

TEST_P(NetlibTest, LoadsAndClosesWithTheCountsOfItsColumnsRowsAndRanges) {
    const std::filesystem::path path = kNetlib / (GetParam() + ".mps.gz");
    iotest::Solver s;
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    if (GetParam() == "forplan") {
        // Its names hold blanks, which fields separated by blanks cannot carry.
        EXPECT_EQ(iotest::errorOf([&] { s->loadEnvironment(path.string()); }),
                  "At line 5: 2 fields are required in the 'ROWS' section.");
        return;
    }
    s->loadEnvironment(path.string());
    // The file is read a second time here, apart from the solver's own loading by path, to get the
    // expected counts.
    const Program program = readProgram(gunzip(path));
    EXPECT_TRUE(s->model().isClosed());
    EXPECT_EQ(s->model().decisionCount(), program.columns.size() + program.boundOnlyColumns);
    EXPECT_EQ(s->model().constraintCount(), program.constraintCount());
    EXPECT_EQ(s->model().objectiveCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, NetlibTest, ::testing::ValuesIn(netlibFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // gtest allows letters, digits and underscores in test names, so a
                             // hyphen in a file name has to be replaced.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });
// With the folder absent the parameter list is empty, and gtest would report the suite as a
// failure without this line.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NetlibTest);

class NetlibLpTest : public ::testing::TestWithParam<std::string> {};

// A ranged row is one row in the MPS file and two in the LP text, yet the counts must agree,
// because constraintCount already counts it twice.
TEST_P(NetlibLpTest, TheLpFormLoadsToTheSameCounts) {
    const std::filesystem::path path = kNetlib / (GetParam() + ".mps.gz");
    // The names below are written out rather than taken from the folder, so each file has to be
    // looked for before it is read.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    const Program program = readProgram(gunzip(path));
    iotest::Solver s;
    std::istringstream in(lpText(program));
    readLpFile(s, in);
    EXPECT_TRUE(s->model().isClosed());
    EXPECT_EQ(s->model().decisionCount(), program.columns.size() + program.boundOnlyColumns);
    EXPECT_EQ(s->model().constraintCount(), program.constraintCount());
}

INSTANTIATE_TEST_SUITE_P(Files, NetlibLpTest,
                         ::testing::Values("afiro", "adlittle", "blend", "boeing2", "kb2", "recipe", "sc105", "share2b",
                                           "stocfor1", "vtpbase"));

}  // namespace
}  // namespace tarvek
