/*
 * Checks the script-visible behaviour of maps: building them with the map function, changing them
 * through their methods, and the errors for bad keys and argument counts. Maps are mostly compared
 * by their text form, which shows keys, values and order at once.
 */
#include "modules/MapModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class MapModuleTest : public QzpTest {
protected:
    Value map(std::vector<Value> args) { return callGlobal(rt().map(), "map", std::move(args)); }
};

TEST_F(MapModuleTest, MapFunctionAddsEachArgument) {
    Value empty = map({});
    EXPECT_EQ(callMember(empty, "count").i, 0);
    Value m = map({Value::integer(5), str("a"), Value()});
    // The nil argument leaves no entry, so three arguments give a count of 2.
    EXPECT_EQ(text(m), "{0 : 5, 1 : a}");
    EXPECT_EQ(callMember(m, "count").i, 2);
    // keys and values return new maps numbered from 0, with the keys or values as their entries.
    EXPECT_EQ(text(callMember(map({str("x"), str("y"), str("z")}), "keys")), "{0 : 0, 1 : 1, 2 : 2}");
    EXPECT_EQ(text(callMember(map({str("x"), str("y"), str("z")}), "values")), "{0 : x, 1 : y, 2 : z}");
    EXPECT_EQ(text(Value::object(&rt().map())), "(module map)");
}

TEST_F(MapModuleTest, Methods) {
    Value m = map({Value::integer(0), Value::integer(1), Value::integer(2)});
    // Removing the highest key frees its number, so the add that follows stores under 2 again, not
    // 3.
    callMember(m, "unset", {Value::integer(2)});
    EXPECT_TRUE(callMember(m, "add", {str("again")}).isNil());
    EXPECT_EQ(text(m), "{0 : 0, 1 : 1, 2 : again}");
    Value keyed = map({});
    callMember(keyed, "set", {str("x"), Value::integer(1)});
    callMember(keyed, "set", {Value::integer(7), Value::integer(1)});
    // add continues after the largest integer key, 7 here, and ignores the string key.
    callMember(keyed, "add", {Value::integer(9)});
    EXPECT_EQ(text(keyed), "{x : 1, 7 : 1, 8 : 9}");
    EXPECT_EQ(errorOf([&] { callMember(keyed, "set", {Value(), Value::integer(1)}); }),
              "Values of type 'nil' are not allowed as keys in maps.");
    EXPECT_EQ(errorOf([&] { callMember(keyed, "unset", {Value()}); }),
              "Values of type 'nil' are not allowed as keys in maps.");
    EXPECT_EQ(errorOf([&] { callMember(keyed, "count", {Value()}); }),
              "Function 'map.count' takes 0 argument(s) but 1 were provided.");
    // Taken directly before the set, since other changes move the stamp too.
    uint32_t stamp = keyed.as<VMap>()->stamp();
    callMember(keyed, "set", {str("absent"), Value()});
    EXPECT_EQ(keyed.as<VMap>()->stamp(), stamp + 1);  // a modification even though nothing changed
}

}  // namespace
}  // namespace tarvek::qzp
