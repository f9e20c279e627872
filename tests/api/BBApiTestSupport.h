#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzbbapi.h"

namespace tarvekblackbox {

using tarvek::Report;

// Installs a recording black-box exception callback for the life of a test.
class BBApiTest : public tarvek::RecordingTest<QzBBErrorCode, qzbb_set_exception_callback> {
protected:
    // Expects exactly one report since the last clear, with these fields and
    // the line of the function's report in its source.
    void expectReport(int code, const std::string& message, const std::string& function) {
        expectReportFrom(code, message, "src/api/bbentrypoint.cpp", "tarvekblackbox::" + function, sourceLine(function));
    }

    // The line of the function's report in the source: the first line naming
    // __LINE__ after the line that defines the function.
    static int sourceLine(const std::string& function) {
        std::ifstream source(TARVEK_SOURCE_DIR "/tarvek/src/api/bbentrypoint.cpp");
        std::string text;
        int number = 0;
        bool inFunction = false;
        while (std::getline(source, text)) {
            ++number;
            const bool definition =
                text.find(" " + function + "(") != std::string::npos && !text.empty() && text.back() == '{';
            if (definition) inFunction = true;
            if (inFunction && text.find("__LINE__") != std::string::npos) return number;
        }
        return -1;
    }
};

// Message pieces of the standard checks.
inline const std::string kNullSolver = "Argument solver cannot be null.";
inline const std::string kOnlyModeling = "This method is only allowed in state Modeling (the model must not be closed).";
inline const std::string kOnlyStopped =
    "This method is only allowed in state Stopped (the model must be closed and the solver must be stopped).";
inline const std::string kPausedOrStopped =
    "This method is only allowed in states Paused or Stopped (the model must be closed and the solver must be paused or "
    "stopped).";
inline const std::string kNotRunning =
    "This method cannot be called in state Running (the model must not be closed or the solver must be paused or "
    "stopped).";
inline const std::string kNoExpression = "The given expression does not exist in this instance of Tarvek";

// Builds a model expression by expression.
struct BBBuilder {
    BBSolver* s;

    int floatVar(double lower, double upper) {
        const int x = qzbb_create_expression(s, QZBB_OP_FLOAT);
        qzbb_expr_add_operand(s, x, qzbb_create_double_constant(s, lower));
        qzbb_expr_add_operand(s, x, qzbb_create_double_constant(s, upper));
        return x;
    }
    int intVar(long long lower, long long upper) {
        const int x = qzbb_create_expression(s, QZBB_OP_INT);
        qzbb_expr_add_operand(s, x, qzbb_create_int_constant(s, lower));
        qzbb_expr_add_operand(s, x, qzbb_create_int_constant(s, upper));
        return x;
    }
    int boolVar() { return qzbb_create_expression(s, QZBB_OP_BOOL); }
    // The call of a new native function over the operands, as objective.
    int objective(QzBBNativeFunctionPtr function, void* userData, const std::vector<int>& operands,
                  QzBBObjectiveDirection direction = QZBB_OBJECTIVE_MINIMIZE) {
        const int f = qzbb_create_native_function(s, function, userData);
        const int call = qzbb_create_expression(s, QZBB_OP_CALL);
        qzbb_expr_add_operand(s, call, f);
        for (int operand : operands) qzbb_expr_add_operand(s, call, operand);
        qzbb_add_objective(s, call, direction);
        return call;
    }
};

}  // namespace tarvekblackbox
