/*
 * Runs each argument check inside a lambda and compares the error code it raises with the expected
 * one, where 0 stands for a normal return. codeOf does this for nearly every case and also checks
 * the trace of the raised Exc. Index ranges are half open: lo is accepted and hi is refused.
 * Several inputs hold more than one fault, so the order in which the checks look for faults is
 * part of what is tested. The conversions at the end are also called directly where their output
 * matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "ExcCapture.h"
#include "memmanager/MemManager.h"
#include "model/ArgumentChecks.h"

namespace mipsolver {
namespace {

// The code of the Exc that check raises, 0 when it returns; the trace must
// hold exactly the record of its creation.
// The code the check raises; its trace must hold exactly the record of its creation.
int32_t codeOf(const std::function<void()>& check) {
    // Starts at 1 so that the expectation below also holds for a check that returns, should CodeOf
    // leave the count alone when nothing is raised.
    size_t records = 1;
    const int32_t code = test::CodeOf(check, &records);
    EXPECT_EQ(records, 1u);
    return code;
}

TEST(ArgumentChecksTest, SingleValues) {
    int value = 0;
    struct Case {
        const char* name;
        std::function<void()> check;
        int32_t code;
    };
    const Case cases[] = {
        {"non-null", [&] { CheckNotNull(&value); }, 0},
        {"null", [] { CheckNotNull(nullptr); }, VnlRetNullPtr},
        {"index at hi", [] { CheckIndex(5, 0, 5); }, VnlRetIndexLarge},
        {"index below lo", [] { CheckIndex(-1, 0, 5); }, VnlRetIndexSmall},
        {"index at lo", [] { CheckIndex(0, 0, 5); }, 0},
        {"index just below hi", [] { CheckIndex(4, 0, 5); }, 0},
        {"empty range, 0", [] { CheckIndex(0, 0, 0); }, VnlRetIndexLarge},
        {"empty range, -1", [] { CheckIndex(-1, 0, 0); }, VnlRetIndexSmall},
        {"empty range, 3", [] { CheckIndex(3, 0, 0); }, VnlRetIndexLarge},
        {"at least, equal", [] { CheckAtLeast(3, 3); }, 0},
        {"at least, below", [] { CheckAtLeast(2, 3); }, VnlRetIndexSmall},
    };
    for (const Case& c : cases) EXPECT_EQ(codeOf(c.check), c.code) << c.name;
}

TEST(ArgumentChecksTest, IndexListsStopAtTheFirstFaultyElement) {
    // Holds both kinds of fault: 7 is not below 5 and -1 is below 0. The 7 comes first, so its
    // code wins; the next list swaps the two and the result flips.
    const int32_t large[] = {2, 7, -1};
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, large, 0, 5); }), VnlRetIndexLarge);
    const int32_t small[] = {2, -1, 7};
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, small, 0, 5); }), VnlRetIndexSmall);
    const int32_t keys[] = {0, 4, 2};
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, keys, 0, 5); }), 0);
    // Only the counted elements are read.
    EXPECT_EQ(codeOf([&] { CheckIndexList(1, large, 0, 5); }), 0);
    // With a count of zero or less the pointer must not be read, so null is accepted.
    EXPECT_EQ(codeOf([] { CheckIndexList(0, nullptr, 0, 5); }), 0);
    EXPECT_EQ(codeOf([] { CheckIndexList(-3, nullptr, 0, 5); }), 0);
}

TEST(ArgumentChecksTest, DuplicateIndicesWithWorkMarks) {
    MemManager manager(nullptr);
    // One work vector serves all calls of this test. It starts empty, so the first check has to
    // grow it to cover the five indices 0 to 4.
    MemVector<int32_t> marks(MemStl<int32_t>(&manager, MemModuleApi));
    const int32_t twice[] = {3, 1, 3};
    // The index 3 stands at positions 0 and 2. The last argument decides whether that is refused
    // (false) or allowed (true).
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, twice, 0, 5, marks, false); }), VnlRetIndexDup);
    EXPECT_GE(marks.size(), 5u);
    // The marks must be zero again even after a raise, because the next call reuses them and a
    // leftover mark would look like an index already seen.
    for (int32_t mark : marks) EXPECT_EQ(mark, 0);
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, twice, 0, 5, marks, true); }), 0);
    const int32_t distinct[] = {4, 0, 2};
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, distinct, 0, 5, marks, false); }), 0);
    for (int32_t mark : marks) EXPECT_EQ(mark, 0);
    // A range fault is found before a duplicate.
    const int32_t both[] = {1, 1, 9};
    // The repeated 1 comes before the 9, yet the range code is expected, so the whole list is
    // tested for range before duplicates count.
    EXPECT_EQ(codeOf([&] { CheckIndexList(3, both, 0, 5, marks, false); }), VnlRetIndexLarge);
    for (int32_t mark : marks) EXPECT_EQ(mark, 0);
}

TEST(ArgumentChecksTest, NanIsRefusedAndInfinitiesPass) {
    const double fine[] = {INFINITY, -INFINITY, DBL_MAX, -DBL_MAX, 0.0, -0.0, DBL_MIN};
    EXPECT_EQ(codeOf([&] { CheckNoNan(7, fine); }), 0);
    // Sign and quiet bit vary, so a test against one particular bit pattern would miss some of
    // these.
    const double nans[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN(),
                           -std::numeric_limits<double>::signaling_NaN()};
    for (double nan : nans) {
        // The NaN comes last, so a check that looked at the first element alone would fail here.
        const double values[] = {1.0, nan};
        EXPECT_EQ(codeOf([&] { CheckNoNan(2, values); }), VnlRetNan);
    }
    EXPECT_EQ(codeOf([] { CheckNoNan(0, nullptr); }), 0);
}

TEST(ArgumentChecksTest, SparseVectors) {
    const int32_t indices[] = {0, 2, 1, 3};
    const double values[] = {1.0, 2.0, 3.0, 4.0};
    struct Case {
        const char* name;
        // Holds one entry more than there are vectors: vector k owns the positions from starts[k]
        // up to, not including, starts[k + 1]. With {0, 2, 4} the first vector has indices 0 and
        // 2, the second 1 and 3.
        int64_t starts[3];
        const int32_t* indices;
        const double* values;
        // Exclusive bound: the largest index is 3, so 4 passes and 3 gives the large code.
        int32_t hi;
        int32_t code;
    };
    const int32_t badIndex[] = {0, 2, -1, 3};
    const double badValue[] = {1.0, 2.0, 3.0, NAN};
    const Case cases[] = {
        {"valid", {0, 2, 4}, indices, values, 4, 0},
        {"first start not 0", {1, 2, 4}, indices, values, 4, VnlRetBeginWrong},
        {"decreasing starts", {0, 3, 2}, indices, values, 4, VnlRetBeginWrong},
        {"index too large", {0, 2, 4}, indices, values, 3, VnlRetIndexLarge},
        {"index too small", {0, 2, 4}, badIndex, values, 4, VnlRetIndexSmall},
        {"NaN value", {0, 2, 4}, indices, badValue, 4, VnlRetNan},
        {"empty vectors", {0, 0, 0}, nullptr, nullptr, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf([&] { CheckSparseVectors(2, c.starts, c.indices, c.values, 0, c.hi); }), c.code) << c.name;
}

TEST(ArgumentChecksTest, CheckedConversions) {
    char16_t wide[16];
    // Starts at a value no conversion yields, so the 3 below must have been written by the call.
    int32_t count = -1;
    const char* text = "a\xC3\xA9\xE2\x82\xAC";  // a, e acute, euro sign
    // The six bytes are characters of 1, 2 and 3 bytes, which become three UTF-16 units. The
    // output must be terminated, since the string below is built from the bare pointer.
    Utf8ToUtf16Checked(text, 6, wide, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u20AC");

    // The length ends the text inside a three-byte character. The next case has a continuation
    // byte with no lead byte before it.
    EXPECT_EQ(codeOf([&] { Utf8ToUtf16Checked("ab\xE2\x82", 4, wide, &count); }), VnlRetUtf8Conversion);
    EXPECT_EQ(codeOf([&] { Utf8ToUtf16Checked("a\x80z", 3, wide, &count); }), VnlRetUtf8Conversion);

    char narrow[16];
    // A high surrogate must be followed by a low one, here it meets a letter; the next array is a
    // low surrogate on its own.
    const char16_t high[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(codeOf([&] { Utf16ToUtf8Checked(high, 3, narrow, &count); }), VnlRetUtf8Conversion);
    const char16_t low[] = {0xDC00};
    EXPECT_EQ(codeOf([&] { Utf16ToUtf8Checked(low, 1, narrow, &count); }), VnlRetUtf8Conversion);
    // Characters from U+0800 up take three bytes each.
    const char16_t threeBytes[] = {0x0800, 0xFFFD, 0x20AC};
    Utf16ToUtf8Checked(threeBytes, 3, narrow, &count);
    EXPECT_EQ(count, 9);
    // Three times three bytes fill positions 0 to 8; the terminator follows and is not part of the
    // count.
    EXPECT_EQ(narrow[9], '\0');
    EXPECT_EQ(std::string(narrow), "\xE0\xA0\x80\xEF\xBF\xBD\xE2\x82\xAC");
}

}  // namespace
}  // namespace mipsolver
