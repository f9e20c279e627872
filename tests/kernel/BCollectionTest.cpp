/*
 * Exercises a bounded set of integers that keeps insertion order, through its public calls alone.
 * Refusals arrive as KernelError, and errorOf turns them into text so that a test can compare the
 * exact message and go on using the same collection. The tests cover refused adds, reads by
 * position, reuse after clear, and the self-check on empty, small and very large content.
 */
#include "kernel/BCollection.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "kernel/KernelError.h"

namespace tarvek {
namespace {

// Runs the action and returns the message of the KernelError it throws, or an empty string if it
// throws nothing. The code is written only when an error is caught, so callers set it beforehand.
// Exceptions of other types pass through to the test.
std::string errorOf(const std::function<void()>& action, int* code = nullptr) {
    try {
        action();
    } catch (const KernelError& e) {
        if (code) *code = e.code();
        return e.message();
    }
    return "";
}

TEST(BCollectionTest, AddRefusesValuesOutsideTheRangeAndRepeats) {
    struct Case {
        int64_t bound;
        std::vector<int64_t> before;
        int64_t value;
        std::string message;
    };
    // Valid values are 0 to bound - 1, so bound 5 refuses both 5 and -1. Bound 0 leaves no valid
    // value, which the message shows as the range [0..-1].
    const std::vector<Case> cases = {
        {5, {}, 5, "Value 5 cannot be added to collection (must be in [0..4])."},
        {5, {}, -1, "Value -1 cannot be added to collection (must be in [0..4])."},
        {5, {2}, 2, "Value 2 cannot be added to collection (already included)."},
        {0, {}, 0, "Value 0 cannot be added to collection (must be in [0..-1])."},
    };
    for (const Case& c : cases) {
        BCollection collection(c.bound);
        for (int64_t v : c.before) collection.add(v);
        int code = -1;
        EXPECT_EQ(errorOf([&] { collection.add(c.value); }, &code), c.message);
        EXPECT_EQ(code, QZ_ERROR_MODEL);
        EXPECT_EQ(collection.values(), c.before) << "a refused add changed the content";
    }
}

TEST(BCollectionTest, KeepsInsertionOrderAndPrints) {
    BCollection collection(5);
    EXPECT_EQ(collection.toString(), "{  }");
    collection.add(3);
    collection.add(0);
    collection.add(2);
    EXPECT_EQ(collection.count(), 3u);
    EXPECT_EQ(collection.get(0), 3);
    EXPECT_EQ(collection.get(2), 2);
    EXPECT_EQ(collection.toString(), "{ 3, 0, 2 }");
    EXPECT_TRUE(collection.contains(0));
    EXPECT_FALSE(collection.contains(1));
    // A value beyond the bound is simply not contained; asking about it is no error, unlike adding
    // it.
    EXPECT_FALSE(collection.contains(7));
    EXPECT_EQ(errorOf([&] { collection.get(3); }), "Index 3 is out of bound for this collection.");
}

TEST(BCollectionTest, ClearForgetsMembershipButKeepsTheBound) {
    BCollection collection(3);
    collection.add(1);
    collection.add(2);
    collection.clear();
    EXPECT_EQ(collection.count(), 0u);
    EXPECT_FALSE(collection.contains(1));
    EXPECT_EQ(errorOf([&] { collection.get(0); }), "Index 0 is out of bound for this collection.");
    collection.add(2);  // was an element before the clear: must be accepted again
    collection.add(1);
    EXPECT_EQ(collection.toString(), "{ 2, 1 }");
    EXPECT_EQ(errorOf([&] { collection.add(3); }), "Value 3 cannot be added to collection (must be in [0..2]).");
}

TEST(BCollectionTest, LargeCollectionFillsAndChecks) {
    // A million elements in reverse order: quadratic membership tests would
    // take hours here.
    const int64_t n = 1000000;
    BCollection collection(n);
    // Counting down puts n - 1 at position 0, which the read below relies on.
    for (int64_t v = n - 1; v >= 0; --v) collection.add(v);
    EXPECT_EQ(collection.count(), static_cast<uint32_t>(n));
    EXPECT_EQ(collection.get(0), n - 1);
    EXPECT_NO_THROW(collection.check());
    EXPECT_EQ(errorOf([&] { collection.add(n / 2); }),
              "Value 500000 cannot be added to collection (already included).");
}

TEST(BCollectionTest, CheckAcceptsValidContent) {
    BCollection collection(4);
    EXPECT_NO_THROW(collection.check());
    collection.add(3);
    collection.add(1);
    EXPECT_NO_THROW(collection.check());
}

}  // namespace
}  // namespace tarvek
