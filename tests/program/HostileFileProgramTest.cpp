#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRunner.h"

// Hostile LP and MPS files given to the tarvek program with the LP/MIP task
// on, as a user runs them: files cut short in every section, empty files,
// numbers that are infinite, beyond the range of a double or malformed,
// negative fixed bounds and infinite integer bounds. Each run either fails
// with its error ("Error: " and the message naming the line, exit code 1) or
// ends with the correct status of the model it reads; none outlives its
// time limit by much.
//
// The models are one small MIP in both formats: maximise 5x + 4y + 3z over
// 2x + 3y + z <= 8, 4x + y + 2z <= 11, 3x + 4y + 2z <= 13, x binary, y and z
// integer, y >= 0, -2 <= z <= 3. Its optimum, by enumeration of x, y and z,
// is 18 at (1, 1, 3); with z fixed at -2 it is 7 at (1, 2, -2).

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimit = 2;
// What a run may take beyond its limit on a loaded machine: starting the
// program, the model's close, the end of the search threads.
constexpr double kMargin = 20.0;

const std::string kLp =
    "\\ A small MIP\n"                  // 1
    "Maximize\n"                        // 2
    " obj: 5 x + 4 y + 3 z\n"           // 3
    "Subject To\n"                      // 4
    " c1: 2 x + 3 y + z <= 8\n"         // 5
    " c2: 4 x + y + 2 z <= 11\n"        // 6
    " c3: 3 x + 4 y + 2 z <= 13\n"      // 7
    "Bounds\n"                          // 8
    " -2 <= z <= 3\n"                   // 9
    "Generals\n"                        // 10
    " y\n"                              // 11
    " z\n"                              // 12
    "Binaries\n"                        // 13
    " x\n"                              // 14
    "End\n";                            // 15

const std::string kMps =
    "* A small MIP\n"                                                    // 1
    "NAME          SMALL\n"                                              // 2
    "OBJSENSE\n"                                                         // 3
    "    MAX\n"                                                          // 4
    "ROWS\n"                                                             // 5
    " N  obj\n"                                                          // 6
    " L  c1\n"                                                           // 7
    " L  c2\n"                                                           // 8
    " L  c3\n"                                                           // 9
    "COLUMNS\n"                                                          // 10
    "    x         obj       5              c1        2\n"               // 11
    "    x         c2        4              c3        3\n"               // 12
    "    MARKER    'MARKER'  'INTORG'\n"                                 // 13
    "    y         obj       4              c1        3\n"               // 14
    "    y         c2        1              c3        4\n"               // 15
    "    z         obj       3              c1        1\n"               // 16
    "    z         c2        2              c3        2\n"               // 17
    "    MARKER    'MARKER'  'INTEND'\n"                                 // 18
    "RHS\n"                                                              // 19
    "    RHS       c1        8              c2        11\n"              // 20
    "    RHS       c3        13\n"                                       // 21
    "BOUNDS\n"                                                           // 22
    " BV BND       x\n"                                                  // 23
    " UP BND       y         1000\n"                                     // 24
    " LO BND       z         -2\n"                                       // 25
    " UP BND       z         3\n"                                        // 26
    "ENDATA\n";                                                          // 27

// The text up to (not including) the first occurrence of marker.
std::string cutBefore(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no '" + marker + "' in the text");
    return text.substr(0, at);
}

// The text with the first occurrence of from replaced by to.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no '" + from + "' in the text");
    return text.substr(0, at) + to + text.substr(at + from.size());
}

struct HostileCase {
    std::string name;     // the test's name and the file's, with its extension
    std::string content;
    std::string error;    // the message after "Error: ", or empty
    std::string status;   // a line the output must hold when there is no error
    std::string unlike;   // a text the output must not hold
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const std::string kEnd = "The END keyword is expected but END-OF-FILE was found.";
const std::string kEndata = "The section ENDATA is expected but the end of the file was found.";
const std::string kRange = " is out of range: coefficients must be finite and at most 1e20 in magnitude.";

std::vector<HostileCase> lpCases() {
    return {
        {"whole.lp", kLp, "", "Optimal solution: obj = 18", ""},
        {"empty.lp", "", "At line 1: The file is empty.", "", ""},
        {"blank.lp", "\n\n  \n", "At line 3: The file is empty.", "", ""},
        // Cut short in every section: what a cut loses (a row, a bound, the
        // integrality of y and z) is unknown, so the file is refused.
        {"cut_after_sense.lp", cutBefore(kLp, " obj:"), "At line 2: " + kEnd, "", ""},
        {"cut_in_objective.lp", cutBefore(kLp, " 3 z\nSubject"),
         "At line 3: A variable name or a number is expected in linear expression but END-OF-FILE was found.", "",
         ""},
        {"cut_after_objective.lp", cutBefore(kLp, "Subject"), "At line 3: " + kEnd, "", ""},
        {"cut_in_row.lp", cutBefore(kLp, " 11\n"),
         "At line 6: A number is expected on the right side of the constraint but END-OF-FILE was found.", "", ""},
        {"cut_in_number.lp", cutBefore(kLp, "1\n c3"), "At line 6: " + kEnd, "", ""},
        {"cut_before_bounds.lp", cutBefore(kLp, "Bounds"), "At line 7: " + kEnd, "", ""},
        {"cut_in_bounds.lp", cutBefore(kLp, " 3\nGenerals"),
         "At line 9: A number is expected for the bound, but END-OF-FILE was found.", "", ""},
        {"cut_before_generals.lp", cutBefore(kLp, "Generals"), "At line 9: " + kEnd, "", ""},
        {"cut_in_generals.lp", cutBefore(kLp, " z\nBinaries"), "At line 11: " + kEnd, "", ""},
        {"cut_in_binaries.lp", cutBefore(kLp, " x\nEnd"), "At line 13: " + kEnd, "", ""},
        {"cut_in_end.lp", cutBefore(kLp, "d\n"), "At line 15: " + kEnd, "", ""},
        // Numbers.
        {"inf_coefficient.lp", replaced(kLp, "3 y + z <= 8", "inf y + z <= 8"),
         "At line 5: The coefficient 'inf' of the variable 'y' in the constraint 'c1'" + kRange, "", ""},
        {"infinity_objective.lp", replaced(kLp, "5 x", "Infinity x"),
         "At line 3: The coefficient 'Infinity' of the variable 'x' in the objective 'obj'" + kRange, "", ""},
        {"overflow_coefficient.lp", replaced(kLp, "4 y + 2 z <= 13", "1e400 y + 2 z <= 13"),
         "At line 7: The coefficient '1e400' of the variable 'y' in the constraint 'c3'" + kRange, "", ""},
        {"huge_coefficient.lp", replaced(kLp, "3 z\n", "3e25 z\n"),
         "At line 3: The coefficient '3e25' of the variable 'z' in the objective 'obj'" + kRange, "", ""},
        {"malformed_exponent.lp", replaced(kLp, "4 x + y", "4e+ x + y"),
         "At line 6: '4e+ x + y + 2 z <= 11' is not a valid number", "", ""},
        // "nan" is no number in this format, but a name: two names in a row.
        {"nan_coefficient.lp", replaced(kLp, "3 y + z <= 8", "nan y + z <= 8"),
         "At line 5: A relational operator ('=', '>=', '<=', '>', '<') is expected but variable 'y' was found.", "", ""},
        {"infinite_lower_bound.lp", replaced(kLp, " -2 <= z <= 3", " inf <= z <= 3"),
         "At line 9: The lower bound of the variable 'z' cannot be +infinity.", "", ""},
        // An infinite right-hand side: a row that always holds, or never.
        {"rhs_plus_infinity.lp", replaced(kLp, "<= 8", "<= 1e400"), "", "Optimal solution: obj = 18", ""},
        {"rhs_never_holds.lp", replaced(kLp, "<= 8", ">= inf"),
         "At line 5: The right-hand side of the constraint 'c1' cannot be +infinity.", "", ""},
        // What the format does not say, or says twice.
        {"two_objectives.lp", replaced(kLp, "Subject To\n", "Minimize\n obj2: x\nSubject To\n"),
         "At line 4: Only one objective is supported, but a second objective section (MINIMIZE keyword) was found; "
         "the first is at line 2.",
         "", ""},
        {"objective_constant.lp", replaced(kLp, "3 z\n", "3 z + 7\n"),
         "At line 3: A constant term ('7') is not supported in the objective 'obj': a number must be followed by a "
         "variable name, but 'SUBJECT TO' keyword was found.",
         "", ""},
        {"subject_to_with_stop.lp", replaced(kLp, "Subject To", "s.t."),
         "At line 4: 's.t.' is not a spelling of the SUBJECT TO keyword: write 'subject to', 'such that', 's.t', "
         "'st.' or 'st'.",
         "", ""},
        // Variables the model cannot take: the line that made them so.
        {"binary_bounds.lp", replaced(kLp, " -2 <= z <= 3\n", " -2 <= z <= 3\n x <= 2\n"),
         "At line 15: Bounds of binary variable must be [0, 1] but [0, 2] was found (variable 'x')", "", ""},
        {"semi_continuous.lp", replaced(kLp, "End\n", "Semi-continuous\n w\nEnd\n"),
         "At line 16: Semi-continuous variables are not supported (variable 'w')", "", ""},
        {"bounds_without_value.lp", replaced(kLp, " -2 <= z <= 3", " 2.5 <= z <= 2.75"),
         "At line 12: The bounds [2.5, 2.75] of the integer variable 'z' leave it no value", "", ""},
        // Bounds the writers write: a negative fixed column, infinite bounds.
        {"negative_fixed.lp", replaced(kLp, " -2 <= z <= 3", " z = -2"), "", "Optimal solution: obj = 7", ""},
        {"infinite_bounds.lp", replaced(kLp, " -2 <= z <= 3", " -2 <= z <= 3\n -inf <= y <= +inf"), "",
         "Optimal solution: obj = 18", ""},
        {"free_integer.lp", replaced(kLp, " -2 <= z <= 3", " -2 <= z <= 3\n y free"), "", "Optimal solution: obj = 18",
         ""},
        // Unbounded: y free and x - 3y >= 1 let x - y grow without end.
        {"unbounded_free_integer.lp",
         "Maximize\n obj: x - y\nSubject To\n c1: x - 3 y >= 1\nBounds\n y free\nGenerals\n x\n y\nEnd\n", "", "",
         "Optimal solution"},
        {"unbounded_infinite_upper.lp",
         "Minimize\n obj: - x\nSubject To\n c1: x - 3 y >= 1\nBounds\n x <= +inf\n y <= +inf\nGenerals\n x\n y\nEnd\n",
         "", "", "Optimal solution"},
    };
}

std::vector<HostileCase> mpsCases() {
    return {
        {"whole.mps", kMps, "", "Optimal solution: obj = 18", ""},
        {"empty.mps", "", "At line 1: The file is empty.", "", ""},
        {"comments.mps", "* nothing\n\n", "At line 2: The file is empty.", "", ""},
        {"cut_after_name.mps", cutBefore(kMps, "OBJSENSE"), "At line 2: " + kEndata, "", ""},
        {"cut_in_objsense.mps", cutBefore(kMps, "    MAX"), "At line 4: The sense of the objective is missing.", "",
         ""},
        {"cut_in_rows.mps", cutBefore(kMps, " L  c2"), "At line 7: " + kEndata, "", ""},
        {"cut_before_columns.mps", cutBefore(kMps, "COLUMNS"), "At line 9: " + kEndata, "", ""},
        {"cut_in_columns.mps", cutBefore(kMps, "    y         c2"), "At line 14: " + kEndata, "", ""},
        {"cut_in_column_line.mps", cutBefore(kMps, "        3\n    MARKER    'MARKER'  'INTORG'"),
         "At line 12: 3 or 5 fields are required in the 'COLUMNS' section.", "", ""},
        {"cut_in_markers.mps", cutBefore(kMps, "    MARKER    'MARKER'  'INTEND'"), "At line 17: " + kEndata, "", ""},
        {"cut_in_rhs.mps", cutBefore(kMps, "    RHS       c3"), "At line 20: " + kEndata, "", ""},
        {"cut_in_bounds.mps", cutBefore(kMps, " LO BND"), "At line 24: " + kEndata, "", ""},
        {"cut_before_endata.mps", cutBefore(kMps, "ENDATA"), "At line 26: " + kEndata, "", ""},
        {"cut_in_endata.mps", cutBefore(kMps, "TA\n"),
         "At line 27: A section name (such as NAME, ROWS, COLUMNS, ...) is expected  but 'ENDA' was found.", "", ""},
        {"no_rows.mps", "NAME          SMALL\nENDATA\n", "At line 2: The section 'ROWS' is missing.", "", ""},
        {"no_columns.mps", cutBefore(kMps, "COLUMNS") + "ENDATA\n", "At line 10: The section 'COLUMNS' is missing.", "",
         ""},
        // Numbers.
        {"overflow_coefficient.mps", replaced(kMps, "c1        2\n", "c1        1e400\n"),
         "At line 11: The coefficient '1e400' of the variable 'x' in the constraint 'c1'" + kRange, "", ""},
        {"negative_overflow_objective.mps", replaced(kMps, "obj       4 ", "obj       -1e400 "),
         "At line 14: The coefficient '-1e400' of the variable 'y' in the objective 'obj'" + kRange, "", ""},
        {"huge_coefficient.mps", replaced(kMps, "c3        3\n", "c3        2.5e20\n"),
         "At line 12: The coefficient '2.5e20' of the variable 'x' in the constraint 'c3'" + kRange, "", ""},
        {"inf_coefficient.mps", replaced(kMps, "c3        3\n", "c3        inf\n"),
         "At line 12: 'inf' is not a valid number", "", ""},
        {"infinity_coefficient.mps", replaced(kMps, "c3        3\n", "c3        Infinity\n"),
         "At line 12: 'Infinity' is not a valid number", "", ""},
        {"nan_coefficient.mps", replaced(kMps, "c3        3\n", "c3        nan\n"),
         "At line 12: 'nan' is not a valid number", "", ""},
        {"malformed_exponent.mps", replaced(kMps, "c3        3\n", "c3        1e+\n"),
         "At line 12: '1e+' is not a valid number", "", ""},
        {"infinite_lower_bound.mps", replaced(kMps, "z         -2", "z         1e400"),
         "At line 25: The lower bound of the variable 'z' cannot be +infinity.", "", ""},
        {"rhs_plus_infinity.mps", replaced(kMps, "c1        8 ", "c1        1e400 "), "", "Optimal solution: obj = 18",
         ""},
        {"rhs_never_holds.mps", replaced(replaced(kMps, " L  c1", " G  c1"), "c1        8 ", "c1        1e400 "),
         "At line 20: The right-hand side of the constraint 'c1' cannot be +infinity.", "", ""},
        // The objective row's right-hand side is minus the objective's constant (CBC, maximising, reads 22 too).
        {"objective_rhs.mps", replaced(kMps, "    RHS       c3        13\n", "    RHS       c3        13   obj  -4\n"),
         "", "Optimal solution: obj = 22", ""},
        // Lines that could mean two programs.
        {"duplicate_row.mps", replaced(kMps, " L  c3\n", " L  c3\n G  c1\n"),
         "At line 10: The row 'c1' was already declared in the ROWS section.", "", ""},
        {"duplicate_entry.mps", replaced(kMps, "c3        3\n", "c1        3\n"),
         "At line 12: The variable 'x' has a second entry in the constraint 'c1'.", "", ""},
        {"split_column.mps",
         replaced(kMps, "    MARKER    'MARKER'  'INTEND'\n",
                  "    MARKER    'MARKER'  'INTEND'\n    y         obj       1\n"),
         "At line 19: The variable 'y' was already declared in the COLUMNS section: the entries of a column must be "
         "consecutive.",
         "", ""},
        {"binary_bounds.mps",
         replaced(kMps, " UP BND       y         1000\n", " UP BND       y         1000\n UP BND       x         2\n"),
         "At line 25: Bounds of binary variable must be [0, 1] but [0, 2] was found (variable 'x')", "", ""},
        // Bounds: a negative fixed column, infinite integer bounds.
        {"negative_fixed.mps", replaced(kMps, " LO BND       z         -2\n UP BND       z         3\n",
                                        " FX BND       z         -2\n"),
         "", "Optimal solution: obj = 7", ""},
        {"free_integer.mps", replaced(kMps, " UP BND       y         1000", " FR BND       y"), "",
         "Optimal solution: obj = 18", ""},
        {"infinite_integer_upper.mps", replaced(kMps, "y         1000", "y         1e400"), "",
         "Optimal solution: obj = 18", ""},
        {"integer_plus_infinity.mps", replaced(kMps, " UP BND       y         1000", " PL BND       y"), "",
         "Optimal solution: obj = 18", ""},
        // Unbounded: minimise -x over x - 3y >= 1, x and y integers without upper bounds.
        {"unbounded_integer.mps",
         "NAME U\nROWS\n N obj\n G c1\nCOLUMNS\n M 'MARKER' 'INTORG'\n x obj -1 c1 1\n y c1 -3\n M 'MARKER' 'INTEND'\n"
         "RHS\n R c1 1\nBOUNDS\n PL B x\n PL B y\nENDATA\n",
         "", "", "Optimal solution"},
    };
}

class HostileFileProgramTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFileProgramTest, FailsWithItsErrorOrEndsWithItsStatusWithinItsLimit) {
    const HostileCase& c = GetParam();
    const fs::path folder = fs::temp_directory_path() / ("tarvek_hostile_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        std::ofstream out(folder / c.name, std::ios::binary);
        out << c.content;
    }
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram({c.name, "qzAdvancedParams=useAdvancedFormats:1,global:1",
                                       "qzTimeLimit=" + std::to_string(kTimeLimit), "qzNbThreads=1"},
                                      folder.string());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Loading wrote nothing beside the file.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    fs::remove_all(folder);
    EXPECT_EQ(files, 1u);
    EXPECT_LT(seconds, kTimeLimit + kMargin);
    if (!c.error.empty()) {
        EXPECT_EQ(run.exitCode, 1) << run.out;
        // The message, then only blank lines.
        const std::string expected = "Error: " + c.error + "\n";
        EXPECT_EQ(run.err.substr(0, expected.size()), expected);
        EXPECT_EQ(run.err.find_first_not_of("\n", expected.size()), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("solution:"), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (!c.status.empty()) {
            EXPECT_NE(run.out.find(c.status + "\n"), std::string::npos) << run.out;
        }
    }
    if (!c.unlike.empty()) {
        EXPECT_EQ(run.out.find(c.unlike), std::string::npos) << run.out;
    }
}

std::vector<HostileCase> allCases() {
    std::vector<HostileCase> cases = lpCases();
    const std::vector<HostileCase> mps = mpsCases();
    cases.insert(cases.end(), mps.begin(), mps.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileProgramTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace tarvek::program
