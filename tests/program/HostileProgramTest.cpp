#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramRunner.h"

// Hostile programs, data files and model files given to the tarvek program:
// each run ends with exit code 1 and an error that says what and where (the
// function, file and line, the variable, the key, the token, the line or the
// byte offset of a file), and a setting that cannot work is refused before
// the program's functions run.

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

struct File {
    std::string name;
    std::string content;
};

struct HostileRun {
    std::string name;
    std::vector<File> files;
    std::vector<std::string> args;  // the first names the program or model file
    int exitCode;
    std::string out;     // a text standard output must hold, or ""
    std::string err;     // a text standard error must hold, or ""
    std::string before;  // a progress line that must not have been written, or ""
};

void PrintTo(const HostileRun& c, std::ostream* out) { *out << c.name; }

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// A model every program below may end with, so that only its fault fails it.
const std::string kModel = "function model() {\n  x <- bool();\n  maximize x;\n}\n";

// A small closed model in the text form, one token of interest per line:
// the lines 3 and 4 define the two decisions, 7 holds the operands of the
// second, 12 its value in the solution and 14 an advanced parameter.
const std::string kQzm =
    "<QZM01>\n"                            // 1
    "{\"expressions\"={\n"                 // 2
    "{\"type\"=\"bool\"},\n"               // 3
    "{\"type\"=\"bool\"}},\"operands\"={\n"  // 4
    "{},\n"                                // 5
    "{\n"                                  // 6
    "}},\"objectives\"={\n"                // 7
    "{\"idx\"=1,\"dir\"=\"maximize\"}},\n"  // 8
    "\"phases\"={},\n"                     // 9
    "\"solution\"={\"decisions\"={\n"      // 10
    "0,\n"                                 // 11
    "1\n"                                  // 12
    "}},\"parameters\"={\"advancedParams\"={\n"  // 13
    "\"useAdvancedFormats\"=0\n"           // 14
    "}}}\n";                               // 15

std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no '" + from + "' in the text");
    return text.substr(0, at) + to + text.substr(at + from.size());
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// The binary form: the root map, the cached property "expressions" (bytes 8
// to 23: its definition, then tag 19 and the index) and its map at byte 24.
const std::string kQzbStart = "<QZB01>" + bytes({16, 1}) + "expressions" +
                              bytes({0, 19, 0, 0, 16});

const std::string kMps =
    "NAME T\nROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\n R c1 4\nBOUNDS\n UP BND x 3\n UP BND nosuch 5\n"
    "ENDATA\n";

const std::string kReader =
    "use io;\nfunction input() {\n  r = io.openRead(\"data.txt\");\n  for [k in 1..reads] r.readInt();\n}\n" + kModel;

std::vector<HostileRun> cases() {
    const std::string nest = "Nesting too deep: parentheses, blocks, loops, conditions and operators nest at most a few";
    return {
        // Runaway recursion stops at the stack's bound, naming the call.
        {"recursion", {{"rec.qzp", "function f(n) { return f(n + 1); }\nfunction model() {\n  f(0);\n}\n"}},
         {"rec.qzp"}, 1,
         "Error: Stack overflow in the call of function 'f' at line 1, file 'rec.qzp': more than 1000000 values on "
         "the stack",
         "", ""},
        {"mutual_recursion",
         {{"mutual.qzp", "function g(n) { return h(n); }\nfunction h(n) {\n  return g(n) + 1;\n}\n"
                         "function model() {\n  g(0);\n}\n"}},
         {"mutual.qzp"}, 1, "Stack overflow in the call of function ", "", ""},
        // A recursion of many thousand frames still runs.
        {"deep_recursion",
         {{"deep.qzp", "function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1); }\n"
                       "function input() { println(depth(50000)); }\n" + kModel}},
         {"deep.qzp", "qzIterationLimit=10", "qzVerbosity=0"}, 0, "\n50000\n", "", ""},
        // Nesting a hundred thousand deep.
        {"nested_parentheses",
         {{"p.qzp", "function model() {\n  x = " + repeated("(", 100000) + "1" + repeated(")", 100000) + ";\n}\n"}},
         {"p.qzp"}, 1, "", "Error: At line 2, file 'p.qzp': " + nest, ""},
        {"nested_blocks", {{"b.qzp", "function model() {\n" + repeated("{", 100000) + repeated("}", 100000) + "\n}\n"}},
         {"b.qzp"}, 1, "", "Error: At line 2, file 'b.qzp': " + nest, ""},
        {"nested_ifs", {{"i.qzp", "function model() {\n" + repeated("if (true) ", 100000) + "x = 1;\n}\n"}},
         {"i.qzp"}, 1, "", "Error: At line 2, file 'i.qzp': " + nest, ""},
        {"nested_minus", {{"m.qzp", "function model() {\n  x = " + repeated("-", 100000) + "1;\n}\n"}},
         {"m.qzp"}, 1, "", "Error: At line 2, file 'm.qzp': " + nest, ""},
        // The culprit of a run-time error: an element by its map and key, the
        // callee of an indexed call, the double bound of a range.
        {"missing_key",
         {{"key.qzp", "function model() {\n  a = {1, 2, 3, 4};\n  x <- bool();\n  y <- x + a[-1];\n}\n"}},
         {"key.qzp"}, 1,
         "Error: Cannot apply '+' operator to types 'qzexpression' and 'nil'. (variable 'a' at key -1 is nil)\n"
         "    at function model (file: key.qzp, line: 4)",
         "", ""},
        {"misspelt_indexed_call",
         {{"summ.qzp", "function model() {\n  x[i in 0..2] <- bool();\n  s <- summ[i in 0..2](x[i]);\n}\n"}},
         {"summ.qzp"}, 1,
         "Error: Cannot call function on type 'nil'. Maybe, the function does not exist or the name is wrong ? "
         "(variable 'summ')\n    at function model (file: summ.qzp, line: 3)",
         "", ""},
        {"double_range_bound",
         {{"range.qzp", "function model() {\n  n = 2.5;\n  for [i in 0..n] x[i] <- bool();\n}\n"}},
         {"range.qzp"}, 1,
         "Error: Cannot apply '..' operator to types 'int' and 'double'. (variable 'n' is the double 2.5)\n"
         "    at function model (file: range.qzp, line: 3)",
         "", ""},
        // A float without a bound is stated with the largest double; the
        // refusal of an infinite one says so.
        {"infinite_float_bound", {{"free.qzp", "function model() {\n  x <- float(0, inf);\n}\n"}}, {"free.qzp"}, 1,
         "Error: Cannot use infinity as a double constant. (a float without a bound on a side takes the largest "
         "double there: float(0, 1.7976931348623157e308))\n    at function float (native function)\n"
         "    at function model (file: free.qzp, line: 2)",
         "", ""},
        // Data errors name the whole token, the data file and its line, and
        // the program's line.
        {"read_int_letters", {{"r.qzp", kReader}, {"data.txt", "1 2\n5x 6\n"}}, {"r.qzp", "reads=4"}, 1,
         "Error: Cannot convert the current token to int. (token '5x', file 'data.txt', line 2)\n"
         "    at function io.readInt (native function)\n    at function input (file: r.qzp, line: 4)",
         "", ""},
        {"read_int_fraction", {{"r.qzp", kReader}, {"data.txt", "5.5\n"}}, {"r.qzp", "reads=2"}, 1,
         "Error: Cannot convert the current token to int. (token '5.5', file 'data.txt', line 1)", "", ""},
        {"read_int_word", {{"r.qzp", kReader}, {"data.txt", "\n\nfive\n"}}, {"r.qzp", "reads=1"}, 1,
         "Error: Cannot convert the current token to int. (token 'five', file 'data.txt', line 3)", "", ""},
        {"read_int_end", {{"r.qzp", kReader}, {"data.txt", "1 2\n3\n"}}, {"r.qzp", "reads=4"}, 1,
         "Error: End of file reached. (file 'data.txt', after 3 values read)\n"
         "    at function io.readInt (native function)\n    at function input (file: r.qzp, line: 4)",
         "", ""},
        // Settings that cannot work are refused before the program runs.
        {"solution_file_in_no_folder", {{"s.qzp", kModel}}, {"s.qzp", "qzSolutionFile=/nonexistent/dir/x.sol"}, 1, "",
         "Error: Cannot open file [/nonexistent/dir/x.sol] for writing: No such file or directory (qzSolutionFile)",
         "Load s.qzp"},
        {"log_file_in_no_folder", {{"s.qzp", kModel}}, {"s.qzp", "qzLogFile=/nonexistent/dir/x.log"}, 1, "",
         "Error: Cannot open file [/nonexistent/dir/x.log] for writing: No such file or directory (qzLogFile)",
         "Load s.qzp"},
        {"negative_time_limit", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit=-1"}, 1, "",
         "Error: Argument timeLimit must be positive. (qzTimeLimit=-1)", "Load s.qzp"},
        {"negative_time_limit_in_map", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit=0:-3"}, 1, "",
         "Error: Argument timeLimit must be positive. (qzTimeLimit[0]=-3)", "Load s.qzp"},
        {"negative_iteration_limit", {{"s.qzp", kModel}}, {"s.qzp", "qzIterationLimit=-5"}, 1, "",
         "Error: Argument iterationLimit must be positive. (qzIterationLimit=-5)", "Load s.qzp"},
        {"no_threads", {{"s.qzp", kModel}}, {"s.qzp", "qzNbThreads=0"}, 1, "",
         "Error: Number of threads must be an integer between 1 and 1024. (qzNbThreads=0)", "Load s.qzp"},
        {"annealing_level", {{"s.qzp", kModel}}, {"s.qzp", "qzAnnealingLevel=10"}, 1, "",
         "Error: Annealing level must be an integer between 0 and 9. (qzAnnealingLevel=10)", "Load s.qzp"},
        // A 32-bit setting given a value beyond 32 bits is refused with the
        // value as typed, never cut to its low bits.
        {"threads_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzNbThreads=4294967297"}, 1, "",
         "Error: Number of threads must be an integer between 1 and 1024. (qzNbThreads=4294967297)", "Load s.qzp"},
        {"seed_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzSeed=4294967301"}, 1, "",
         "Error: qzSeed takes a 32-bit integer: at most 2147483647. (qzSeed=4294967301)", "Load s.qzp"},
        {"time_limit_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit=2147483648"}, 1, "",
         "Error: qzTimeLimit takes a 32-bit integer: at most 2147483647. (qzTimeLimit=2147483648)", "Load s.qzp"},
        {"time_limit_most_negative", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit=-9223372036854775808"}, 1, "",
         "Error: Argument timeLimit must be positive. (qzTimeLimit=-9223372036854775808)", "Load s.qzp"},
        {"time_limit_in_map_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit=0:4294967297"}, 1, "",
         "Error: qzTimeLimit[0] takes a 32-bit integer: at most 2147483647. (qzTimeLimit[0]=4294967297)",
         "Load s.qzp"},
        {"verbosity_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzVerbosity=4294967297"}, 1, "",
         "Error: qzVerbosity takes a 32-bit integer: at most 2147483647. (qzVerbosity=4294967297)", "Load s.qzp"},
        {"display_period_below_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeBetweenDisplays=-4294967295"}, 1, "",
         "Error: TimeBetweenDisplays must be an integer between 1 and 65535. (qzTimeBetweenDisplays=-4294967295)",
         "Load s.qzp"},
        {"seed_beyond_32_bits_from_param",
         {{"s.qzp", "function param() { qzSeed = 4294967301; }\n" + kModel}}, {"s.qzp"}, 1, "",
         "Error: qzSeed takes a 32-bit integer: at most 2147483647. (qzSeed=4294967301)", "Run solver"},
        // The 64-bit settings take their whole value.
        {"iteration_settings_of_64_bits",
         {{"s.qzp", "use qz;\n" + kModel + "function output() { println(qz.current.param.iterationBetweenTicks); }\n"}},
         {"s.qzp", "qzIterationLimit=4294967396", "qzIterationBetweenTicks=5000000000"}, 0,
         "iteration limit = 4294967396\n", "", ""},
        {"iteration_between_ticks_of_64_bits",
         {{"s.qzp", "use qz;\n" + kModel + "function output() { println(qz.current.param.iterationBetweenTicks); }\n"}},
         {"s.qzp", "qzIterationLimit=10", "qzIterationBetweenTicks=5000000000"}, 0, "\n5000000000\n", "", ""},
        {"advanced_value_beyond_32_bits", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=syncIterations:4294967297"},
         1, "",
         "Error: Invalid value (4294967297) for advanced parameter syncIterations : must be between -2147483648 and "
         "2147483647.",
         "Load s.qzp"},
        // Every refusal of an argument names it.
        {"empty_time_limit", {{"s.qzp", kModel}}, {"s.qzp", "qzTimeLimit="}, 1, "",
         "Error: Cannot cast '' to qzint (max value allowed : 9223372036854775807, min value allowed : "
         "-9223372036854775808). (argument 'qzTimeLimit=')",
         "Load s.qzp"},
        {"empty_advanced_value", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=dumpFile:"}, 1, "",
         "Error: Cannot cast '' to qzint (max value allowed : 9223372036854775807, min value allowed : "
         "-9223372036854775808). (argument 'qzAdvancedParams=dumpFile:')",
         "Load s.qzp"},
        {"integer_beyond_64_bits", {{"s.qzp", kModel}}, {"s.qzp", "v=99999999999999999999"}, 1, "",
         "Error: Cannot cast '99999999999999999999' to qzint (max value allowed : 9223372036854775807, min value "
         "allowed : -9223372036854775808). (argument 'v=99999999999999999999')",
         "Load s.qzp"},
        // A solver global's name in other capitals is a typo of it; a name
        // of the program's own in capitals is not.
        {"capitalised_solver_global", {{"s.qzp", kModel}}, {"s.qzp", "QzTimeLimit=1"}, 1, "",
         "Error: The argument 'QzTimeLimit' is not a solver global; did you mean 'qzTimeLimit'?", "Load s.qzp"},
        {"capitalised_solver_global_from_param", {{"s.qzp", "function param() { QZNBTHREADS = 4; }\n" + kModel}},
         {"s.qzp"}, 1, "", "Error: The global variable 'QZNBTHREADS' is not a solver global; did you mean 'qzNbThreads'?",
         "Run solver"},
        {"program_global_in_capitals", {{"s.qzp", "function input() { println(QZ_SIZE + 1); }\n" + kModel}},
         {"s.qzp", "QZ_SIZE=4", "qzIterationLimit=10"}, 0, "\n5\n", "", ""},
        // Advanced parameters: a typo names the parameter meant; a dump
        // file is refused with its parameter before the program runs.
        {"advanced_name_typo", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=globl:1"}, 1, "",
         "Error: The advanced parameter 'globl' does not exist; did you mean 'global'?", "Load s.qzp"},
        {"dump_file_no_writer_takes", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=dumpFile:x.txt"}, 1, "",
         "Error: The output file format is not recognized for [x.txt] (advanced parameter 'dumpFile' takes a name "
         "ending in .qzm, .qzb, .sol, .qzp or .dot, optionally followed by .gz)",
         "Load s.qzp"},
        {"dump_file_in_no_folder", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=dumpFile:/nonexistent/dir/d.qzm"},
         1, "",
         "Error: Cannot open file [/nonexistent/dir/d.qzm] for writing: No such file or directory (advanced parameter "
         "'dumpFile')",
         "Load s.qzp"},
        {"global_lp_dump_in_no_folder", {{"s.qzp", kModel}},
         {"s.qzp", "qzAdvancedParams=global:1,dumpGlobalLpFile:/nonexistent/dir/r.lp"}, 1, "",
         "Error: Cannot open file [/nonexistent/dir/r.lp] for writing: No such file or directory (advanced parameter "
         "'dumpGlobalLpFile')",
         "Load s.qzp"},
        {"global_lp_dump_no_writer_takes", {{"s.qzp", kModel}}, {"s.qzp", "qzAdvancedParams=dumpGlobalLpFile:r.qzm"},
         1, "",
         "Error: The output file format is not recognized for [r.qzm] (advanced parameter 'dumpGlobalLpFile' takes a "
         "name ending in .lp or .mps, optionally followed by .gz)",
         "Load s.qzp"},
        {"dump_file_from_param",
         {{"s.qzp", "function param() { qzAdvancedParams = {dumpFile = \"/nonexistent/d.qzm\"}; }\n" + kModel}},
         {"s.qzp"}, 1, "",
         "Error: Cannot open file [/nonexistent/d.qzm] for writing: No such file or directory (advanced parameter "
         "'dumpFile')",
         "Run solver"},
        // An integer bound that is the undefined value is refused with its
        // line; minus infinity, the integer above it, is a bound.
        {"int_bound_undefined",
         {{"u.qzp", "function model() {\n  x <- int(-9223372036854775807 - 1, 0);\n  maximize x;\n}\n"}}, {"u.qzp"}, 1,
         "Error: Int boundaries cannot be -9223372036854775808, the undefined value (the smallest bound is "
         "-9223372036854775807).\n    at function int (native function)\n    at function model (file: u.qzp, line: 2)",
         "", "Run solver"},
        {"int_upper_bound_undefined",
         {{"u.qzp", "function model() {\n  x <- int(0, -9223372036854775807 - 1);\n  maximize x;\n}\n"}}, {"u.qzp"}, 1,
         "Error: Int boundaries cannot be -9223372036854775808, the undefined value (the smallest bound is "
         "-9223372036854775807).\n    at function int (native function)\n    at function model (file: u.qzp, line: 2)",
         "", "Run solver"},
        {"int_bound_minus_infinity",
         {{"u.qzp", "function model() {\n  x <- int(-9223372036854775807, 0);\n  maximize x;\n}\n"}},
         {"u.qzp", "qzIterationLimit=100"}, 0, "Optimal solution: obj = 0", "", ""},
        // Set by the program: refused before the next function runs.
        {"no_threads_from_input", {{"s.qzp", "function input() { qzNbThreads = 0; }\n" + kModel}}, {"s.qzp"}, 1, "",
         "Error: Number of threads must be an integer between 1 and 1024. (qzNbThreads=0)", "Run model"},
        {"solution_file_from_model",
         {{"s.qzp", "function model() {\n  qzSolutionFile = \"/nonexistent/x.qzm\";\n  x <- bool();\n  maximize x;\n}\n"
                    "function param() { println(\"param ran\"); }\n"}},
         {"s.qzp"}, 1, "", "Error: Cannot open file [/nonexistent/x.qzm] for writing", "Run param"},
        // Model files: every refusal names its line or its byte offset.
        {"qzm_whole", {{"m.qzm", kQzm}}, {"m.qzm", "qzIterationLimit=10"}, 0, "Run solver", "", ""},
        {"qzm_malformed_number", {{"m.qzm", replaced(kQzm, "\"useAdvancedFormats\"=0", "\"useAdvancedFormats\"=1e+")}},
         {"m.qzm"}, 1, "", "Error: At line 14: '1e+' is not a valid number", ""},
        {"qzm_boolean_beyond_32_bits",
         {{"m.qzm", replaced(kQzm, "\"useAdvancedFormats\"=0", "\"useAdvancedFormats\"=-2147483649")}}, {"m.qzm"}, 1,
         "",
         "Error: At line 14: Invalid value (-2147483649) for advanced parameter useAdvancedFormats : must be between "
         "-2147483648 and 2147483647.",
         ""},
        {"qzm_unknown_operator", {{"m.qzm", replaced(kQzm, "{\"type\"=\"bool\"}}", "{\"type\"=\"\xff" "ool\"}}")}},
         {"m.qzm"}, 1, "", "Error: At line 4: The operator with name '\xff" "ool' does not exist", ""},
        {"qzm_no_type", {{"m.qzm", replaced(kQzm, "{\"type\"=\"bool\"}}", "{\"name\"=\"y\"}}")}}, {"m.qzm"}, 1, "",
         "Error: At line 4: Property 'type' is required to define an expression", ""},
        {"qzm_operand_index", {{"m.qzm", replaced(kQzm, "{\n}}", "{\n7}}")}}, {"m.qzm"}, 1, "",
         "Error: At line 7: Trying to get an expression with index out of bounds", ""},
        {"qzm_value_outside_bounds", {{"m.qzm", replaced(kQzm, "1\n}}", "7\n}}")}}, {"m.qzm"}, 1, "",
         "Error: At line 12: Cannot set a decision outside of its bounds", ""},
        // What the reader cannot use: a value read as another, a property given twice, a second section.
        {"qzm_sideways", {{"m.qzm", replaced(kQzm, "\"dir\"=\"maximize\"", "\"dir\"=\"sideways\"")}}, {"m.qzm"}, 1, "",
         "Error: At line 8: The direction 'sideways' of an objective is neither 'maximize' nor 'minimize'", ""},
        {"qzm_type_twice",
         {{"m.qzm", replaced(kQzm, "{\"type\"=\"bool\"},\n", "{\"type\"=\"const\",\"type\"=\"bool\"},\n")}},
         {"m.qzm"}, 1, "", "Error: At line 3: Property 'type' is given twice in an expression", ""},
        {"qzm_unknown_status",
         {{"m.qzm", replaced(kQzm, "\"solution\"={", "\"solution\"={\"status\"=\"wonderful\",")}}, {"m.qzm"}, 1, "",
         "Error: At line 10: The solution status 'wonderful' is none of 'inconsistent', 'infeasible', 'feasible' and "
         "'optimal'",
         ""},
        {"qzm_unknown_property",
         {{"m.qzm", replaced(kQzm, "{\"type\"=\"bool\"}},", "{\"type\"=\"bool\",\"colour\"=\"red\"}},")}}, {"m.qzm"},
         1, "", "Error: At line 4: Unknown property 'colour' in an expression", ""},
        {"qzm_second_expressions", {{"m.qzm", replaced(kQzm, "\"phases\"={},", "\"expressions\"={},\"phases\"={},")}},
         {"m.qzm"}, 1, "", "Error: At line 9: The section 'expressions' is given twice", ""},
        // A check of the close names the expression that fails it.
        {"qzm_array_operand",
         {{"m.qzm", replaced(replaced(kQzm, "{\"type\"=\"bool\"}},", "{\"type\"=\"bool\"},\n{\"type\"=\"array\"},\n"
                                                                   "{\"type\"=\"array\"}},"),
                             "{\n}}", "{\n},{1},{0,2}}")}},
         {"m.qzm"}, 1, "", "Error: At line 6: Operand 1 of expression array must be a numeric expression.", ""},
        {"qzb_wrong_tag", {{"m.qzb", kQzbStart + bytes({2})}}, {"m.qzb"}, 1, "",
         "Error: File is corrupted: wrong value type (at byte 25)", ""},
        {"qzb_cache_index", {{"m.qzb", kQzbStart + bytes({16, 18, 't', 'y', 'p', 'e', 0, 209, 9, 0})}}, {"m.qzb"},
         1, "", "Error: File is corrupted: wrong string cache index (at byte 32)", ""},
        {"qzb_cut", {{"m.qzb", kQzbStart}}, {"m.qzb"}, 1, "",
         "Error: Unexpected token. Token expected: 'end-map', token id in cache : 0 (at byte 25)", ""},
        // An MPS bound on a column that COLUMNS never declared.
        {"mps_undeclared_bound_column", {{"m.mps", kMps}}, {"m.mps", "qzAdvancedParams=useAdvancedFormats:1"}, 1, "",
         "Error: At line 11: The variable 'nosuch' was not declared in the COLUMNS section.", ""},
    };
}

class HostileProgramTest : public ::testing::TestWithParam<HostileRun> {};

TEST_P(HostileProgramTest, EndsWithItsErrorAndWhereItWasFound) {
    const HostileRun& c = GetParam();
    const fs::path folder = fs::temp_directory_path() / ("tarvek_hostile_program_" + c.name + "_" +
                                                         std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const File& f : c.files) {
        std::ofstream out(folder / f.name, std::ios::binary);
        out << f.content;
    }
    const ProgramRun run = runProgram(c.args, folder.string());
    fs::remove_all(folder);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    if (!c.out.empty()) {
        EXPECT_NE(normalized(run.out).find(c.out), std::string::npos) << run.out;
    }
    if (!c.err.empty()) {
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    if (!c.before.empty()) {
        EXPECT_EQ(run.out.find(c.before), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, HostileProgramTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<HostileRun>& info) { return info.param.name; });

// Under a memory cap, as on a machine shared with others: a recursion that
// never ends and a decision array of two billion entries each end with their
// error, naming the line, instead of taking all memory or aborting.
TEST(HostileProgramMemoryTest, RunawayRecursionAndAnOversizedArrayEndWithTheirErrorsUnderACap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#endif
    constexpr uint64_t kGigabyte = uint64_t{1} << 30;
    const fs::path folder = fs::temp_directory_path() / ("tarvek_memory_cap_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Run {
        std::string file;
        std::string program;
        std::string error;
        uint64_t cap;
    };
    const std::vector<Run> runs = {
        {"rec.qzp", "function f(n) { return f(n + 1); }\nfunction model() {\n  f(0);\n}\n",
         "Error: Stack overflow in the call of function 'f' at line 1, file 'rec.qzp'", 2 * kGigabyte},
        // Where the memory runs out differs with the cap: under 3 GB the
        // model fills it so far that printing the error needs the reserve.
        {"array.qzp",
         "function model() {\n  nbItems = 3;\n  for [i in 0..nbItems - -2147483649] x[i] <- bool();\n}\n",
         "Error: Out of memory\n    at function bool (native function)\n"
         "    at function model (file: array.qzp, line: 3)\n",
         2 * kGigabyte},
        {"array.qzp", "", "Error: Out of memory\n    at function bool (native function)\n", 3 * kGigabyte},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.file + " under " + std::to_string(r.cap >> 30) + " GB");
        if (!r.program.empty()) {
            std::ofstream out(folder / r.file);
            out << r.program;
        }
        const ProgramRun run = runProgram({r.file, "qzVerbosity=0"}, folder.string(), {}, r.cap);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.out.find(r.error), std::string::npos) << run.out << run.err;
        EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << run.err;
        EXPECT_LT(static_cast<uint64_t>(run.maxResidentKilobytes) * 1024, r.cap);
    }
    fs::remove_all(folder);
}

// Under a memory cap, more search threads than the room left for their
// stacks: the run ends with the error, not with an abort.
TEST(HostileProgramMemoryTest, ThreadsBeyondTheCapEndWithAnError) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#endif
    const fs::path folder = fs::temp_directory_path() / ("tarvek_thread_cap_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "k.qzp") << kModel;
    // 1024 stacks of even 1 MiB leave no room under 1 GiB.
    const ProgramRun run = runProgram({"k.qzp", "qzVerbosity=0", "qzNbThreads=1024"}, folder.string(), {},
                                      uint64_t{1} << 30);
    fs::remove_all(folder);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find("Error: Cannot start thread "), 0u) << run.err;
    EXPECT_NE(run.err.find(" of 1024 of the search: Resource temporarily unavailable. Ask for fewer threads."),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tarvek::program
