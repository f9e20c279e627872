/*
 * A host program of the black-box flat interface over its public header and
 * the shared library only: it builds a model of two floats and an integer,
 * solves its initial design with a C native function, reads the best point
 * back, and checks that a misuse reaches the black-box exception callback.
 */
#include <api/qzbbapi.h>

#include "hostcheck.h"

#include <stdio.h>
#include <string.h>

static struct {
    int count;
    int code;
    char message[256];
    char function[128];
    char file[128];
} last;

static void onError(QzBBErrorCode code, const char* message, const char* file, const char* function, int line,
                    void* userData) {
    (void)line;
    (void)userData;
    ++last.count;
    last.code = (int)code;
    snprintf(last.message, sizeof last.message, "%s", message);
    snprintf(last.function, sizeof last.function, "%s", function);
    snprintf(last.file, sizeof last.file, "%s", file);
}

/* The arguments of the best call so far, and its value. */
static double bestValue = 1e300;
static double bestX = 0.0;
static double bestY = 0.0;
static long long bestK = 0;
static int calls = 0;

static double bowl(BBSolver* s, BBExternalBuffer* b, void* userData) {
    double x = qzbb_buffer_get_double_value(s, b, 0);
    long long k = qzbb_buffer_get_int_value(s, b, 1);
    double y = qzbb_buffer_get_double_value(s, b, 2);
    double value = (x - 1) * (x - 1) + (y + 2) * (y + 2) + (double)(k * k);
    (void)userData;
    ++calls;
    if (value < bestValue) {
        bestValue = value;
        bestX = x;
        bestY = y;
        bestK = k;
    }
    return value;
}

static int bounded(BBSolver* s, QzBBOperator op, int lower, int upper) {
    int e = qzbb_create_expression(s, op);
    qzbb_expr_add_operand(s, e, qzbb_create_int_constant(s, lower));
    qzbb_expr_add_operand(s, e, qzbb_create_int_constant(s, upper));
    return e;
}

int main(void) {
    BBSolver* s;
    int x, k, y, f, call;
    char version[32];
    qzbb_set_exception_callback(onError, NULL);
    s = qzbb_create_solver();
    x = bounded(s, QZBB_OP_FLOAT, -5, 5);
    k = bounded(s, QZBB_OP_INT, -3, 3);
    y = bounded(s, QZBB_OP_FLOAT, -5, 5);
    f = qzbb_create_native_function(s, bowl, NULL);
    call = qzbb_create_expression(s, QZBB_OP_CALL);
    qzbb_expr_add_operand(s, call, f);
    qzbb_expr_add_operand(s, call, x);
    qzbb_expr_add_operand(s, call, k);
    qzbb_expr_add_operand(s, call, y);
    qzbb_add_objective(s, call, QZBB_OBJECTIVE_MINIMIZE);
    qzbb_close(s);
    CHECK(last.count == 0);
    CHECK(qzbb_is_closed(s));
    qzbb_set_seed(s, 3);
    qzbb_set_evaluation_limit(s, 3);
    qzbb_solve(s);
    CHECK(last.count == 0);
    CHECK(calls == 3);
    CHECK(qzbb_get_state(s) == QZBB_STATE_STOPPED);
    CHECK(qzbb_expr_get_double_value(s, call) == bestValue);
    CHECK(qzbb_expr_get_double_value(s, x) == bestX);
    CHECK(qzbb_expr_get_double_value(s, y) == bestY);
    CHECK(qzbb_expr_get_int_value(s, k) == bestK);

    qzbb_set_seed(s, -2);
    CHECK(last.count == 1 && last.code == QZBB_ERROR_API && strcmp(last.message, "Argument seed must be positive.") == 0 &&
          strcmp(last.function, "tarvekblackbox::qzbb_set_seed") == 0 &&
          strcmp(last.file, "src/api/bbentrypoint.cpp") == 0);
    CHECK(qzbb_version(version, sizeof version) == 20 && strcmp(version, "7.0.20170728-Linux64") == 0);
    qzbb_delete_solver(s);
    printf("bbhost: %d passed, %d failed\n", checks - failures, failures);
    return failures == 0 ? 0 : 1;
}
