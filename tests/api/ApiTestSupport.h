#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "api/qzapi.h"

namespace tarvek {

// One call of the exception callback.
struct Report {
    int code;
    std::string message;
    std::string file;
    std::string function;
    int line;
    void* userData;
};

// Records every report of a flat interface's exception callback for the life
// of a test; Install sets that interface's callback pair.
template <typename Code, void (*Install)(void (*)(Code, const char*, const char*, const char*, int, void*), void*)>
class RecordingTest : public ::testing::Test {
protected:
    static std::vector<Report>& reports() {
        static std::vector<Report> all;
        return all;
    }
    static void record(Code code, const char* message, const char* file, const char* function, int line,
                       void* userData) {
        reports().push_back({code, message, file, function, line, userData});
    }
    void* userData() { return &userDataTag_; }

    void SetUp() override {
        reports().clear();
        Install(&record, userData());
    }
    void TearDown() override {
        Install(nullptr, nullptr);
        reports().clear();
    }

    // Expects exactly one report since the last clear, with these fields; a
    // line of 0 stands for any positive line.
    void expectReportFrom(int code, const std::string& message, const std::string& file, const std::string& function,
                          int line) {
        ASSERT_EQ(reports().size(), 1u) << "expected one report: " << message;
        const Report& r = reports().front();
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.file, file);
        EXPECT_EQ(r.function, function);
        if (line == 0) {
            EXPECT_GT(r.line, 0);
        } else {
            EXPECT_EQ(r.line, line);
        }
        EXPECT_EQ(r.userData, userData());
        reports().clear();
    }
    void expectNoReport() {
        EXPECT_TRUE(reports().empty()) << (reports().empty() ? "" : reports().front().message);
        reports().clear();
    }

private:
    int userDataTag_ = 0;
};

// Installs a recording exception callback of the qz_* functions.
class ApiTest : public RecordingTest<QzErrorCode, qz_set_exception_callback> {
protected:
    void expectReport(int code, const std::string& message, const std::string& function) {
        expectReportFrom(code, message, "src/api/entrypoint.cpp", function, 0);
    }
};

// A solver with its model built through the flat interface, silent, deleted
// with the object.
struct FlatModel {
    FlatModel() : s(qz_create_solver()) { qz_set_verbosity(s, 0); }
    ~FlatModel() { qz_delete_solver(s); }
    FlatModel(const FlatModel&) = delete;
    FlatModel& operator=(const FlatModel&) = delete;

    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int dc(double v) { return qz_create_double_constant(s, v); }
    int intVar(long long lo, long long hi) { return make(QZ_OP_INT, {ic(lo), ic(hi)}); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {dc(lo), dc(hi)}); }
    // What the call prints on standard output.
    static std::string captured(const std::function<void()>& run) {
        ::testing::internal::CaptureStdout();
        run();
        return ::testing::internal::GetCapturedStdout();
    }

    BSolver* s;
};

// Message pieces of the standard checks.
inline const std::string kNullSolver = "Argument solver cannot be null.";
inline const std::string kOnlyModeling = "This method is only allowed in state Modeling (the model must not be closed).";
inline const std::string kOnlyStopped =
    "This method is only allowed in state Stopped (the model must be closed and the solver must be stopped).";
inline const std::string kNoExpression = "The given expression does not exist in this instance of Tarvek";

// ---- Tables of misuse cases: one call of a flat function that must fail ----

// The result of a flat function as text, so that every case of a table can
// name its neutral value the same way.
template <typename T>
std::string show(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_pointer_v<T>) {
        return value == nullptr ? "null" : "handle";
    } else if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<int>(value));
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}
inline const std::string kVoid = "void";

// One case over a file's own set of solvers (Env): the function's name, the
// call, the neutral value it must return, and the report it must make.
template <typename Env>
struct MisuseCase {
    std::string function;
    std::function<std::string(Env&)> call;
    std::string neutral;
    int code;
    std::string message;
};

#define CALL(expr) [](Env& env) { (void)env; return show(expr); }
#define CALL_VOID(expr) [](Env& env) { (void)env; expr; return kVoid; }

}  // namespace tarvek
