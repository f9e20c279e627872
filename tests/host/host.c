/*
 * A host program over the public header and the shared library only: it
 * installs the exception callback, creates and deletes solvers, builds a
 * model with every operator, prints it, closes and reopens it, and checks
 * that every misuse reaches the callback with its code, message, file,
 * function and line while the function returns its neutral value.
 */
#include <api/qzapi.h>

#include "hostcheck.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

/* The last report of the exception callback. */
static struct {
    /* Grows with each report and goes back to zero only in expectReport, so it holds the number of
       reports nobody has accounted for yet. */
    int count;
    int code;
    char message[1024];
    char file[256];
    char function[256];
    int line;
    void* userData;
} last;

/* Only its address is used: expectReport compares it with the pointer the callback received, which
   shows that the user data given at installation comes through unchanged. */
static int userDataTag;

static void onError(QzErrorCode code, const char* message, const char* file, const char* function, int line,
                    void* userData) {
    /* Counting instead of setting a flag lets expectReport tell one report from two raised by the
       same call. */
    ++last.count;
    last.code = (int)code;
    /* The texts are copied because expectReport reads them after the callback has returned;
       anything longer than the field is cut by snprintf and would then fail the comparison. */
    snprintf(last.message, sizeof last.message, "%s", message);
    snprintf(last.file, sizeof last.file, "%s", file);
    snprintf(last.function, sizeof last.function, "%s", function);
    last.line = line;
    last.userData = userData;
}

/* Checks that exactly one report arrived since the last call, with these fields. */
static void expectReport(int line, int code, const char* function, const char* message) {
    /* The library's own line number is only required to be positive, so edits that shift lines in
       the entry point leave these checks alone, while its file name is compared exactly. */
    int ok = last.count == 1 && last.code == code && strcmp(last.function, function) == 0 &&
             strcmp(last.message, message) == 0 && strcmp(last.file, "src/api/entrypoint.cpp") == 0 &&
             last.line > 0 && last.userData == &userDataTag;
    /* Counted by hand instead of through CHECK, so that the failure text can name the line of the
       calling test and show the expected report beside the received one. */
    ++checks;
    if (!ok) {
        ++failures;
        fprintf(stderr, "host.c:%d: expected report %d %s \"%s\", got %d report(s): %d %s %s:%d \"%s\"\n", line, code,
                function, message, last.count, last.code, last.function, last.file, last.line, last.message);
    }
    /* Cleared on failure too, otherwise one wrong report would make every later expectation fail
       as well. */
    last.count = 0;
}
/* Has to be a macro: __LINE__ then expands to the line of the test that uses it. */
#define EXPECT_REPORT(code, function, message) expectReport(__LINE__, code, function, message)
/* Leaves the count as it is, so a stray report found here also spoils the next EXPECT_REPORT,
   which would see two. */
#define EXPECT_NO_REPORT() CHECK(last.count == 0)

/* Gives the call operator a function to refer to. The tests here close the model but never solve
   it, so the constant result is not compared with anything. */
static double nativeHalf(BSolver* solver, ExternalBuffer* buffer, void* userData) {
    (void)solver;
    (void)buffer;
    (void)userData;
    return 0.5;
}

/* Operands are expression indices, not numbers, which is why literals go through constant() first.
   Refused operands are not noticed here; they show up as reports in last. With n equal to 0 the
   array is never touched, so NULL is fine. */
static int expr(BSolver* s, QzOperator op, int n, const int* operands) {
    int e = qz_create_expression(s, op);
    int k;
    for (k = 0; k < n; ++k) qz_expr_add_operand(s, e, operands[k]);
    return e;
}
/* Expands to two arguments, the count and the array: OPS(c0, c10) passes 2 and {c0, c10}. The copy
   inside sizeof is not evaluated. An empty list does not work here, hence the explicit 0, NULL for
   expressions without operands. */
#define OPS(...) (sizeof((int[]){__VA_ARGS__}) / sizeof(int)), (int[]){__VA_ARGS__}

static int constant(BSolver* s, long long v) { return qz_create_int_constant(s, v); }

/* A model that uses every one of the 48 operators. */
static void buildEveryOperator(BSolver* s) {
    /* These six integers and the two doubles on the lines below are the eight constants in the
       expected model text; another distinct value changes that count. */
    int c0 = constant(s, 0), c1 = constant(s, 1), c2 = constant(s, 2), c3 = constant(s, 3), c5 = constant(s, 5);
    int c10 = constant(s, 10);
    int d0 = qz_create_double_constant(s, 0.0), d15 = qz_create_double_constant(s, 1.5);
    int x = expr(s, QZ_OP_BOOL, 0, NULL);
    int y = expr(s, QZ_OP_INT, OPS(c0, c10));
    /* z ranges over 0 to 1.5, so its square root is real and its tangent stays short of the pole
       near 1.571. Zero is included, where a logarithm has no finite value; the log below takes the
       constant 1.5 instead. */
    int z = expr(s, QZ_OP_FLOAT, OPS(d0, d15));
    int l1 = expr(s, QZ_OP_LIST, OPS(c5));
    int l2 = expr(s, QZ_OP_LIST, OPS(c5));
    int sub = expr(s, QZ_OP_SUB, OPS(y, c1));
    int prod = expr(s, QZ_OP_PROD, OPS(y, z));
    int mx = expr(s, QZ_OP_MAX, OPS(y, z));
    int mn = expr(s, QZ_OP_MIN, OPS(y, c3));
    int eq = expr(s, QZ_OP_EQ, OPS(y, c3));
    int neq = expr(s, QZ_OP_NEQ, OPS(y, c3));
    int geq = expr(s, QZ_OP_GEQ, OPS(y, c1));
    int leq = expr(s, QZ_OP_LEQ, OPS(y, c10));
    int gt = expr(s, QZ_OP_GT, OPS(z, d0));
    int lt = expr(s, QZ_OP_LT, OPS(z, c2));
    int iif = expr(s, QZ_OP_IIF, OPS(x, y, z));
    int not_ = expr(s, QZ_OP_NOT, OPS(x));
    int and_ = expr(s, QZ_OP_AND, OPS(x, eq));
    int or_ = expr(s, QZ_OP_OR, OPS(x, neq));
    int xor_ = expr(s, QZ_OP_XOR, OPS(x, geq));
    int abs_ = expr(s, QZ_OP_ABS, OPS(sub));
    int dist = expr(s, QZ_OP_DIST, OPS(y, c5));
    int div = expr(s, QZ_OP_DIV, OPS(y, c2));
    int mod = expr(s, QZ_OP_MOD, OPS(y, c3));
    int xs = expr(s, QZ_OP_ARRAY, OPS(c0, c1, c2));
    int ys = expr(s, QZ_OP_ARRAY, OPS(c0, c10, c5));
    int at = expr(s, QZ_OP_AT, OPS(xs, c1));
    int scalar = expr(s, QZ_OP_SCALAR, OPS(xs, ys));
    int ceil_ = expr(s, QZ_OP_CEIL, OPS(z));
    int floor_ = expr(s, QZ_OP_FLOOR, OPS(z));
    int round_ = expr(s, QZ_OP_ROUND, OPS(z));
    int sqrt_ = expr(s, QZ_OP_SQRT, OPS(z));
    int log_ = expr(s, QZ_OP_LOG, OPS(d15));
    int exp_ = expr(s, QZ_OP_EXP, OPS(z));
    int pow_ = expr(s, QZ_OP_POW, OPS(z, c2));
    int cos_ = expr(s, QZ_OP_COS, OPS(z));
    int sin_ = expr(s, QZ_OP_SIN, OPS(z));
    int tan_ = expr(s, QZ_OP_TAN, OPS(z));
    int pw = expr(s, QZ_OP_PIECEWISE, OPS(xs, ys, z));
    int count = expr(s, QZ_OP_COUNT, OPS(l1));
    int indexOf = expr(s, QZ_OP_INDEXOF, OPS(l1, c2));
    int partition = expr(s, QZ_OP_PARTITION, OPS(l1, l2));
    int disjoint = expr(s, QZ_OP_DISJOINT, OPS(l1, l2));
    int nf = qz_create_native_function(s, nativeHalf, NULL);
    int call = expr(s, QZ_OP_CALL, OPS(nf, y));
    int arg = expr(s, QZ_OP_ARGUMENT, 0, NULL);
    /* The argument appears twice in the body, which makes the function a square. The function
       expression lists the argument before the body, and the sum below pairs it with the range to
       add up the squares. */
    int body = expr(s, QZ_OP_PROD, OPS(arg, arg));
    int fn = expr(s, QZ_OP_FUNCTION, OPS(arg, body));
    int range = expr(s, QZ_OP_RANGE, OPS(c0, c5));
    int fold = expr(s, QZ_OP_SUM, OPS(range, fn));
    /* Total, feasible, partition and disjoint together reach every expression built above, so
       closing the model covers all of them. */
    int total = expr(s, QZ_OP_SUM, OPS(x, y, z, prod, mx, mn, iif, abs_, dist, div, mod, at, scalar, ceil_, floor_,
                                       round_, sqrt_, log_, exp_, pow_, cos_, sin_, tan_, pw, count, indexOf, call,
                                       fold));
    /* not_ wants x false while and_ wants it true, so no assignment satisfies this constraint.
       That is enough for building, printing and closing, but the model is no example to solve. */
    int feasible = expr(s, QZ_OP_AND, OPS(leq, gt, lt, not_, and_, or_, xor_));
    qz_add_constraint(s, feasible);
    qz_add_constraint(s, partition);
    qz_add_constraint(s, disjoint);
    qz_add_objective(s, total, QZ_OBJECTIVE_MAXIMIZE);
    qz_expr_set_name(s, x, "x");
    qz_expr_set_name(s, total, "total");
}

static void testEveryOperator(void) {
    BSolver* s = qz_create_solver();
    char text[1024];
    int length, op, seen[48] = {0}, e, n;
    buildEveryOperator(s);
    EXPECT_NO_REPORT();
    n = qz_nb_expressions(s);
    for (e = 0; e < n; ++e) {
        op = (int)qz_expr_get_operator(s, e);
        CHECK(op >= 0 && op < 48);
        /* CHECK records a failure and carries on, so the range is tested again to keep the index
           inside seen. */
        if (op >= 0 && op < 48) seen[op] = 1;
    }
    for (op = 0; op < 48; ++op) CHECK(seen[op]);
    length = qz_model_to_string(s, text, sizeof text);
    /* A length below the buffer size leaves room for the terminator that printf and strcmp rely
       on. */
    CHECK(length > 0 && length < (int)sizeof text);
    printf("%s", text);
    /* The counts follow from buildEveryOperator: the five decisions are x, y, z, l1 and l2, and
       the 119 operands include 28 of total and 7 of feasible. Adding one expression there changes
       this text. */
    CHECK(strcmp(text,
                 "Model: \n"
                 "  expressions = 60, operands = 119\n"
                 "  decisions = 5 (bool = 1, int = 1, float = 1, list = 2),\n"
                 "  constraints = 3, objectives = 1, constants  = 8\n") == 0);
    qz_close(s);
    EXPECT_NO_REPORT();
    CHECK(qz_is_closed(s));
    CHECK(qz_get_state(s) == QZ_STATE_STOPPED);
    qz_open(s);
    CHECK(!qz_is_closed(s));
    CHECK(qz_get_state(s) == QZ_STATE_MODELING);
    qz_close(s);
    CHECK(qz_is_closed(s));
    EXPECT_NO_REPORT();
    qz_delete_solver(s);
}

/* The steps share one solver and depend on their order, because the messages quote indices handed
   out on creation: c7 is #0, the zero double #1, x #2, y #3 and sum #4. Refused creations use up
   no index. */
static void testMisuse(void) {
    BSolver* s = qz_create_solver();
    char buffer[64];
    int x, y, sum, c7;
    CHECK(s != NULL);

    CHECK(qz_get_state(NULL) == QZ_STATE_MODELING);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_get_state", "Argument solver cannot be null.");
    qz_delete_solver(NULL);
    EXPECT_NO_REPORT();

    c7 = qz_create_int_constant(s, 7);
    CHECK(qz_create_int_constant(s, 7) == c7);
    /* Both zeros compare equal and share one constant, so this line adds a single expression. */
    CHECK(qz_create_double_constant(s, 0.0) == qz_create_double_constant(s, -0.0));
    CHECK(qz_create_double_constant(s, NAN) == -1);
    EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_create_double_constant", "Cannot use NaN (Not a Number) as a double constant.");
    CHECK(qz_create_expression(s, QZ_OP_CONST) == -1);
    EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_create_expression",
                  "Cannot create constants with this method. Use 'createConstant' instead.");

    x = qz_create_expression(s, QZ_OP_BOOL);
    y = qz_create_expression(s, QZ_OP_BOOL);
    sum = qz_create_expression(s, QZ_OP_EQ);
    qz_expr_add_operand(s, sum, x);
    qz_expr_add_operand(s, sum, y);
    /* sum is an equality and already has its two operands. The third is refused and the first two
       stay, which lets the model close further down. */
    qz_expr_add_operand(s, sum, c7);
    EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_expr_add_operand",
                  "Number of operands is too large for expression #4 (type = eq): at most 2 operands are expected but "
                  "3 provided.");
    /* Decisions have a numbering of their own: x and y are decisions 0 and 1, although they are
       expressions 2 and 3. */
    CHECK(qz_get_decision(s, 2) == -1);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_get_decision",
                  "Decision with index 2 does not exist. Only indices from 0 to 1 are currently allowed.");
    CHECK(!qz_expr_check_index(s, -1));
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_expr_check_index",
                  "exprIndex with index -1 does not exist. Only indices from 0 to 4 are currently allowed.");
    qz_expr_set_name(s, x, "x");
    qz_expr_set_name(s, y, "x");
    EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_expr_set_name", "An expression with name \"x\" already exists.");
    CHECK(qz_expr_get_name(s, x, buffer, sizeof buffer) == 1 && strcmp(buffer, "x") == 0);
    /* A null buffer is refused here with a size of 8, whereas testTextOut passes null with size 0
       to qz_info just to ask for the length. */
    CHECK(qz_model_to_string(s, NULL, 8) == -1);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_model_to_string", "Argument buffer cannot be null.");
    /* The neutral value is also what a real constant would answer, so only the report tells the
       two apart. */
    CHECK(qz_expr_get_operator(s, 99) == QZ_OP_CONST);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_expr_get_operator",
                  "The given expression does not exist in this instance of Tarvek");

    /* The failed close leaves the model open, which the expressions created next depend on. */
    qz_close(s);
    EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_close", "At least one objective is required in the model.");
    CHECK(!qz_is_closed(s));

    /* A cycle: sum(abs(...)) closing on itself. */
    {
        int a = qz_create_expression(s, QZ_OP_SUM);
        int b = qz_create_expression(s, QZ_OP_ABS);
        qz_expr_add_operand(s, b, a);
        /* Neither operand is refused when it is added, although this one completes the loop from
           #5 to #6 and back; the cycle is reported only by qz_close. */
        qz_expr_add_operand(s, a, b);
        qz_add_objective(s, a, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        EXPECT_REPORT(QZ_ERROR_MODEL, "tarvek::qz_close",
                      "A cycle of length 2 was detected in the model : \n  - expression #5 (type = sum)\n"
                      "  - expression #6 (type = abs)");
        /* Putting x in place of the abs leaves a = sum(x) and b = abs(a), which no longer loops. */
        qz_expr_set_operand(s, a, 0, x);
        EXPECT_NO_REPORT();
    }
    qz_close(s);
    EXPECT_NO_REPORT();
    CHECK(qz_get_state(s) == QZ_STATE_STOPPED);
    qz_close(s);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_close",
                  "This method is only allowed in state Modeling (the model must not be closed).");
    CHECK(qz_create_int_constant(s, 1) == -1);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_create_int_constant",
                  "This method is only allowed in state Modeling (the model must not be closed).");
    qz_open(s);
    /* The first open has already returned the solver to modeling, so this second one is the
       misuse. */
    qz_open(s);
    EXPECT_REPORT(QZ_ERROR_API, "tarvek::qz_open",
                  "This method is only allowed in state Stopped (the model must be closed and the solver must be "
                  "stopped).");
    qz_delete_solver(s);
}

static void testTextOut(void) {
    char banner[256];
    int length = qz_info(NULL, 0);
    /* The filler shows how far qz_info writes: after a call with size 6, the seventh byte must
       still be a '#'. */
    memset(banner, '#', sizeof banner);
    CHECK(qz_info(banner, 6) == length);
    CHECK(memcmp(banner, "Tarvek#", 7) == 0); /* no terminator */
    CHECK(qz_info(banner, sizeof banner) == length);
    CHECK((int)strlen(banner) == length);
    /* Only the first line, 37 characters with its newline, is fixed; any text after it is left
       open. */
    CHECK(strncmp(banner, "Tarvek 7.0 (Linux64, build 20170728)\n", 37) == 0);
    EXPECT_NO_REPORT();
}

int main(void) {
    /* Must come before the tests, since all of them read their reports from last. */
    qz_set_exception_callback(onError, &userDataTag);
    testEveryOperator();
    testMisuse();
    testTextOut();
    printf("host: %d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
