/*
 * Runs small lambdas through the frame that surrounds an interface call and checks what a caller
 * sees: an exception becomes one report to the registered callback, and the call returns the
 * fallback value it was given. The argument checks are tested through the same frame, because they
 * signal a bad argument by throwing and only the frame turns that into a report. The last test
 * covers how text is copied into a caller's buffer, mostly by direct calls and once through the
 * frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "ApiTestSupport.h"
#include "api/EntryFrame.h"

namespace tarvek {
namespace {

using EntryFrameTest = ApiTest;

TEST_F(EntryFrameTest, KernelErrorsAreReportedWithTheirCode) {
    // The explicit return type is needed: a lambda that only throws would be deduced as void,
    // which does not fit the int fallback.
    const int result = runEntry("qz_example", 42, -1, []() -> int { throw KernelError(QZ_ERROR_FILE, "no file"); });
    EXPECT_EQ(result, -1);
    const Report& r = reports().at(0);
    EXPECT_EQ(r.line, 42);
    expectReport(QZ_ERROR_FILE, "no file", "tarvek::qz_example");
}

TEST_F(EntryFrameTest, OtherExceptionsAreInternal) {
    EXPECT_FALSE(runEntry("f", 1, false, []() -> bool { throw std::runtime_error("broken"); }));
    expectReport(QZ_ERROR_INTERNAL, "broken", "tarvek::f");
    // The expected text is fixed, whatever the standard library's what() returns for bad_alloc.
    EXPECT_EQ(runEntry("f", 1, 7, []() -> int { throw std::bad_alloc(); }), 7);
    expectReport(QZ_ERROR_INTERNAL, "bad allocation", "tarvek::f");
    // An int, like the string literal further down, has no what() to read, so a fixed text stands
    // in for the message.
    EXPECT_EQ(runEntry("f", 1, 7, []() -> int { throw 3; }), 7);
    expectReport(QZ_ERROR_INTERNAL, "Unknown error", "tarvek::f");
    runVoidEntry("g", 1, [] { throw "text"; });
    expectReport(QZ_ERROR_INTERNAL, "Unknown error", "tarvek::g");
}

TEST_F(EntryFrameTest, SuccessReportsNothing) {
    EXPECT_EQ(runEntry("f", 1, -1, [] { return 5; }), 5);
    int calls = 0;
    runVoidEntry("f", 1, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    expectNoReport();
}

TEST_F(EntryFrameTest, WithoutCallbackErrorsAreSwallowed) {
    qz_set_exception_callback(nullptr, nullptr);
    // The fallback still comes back, so without a callback it is the caller's only sign of the
    // failure.
    EXPECT_EQ(runEntry("f", 1, -1, []() -> int { throw KernelError(0, "lost"); }), -1);
    expectNoReport();
}

struct UserException {
    int code;
};

// Throws the code it was given, so the catching test can tell that the callback ran with the right
// report.
void throwingCallback(QzErrorCode code, const char*, const char*, const char*, int, void*) {
    throw UserException{code};
}

TEST_F(EntryFrameTest, TheCallbacksOwnExceptionLeavesTheFunction) {
    qz_set_exception_callback(&throwingCallback, nullptr);
    try {
        runEntry("f", 1, -1, []() -> int { throw KernelError(QZ_ERROR_MODEL, "bad"); });
        FAIL() << "the callback's exception did not pass";
    } catch (const UserException& e) {
        EXPECT_EQ(e.code, QZ_ERROR_MODEL);
    }
    // The second throw is not a KernelError, so the other handling path must let the callback's
    // exception out too.
    EXPECT_THROW(runEntry("f", 1, -1, []() -> int { throw 1; }), UserException);
}

TEST_F(EntryFrameTest, IndexMessages) {
    struct Case {
        int64_t index;
        uint64_t count;
        std::string message;
    };
    // The range in the message ends at count - 1, so 3 entries give "from 0 to 2". An empty
    // collection needs its own sentence, since an unsigned 0 - 1 would wrap.
    const std::vector<Case> cases = {
        {-1, 3, "exprIndex with index -1 does not exist. Only indices from 0 to 2 are currently allowed."},
        {3, 3, "exprIndex with index 3 does not exist. Only indices from 0 to 2 are currently allowed."},
        {0, 0, "exprIndex with index 0 does not exist. The collection is empty."},
        {-2147483648LL, 1, "exprIndex with index -2147483648 does not exist. Only indices from 0 to 0 are currently allowed."},
    };
    for (const Case& c : cases) {
        runVoidEntry("f", 1, [&] { checkIndex("exprIndex", c.index, c.count); });
        expectReport(QZ_ERROR_API, c.message, "tarvek::f");
    }
    runVoidEntry("f", 1, [] { checkIndex("exprIndex", 2, 3); });
    expectNoReport();
}

TEST_F(EntryFrameTest, CapacityMessage) {
    // The first number is the count before one more is added: 1000000000 is already full, while
    // 999999999 still leaves room for one.
    runVoidEntry("f", 1, [] { checkCapacity("expressions", 1000000000u, 1000000000u); });
    expectReport(QZ_ERROR_MODEL, "Number of expressions cannot exceed 1000000000.", "tarvek::f");
    runVoidEntry("f", 1, [] { checkCapacity("expressions", 999999999u, 1000000000u); });
    expectNoReport();
}

TEST_F(EntryFrameTest, TextOutConvention) {
    const std::string text = "abcde";
    char buffer[8];

    // The '#' filling shows exactly which bytes a copy touches. Every direct call returns 5, the
    // full length, however little was copied.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(copyStringToBuffer(text, buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 8), "########");

    EXPECT_EQ(copyStringToBuffer(text, buffer, -3), 5);
    EXPECT_EQ(copyStringToBuffer(text, nullptr, 0), 5);

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(copyStringToBuffer(text, buffer, 3), 5);
    EXPECT_EQ(std::string(buffer, 8), "abc#####");

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(copyStringToBuffer(text, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 8), "abcde###");  // no terminator

    std::memset(buffer, '#', sizeof buffer);
    // All 3 bytes left after the text become zero, not just the first one.
    EXPECT_EQ(copyStringToBuffer(text, buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 8), std::string("abcde\0\0\0", 8));

    // A null buffer is accepted with size 0 but refused once the size is positive.
    EXPECT_EQ(runEntry("f", 1, -1, [&] { return copyStringToBuffer(text, nullptr, 4); }), -1);
    expectReport(QZ_ERROR_API, "Argument buffer cannot be null.", "tarvek::f");
}

}  // namespace
}  // namespace tarvek
