/*
 * Checks list inference by stating facts about a list as integer bounds on its at, indexOf and
 * count expressions, running the pass and reading back what it left in the bound store. In these
 * facts -1 means "absent" for indexOf and "past the end" for at. Facts that contradict each other
 * show up as undefined expressions, as a group fixed to false, or as an entry in emptied when the
 * expression concerned is required. The first fix, setInts, require or run creates the
 * preprocessor, so the expressions of a model are all created before it.
 */
#include "preprocess/ListInference.h"

#include <vector>

#include "PassFixture.h"

namespace tarvek {
namespace {

class ListInferenceTest : public PassFixture {
public:
    // The list and a constant position are the operands. Two calls with the same arguments must
    // yield two expressions, since TwoValuesAtOnePositionMakeTheListUndefined gives them different
    // values.
    uint32_t at(uint32_t list, int64_t position) { return expr(QZ_OP_AT, {list, ic(position)}, kTypeInt); }
    uint32_t indexOf(uint32_t list, int64_t value) { return expr(QZ_OP_INDEXOF, {list, ic(value)}, kTypeInt); }
    uint32_t count(uint32_t list) { return expr(QZ_OP_COUNT, {list}, kTypeInt); }
    // Once the model is complete: an expression known to equal v.
    void fix(uint32_t e, int64_t v) { setInts(e, v, v); }
    // The pass object lives only for this call; its results stay in the preprocessor's store,
    // which undefined() and bounds() read afterwards.
    void run() { ListInference(pre()).run(); }
    bool undefined(uint32_t e) { return store().isUndefined(e); }
    std::pair<int64_t, int64_t> bounds(uint32_t e) { return {store().lower(e), store().upper(e)}; }
};

// Value 2 at positions 0 and 1: the list and its accesses cannot be defined.
TEST_F(ListInferenceTest, OneValueAtTwoPositionsMakesTheListUndefined) {
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "required" : "may be undefined");
        // A model and store of its own, so that bounds and undefined marks of the first round
        // cannot leak into the second.
        Fresh<ListInferenceTest> t;
        const uint32_t list = t.listVar(5);
        const uint32_t first = t.at(list, 0);
        const uint32_t second = t.at(list, 1);
        const uint32_t where = t.indexOf(list, 4);
        const uint32_t length = t.count(list);
        t.fix(first, 2);
        t.fix(second, 2);
        // A required access may not become undefined, so the same contradiction has to be reported
        // through emptied instead.
        if (required) t.require(second);
        t.run();
        if (required) {
            EXPECT_FALSE(t.store().emptied.empty());
        } else {
            EXPECT_TRUE(t.store().emptied.empty());
            EXPECT_TRUE(t.undefined(list));
            EXPECT_TRUE(t.undefined(first));
            EXPECT_TRUE(t.undefined(second));
            EXPECT_TRUE(t.undefined(where));
            EXPECT_FALSE(t.undefined(length));  // accesses only
        }
    }
}

// Position 0 would have to hold both 1 and 2. Neither access is required, so the conflict ends in
// undefined expressions.
TEST_F(ListInferenceTest, TwoValuesAtOnePositionMakeTheListUndefined) {
    const uint32_t list = listVar(5);
    const uint32_t a = at(list, 0);
    const uint32_t b = at(list, 0);
    fix(a, 1);
    fix(b, 2);
    run();
    EXPECT_TRUE(undefined(list));
    EXPECT_TRUE(undefined(a));
    EXPECT_TRUE(undefined(b));
}

// The first fact says that 3 is not in the list, the second that it is the first element. Either
// is possible alone; only the two together conflict.
TEST_F(ListInferenceTest, AnAbsentValueFoundAtAPositionIsAConflict) {
    const uint32_t list = listVar(5);
    const uint32_t where = indexOf(list, 3);
    const uint32_t first = at(list, 0);
    fix(where, -1);
    fix(first, 3);
    run();
    EXPECT_TRUE(undefined(list));
    EXPECT_TRUE(undefined(where));
}

// Three values certainly present: the list has at least three elements.
TEST_F(ListInferenceTest, KnownValuesBoundTheCount) {
    const uint32_t list = listVar(5);
    const uint32_t length = count(list);
    const uint32_t a = at(list, 0);
    const uint32_t b = indexOf(list, 3);
    const uint32_t c = indexOf(list, 4);
    setInts(length, 0, 5);
    fix(a, 1);
    // A lower bound of 0 rules out -1, which is all the pass needs to count 3 as present. With 1
    // at position 0 and 4 at position 1 that makes three distinct values, so the count rises from
    // [0, 5] to [3, 5].
    setInts(b, 0, 4);  // present, position unknown
    fix(c, 1);
    run();
    EXPECT_EQ(bounds(length), std::make_pair(int64_t{3}, int64_t{5}));
    EXPECT_FALSE(undefined(list));
}

// The last known position bounds the length from below; -1 at position 3
// ends the list before it.
TEST_F(ListInferenceTest, PositionsBoundTheLength) {
    const uint32_t list = listVar(8);
    const uint32_t length = count(list);
    const uint32_t a = at(list, 2);
    const uint32_t end = at(list, 5);
    // Value 6 at position 2 needs a length of at least 2 + 1 = 3, and -1 at position 5 allows at
    // most 5. The count was given no bounds by hand, so both ends of [3, 5] come from the pass and
    // the domain.
    fix(a, 6);
    fix(end, -1);
    run();
    EXPECT_EQ(bounds(length), std::make_pair(int64_t{3}, int64_t{5}));
}

// Position 4 needs a length of at least 5, but a list of domain 3 has at most 3 elements. No
// length fits, so here the count becomes undefined along with the list.
TEST_F(ListInferenceTest, APositionPastTheLongestListIsAConflict) {
    const uint32_t list = listVar(3);
    const uint32_t length = count(list);
    const uint32_t where = indexOf(list, 1);
    fix(where, 4);
    run();
    EXPECT_TRUE(undefined(list));
    EXPECT_TRUE(undefined(length));
}

// Facts about values outside the domain 0 .. 4 and positions below 0: the
// position table is never touched there.
TEST_F(ListInferenceTest, FactsOutsideTheDomain) {
    struct Case {
        const char* name;
        bool isAt;
        // A position when isAt is set, otherwise the value searched for.
        int64_t argument;
        int64_t value;
        bool conflict;
    };
    const std::vector<Case> cases = {
        {"indexOf(L, 9) == -1 tells nothing", false, 9, -1, false},
        {"indexOf(L, -2) == -1 tells nothing", false, -2, -1, false},
        {"indexOf(L, 9) == 2 puts 9 in the list", false, 9, 2, true},
        {"indexOf(L, 1) == -3 is no position", false, 1, -3, true},
        {"at(L, 0) == 7 puts 7 in the list", true, 0, 7, true},
        {"at(L, 0) == -4 is no value", true, 0, -4, true},
        {"at(L, -1) == -1 always holds", true, -1, -1, false},
        {"at(L, -1) == 3 never holds", true, -1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh<ListInferenceTest> t;
        const uint32_t list = t.listVar(5);
        const uint32_t length = t.count(list);
        const uint32_t fact = c.isAt ? t.at(list, c.argument) : t.indexOf(list, c.argument);
        t.fix(fact, c.value);
        t.run();
        EXPECT_EQ(t.undefined(list), c.conflict);
        EXPECT_EQ(t.undefined(fact), c.conflict);
        if (!c.conflict) {
            // The full range for domain 5: a fact that tells nothing must not tighten the length
            // either.
            EXPECT_EQ(t.bounds(length), std::make_pair(int64_t{0}, int64_t{5}));
        }
    }
}

// Two lists of domain 4 whose lengths are at most 1 and 2 cannot cover the
// four values.
TEST_F(ListInferenceTest, APartitionTooShortForTheDomainCannotHold) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced true" : "free");
        Fresh<ListInferenceTest> t;
        const uint32_t l1 = t.listVar(4);
        const uint32_t l2 = t.listVar(4);
        const uint32_t c1 = t.count(l1);
        const uint32_t c2 = t.count(l2);
        const uint32_t group = t.expr(QZ_OP_PARTITION, {l1, l2}, kTypeBool);
        t.setInts(c1, 0, 1);
        t.setInts(c2, 0, 2);
        if (forced) {
            // Fixing the group to true and requiring it leaves no way out: at most 1 + 2 = 3
            // elements cannot cover 4 values, so the group itself is the one entry in emptied.
            // Left free, it simply becomes false.
            t.fix(group, 1);
            t.require(group);
        }
        t.run();
        if (forced) {
            EXPECT_EQ(t.store().emptied, std::vector<uint32_t>{group});
        } else {
            EXPECT_EQ(t.bounds(group), std::make_pair(int64_t{0}, int64_t{0}));
        }
    }
}

TEST_F(ListInferenceTest, AValueInTwoDisjointListsCannotHold) {
    const uint32_t l1 = listVar(4);
    const uint32_t l2 = listVar(4);
    const uint32_t a = indexOf(l1, 1);
    const uint32_t b = at(l2, 2);
    const uint32_t group = expr(QZ_OP_DISJOINT, {l1, l2}, kTypeBool);
    // Any position from 0 to 3 proves that value 1 is in l1, while b puts the same value in l2.
    // Only the group pays for this: it becomes false and the lists stay defined.
    setInts(a, 0, 3);
    fix(b, 1);
    run();
    EXPECT_EQ(bounds(group), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_FALSE(undefined(l1));
}

// Partition of 6 values into two lists of at most 4: each has at least 2.
TEST_F(ListInferenceTest, APartitionNarrowsTheLengthsOfItsLists) {
    const uint32_t l1 = listVar(6);
    const uint32_t l2 = listVar(6);
    const uint32_t c1 = count(l1);
    const uint32_t c2 = count(l2);
    const uint32_t group = expr(QZ_OP_PARTITION, {l1, l2}, kTypeBool);
    const uint32_t present = at(l1, 0);
    setInts(c1, 0, 4);
    setInts(c2, 0, 4);
    fix(present, 0);
    run();
    EXPECT_EQ(bounds(c1), std::make_pair(int64_t{2}, int64_t{4}));
    EXPECT_EQ(bounds(c2), std::make_pair(int64_t{2}, int64_t{4}));
    EXPECT_EQ(bounds(group), std::make_pair(int64_t{0}, int64_t{1}));
}

// Lists of different domains count different values: the group check says
// nothing rather than compare them.
TEST_F(ListInferenceTest, AGroupOverListsOfDifferentDomainsIsLeftAlone) {
    const uint32_t small = listVar(2);
    const uint32_t large = listVar(6);
    const uint32_t c1 = count(small);
    const uint32_t c2 = count(large);
    const uint32_t group = expr(QZ_OP_DISJOINT, {small, large}, kTypeBool);
    // If the domain of 6 were applied to both lists, disjointness would cut the small list's count
    // to 6 - 5 = 1. Its bounds staying at [0, 2] show that no such step was taken.
    setInts(c2, 5, 6);
    run();
    EXPECT_EQ(bounds(group), std::make_pair(int64_t{0}, int64_t{1}));
    EXPECT_EQ(bounds(c1), std::make_pair(int64_t{0}, int64_t{2}));
    EXPECT_EQ(bounds(c2), std::make_pair(int64_t{5}, int64_t{6}));
}

// With domain 0 even value 0 lies outside the domain, so indexOf being -1 is consistent, and the
// count can only be 0.
TEST_F(ListInferenceTest, AListOfDomainZeroIsEmpty) {
    const uint32_t list = listVar(0);
    const uint32_t length = count(list);
    const uint32_t where = indexOf(list, 0);
    fix(where, -1);
    run();
    EXPECT_EQ(bounds(length), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_FALSE(undefined(list));
}

// Facts inside a function body differ per call: they are not gathered.
TEST_F(ListInferenceTest, FactsInsideAFunctionBodyAreIgnored) {
    const uint32_t list = listVar(5);
    const uint32_t a = at(list, 0);
    const uint32_t b = at(list, 1);
    // Without this mark the two facts would put value 2 at positions 0 and 1 and make the list
    // undefined. The flag has to be set before run() gathers the facts.
    markLocal(b);
    fix(a, 2);
    fix(b, 2);
    run();
    EXPECT_FALSE(undefined(list));
}

}  // namespace
}  // namespace tarvek
