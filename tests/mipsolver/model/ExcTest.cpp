/*
 * Checks how an Exc gathers trace records on its way up through guarded routines, and how other
 * failures are turned into one. Nested calls of routine stand for the solver's call depth, caught
 * takes the error at the top, and the tests then look at code, record count and the stopped flag.
 * The rest covers sharing of the trace between copies, loss of memory while tracing, and the
 * tables of names and descriptions.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AllocationFailure.h"
#include "model/Exc.h"

namespace mipsolver {
namespace {

// A routine of the solver: its body runs under the error convention.
template <class Body>
void routine(Body&& body) {
    // Guarded lets an Exc with a trace go on with one more record, so the nesting depth can be
    // read from the record count.
    Guarded(body);
}

// Catches the Exc that body raises; fails the test when it raises none.
template <class Body>
Exc caught(Body&& body) {
    try {
        body();
    } catch (const Exc& error) {
        return error;
    }
    ADD_FAILURE() << "no Exc raised";
    // Code -1 has no name in the tables, so a later comparison with the expected code fails as
    // well.
    return Exc(-1);
}

void expectEmptyRecords(const Exc& error, size_t count) {
    // A failed ASSERT leaves only this helper, not the test that called it; here it prevents
    // reading records through a null pointer.
    ASSERT_NE(error.GetTraceRecords(), nullptr);
    ASSERT_EQ(error.GetTraceRecords()->Size(), count);
    for (const ExcTraceRecord& record : error.GetTraceRecords()->Records()) {
        EXPECT_EQ(record.file, "");
        EXPECT_EQ(record.function, "");
        EXPECT_EQ(record.line, 0);
    }
}

TEST(ExcTest, TheTraceCountsTheRoutinesAnErrorPassedThrough) {
    // Created inside a routine reached from an interface function through one
    // intermediate routine: the creating site and three handlers.
    const Exc error = caught([] {
        routine([] {                                    // interface function
            routine([] {                                // intermediate routine
                routine([] { ThrowExc(VnlRetNan); });  // creating routine
            });
        });
    });
    EXPECT_EQ(error.code, VnlRetNan);
    EXPECT_FALSE(error.traceStopped);
    expectEmptyRecords(error, 4);
    EXPECT_EQ(TraceRecordCount(&error), 4u);
}

TEST(ExcTest, OtherFailuresBecomeSolverErrorsWithOneRecord) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*raise)();
        int32_t code;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, VnlRetSpace},
        {"standard exception", [] { throw std::runtime_error("x"); }, VnlRetPosBug},
        {"anything else", [] { throw 42; }, VnlRetPosBug},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exc inner = caught([&] { routine(c.raise); });
        EXPECT_EQ(inner.code, c.code);
        // The innermost handler converts the foreign exception and makes the first record. In the
        // nested call the outer handler already sees an Exc and adds one, which gives two.
        expectEmptyRecords(inner, 1);
        const Exc outer = caught([&] { routine([&] { routine(c.raise); }); });
        EXPECT_EQ(outer.code, c.code);
        expectEmptyRecords(outer, 2);
    }
}

TEST(ExcTest, AFailedCheckIsAnInternalErrorWithOneRecord) {
    // No routine surrounds the check, so its single record comes from the check itself.
    const Exc error = caught([] { MIP_CHECK(1 + 1 == 3); });
    EXPECT_EQ(error.code, VnlRetPosBug);
    expectEmptyRecords(error, 1);
    EXPECT_NO_THROW(MIP_CHECK(1 + 1 == 2));
}

TEST(ExcTest, CopiesShareTheirTrace) {
    Exc original = Exc::WithTrace(VnlRetIndexLarge);
    Exc copy = original;
    // The record is added through the copy but looked up in the original, which works only because
    // both hold the same trace. Index 0 is the record made by WithTrace.
    copy.AddTrace("f", "g", 7);
    ASSERT_EQ(TraceRecordCount(&original), 2u);
    const ExcTraceRecord& record = original.GetTraceRecords()->Records()[1];
    EXPECT_EQ(record.file, "f");
    EXPECT_EQ(record.function, "g");
    EXPECT_EQ(record.line, 7);
}

TEST(ExcTest, AnErrorWithoutTraceStaysWithoutOne) {
    Exc error(VnlRetUnkError);
    EXPECT_NO_THROW(error.AddTrace("", "", 0));
    EXPECT_EQ(error.GetTraceRecords(), nullptr);
    EXPECT_EQ(TraceRecordCount(&error), 0u);
    EXPECT_EQ(TraceRecordCount(nullptr), 0u);
    // Handlers do not create a trace for an error that was thrown without one; after two of them
    // it is still null.
    const Exc passed = caught([] { routine([] { routine([] { throw Exc(VnlRetUnkError); }); }); });
    EXPECT_EQ(passed.code, VnlRetUnkError);
    EXPECT_EQ(passed.GetTraceRecords(), nullptr);
}

TEST(ExcTest, AStoppedTraceTakesNoMoreRecords) {
    Exc error = Exc::WithTrace(VnlRetNan);
    error.traceStopped = true;
    EXPECT_NO_THROW(error.AddTrace("", "", 0));
    // The one record is that of WithTrace; the later call is ignored without an error.
    EXPECT_EQ(TraceRecordCount(&error), 1u);
}

TEST(ExcTest, RunningOutOfMemoryWhileTracingKeepsTheSolverError) {
    // Grow the trace to a full vector so that the next record needs memory.
    Exc error = Exc::WithTrace(VnlRetBeginWrong);
    while (error.GetTraceRecords()->Records().size() != error.GetTraceRecords()->Records().capacity())
        error.AddTrace("", "", 0);
    const size_t before = TraceRecordCount(&error);

    // From here the next allocation with new fails. The trace was filled to its capacity first,
    // because otherwise adding a record would need no memory and nothing would fail.
    test::FailNewAfter(0);
    const Exc rethrown = caught([&] {
        routine([&] {
            routine([&] { throw error; });
        });
    });
    // Disarmed before the checks, which may need memory of their own.
    test::DisarmNewFailure();
    EXPECT_TRUE(test::NewFailed());
    // The failed allocation must not take the place of the error being passed on: the code is
    // still the first one, not VnlRetSpace.
    EXPECT_EQ(rethrown.code, VnlRetBeginWrong);
    EXPECT_TRUE(rethrown.traceStopped);
    // The inner handler's append failed; the outer handler added nothing.
    EXPECT_EQ(TraceRecordCount(&rethrown), before);
}

TEST(ExcTest, RethrowCopyKeepsCodeFlagAndTrace) {
    Exc error = Exc::WithTrace(VnlRetNullPtr);
    error.traceStopped = true;
    const Exc copy = caught([&] { error.RethrowCopy(); });
    EXPECT_EQ(copy.code, VnlRetNullPtr);
    EXPECT_TRUE(copy.traceStopped);
    // Compares the pointers: the rethrown copy refers to the same trace, not to an equal one.
    EXPECT_EQ(copy.GetTraceRecords(), error.GetTraceRecords());
}

TEST(ExcTest, NamesAndDescriptionsFollowTheCodes) {
    EXPECT_STREQ(VnlRetName(VnlRetOk), "VnlRetOk");
    EXPECT_STREQ(VnlRetName(VnlRetSpace), "VnlRetSpace");
    EXPECT_STREQ(VnlRetName(VnlRetNoFile), "VnlRetNoFile");
    EXPECT_STREQ(VnlRetName(VnlRetUserMisplacedCallback), "VnlRetUserMisplacedCallback");
    EXPECT_EQ(VnlRetName(5), nullptr);
    EXPECT_EQ(VnlRetName(6), nullptr);
    EXPECT_EQ(VnlRetName(54), nullptr);
    EXPECT_EQ(VnlRetName(-1), nullptr);
    EXPECT_STREQ(VnlRetDescription(VnlRetBeginWrong), "MipSolver found wrong begin argument.");
    EXPECT_STREQ(Exc(VnlRetPosBug).what(), "VnlRetPosBug");
    for (int32_t code = 0; code <= VnlRetUserMisplacedCallback; ++code) {
        // 5 and 6 are gaps in the numbering. Every other code from 0 to the last one needs both a
        // name and a description, so a new code without table entries fails here.
        if (code == 5 || code == 6) continue;
        EXPECT_NE(VnlRetName(code), nullptr) << code;
        EXPECT_NE(VnlRetDescription(code), nullptr) << code;
    }
}

TEST(ExcTest, TheFacadeExceptionKeepsTheCode) {
    const MipSolverException exception(Exc::WithTrace(VnlRetSimIterLimit));
    // Written as a number so that the test also holds the value of the code that callers receive.
    EXPECT_EQ(exception.GetCode(), 35);
}

}  // namespace
}  // namespace mipsolver
