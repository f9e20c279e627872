/*
 * Exercises the name store on its own: slots are added first, then filled and read by index.
 * Requests for a slot that does not exist, or for a UTF-8 length that cannot be computed, are
 * expected to end in VnlRetPosBug.
 */
#include "model/Names.h"

#include <gtest/gtest.h>

#include "ExcCapture.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

using test::CodeOf;

TEST(NamesTest, SlotsStartUnsetAndCountFromZeroAfterClear) {
    Env env(nullptr);
    Names names(&env);
    names.AddSlots(3);
    EXPECT_EQ(names.GetCount(), 3);
    EXPECT_EQ(names.GetName(0), nullptr);
    EXPECT_EQ(names.GetNameLength(2, false), 0);
    EXPECT_EQ(names.GetNameLength(2, true), 0);
    // Three slots give the valid indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(CodeOf([&] { names.GetName(3); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { names.GetName(-1); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { names.GetNameLength(3, true); }), VnlRetPosBug);
    names.Clear();
    EXPECT_EQ(names.GetCount(), 0);
    names.AddSlots(2);
    EXPECT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names.GetName(1), nullptr);
}

TEST(NamesTest, LengthsInUnitsAndUtf8Bytes) {
    Env env(nullptr);
    Names names(&env);
    names.AddSlots(2);
    const std::u16string name = u"r\u00e9\U0001F600";  // 1 + 1 + 2 units; 1 + 2 + 4 bytes
    names.SetName(1, name.data(), static_cast<int32_t>(name.size()));
    EXPECT_EQ(std::u16string(names.GetName(1)), name);
    EXPECT_EQ(names.GetNameLength(1, false), 4);
    EXPECT_EQ(names.GetNameLength(1, true), 7);
    // A lone surrogate has no UTF-8 form.
    const char16_t lone[] = {u'a', 0xD800};
    names.SetName(0, lone, 2);
    EXPECT_EQ(names.GetNameLength(0, false), 2);
    EXPECT_EQ(CodeOf([&] { names.GetNameLength(0, true); }), VnlRetPosBug);
    // A null pointer with length 0 takes the name away again: slot 1 reads as unset, just like a
    // slot that was never filled.
    names.SetName(1, nullptr, 0);
    EXPECT_EQ(names.GetName(1), nullptr);
}

}  // namespace
}  // namespace mipsolver
