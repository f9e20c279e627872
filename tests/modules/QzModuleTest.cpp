/*
 * Runs short scripts against the solver held in qz.current and compares the returned value or the
 * failure text. Most tests first build a model while it is open, check what that state refuses,
 * then call close() and go on with what needs a closed model. Globals set in one run() are read by
 * later ones, so the statements of a test must stay in their order. Several checks pack
 * independent results into one integer, one decimal digit each, so that a wrong digit points at
 * the part that failed.
 */
#include <string>

#include "../support/QzpModelSupport.h"

// The module qz: its globals and enumerations, the members of the solver,
// model, expression, parameter, phase, statistics, solution, inconsistency,
// vector and collection values, their state refusals and conversions, and
// QZP callbacks.

namespace tarvek::qzp {
namespace {

using testing::QzpModelTest;

class QzModuleTest : public QzpModelTest {
protected:
    // Adds an objective on x before closing, so each closed model here has at least one. In a test
    // that adds no other, index 0 is thus the only objective a phase can be given. The verbosity
    // is set to 0 before the model closes.
    void close() { run("maximize x; qz.current.param.verbosity = 0; qz.current.model.close();"); }
};

// An open model gives both refusals. This one guards reads that need a closed model, such as the
// solution, the statistics or the type of an expression; the next one guards changes, such as
// setting a value or a parameter, and also solve() and open().
constexpr const char* kPausedOrStopped =
    "This method is only allowed in states Paused or Stopped (the model must be closed and the solver must be paused "
    "or stopped).";
constexpr const char* kStopped =
    "This method is only allowed in state Stopped (the model must be closed and the solver must be stopped).";

TEST_F(QzModuleTest, GlobalsAndEnumerations) {
    EXPECT_EQ(failure("qz.current = 1;"), "The global variable 'current' for the module 'qz' is readonly and cannot be modified");
    // Only the first seven characters are compared, which leaves the rest of the model's
    // description free to change.
    EXPECT_EQ(text(run("return qz.current;")).substr(0, 7), "Model: ");
    EXPECT_EQ(text(run("return qz.operators[14];")), "IF");
    EXPECT_EQ(text(run("return qz.operators[47];")), "RANGE");
    EXPECT_EQ(text(run("return qz.operators.NATIVE_FUNCTION.ordinal;")), "43");
    // Two ordinals are checked through their sum, so this line alone does not show which one
    // changed if it fails.
    EXPECT_EQ(text(run("return qz.states.STOPPED.ordinal + qz.callbackTypes.ITERATION_TICKED.ordinal;")), "7");
    EXPECT_EQ(text(run("return qz.status.OPTIMAL;")), "OPTIMAL");
    EXPECT_EQ(text(run("return qz.objectiveDirections[1];")), "MAXIMIZE");
    EXPECT_EQ(text(run("return qz.current.state;")), "MODELING");
    // A method read without a call prints with the module's name and not its class's. The error
    // texts in the tests below follow the same form, as in 'qz.getConstraint'.
    EXPECT_EQ(text(run("return qz.current.model.addObjective;")), "(native-function qz.addObjective)");
}

TEST_F(QzModuleTest, ModelMembers) {
    run("local m = qz.current.model; m.addObjective(qz.objectiveDirections.MAXIMIZE, x + y);\n"
        "  m.addObjective(qz.objectiveDirections.MINIMIZE, f); m.addConstraint(x <= y); five <- m.createConstant(5);\n"
        "  half <- m.createConstant(0.5);");
    // Two objectives, one constraint and the four decisions x, y, b and f give 200 + 10 + 4.
    EXPECT_EQ(run("return qz.current.model.nbObjectives * 100 + qz.current.model.nbConstraints * 10 + "
                  "qz.current.model.nbDecisions;").i,
              214);
    EXPECT_EQ(eval("qz.current.model.getObjective(0)"), "expr sum(x, y)");
    // f was made after the constants 0 and 10 of x's bounds, x, y, b and the
    // constant 1 of its own bound (a builder makes its operands first).
    EXPECT_EQ(run("return qz.current.model.getObjective(1).index;").i, 6);
    EXPECT_EQ(text(run("return qz.current.model.getObjectiveDirection(0);")), "MAXIMIZE");
    EXPECT_EQ(text(run("local d = {}; for [k, v in qz.current.model.objectiveDirections] d[k] = v; return d;")),
              "{0 : MAXIMIZE, 1 : MINIMIZE}");
    EXPECT_EQ(eval("qz.current.model.getConstraint(0)"), "expr leq(x, y)");
    EXPECT_EQ(eval("qz.current.model.getDecision(3)"), "expr f");
    EXPECT_EQ(eval("qz.current.model.decisions[1]"), "expr y");
    EXPECT_EQ(run("return qz.current.model.objectives.count();").i, 2);
    // The two nearest indices outside the range are tried: -1 below the first and count() just
    // after the last.
    EXPECT_EQ(failure("return qz.current.model.expressions[-1];"), "Index out of bounds");
    EXPECT_EQ(failure("local e = qz.current.model.expressions; return e[e.count()];"), "Index out of bounds");
    struct Case {
        const char* body;
        const char* message;
    };
    // Enumerations are separate types, so a state is refused where an objective direction is
    // expected. The range in the getExpression row follows from the model: indices 0 to 6 run up
    // to f, then come sum(x, y), leq(x, y) and the constants 5 and 0.5, 11 expressions in all.
    // Creating one more expression above changes that text. In the last row x already has its two
    // bounds as operands, so one more makes 3.
    const Case cases[] = {
        {"qz.current.model.getConstraint();", "Function 'qz.getConstraint' takes 1 argument(s) but 0 were provided."},
        {"qz.current.model.getConstraint(2147483648);", "The integer for argument #0 is out of bounds."},
        {"qz.current.model.addObjective(x, qz.objectiveDirections.MAXIMIZE);",
         "Function 'qz.addObjective' cannot handle argument of type 'qzexpression'. Argument of type "
         "'objective-directions' is expected for argument #0."},
        {"qz.current.model.addObjective(qz.states.MODELING, x);",
         "Function 'qz.addObjective' cannot handle argument of type 'state'. Argument of type 'objective-directions' "
         "is expected for argument #0."},
        {"qz.current.model.nbDecisions = 3;", "Cannot assign a value to the readonly member 'nbDecisions'."},
        {"qz.current.model.getConstraint(5);",
         "Constraint with index 5 does not exist. Only indices from 0 to 0 are currently allowed."},
        {"qz.current.model.getExpression(1000);", "exprIndex with index 1000 does not exist. Only indices from 0 to "
                                                  "10 are currently allowed."},
        {"qz.current.model.createConstant(\"5\");",
         "Cannot find an overloaded function for 'qz.createConstant' with 1 arguments of types: string"},
        {"qz.current.model.open();", kStopped},
        {"x.addOperand(1);", "Number of operands is too large for expression #2 (type = int, name = x): at most 2 "
                             "operands are expected but 3 provided."},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.body), c.message) << c.body;
    close();
    // The type tests need a closed model, so the two constants made earlier are checked only now.
    // Each answer is 1, giving 10 + 1.
    EXPECT_EQ(run("return five.isInt() * 10 + half.isDouble();").i, 11);
    EXPECT_EQ(failure("qz.current.model.addConstraint(x < 3);"),
              "This method is only allowed in state Modeling (the model must not be closed).");
    // Closing left the solver stopped, the state that open() demands. The same call was refused
    // above while the model was still open.
    run("qz.current.model.open();");
    EXPECT_EQ(run("return qz.current.model.isClosed();").i, 0);
}

TEST_F(QzModuleTest, ExpressionMembers) {
    // s starts as sum(x, y), grows to five operands, then has its first two replaced by 7 and b. u
    // is a second sum over x and y that stays untouched; it serves below as an integer expression
    // that is not a decision.
    run("s <- x + y; s.addOperand(2); s.addOperand(0.5); s.addOperand(f); s.setOperand(0, 7); s.setOperand(1, b);\n"
        "  u <- x + y;");
    EXPECT_EQ(eval("s"), "expr sum(7, b, 2, 0.5, f)");
    EXPECT_EQ(eval("s.getOperand(4)"), "expr f");
    // Only x.isDecision() holds, giving 100. s is neither a decision nor a constant, and assigning
    // it to a global did not give it a name.
    EXPECT_EQ(run("return s.isDecision() * 1000 + x.isDecision() * 100 + s.isConstant() * 10 + s.isNamed();").i, 100);
    EXPECT_EQ(text(run("return x.info;")), "  decision : true, constraint : false, objective : false\n");
    EXPECT_EQ(failure("s.setOperand(9, 1);"), "Operands with index 9 does not exist. Only indices from 0 to 4 are currently allowed.");
    EXPECT_EQ(failure("s.isInt();"), kPausedOrStopped);
    EXPECT_EQ(failure("s.value = 1;"), kStopped);
    close();
    run("setValue(x, 2); setValue(b, 1); setValue(f, 0.5); x.value = 4;");
    // The operands 7, b = 1, 2, 0.5 and f = 0.5 add up to 11. x is no longer an operand of s, so
    // its new value 4 plays no part. The result is a double because some operands are.
    EXPECT_EQ(eval("s.value"), "double 11");
    EXPECT_EQ(run("return s.isDouble() * 10 + b.isBool();").i, 11);
    // The type of the expression is checked before whether it is a decision. u is an integer sum,
    // passes the first check and fails the second; s is a double sum and already fails the first.
    EXPECT_EQ(failure("u.value = 1;"), "Only decisions can be set.");
    EXPECT_EQ(failure("s.value = 1;"), "Cannot use this method. The given expression must be boolean or integer.");
    EXPECT_EQ(failure("x.value = \"a\";"), "A int or a double is expected but 'string' was found.");
    EXPECT_EQ(failure("x.name = \"y\";"), "This method is only allowed in state Modeling (the model must not be closed).");
}

TEST_F(QzModuleTest, SolverValuesAreMadeOnFirstUse) {
    EXPECT_EQ(failure("return qz.current.solution;"), kPausedOrStopped);
    EXPECT_EQ(failure("return qz.current.statistics;"), kPausedOrStopped);
    EXPECT_EQ(failure("return qz.current.statistics.nbIterations;"), kPausedOrStopped);
    // With the model open, 0 is refused for the state and not for its range, while 2.0 in the next
    // check is refused for its type. So the order is conversion, then state, then range. The range
    // message for 0 appears only after close().
    EXPECT_EQ(failure("qz.current.param.nbThreads = 0;"), kStopped);
    EXPECT_EQ(failure("qz.current.param.nbThreads = 2.0;"), "An integer is expected for member 'nbThreads' but 'double' was found");
    EXPECT_EQ(failure("qz.current.solve();"), kStopped);
    // createPhase reads the number of phases first, which the open model refuses.
    EXPECT_EQ(failure("qz.current.createPhase();"), kPausedOrStopped);
    // Equality here means the same object: the solver hands out one parameter value however often
    // it is asked. The solution and the statistics behave alike once the model is closed.
    EXPECT_EQ(run("return qz.current.param == qz.current.param;").i, 1);
    close();
    EXPECT_EQ(run("return qz.current.solution == qz.current.solution;").i, 1);
    EXPECT_EQ(run("return qz.current.statistics == qz.current.statistics;").i, 1);
    EXPECT_EQ(failure("qz.current.param.nbThreads = 0;"), "Number of threads must be an integer between 1 and 1024.");
    EXPECT_EQ(failure("qz.current.param.annealingLevel = 10;"), "Annealing level must be an integer between 0 and 9.");
    EXPECT_EQ(failure("qz.current.param.seed = -1;"), "Argument seed must be positive.");
    // 3000000000 does not fit in 32 bits and is stopped by the binding's conversion, before any
    // range rule of the parameter itself. iterationBetweenTicks holds a 64-bit number and takes
    // 5000000000 just below.
    EXPECT_EQ(failure("qz.current.param.timeBetweenDisplays = 3000000000;"),
              "The given integer is out of bounds for member 'timeBetweenDisplays'.");
    run("local p = qz.current.param; p.nbThreads = 3; p.seed = 9; p.iterationBetweenTicks = 5000000000;\n"
        "  p.logFile = \"\";");
    EXPECT_EQ(run("local p = qz.current.param; return p.nbThreads * 100 + p.seed;").i, 309);
    EXPECT_EQ(run("return qz.current.param.iterationBetweenTicks;").i, 5000000000);
    EXPECT_EQ(text(run("return qz.current.param.logFile;")), "");
    // Phases: created in order, one value per index.
    EXPECT_EQ(run("local a = qz.current.createPhase(); local b = qz.current.createPhase();\n"
                  "  return (qz.current.getPhase(1) == b) * 100 + (qz.current.getPhase(0) == a) * 10 + qz.current.nbPhases;")
                  .i,
              112);
    // Zero is an accepted limit, and each of the four members reads back as 0, so any nonzero sum
    // means that a write was lost or changed. The negative limit is refused further down.
    EXPECT_EQ(run("local p = qz.current.getPhase(1); p.timeLimit = 0; p.iterationLimit = 0; p.enabled = false;\n"
                  "  p.optimizedObjective = 0; return p.timeLimit + p.iterationLimit + p.enabled + p.optimizedObjective;")
                  .i,
              0);
    EXPECT_EQ(failure("local p = qz.current.getPhase(0); p.timeLimit = -1;"), "Argument timeLimit must be positive.");
    EXPECT_EQ(failure("local p = qz.current.getPhase(0); p.enabled = 2;"),
              "A boolean is expected for member 'enabled' but 'int' was found");
    EXPECT_EQ(failure("local p = qz.current.getPhase(0); p.optimizedObjective = 3;"),
              "Objective with index 3 does not exist. Only indices from 0 to 0 are currently allowed.");
    EXPECT_EQ(failure("qz.current.getPhase(2);"),
              "phaseIndex with index 2 does not exist. Only indices from 0 to 1 are currently allowed.");
    // The vector yields the same phase object as getPhase, which gives 10, plus a count of 2.
    EXPECT_EQ(run("local v = qz.current.phases; return (v[1] == qz.current.getPhase(1)) * 10 + v.count();").i, 12);
    // The solver and each phase have statistics of their own, and a phase keeps returning the same
    // one.
    EXPECT_EQ(run("return qz.current.statistics != qz.current.getPhase(0).statistics;").i, 1);
    EXPECT_EQ(run("local p = qz.current.getPhase(0); return p.statistics == p.statistics;").i, 1);
    // A closed model is not enough for info: no solve has run in this test.
    EXPECT_EQ(failure("return qz.current.info;"), "This method cannot be called if the solver has not been started at least once.");
}

TEST_F(QzModuleTest, SolutionsCollectionsAndInconsistencies) {
    // The two constraints on x contradict each other, which makes the model infeasible whatever l
    // holds. numbers is an array, used below as an expression without a value.
    run("l <- list(5); constraint count(l) == 3; constraint x >= 8; constraint x <= 6; numbers <- array(1, 2);");
    close();
    EXPECT_EQ(text(run("return qz.current.solution;")), "solution");
    EXPECT_EQ(text(run("return qz.current.solution.status;")), "INCONSISTENT");
    // The values are added in one run and read back in the next through getValue(l). The
    // collection is therefore a view of the solution and not a copy that ends with the script.
    run("local c = qz.current.solution.getValue(l); c.add(3); c.add(1);");
    EXPECT_EQ(text(run("local c = getValue(l); local o = {}; for [k, v in c] o[k] = v; return o;")), "{0 : 3, 1 : 1}");
    // count() is 2, the element at position 1 is 1 and the count function gives 2 again: 200 + 10
    // + 2.
    EXPECT_EQ(run("local c = getValue(l); return c.count() * 100 + c[1] * 10 + count(c);").i, 212);
    EXPECT_EQ(failure("getValue(l).add(1.0);"),
              "Function 'qz.add' cannot handle argument of type 'double'. Argument of type 'int' is expected for "
              "argument #0.");
    run("getValue(l).clear();");
    EXPECT_EQ(run("return count(getValue(l));").i, 0);
    EXPECT_EQ(failure("qz.current.solution.getValue(numbers);"), "This expression doesn't have any value");
    // The core of x >= 8 and x <= 6.
    EXPECT_EQ(run("local a = qz.current.computeInconsistency(); local b = qz.current.computeInconsistency();\n"
                  "  return a != b;")
                  .i,
              1);
    // The constraint on the size of l takes no part in the conflict, so it is not among the
    // causes.
    EXPECT_EQ(run("return qz.current.computeInconsistency().nbCauses;").i, 2);
    // GEQ (10) and LEQ (11), in the core's order.
    EXPECT_EQ(run("local c = qz.current.computeInconsistency(); local n = 0;\n"
                  "  for [v in c.causes] n += v.operator.ordinal; return n;")
                  .i,
              21);
    EXPECT_EQ(failure("local c = qz.current.computeInconsistency(); c.getCause(c.nbCauses);"),
              "Cause with index 2 does not exist. Only indices from 0 to 1 are currently allowed.");
}

TEST_F(QzModuleTest, CallbacksFollowTheirParameterCount) {
    // The three functions differ in how many parameters they declare, and each call passes only as
    // many as declared: record gets the solver and the type, once gets just the type, none gets
    // nothing. once is registered twice for the same event on purpose, to show that duplicates are
    // kept.
    run("events = {}; record = function(solver, type) { add(events, toString(type) + \":\" + toString(solver.state)); };\n"
        "  once = function(type) { add(events, \"one:\" + toString(type)); };\n"
        "  none = function() { add(events, \"none\"); };\n"
        "  local t = qz.callbackTypes; qz.current.addCallback(t.PHASE_STARTED, record);\n"
        "  qz.current.addCallback(t.PHASE_ENDED, record); qz.current.addCallback(t.PHASE_ENDED, once);\n"
        "  qz.current.addCallback(t.PHASE_ENDED, once); qz.current.addCallback(t.PHASE_STARTED, none);");
    EXPECT_EQ(failure("qz.current.addCallback(qz.objectiveDirections.MINIMIZE, none);"),
              "Function 'qz.addCallback' cannot handle argument of type 'objective-directions'. Argument of type "
              "'callback-types' is expected for argument #0.");
    // Being callable is not enough: a native function such as math.sqrt is refused, and only
    // functions written in a script are taken.
    EXPECT_EQ(failure("qz.current.addCallback(qz.callbackTypes.DISPLAY, math.sqrt);"),
              "Function 'qz.addCallback' cannot handle argument of type 'native-function'. Argument of type "
              "'user-function' is expected for argument #1.");
    close();
    // The limit of 10 iterations ends the phase, and a single phase means one start and one end in
    // the list.
    run("local p = qz.current.createPhase(); p.iterationLimit = 10; qz.current.solve();");
    // Callbacks of one event run in the order they were added, and the duplicate runs twice.
    // During a callback the solver reports PAUSED.
    EXPECT_EQ(text(run("return events;")),
              "{0 : PHASE_STARTED:PAUSED, 1 : none, 2 : PHASE_ENDED:PAUSED, 3 : one:PHASE_ENDED, 4 : one:PHASE_ENDED}");
    // One removal drops both registrations of the pair; a second finds none.
    EXPECT_EQ(run("return qz.current.removeCallback(qz.callbackTypes.PHASE_ENDED, once);").i, 1);
    EXPECT_EQ(run("return qz.current.removeCallback(qz.callbackTypes.PHASE_ENDED, once);").i, 0);
    // A removal matches the type and the function together. record is registered, but not for
    // DISPLAY, so nothing is removed.
    EXPECT_EQ(run("return qz.current.removeCallback(qz.callbackTypes.DISPLAY, record);").i, 0);
    // The callbacks look up the global events at each call, so replacing the map is enough to
    // start a new record.
    run("events = {}; qz.current.solve();");
    EXPECT_EQ(text(run("return events;")), "{0 : PHASE_STARTED:PAUSED, 1 : none, 2 : PHASE_ENDED:PAUSED}");
    // A callback taking three parameters fails at the first event, with its text.
    run("qz.current.addCallback(qz.callbackTypes.PHASE_STARTED, function(a, b, c) {});");
    // Two arguments are the most a callback is given, so a third parameter cannot be filled. The
    // error raised inside the callback leaves through solve() and reaches the script that called
    // it.
    EXPECT_EQ(failure("qz.current.solve();"), "Function '<anonymous>' takes 3 argument(s) but 2 were provided.");
    // The error has passed through a script function, the native solve() and the calling script.
    // Every call frame must have been dropped on the way, or the next run would start too deep.
    EXPECT_EQ(vm.callDepth(), 0u);
}

}  // namespace
}  // namespace tarvek::qzp
