#include "kernel/ArrayShapes.h"

#include <gtest/gtest.h>

#include "kernel/BModel.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

class ArrayShapesTest : public ::testing::Test {
protected:
    BModel& model() { return solver_.model(); }

    uint32_t array(std::initializer_list<uint32_t> elements) {
        const uint32_t a = model().createExpression(QZ_OP_ARRAY);
        for (uint32_t e : elements) model().addOperand(a, e);
        return a;
    }
    uint32_t scalar() { return model().createExpression(QZ_OP_BOOL); }

    std::vector<uint32_t> shapeOf(const ArrayShapes& shapes, uint32_t expr) { return shapes.shape(expr); }

    BSolver solver_;
};

TEST_F(ArrayShapesTest, ShapesOfFlatAndNestedArrays) {
    const uint32_t x = scalar();
    const uint32_t empty = array({});
    const uint32_t three = array({x, x, x});
    const uint32_t four = array({x, x, x, x});
    const uint32_t two = array({x, x});
    const uint32_t rows = array({four, two});
    const uint32_t five = array({x, x, x, x, x});
    const uint32_t inner1 = array({three, five});
    const uint32_t inner2 = array({four});
    const uint32_t cube = array({inner1, inner2});
    ArrayShapes shapes(model());
    shapes.compute();
    EXPECT_EQ(shapeOf(shapes, empty), (std::vector<uint32_t>{0}));
    EXPECT_EQ(shapeOf(shapes, three), (std::vector<uint32_t>{3}));
    EXPECT_EQ(shapeOf(shapes, rows), (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(shapeOf(shapes, inner1), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(shapeOf(shapes, inner2), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(shapeOf(shapes, cube), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(shapes.arrayPosition[x], -1);
    EXPECT_EQ(shapes.arrayExpressions.size(), 9u);
}

TEST_F(ArrayShapesTest, ArrayUsedInSeveralArraysIsComputedOnce) {
    const uint32_t x = scalar();
    const uint32_t shared = array({x, x, x});
    const uint32_t a = array({shared, shared});
    const uint32_t b = array({shared});
    ArrayShapes shapes(model());
    shapes.compute();
    EXPECT_EQ(shapeOf(shapes, a), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(shapeOf(shapes, b), (std::vector<uint32_t>{1, 3}));
    // One cell per array: both outer shapes go on with the shared array's.
    EXPECT_EQ(shapes.cellSizes.size(), 3u);
}

// Arrays nested n deep, one inside the next: n shapes of lengths 1 to n in
// n cells (a shape per array copied in full took n^2 / 2 entries).
TEST_F(ArrayShapesTest, ChainOfNestedArraysSharesItsCells) {
    const int depth = 100000;
    uint32_t outer = scalar();
    uint32_t middle = 0;
    for (int i = 0; i < depth; ++i) {
        outer = array({outer});
        if (i == depth / 2) middle = outer;
    }
    ArrayShapes shapes(model());
    shapes.compute();
    EXPECT_EQ(shapes.cellSizes.size(), static_cast<size_t>(depth));
    EXPECT_EQ(shapeOf(shapes, outer), std::vector<uint32_t>(depth, 1));
    EXPECT_EQ(shapeOf(shapes, middle).size(), static_cast<size_t>(depth / 2 + 1));
}

// Elements that differ at the top but share deeper levels: the differing
// levels get cells of their own, the shared ones are reused.
TEST_F(ArrayShapesTest, ElementsDifferingOnlyNearTheTopShareTheirDeeperCells) {
    const uint32_t x = scalar();
    const uint32_t row = array({x, x, x});
    const uint32_t wide = array({row, row, row, row});
    const uint32_t narrow = array({row, row});
    const uint32_t both = array({wide, narrow});
    ArrayShapes shapes(model());
    shapes.compute();
    EXPECT_EQ(shapeOf(shapes, both), (std::vector<uint32_t>{2, 2, 3}));
    EXPECT_EQ(shapes.nextCell(shapes.nextCell(shapes.firstCell(both))), shapes.firstCell(row));
}

TEST_F(ArrayShapesTest, IrregularElementsNeverWidenAShape) {
    const uint32_t x = scalar();
    const uint32_t row = array({x, x});
    const uint32_t deep = array({row, row});
    const uint32_t mixedScalar = array({row, x});     // a scalar element has no nested size
    const uint32_t shorter = array({deep, row});      // the second element is one level shallower
    ArrayShapes shapes(model());
    shapes.compute();
    EXPECT_EQ(shapeOf(shapes, mixedScalar), (std::vector<uint32_t>{2}));
    EXPECT_EQ(shapeOf(shapes, shorter), (std::vector<uint32_t>{2, 2}));
}

TEST_F(ArrayShapesTest, DeepNestingNeedsNoRecursion) {
    // Each array holds a scalar first, so every shape stays [2] while the
    // arrays nest 200,000 deep, and the outermost is computed first.
    const uint32_t x = scalar();
    std::vector<uint32_t> chain;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) chain.push_back(model().createExpression(QZ_OP_ARRAY));
    for (int i = 0; i < depth; ++i) {
        model().addOperand(chain[i], x);
        model().addOperand(chain[i], i + 1 < depth ? chain[i + 1] : x);
    }
    ArrayShapes shapes(model());
    shapes.compute();
    for (int i : {0, depth / 2, depth - 1}) EXPECT_EQ(shapeOf(shapes, chain[i]), (std::vector<uint32_t>{2}));
}

}  // namespace
}  // namespace tarvek
