// Values of the operators on arrays and lists: at, scalar, piecewise, count,
// indexOf, partition and disjoint.
#include <gtest/gtest.h>

#include <vector>

#include "EvalTestSupport.h"

namespace tarvek {
namespace {

TEST(OperatorArrayTest, AtOnStaticArrays) {
    EvalModel m;
    const uint32_t ints = m.array({m.i(1), m.i(2), m.i(3)});
    const uint32_t doubles = m.array({m.d(1.5), m.i(2)});
    const uint32_t x = m.intVar(7, 9);
    const uint32_t grid = m.array({m.array({m.i(1), m.i(2)}), m.array({x, m.i(4)})});
    const uint32_t bools = m.array({m.i(0), m.i(1)});
    struct Case {
        const char* label;
        uint32_t e;
        uint8_t type;
        int64_t i;
        double d;
    };
    const std::vector<Case> cases = {
        {"in range", m.make(QZ_OP_AT, {ints, m.i(2)}), kTypeInt, 3, 0},
        {"one past the end", m.make(QZ_OP_AT, {ints, m.i(3)}), kTypeInt, kIntUndefined, 0},
        {"negative index", m.make(QZ_OP_AT, {ints, m.i(-1)}), kTypeInt, kIntUndefined, 0},
        {"undefined index", m.make(QZ_OP_AT, {ints, m.i(kIntUndefined)}), kTypeInt, kIntUndefined, 0},
        {"integer element of a double array", m.make(QZ_OP_AT, {doubles, m.i(1)}), kTypeDouble, 0, 2.0},
        {"beyond a double array", m.make(QZ_OP_AT, {doubles, m.i(5)}), kTypeDouble, 0, kNaN},
        {"two dimensions", m.make(QZ_OP_AT, {grid, m.i(1), m.i(0)}), kTypeInt, 7, 0},
        {"second index out of range", m.make(QZ_OP_AT, {grid, m.i(1), m.i(2)}), kTypeInt, kIntUndefined, 0},
        {"booleans", m.make(QZ_OP_AT, {bools, m.i(1)}), kTypeBool, 1, 0},
    };
    uint32_t total = m.make(QZ_OP_SUM);
    for (const Case& c : cases) m.model().addOperand(total, c.e);
    m.close(total);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(m.type(c.e), c.type);
        if (c.type == kTypeDouble) {
            EXPECT_TRUE(sameDouble(m.doubleValue(c.e), c.d)) << m.doubleValue(c.e);
        } else {
            EXPECT_EQ(m.intValue(c.e), c.i);
        }
    }
}

TEST(OperatorArrayTest, ScalarProduct) {
    EvalModel m;
    const uint32_t a = m.array({m.i(1), m.i(2), m.i(3)});
    const uint32_t b = m.array({m.i(4), m.i(5)});
    const uint32_t withDouble = m.array({m.d(0.5), m.i(2)});
    const uint32_t withUndefined = m.array({m.i(1), m.i(kIntUndefined)});
    const uint32_t withNaN = m.array({m.d(kNaN), m.i(1)});
    const uint32_t ints = m.make(QZ_OP_SCALAR, {a, b});
    const uint32_t doubles = m.make(QZ_OP_SCALAR, {withDouble, a});
    const uint32_t undefined = m.make(QZ_OP_SCALAR, {a, withUndefined});
    const uint32_t nan = m.make(QZ_OP_SCALAR, {withNaN, a});
    const uint32_t empty = m.make(QZ_OP_SCALAR, {m.array({}), a});
    // Elements that are arrays have no number to multiply.
    const uint32_t nested = m.make(QZ_OP_SCALAR, {m.array({m.array({m.i(2)})}), m.array({m.array({m.i(3)})})});
    m.close(m.make(QZ_OP_SUM, {ints, doubles, undefined, nan, empty, nested}));
    EXPECT_EQ(m.type(ints), kTypeInt);
    EXPECT_EQ(m.intValue(ints), 14);  // the shorter list ends the walk
    EXPECT_EQ(m.type(doubles), kTypeDouble);
    EXPECT_DOUBLE_EQ(m.doubleValue(doubles), 4.5);
    EXPECT_EQ(m.intValue(undefined), kIntUndefined);
    EXPECT_TRUE(std::isnan(m.doubleValue(nan)));
    EXPECT_EQ(m.intValue(empty), 0);
    EXPECT_EQ(m.intValue(nested), kIntUndefined);
}

TEST(OperatorArrayTest, PiecewiseAtBreakpointsAndOutside) {
    struct Case {
        double x;
        double expected;
    };
    const std::vector<Case> cases = {{0.5, 5.0}, {1.0, 20.0}, {1.5, 25.0}, {2.0, 30.0}, {0.0, 0.0},
                                     {2.5, kNaN}, {-1.0, kNaN}, {kNaN, kNaN}, {kInf, kNaN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EvalModel m;
        const uint32_t xs = m.array({m.i(0), m.i(1), m.i(1), m.i(2)});
        const uint32_t ys = m.array({m.i(0), m.i(10), m.i(20), m.d(30.0)});
        const uint32_t pw = m.make(QZ_OP_PIECEWISE, {xs, ys, m.d(c.x)});
        m.close(pw);
        EXPECT_EQ(m.type(pw), kTypeDouble);
        EXPECT_TRUE(sameDouble(m.doubleValue(pw), c.expected)) << m.doubleValue(pw);
    }
}

class ListOperatorTest : public ::testing::Test {
protected:
    EvalModel m;
    uint32_t list(int64_t range, std::initializer_list<int64_t> values) {
        const uint32_t l = m.make(QZ_OP_LIST, {m.i(range)});
        pending_.push_back({l, std::vector<int64_t>(values)});
        return l;
    }
    void close(uint32_t objective) {
        m.close(objective);
        for (const auto& [l, values] : pending_) {
            for (int64_t v : values) m.solution().collection(l).add(v);
        }
        m.solution().markDirty();
    }

private:
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> pending_;
};

TEST_F(ListOperatorTest, CountIndexOfAndAt) {
    const uint32_t l = list(5, {3, 0, 2});
    const uint32_t count = m.make(QZ_OP_COUNT, {l});
    const uint32_t indexOf2 = m.make(QZ_OP_INDEXOF, {l, m.i(2)});
    const uint32_t indexOf4 = m.make(QZ_OP_INDEXOF, {l, m.i(4)});
    const uint32_t indexOfOut = m.make(QZ_OP_INDEXOF, {l, m.i(9)});
    const uint32_t at0 = m.make(QZ_OP_AT, {l, m.i(0)});
    const uint32_t at7 = m.make(QZ_OP_AT, {l, m.i(7)});
    const uint32_t atUndefined = m.make(QZ_OP_AT, {l, m.i(kIntUndefined)});
    close(m.make(QZ_OP_SUM, {count, indexOf2, indexOf4, indexOfOut, at0, at7, atUndefined}));
    EXPECT_EQ(m.intValue(count), 3);
    EXPECT_EQ(m.intValue(indexOf2), 2);
    EXPECT_EQ(m.intValue(indexOf4), -1);
    EXPECT_EQ(m.intValue(indexOfOut), -1);
    EXPECT_EQ(m.type(at0), kTypeInt);
    EXPECT_EQ(m.intValue(at0), 3);
    EXPECT_EQ(m.intValue(at7), -1);
    EXPECT_EQ(m.intValue(atUndefined), -1);
}

TEST_F(ListOperatorTest, PartitionAndDisjoint) {
    const uint32_t a = list(3, {0, 2});
    const uint32_t b = list(3, {1});
    const uint32_t c = list(3, {0});
    const uint32_t d = list(3, {0});
    const uint32_t e1 = list(3, {});
    const uint32_t e2 = list(3, {});
    const uint32_t partition = m.make(QZ_OP_PARTITION, {a, b});
    const uint32_t overlapping = m.make(QZ_OP_DISJOINT, {c, d});
    const uint32_t disjointEmpty = m.make(QZ_OP_DISJOINT, {e1, e2});
    const uint32_t partitionEmpty = m.make(QZ_OP_PARTITION, {e1, e2});
    const uint32_t partitionMissing = m.make(QZ_OP_PARTITION, {a, e1});
    const uint32_t disjoint = m.make(QZ_OP_DISJOINT, {a, b, e1});
    close(m.make(QZ_OP_SUM, {partition, overlapping, disjointEmpty, partitionEmpty, partitionMissing, disjoint}));
    EXPECT_EQ(m.intValue(partition), 1);
    EXPECT_EQ(m.intValue(overlapping), 0);
    EXPECT_EQ(m.intValue(disjointEmpty), 1);
    EXPECT_EQ(m.intValue(partitionEmpty), 0);
    EXPECT_EQ(m.intValue(partitionMissing), 0);
    EXPECT_EQ(m.intValue(disjoint), 1);
    EXPECT_EQ(m.type(partition), kTypeBool);
}

}  // namespace
}  // namespace tarvek
