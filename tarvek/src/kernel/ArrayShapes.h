#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

class BModel;

// The dimension sizes of every ARRAY expression of a model: its element count,
// then, for an array of arrays, the sizes that every element is guaranteed to
// have, level by level (the shortest row wins). Bound reasoning reads it to
// tell whether an index can leave its array.
class ArrayShapes {
public:
    explicit ArrayShapes(const BModel& model) : model_(&model) {}

    // (Re)computes the shapes of all ARRAY expressions of the model.
    void compute();

    // The shape of an ARRAY expression: [elements, nested sizes...].
    std::span<const uint32_t> shape(uint32_t expr) const {
        const int32_t position = arrayPosition[expr];
        return {shapeData.data() + shapeStart[position], shapeLength[position]};
    }

    // ARRAY expressions in increasing index, and each expression's position
    // among them (-1 for any other expression).
    std::vector<uint32_t> arrayExpressions;
    std::vector<int32_t> arrayPosition;
    // Shapes frozen into one buffer, in the order they were computed.
    std::vector<uint32_t> shapeStart;
    std::vector<uint32_t> shapeLength;
    std::vector<uint32_t> shapeData;

private:
    bool computed(uint32_t expr) const { return shapeLength[arrayPosition[expr]] != 0; }
    void computeOne(uint32_t array);

    const BModel* model_;
    std::vector<uint32_t> stack_;
};

}  // namespace tarvek
