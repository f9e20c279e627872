// The node-data bucket format: an exact round trip through a text archive,
// the archive order of lists 2 and 3, and a broken archive.
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>

#include "ExcCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "tree/DiscStorageBucket.h"

namespace mipsolver::test {
namespace {

// Checks that what Save writes to a text archive, Load reads back field for field. Each round-trip
// test fills one bucket, saves it to a string stream, loads the text into a second bucket that
// already holds other data, and compares the two here. The comparison is exact, with no tolerance
// for doubles, but -0.0 equals 0.0, so a lost sign of zero would not show. Failing loads are
// judged by the error code they raise.
void ExpectEqual(const DiscStorageBucket& x, const DiscStorageBucket& y) {
    EXPECT_EQ(x.a, y.a);
    EXPECT_EQ(x.b, y.b);
    EXPECT_EQ(x.list1, y.list1);
    EXPECT_EQ(x.list2, y.list2);
    EXPECT_EQ(x.list3, y.list3);
    EXPECT_EQ(x.list4, y.list4);
    EXPECT_EQ(x.list5, y.list5);
    EXPECT_EQ(x.list6, y.list6);
    EXPECT_EQ(x.list7, y.list7);
    EXPECT_EQ(x.list8, y.list8);
    EXPECT_EQ(x.list9, y.list9);
}

class DiscStorageBucketTest : public ::testing::Test {
protected:
    DiscStorageBucketTest() : env(&root) { env.SetConsoleOutput(false); }
    // Declared before env, so it exists when env takes its address and outlives it.
    RootEnv root;
    Env env;
};

TEST_F(DiscStorageBucketTest, ABucketRoundTripsExactlyWithListThreeBeforeListTwo) {
    DiscStorageBucket out(&env);
    out.a = -7;
    out.b = 2147483647;
    out.list1 = {11111, -3};
    out.list2 = {2222.5, -DBL_MAX, DBL_MAX, 0.1, DBL_MIN, -0.0};
    out.list3 = {77, 78, -128, 127};
    // Exact equality needs enough digits in the text: six would give 0.333333 and fail.
    out.list4 = {1.0 / 3.0};
    out.list5 = {};
    out.list6 = {0};
    out.list7 = {INT64_MIN, INT64_MAX, 0};
    out.list8 = {-2147483647 - 1};
    out.list9 = {6.02214076e23, -DBL_MAX};
    std::ostringstream text;
    out.Save(text);
    const std::string s = text.str();
    // The archive order: list 1, then list 3 (the chars, as integers), then
    // list 2.
    const size_t one = s.find("11111"), three = s.find("77 78"), two = s.find("2.2225");
    // These stop the test first, because npos is the largest size_t and a missing marker could
    // still pass an order check. List 2 is found as 2.2225 because 2222.5 is written in scientific
    // form.
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(three, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, three);
    EXPECT_LT(three, two) << s;
    DiscStorageBucket in(&env);
    in.list4 = {9.0, 9.0};  // replaced, not appended to
    std::istringstream read(s);
    in.Load(read);
    ExpectEqual(in, out);
    EXPECT_EQ(in.list2[1], -DBL_MAX);
    EXPECT_EQ(in.list9[1], -DBL_MAX);
}

TEST_F(DiscStorageBucketTest, AnEmptyBucketWritesBothIntegersAndNineEmptyLists) {
    DiscStorageBucket out(&env);
    out.a = 1;
    out.b = 2;
    std::ostringstream text;
    out.Save(text);
    DiscStorageBucket in(&env);
    // Load has to clear this entry, since the saved list 7 is empty.
    in.list7 = {5};
    std::istringstream read(text.str());
    in.Load(read);
    ExpectEqual(in, out);
    // The lists allocate under the node module.
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    // Taken after the load, so the growth comes from the 100 doubles assigned next.
    const int64_t before = stats.CurBytes(MemModuleMipTreeNode);
    in.list9.assign(100, 1.0);
    EXPECT_GT(stats.CurBytes(MemModuleMipTreeNode), before);
}

TEST_F(DiscStorageBucketTest, ABrokenArchiveIsAnInternalError) {
    DiscStorageBucket in(&env);
    // The text breaks off at the x where a number could stand; the empty stream below lacks even
    // the header.
    std::istringstream junk("22 serialization::archive 19 0 0 1 2 x");
    EXPECT_EQ(CodeOf([&] { in.Load(junk); }), 33);
    std::istringstream empty("");
    EXPECT_EQ(CodeOf([&] { in.Load(empty); }), 33);
}

}  // namespace
}  // namespace mipsolver::test
