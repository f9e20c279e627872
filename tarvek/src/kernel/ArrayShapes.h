#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;

// The dimension sizes of every ARRAY expression of a model: its element count,
// then, for an array of arrays, the sizes that every element is guaranteed to
// have, level by level (the shortest row wins). Bound reasoning reads it to
// tell whether an index can leave its array.
//
// A shape is a chain of cells, one per dimension. An array whose elements
// share their nested shape (a single element, or the same array repeated)
// points to that chain instead of copying it, so that arrays nested n deep
// take n cells, not n^2.
class ArrayShapes {
public:
    explicit ArrayShapes(const BModel& model) : model_(&model) {}

    // (Re)computes the shapes of all ARRAY expressions of the model.
    void compute();

    // The shape of an ARRAY expression: [elements, nested sizes...].
    std::vector<uint32_t> shape(uint32_t expr) const;
    // The first cell of that shape; cellSize and nextCell walk it (kNoCell
    // after the last dimension).
    static constexpr int32_t kNoCell = -1;
    int32_t firstCell(uint32_t expr) const { return shapeCell[arrayPosition[expr]]; }
    uint32_t cellSize(int32_t cell) const { return cellSizes[cell]; }
    int32_t nextCell(int32_t cell) const { return cellNext[cell]; }

    // ARRAY expressions in increasing index, and each expression's position
    // among them (-1 for any other expression).
    std::vector<uint32_t> arrayExpressions;
    std::vector<int32_t> arrayPosition;
    // The first cell of each array's shape (kNoCell while not computed), and
    // the cells: one dimension size and the cell of the next dimension.
    std::vector<int32_t> shapeCell;
    std::vector<uint32_t> cellSizes;
    std::vector<int32_t> cellNext;

private:
    bool computed(uint32_t expr) const { return shapeCell[arrayPosition[expr]] != kNoCell; }
    void computeOne(uint32_t array);
    // The nested dimensions of an array with these elements (its elements
    // computed): the cells of the smallest size at each level, shared with
    // the elements from the level where they all share their cells.
    int32_t nestedCells(const uint32_t* elements, uint32_t n);
    int32_t addCell(uint32_t size, int32_t next);

    const BModel* model_;
    std::vector<uint32_t> stack_;
    std::vector<int32_t> cursors_;
    std::vector<uint32_t> sizes_;
};

}  // namespace tarvek
