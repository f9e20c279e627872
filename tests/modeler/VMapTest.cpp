/*
 * Checks the map value in its two forms: an array of slots for dense int keys, and a tree for all
 * other key sets. A map starts as an array and turns into a tree when a key does not fit, and
 * values, counts and references must survive that move. The tests also fix the rules that callers
 * rely on: nil as removal, the key chosen by add, the order of mixed keys, and the stamp by which
 * an iterator notices a change. Where a test is about tree behaviour, it first stores a string key
 * to force that form.
 */
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "modeler/VMap.h"
#include "modules/MapModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class VMapTest : public QzpTest {
protected:
    // Keys in iteration order, as texts.
    std::vector<std::string> order(VMap* map) {
        AutoRef<VMapIterator> it(new VMapIterator(rt().map().mapIteratorType(), map));
        std::vector<std::string> keys;
        while (it->next()) keys.push_back(text(it->key()));
        return keys;
    }
    static Value i(int64_t v) { return Value::integer(v); }
};

// For an int key beyond the slots, the element count is compared with half the key. One element is
// too few for key 100, since 1 < 50, but 1000 elements are enough for key 1500, since 1000 >= 750.
// A negative key or a string key has no slot at all and switches the form even when the map is
// dense or empty.
TEST_F(VMapTest, ArrayModeUntilAKeyDoesNotFit) {
    VMap* m = newMap();
    EXPECT_EQ(m->count(), 0);
    m->set(i(7), i(70));
    EXPECT_FALSE(m->isTreeMode());  // 8 slots exist
    m->set(i(100), i(1));
    EXPECT_TRUE(m->isTreeMode());  // 1 element is below 100 / 2
    EXPECT_EQ(m->get(i(7)).i, 70);
    EXPECT_EQ(m->count(), 2);

    VMap* dense = newMap();
    for (int k = 0; k < 1000; ++k) dense->add(i(k));
    EXPECT_FALSE(dense->isTreeMode());
    dense->set(i(1500), i(1));  // 1000 elements are not below 750
    EXPECT_FALSE(dense->isTreeMode());
    dense->set(i(-1), i(1));
    EXPECT_TRUE(dense->isTreeMode());
    EXPECT_EQ(dense->get(i(999)).i, 999);

    VMap* keyed = newMap();
    keyed->set(str("a"), i(1));
    EXPECT_TRUE(keyed->isTreeMode());
}

TEST_F(VMapTest, NilValuesRemoveAndEveryStoreStamps) {
    VMap* m = newMap();
    m->set(i(1), i(10));
    uint32_t stamp = m->stamp();
    // Storing nil removes the key, and it counts as a store: this call and the next one account
    // for the two stamps expected below.
    m->set(i(1), Value());
    EXPECT_EQ(m->count(), 0);
    m->set(i(5), Value());  // missing key: only the stamp changes
    EXPECT_EQ(m->count(), 0);
    EXPECT_EQ(m->stamp(), stamp + 2);
    const std::string nilKey = "Values of type 'nil' are not allowed as keys in maps.";
    EXPECT_EQ(errorOf([&] { m->set(Value(), i(1)); }), nilKey);
    EXPECT_EQ(errorOf([&] { m->get(Value()); }), nilKey);
    EXPECT_EQ(errorOf([&] { m->unset(Value()); }), nilKey);
    EXPECT_EQ(m->stamp(), stamp + 2);  // a failed operation leaves the stamp
}

TEST_F(VMapTest, AddUsesOneAboveTheGreatestIntKey) {
    VMap* m = newMap();
    m->add(i(0));
    m->add(i(1));
    m->add(i(2));
    // Removing 2 makes 1 the greatest int key again, so add reuses 2. The next key comes from the
    // current content, not from a counter that only grows.
    m->unset(i(2));
    m->add(str("again"));
    EXPECT_EQ(text(m->get(i(2))), "again");

    VMap* tree = newMap();
    tree->set(i(5), i(1));
    tree->set(str("a"), i(1));
    tree->add(i(9));
    EXPECT_EQ(tree->get(i(6)).i, 9);

    VMap* strings = newMap();
    strings->set(str("x"), i(1));
    // Without any int key, add starts at 0.
    strings->add(i(3));
    EXPECT_EQ(strings->get(i(0)).i, 3);

    VMap* doubles = newMap();
    doubles->set(Value::real(2.5), i(1));
    doubles->set(i(1), i(1));
    doubles->set(Value::real(7.5), i(1));
    // Keys that are doubles do not count, even when they are the greatest: with 1, 2.5 and 7.5
    // present the greatest int key is 1, so the value goes to 2.
    doubles->add(i(4));
    EXPECT_EQ(doubles->get(i(2)).i, 4);

    VMap* nils = newMap();
    nils->add(Value());  // stores nothing
    EXPECT_EQ(nils->count(), 0);
}

TEST_F(VMapTest, DoubleKeysInBothModes) {
    VMap* m = newMap();
    m->set(i(1), i(10));
    EXPECT_TRUE(m->get(Value::real(1.0)).isNil());  // array mode reads only int keys
    // The string key switches the map to tree mode, where 1 and 1.0 compare equal and so name the
    // same entry.
    m->set(str("k"), i(0));
    EXPECT_EQ(m->get(Value::real(1.0)).i, 10);
    m->set(Value::real(1.0), i(11));
    EXPECT_EQ(m->get(i(1)).i, 11);
    EXPECT_EQ(m->count(), 2);
    AutoRef<VMap> keys(m->keys());
    EXPECT_EQ(text(keys->get(i(0))), "k");
    EXPECT_TRUE(keys->get(i(1)).isInt());  // the first key of the value stays
}

TEST_F(VMapTest, KeyOrder) {
    VMap* m = newMap();
    // Inserted out of order on purpose. Strings come first in alphabetical order, then ints and
    // doubles together by value, so 1.5 lands between 1 and 2.
    for (Value k : {str("b"), str("a"), i(2), Value::real(1.5), i(1)}) m->set(k, i(0));
    EXPECT_EQ(order(m), (std::vector<std::string>{"a", "b", "1", "1.5", "2"}));
}

TEST_F(VMapTest, KeyOrderIsExactBeyondTwoToThe53) {
    // 2^53 + 1 is not a double: it lies strictly between the doubles 2^53 and
    // 2^53 + 2, so the three are three keys in that order.
    const int64_t big = (int64_t{1} << 53) + 1;
    // If ints were converted to double for comparison, big would round to 2^53 and merge with that
    // key, leaving three entries and not four.
    VMap* m = newMap();
    m->set(str("tree"), i(0));
    m->set(Value::real(9007199254740994.0), i(3));
    m->set(i(big), i(2));
    m->set(Value::real(9007199254740992.0), i(1));
    EXPECT_EQ(m->count(), 4);
    EXPECT_EQ(m->get(i(big)).i, 2);
    EXPECT_EQ(m->get(Value::real(9007199254740992.0)).i, 1);
    EXPECT_EQ(m->get(i(big - 1)).i, 1);  // an int and a double of equal value are one key
    EXPECT_EQ(compareKeys(i(big), Value::real(9007199254740992.0)), 1);
    EXPECT_EQ(compareKeys(Value::real(9007199254740994.0), i(big)), 1);
    // The greatest int is 2^63 - 1, which rounds to 2^63 as a double, so only an exact comparison
    // finds it smaller. The least int is exactly -2^63 and must compare equal.
    EXPECT_EQ(compareKeys(i(std::numeric_limits<int64_t>::max()), Value::real(9223372036854775808.0)), -1);
    EXPECT_EQ(compareKeys(i(std::numeric_limits<int64_t>::min()), Value::real(-9223372036854775808.0)), 0);
    EXPECT_EQ(compareKeys(Value::real(-0.0), i(0)), 0);
    // Cutting the fraction off would make both 0.5 and -0.5 equal to 0; the fraction has to decide
    // on either side.
    EXPECT_EQ(compareKeys(Value::real(0.5), i(0)), 1);
    EXPECT_EQ(compareKeys(Value::real(-0.5), i(0)), -1);
    // NaN is one key above every number.
    EXPECT_EQ(compareKeys(Value::real(std::nan("")), i(std::numeric_limits<int64_t>::max())), 1);
    // Unlike the == operator on doubles, the key order treats NaN as equal to itself; otherwise a
    // value stored under NaN could not be found again.
    EXPECT_EQ(compareKeys(Value::real(std::nan("")), Value::real(std::nan(""))), 0);
    m->set(Value::real(std::nan("")), i(9));
    EXPECT_EQ(m->get(Value::real(std::nan(""))).i, 9);
}

TEST_F(VMapTest, TreeMatchesAnOrderedReferenceUnderRandomEdits) {
    // Enough keys for the hash index, with removals that shift its chains.
    std::mt19937_64 random(11);
    VMap* m = newMap();
    std::map<int64_t, int64_t> reference;
    // Tree mode from the start, so every edit below runs on the tree. This entry is not in the
    // reference and accounts for the + 1 in the final count.
    m->set(str("force tree"), i(-1));
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -300 to 299, few enough for 20000 steps to overwrite, remove and store the
        // same keys again many times.
        int64_t key = static_cast<int64_t>(random() % 600) - 300;
        int action = static_cast<int>(random() % 4);
        // The same number arrives as an int or as a double at random, and both must reach the
        // single entry that the reference has for it.
        Value k = random() % 2 ? i(key) : Value::real(static_cast<double>(key));
        if (action == 0) {
            m->unset(k);
            reference.erase(key);
        } else {
            m->set(k, i(step));
            reference[key] = step;
        }
        // The probe is drawn apart from the edited key, so damage to entries that the step should
        // not have touched is found too.
        int64_t probe = static_cast<int64_t>(random() % 600) - 300;
        auto it = reference.find(probe);
        Value got = m->get(i(probe));
        ASSERT_EQ(got.isNil(), it == reference.end()) << step;
        if (it != reference.end()) {
            ASSERT_EQ(got.i, it->second);
        }
    }
    ASSERT_EQ(m->count(), static_cast<int64_t>(reference.size()) + 1);
    AutoRef<VMap> keys(m->keys());
    EXPECT_EQ(text(keys->get(i(0))), "force tree");  // references sort before numbers
    // Position 0 holds the string, so the numbers start at 1, in the ascending order of std::map.
    int64_t position = 1;
    for (auto& [key, value] : reference) {
        Value k = keys->get(i(position++));
        // Compared as doubles because the stored key may be of either type, depending on which one
        // was set first.
        EXPECT_EQ(k.toDouble(), static_cast<double>(key));
    }
}

TEST_F(VMapTest, ArrayModeGrowsKeepingEveryValueAndItsCount) {
    // Slots appended one by one, by add and past the end (new slots nil),
    // over many growths of the slot array; one string fills every third.
    const Value s = str("shared");
    const int32_t before = s.ref->refCount();
    // Held by an AutoRef and not made by newMap, so that the test decides when the map dies and
    // can check the references afterwards.
    AutoRef<VMap> m(new VMap(rt().mapType()));
    constexpr int64_t kSlots = 100000;
    for (int64_t k = 0; k < kSlots; ++k) {
        if (k % 3 == 0) m->set(i(k), s);
        else if (k % 3 == 1) m->add(i(k));
        else if (k % 999 == 2) m->set(i(k + 1), i(-1));  // skips a slot, overwritten next
        else m->set(i(k), i(k));
    }
    ASSERT_FALSE(m->isTreeMode());
    // The number of multiples of 3 below kSlots, rounded up: 100002 / 3 = 33334. Each of these
    // slots must hold one reference, no more and no less, however often the slots were moved.
    const int64_t strings = (kSlots + 2) / 3;
    EXPECT_EQ(s.ref->refCount(), before + strings);
    for (int64_t k = 0; k < kSlots; ++k) {
        const Value v = m->get(i(k));
        if (k % 3 == 0) ASSERT_EQ(v.ref, s.ref) << k;
        else if (k % 999 == 2) ASSERT_TRUE(v.isNil()) << k;
        else ASSERT_EQ(v.i, k) << k;
    }
    const int64_t count = m->count();
    m->set(str("key"), i(0));  // to tree mode: every value moves with its count
    ASSERT_TRUE(m->isTreeMode());
    EXPECT_EQ(m->count(), count + 1);
    EXPECT_EQ(s.ref->refCount(), before + strings);
    // The last key is 99999, a multiple of 3, so the string is expected there.
    EXPECT_EQ(m->get(i(kSlots - 1)).ref, (kSlots - 1) % 3 == 0 ? s.ref : nullptr);
    // Dropping the map must give back every reference it held.
    m = nullptr;
    EXPECT_EQ(s.ref->refCount(), before);
}

TEST_F(VMapTest, KeysAndValuesAreDenseLists) {
    VMap* m = newMap();
    // Stored as 3 and then 1, but both lists follow the key order: keys gives 1, 3 and values
    // gives a, c, renumbered from 0.
    m->set(i(3), str("c"));
    m->set(i(1), str("a"));
    AutoRef<VMap> keys(m->keys());
    AutoRef<VMap> values(m->values());
    EXPECT_EQ(keys->count(), 2);
    EXPECT_EQ(keys->get(i(0)).i, 1);
    EXPECT_EQ(keys->get(i(1)).i, 3);
    EXPECT_EQ(text(values->get(i(1))), "c");
    EXPECT_FALSE(values->isTreeMode());
    // The result is an ordinary map that can be changed; with keys 0 and 1 in use, add goes to 2.
    values->add(i(5));
    EXPECT_EQ(values->get(i(2)).i, 5);
}

TEST_F(VMapTest, Text) {
    VMap* m = newMap();
    EXPECT_EQ(text(Value::object(m)), "{}");
    m->set(i(0), str("x"));
    // A map inside a map is written as (map), so the text never descends into it.
    m->set(i(1), Value::object(newMap()));
    m->set(i(2), Value::real(0.5));
    EXPECT_EQ(text(Value::object(m)), "{0 : x, 1 : (map), 2 : 0.5}");
    VMap* keyed = newMap();
    keyed->set(str("b"), Value::object(newMap()));
    // Storing nil under a new key leaves no entry, so 2.5 does not appear in the text.
    keyed->set(Value::real(2.5), Value());
    keyed->set(str("a"), i(1));
    EXPECT_EQ(text(Value::object(keyed)), "{a : 1, b : (map)}");
}

TEST_F(VMapTest, IteratorRefusesAModifiedMap) {
    VMap* m = newMap();
    m->add(i(1));
    m->add(i(2));
    AutoRef<VMapIterator> it(new VMapIterator(rt().map().mapIteratorType(), m));
    ASSERT_TRUE(it->next());
    m->set(i(0), i(1));  // even storing the value already there
    // The message shows two stamps: two adds had brought the map to 2 when the iterator was made,
    // and the set raised it to 3.
    EXPECT_EQ(errorOf([&] { it->next(); }), "Cannot iterate on a modified map 2 : 3");
}

TEST_F(VMapTest, TypeOperations) {
    Type* type = rt().mapType();
    Value map = Value::object(newMap());
    Value out;
    // Auto-created inner maps for intermediate assignment steps.
    ASSERT_TRUE(type->indexGetForUpdate(map, i(3), out));
    ASSERT_TRUE(out.hasType(type));
    ASSERT_TRUE(type->memberGetForUpdate(out, str("inner"), out));
    ASSERT_TRUE(type->indexSet(out, i(0), i(42)));
    EXPECT_EQ(map.as<VMap>()->get(i(3)).as<VMap>()->get(str("inner")).as<VMap>()->get(i(0)).i, 42);
    EXPECT_EQ(errorOf([&] { type->indexGetForUpdate(map, Value(), out); }),
              "Values of type 'nil' are not allowed as keys in maps.");
    // A key shadows a native of the same name; other names reach the natives.
    ASSERT_TRUE(type->memberSet(map, str("count"), i(5)));
    ASSERT_TRUE(type->memberGet(map, str("count"), out));
    EXPECT_EQ(out.i, 5);
    ASSERT_TRUE(type->memberGet(map, str("keys"), out));
    EXPECT_EQ(out.callKind(), kNativeCall);
    EXPECT_EQ(errorOf([&] { type->memberGet(map, str("nothing"), out); }),
              "Cannot find a member with name 'nothing' for values of type 'map'.");
    ASSERT_TRUE(type->indexGet(map, str("absent"), out));
    EXPECT_TRUE(out.isNil());
    // Linked, a map becomes the model's array expression for it.
    ASSERT_TRUE(type->link(map, out));
    AutoValue array(out);
    EXPECT_EQ(std::string(out.typeName()), "qzexpression");
}

}  // namespace
}  // namespace tarvek::qzp
