#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "modeler/QzpWords.h"
#include "../support/QzpModelSupport.h"

// The global functions of a module made from source code: their order, their
// own count and kind checks, and what they hand on.

namespace tarvek::qzp {
namespace {

using testing::QzpModelTest;

class GlobalFunctionsTest : public QzpModelTest {};

TEST_F(GlobalFunctionsTest, EveryModuleStartsWithTheSeventySevenInOrder) {
    for (VModule* module : {&mainModule(), freshModule()}) {
        ASSERT_GE(module->globalCount(), kGlobalFunctionNames.size());
        for (uint32_t i = 0; i < kGlobalFunctionNames.size(); ++i) {
            EXPECT_EQ(module->globalName(i)->view(), kGlobalFunctionNames[i]);
            EXPECT_TRUE(module->isReadOnly(i));
            EXPECT_EQ(module->globalValue(i).callKind(), kNativeCall);
        }
    }
    EXPECT_EQ(errorOf([&] { mainModule().storeGlobal(rt().intern("sum"), Value::integer(3)); }),
              "The global variable 'sum' for the module '__main__' is readonly and cannot be modified");
}

TEST_F(GlobalFunctionsTest, CountAndKindChecks) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"split(\"a,b\")", "Function 'split' takes 2 argument(s) but 1 were provided."},
        {"split(\"a\", 1)",
         "Function 'split' cannot handle argument of type 'int'. Argument of type 'string' is expected for argument #1."},
        {"length(5)",
         "Function 'length' cannot handle argument of type 'int'. Argument of type 'string' is expected for argument #0."},
        {"substring(\"abc\", 0, 1.0)",
         "Function 'substring' cannot handle argument of type 'double'. Argument of type 'int' is expected for "
         "argument #2."},
        {"substring(\"abc\", 0, 1, 2)", "Function 'substring' takes at most 3 argument(s) but 4 were provided."},
        {"substring(\"abc\")", "Function 'substring' takes at least 2 argument(s) but 1 were provided."},
        {"replace(\"a\", \"b\")", "Function 'replace' takes 3 argument(s) but 2 were provided."},
        {"toString()", "Function 'toString' takes 1 argument(s) but 0 were provided."},
        {"toInt(\"12x\")", "Cannot cast '12x' to qzint (max value allowed : 9223372036854775807, min value allowed : "
                           "-9223372036854775808)."},
        {"split(\"abc\", \"\")", "Delimiter is empty"},
        {"readInt(io.stdout)",
         "Function 'readInt' cannot handle argument of type 'file-writer'. A stream reader is expected for argument #0."},
        {"readln(io.stdin, 1)", "Function 'readln' takes at most 1 argument(s) but 2 were provided."},
        {"eof(3)", "Function 'eof' cannot handle argument of type 'int'. A stream reader is expected for argument #0."},
        {"close(0)",
         "Function 'close' cannot handle argument of type 'int'. A stream reader or a file writer is expected for "
         "argument #0."},
        {"openRead(1)",
         "Function 'openRead' cannot handle argument of type 'int'. Argument of type 'string' is expected for "
         "argument #0."},
        {"add({})", "Function 'add' takes at least 2 argument(s) but 1 were provided."},
        {"add({}, 1, 2)", "Function 'add' takes at most 2 argument(s) but 3 were provided."},
        {"add(1, 2)", "Function 'add' cannot handle argument of type 'int'. Argument of type 'map' is expected for "
                      "argument #0."},
        {"keys(\"k\")", "Function 'keys' cannot handle argument of type 'string'. Argument of type 'map' is expected "
                        "for argument #0."},
        {"count(3)", "Function 'count' can only handle argument of type map or qzexpression"},
        {"count(nil)", "Function 'count' can only handle argument of type map or qzexpression"},
        {"count({}, 1)", "Function 'count' takes 1 argument(s) but 2 were provided."},
        {"error()", "(error)"},
        {"error(\"stop here\")", "stop here"},
        {"error(1)", "Function 'error' cannot handle argument of type 'int'. Argument of type 'string' is expected for "
                     "argument #0."},
        {"error(\"a\", \"b\")", "Function 'error' takes at most 1 argument(s) but 2 were provided."},
        {"getValue(3)", "Function 'getValue' cannot handle argument of type 'int'. Argument of type 'qzexpression' is "
                        "expected for argument #0."},
        {"setValue(x, \"s\")", "A int or a double is expected but 'string' was found."},
        {"setValue(x, nil)", "A int or a double is expected but 'nil' was found."},
        {"setObjectiveBound(0.5, 1)", "Function 'setObjectiveBound' cannot handle argument of type 'double'. "
                                      "Argument of type 'int' is expected for argument #0."},
        {"setObjectiveBound(0, \"1\")", "Function 'setObjectiveBound' cannot handle argument of type 'string'. "
                                        "Argument of type 'int' or 'double' is expected for argument #1."},
        {"getSolutionStatus(1)", "Function 'getSolutionStatus' takes 0 argument(s) but 1 were provided."},
        {"getSolutionStatus()", "This method is only allowed in states Paused or Stopped (the model must be closed and "
                                "the solver must be paused or stopped)."},
        {"computeInconsistency()", "This method is only allowed in state Stopped (the model must be closed and the "
                                   "solver must be stopped)."},
        {"indexOf(\"abc\", \"b\")", "Operator 'indexOf' cannot handle argument of type 'string' : collection "
                                    "expression expected for argument #0."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(std::string("return ") + c.call + ";"), c.message) << c.call;
    }
}

TEST_F(GlobalFunctionsTest, StringsMapsAndText) {
    EXPECT_EQ(text(run("return split(\"a,,b\", \",\");")), "{0 : a, 1 : , 2 : b}");
    EXPECT_EQ(text(run("return toString(x) + toString(2.5) + toString(nil);")), "x2.5nil");
    EXPECT_EQ(run("return toInt(\" 12 \") + toDouble(\"0.5\");").d, 12.5);
    EXPECT_EQ(text(run("return trim(\"  t \") + substring(\"hello\", 1, 3) + substring(\"hello\", 3);")),
              "telllo");
    EXPECT_EQ(run("return length(\"abc\") * 10 + startsWith(\"ab\", \"a\") + endsWith(\"ab\", \"a\");").i, 31);
    EXPECT_EQ(text(run("return lowerCase(\"AbC\") + upperCase(\"AbC\") + replace(\"a-b-c\", \"-\", \"+\");")),
              "abcABCa+b+c");
    EXPECT_EQ(text(run("local m = map(1, \"a\"); add(m, 2.5); return m;")), "{0 : 1, 1 : a, 2 : 2.5}");
    EXPECT_EQ(text(run("local m = {b = 1, a = 2}; return toString(keys(m)) + toString(values(m));")),
              "{0 : a, 1 : b}{0 : 2, 1 : 1}");
    EXPECT_EQ(run("return count({}) + count({1, 2, 3});").i, 3);
    EXPECT_EQ(eval("count(list(3))"), "expr count(list(3))");
    EXPECT_EQ(failure("return count(io);").substr(0, 24), "Operator 'count' cannot ");
}

TEST_F(GlobalFunctionsTest, PrintingAndFiles) {
    std::string path = ::testing::TempDir() + "qzp_global_functions.txt";
    std::string out = runFunctionOutput("local w = openWrite(\"" + path + "\"); print(w, 1, \" \", 2.5); println(w);\n"
                                        "  println(w, \"second\", nil); print(); println(); print(\"to stdout\", w);\n"
                                        "  close(w);");
    EXPECT_EQ(out, "\nto stdoutstream-writer with file-output-stream on file: " + path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "1 2.5\r\nsecondnil\r\n");
    // A number takes the white space after it: the line end too.
    EXPECT_EQ(text(run("local r = openRead(\"" + path + "\"); local v = readInt(r) * 10; local d = readDouble(r);\n"
                       "  local s = readString(r); local e = eof(r); close(r);\n"
                       "  return toString(v) + \"|\" + toString(d) + \"|\" + s + \"|\" + toString(e);")),
              "10|2.5|secondnil|1");
    run("local w = openAppend(\"" + path + "\"); println(w, \"third\"); close(w);");
    EXPECT_EQ(text(run("local r = openRead(\"" + path + "\"); readln(r); readln(r); return readln(r);")), "third");
    std::remove(path.c_str());
}

TEST_F(GlobalFunctionsTest, SolutionAccess) {
    run("maximize x; minimize f; constraint x <= 4; qz.current.param.verbosity = 0; qz.current.model.close();");
    EXPECT_EQ(failure("setObjectiveBound(0, 2.5);"), "The objective bound must be an integer or a boolean for objective 0");
    run("setObjectiveBound(0, 2); setObjectiveBound(1, 1);");
    EXPECT_EQ(describe(run("return qz.current.param.getObjectiveBound(0);")), "int 2");
    EXPECT_EQ(describe(run("return qz.current.param.getObjectiveBound(1);")), "double 1");
    EXPECT_EQ(failure("setObjectiveBound(5, 2);"),
              "Objective with index 5 does not exist. Only indices from 0 to 1 are currently allowed.");
    run("setValue(x, 3); setValue(f, 0.25); setValue(b, true);");
    EXPECT_EQ(eval("getValue(x)"), "int 3");
    EXPECT_EQ(eval("getValue(f)"), "double 0.25");
    EXPECT_EQ(eval("getValue(b)"), "int 1");
    // Objective 0 (x = 3) is beyond its bound 2 and objective 1 (f) at its bound 1.
    EXPECT_EQ(eval("getSolutionStatus()"), "int 3");
    EXPECT_EQ(failure("setValue(x, 11);"), "Cannot set a decision outside of its bounds");
}

}  // namespace
}  // namespace tarvek::qzp
