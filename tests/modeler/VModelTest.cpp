#include <string>
#include <vector>

#include "../support/QzpModelSupport.h"

// QZP values that become expressions: maps (filled at close), ranges,
// traced functions and QZP functions evaluated by the solver as native
// functions, on its search threads too.

namespace tarvek::qzp {
namespace {

using testing::QzpModelTest;

class VModelTest : public QzpModelTest {
protected:
    // The error of a body run in a runtime of its own (with b a boolean).
    std::string errorInFreshRuntime(const std::string& body) {
        VirtualMachine machine;
        ModuleRegistry& r = machine.registry();
        return errorOf([&] {
            AutoRef<VInputStream> stream(new testing::StringInputStream(
                r.rootType(), "use qz; use math;\nfunction t() { b <- bool(); " + body + " }", 1 << 20));
            ParseContext context(*r.mainModule(), stream.get(), r.intern("t.qzp"));
            context.parseModule();
            Value receiver;
            Value result;
            machine.callFunction(result, r.mainModule()->globalValue(*r.mainModule()->findGlobal(r.intern("t"))),
                                 &receiver + 1, 0);
            EXPECT_EQ(machine.callDepth(), 0u);
        });
    }

    // Closes the model the way a program does, with an objective if it has
    // none and quietly.
    void close() {
        run("if (qz.current.model.nbObjectives == 0) minimize x;\n"
            "  qz.current.param.verbosity = 0; qz.current.model.close();");
    }
    // Solves the closed model on `threads` threads for `iterations` iterations.
    void solve(int threads, int iterations) {
        run("local p = qz.current.param; p.nbThreads = " + std::to_string(threads) +
            "; p.verbosity = 0; p.seed = 3;\n"
            "  local phase = qz.current.createPhase(); phase.iterationLimit = " +
            std::to_string(iterations) + "; qz.current.solve();");
    }
};

TEST_F(VModelTest, MapsBecomeArraysFilledAtClose) {
    run("m = {}; m[0] = 5; m[1] <- x; m[2] = 2.5; a <- m; again <- m; m[3] = true;\n"
        "  n = {{1, 2}, {3, 4}}; grid <- n; z <- n[x][y];");
    // Used twice, one array; empty until the model closes.
    EXPECT_EQ(eval("a.index == again.index"), "int 1");
    EXPECT_EQ(eval("a"), "expr array()");
    close();
    EXPECT_EQ(eval("a"), "expr array(5, x, 2.5, 1)");
    EXPECT_EQ(eval("grid"), "expr array(array(1, 2), array(3, 4))");
    // A map indexed by an expression is an AT over the map's array.
    EXPECT_EQ(eval("z"), "expr at(array(array(1, 2), array(3, 4)), x, y)");
}

TEST_F(VModelTest, MapsThatCannotBecomeArraysFailAtClose) {
    struct Case {
        const char* map;
        const char* reason;
    };
    const Case cases[] = {
        {"{1: 5}", "The first key must be 0. Key found: '1'"},
        {"{0: 5, 2: 6}", "Keys are not in a continuous range. Next key expected '1', key found: '2'"},
        {"{k = 5}", "All keys must be integers. Type found: 'string'"},
        {"{\"s\"}", "Values must be doubles, integers, booleans, maps or expressions. Type found: 'string'"},
        {"{{0, {1: 2}}}", "The first key must be 0. Key found: '1'"},
    };
    // The map is read at close; the message says where the program used it.
    for (const Case& c : cases) {
        EXPECT_EQ(errorInFreshRuntime(std::string("m <- ") + c.map + "; qz.current.model.close();"),
                  std::string("Cannot convert the map to a solver expression: ") + c.reason +
                      " (map used at line 2, file 't.qzp')")
            << c.map;
    }
}

TEST_F(VModelTest, ACloseErrorSaysWhichLineBuiltTheExpressionItNames) {
    // array(w) of a two-level map is an array of three levels, which one
    // index cannot read: the close names the AT expression by its index.
    std::string e = errorInFreshRuntime(
        "x <- int(0, 1);\n"
        "w[0][0] = 1; w[1][0] = 2;\n"
        "z <- array(w)[x];\n"
        "minimize z; qz.current.model.close();");
    ASSERT_EQ(e.rfind("expression #", 0), 0u) << e;
    std::string index = e.substr(12, e.find(' ', 12) - 12);
    EXPECT_NE(e.find("(type = at) is applied to an array of dimension 3"), std::string::npos) << e;
    const std::string note = " (expression #" + index + " built at line 4, file 't.qzp')";
    ASSERT_GE(e.size(), note.size());
    EXPECT_EQ(e.substr(e.size() - note.size()), note) << e;
}

TEST_F(VModelTest, RangesAndTracedFunctions) {
    EXPECT_EQ(eval("sum(2..4, i => i * x)"), "expr sum(range(2, 5), function(argument(), prod(argument(), x)))");
    EXPECT_EQ(eval("prod(0..1, function(i) { return 3; })"), "expr prod(range(0, 2), function(argument(), 3))");
    EXPECT_EQ(eval("max(0..1, i => 2.5)"), "expr max(range(0, 2), function(argument(), 2.5))");
    // Each conversion traces the function again.
    EXPECT_EQ(describe(run("local g = i => i + 1; local s <- sum(0..1, g); local t <- sum(0..1, g);\n"
                           "  return s.getOperand(1).index != t.getOperand(1).index;")),
              "int 1");
    EXPECT_EQ(failure("sum(0..1, i => \"abc\");"),
              "The function must return a number or a value of type qzexpression but abc provided.");
}

TEST_F(VModelTest, QzpFunctionsEvaluatedAsNativeFunctions) {
    // Integer arguments arrive as ints, others as doubles; true counts as 1.
    run("g = function(a, b) { if (a is int && b is double) return a * 10 + b; return -1; };\n"
        "  nf <- nativeFunction(g); same <- nativeFunction(g); v <- call(nf, x, f);\n"
        "  k <- call(nativeFunction(function(a) { return a == 3; }), x);");
    EXPECT_EQ(eval("nf.index == same.index"), "int 1");
    close();
    run("setValue(x, 3); setValue(f, 0.5);");
    EXPECT_EQ(eval("getValue(v)"), "double 30.5");
    EXPECT_EQ(eval("getValue(k)"), "double 1");
}

TEST_F(VModelTest, NativeFunctionFailuresKeepTheirText) {
    struct Case {
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"function(a) { return \"no\"; }", "Native function '<anonymous>' must return a boolean, an integer or a double"},
        {"function(a) { throw \"refused\"; }", "refused"},
        {"function(a) { error(\"by error\"); }", "by error"},
        {"function(a, b) { return 1; }", "Function '<anonymous>' takes 2 argument(s) but 1 were provided."},
        {"toString", "Native function 'toString' must return a boolean, an integer or a double"},
    };
    for (const Case& c : cases) {
        std::string body = std::string("v <- call(nativeFunction(") + c.function +
                           "), b); minimize b; qz.current.param.verbosity = 0; qz.current.model.close();\n"
                           "  getValue(v);";
        EXPECT_EQ(errorInFreshRuntime(body), c.message) << c.function;
    }
}

TEST_F(VModelTest, NativeFunctionsOnSearchThreadsTakeTheInterpreterLock) {
    // The cost is the native function's, counted in a QZP global: without
    // the lock the threads would race on the counter and the runtime's stack.
    run("calls = 0; cost = function(a, b) { calls += 1; return (a - 7) * (a - 7) + (b - 3) * (b - 3); };\n"
        "  minimize call(nativeFunction(cost), x, y);");
    close();
    solve(4, 4000);
    EXPECT_EQ(eval("getValue(x) * 10 + getValue(y)"), "int 73");
    EXPECT_GT(run("return calls;").i, 1000);
    EXPECT_EQ(vm.callDepth(), 0u);
}

TEST_F(VModelTest, SharedMarksGrowWithTheModel) {
    VModel& m = qz().model();
    EXPECT_FALSE(m.isShared(1000));
    run("for [i in 0..199] w[i] <- bool();");
    m.markShared(150);
    EXPECT_TRUE(m.isShared(150));
    EXPECT_FALSE(m.isShared(149));
    EXPECT_FALSE(m.isShared(1 << 30));
}

}  // namespace
}  // namespace tarvek::qzp
