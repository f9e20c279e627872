#include "kernel/ArrayShapes.h"

#include <algorithm>

#include "api/qzapi.h"
#include "kernel/BModel.h"

namespace tarvek {

void ArrayShapes::compute() {
    const uint32_t count = model_->expressionCount();
    arrayExpressions.clear();
    arrayPosition.assign(count, -1);
    for (uint32_t e = 0; e < count; ++e) {
        if (model_->record(e).op != QZ_OP_ARRAY) continue;
        arrayPosition[e] = static_cast<int32_t>(arrayExpressions.size());
        arrayExpressions.push_back(e);
    }
    // Every shape holds at least its element count, so an empty entry means
    // "not computed yet".
    shapeStart.assign(arrayExpressions.size(), 0);
    shapeLength.assign(arrayExpressions.size(), 0);
    shapeData.clear();
    for (uint32_t array : arrayExpressions)
        if (!computed(array)) computeOne(array);
}

// Nested arrays are computed before the arrays that hold them, with an
// explicit stack: nesting depth is not limited by the call stack.
void ArrayShapes::computeOne(uint32_t array) {
    stack_.assign(1, array);
    while (!stack_.empty()) {
        const uint32_t top = stack_.back();
        if (computed(top)) {
            stack_.pop_back();
            continue;
        }
        const uint32_t n = model_->operandCount(top);
        const uint32_t* elements = model_->operands(top);
        bool waiting = false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t element = elements[i];
            if (model_->record(element).op == QZ_OP_ARRAY && !computed(element)) {
                stack_.push_back(element);
                waiting = true;
            }
        }
        if (waiting) continue;
        stack_.pop_back();

        const int32_t position = arrayPosition[top];
        shapeStart[position] = static_cast<uint32_t>(shapeData.size());
        shapeData.push_back(n);
        // The nested dimensions of the first element, each lowered to the
        // smallest size among all elements. An element that is no array, or
        // whose shape is shorter, cuts the dimensions it lacks: a recorded
        // size never exceeds a real one.
        if (n > 0 && model_->record(elements[0]).op == QZ_OP_ARRAY) {
            size_t depth = shape(elements[0]).size();
            for (uint32_t i = 1; i < n; ++i)
                depth = std::min(depth, model_->record(elements[i]).op == QZ_OP_ARRAY ? shape(elements[i]).size() : 0);
            for (size_t j = 0; j < depth; ++j) {
                uint32_t smallest = UINT32_MAX;
                for (uint32_t i = 0; i < n; ++i) smallest = std::min(smallest, shape(elements[i])[j]);
                shapeData.push_back(smallest);
            }
        }
        shapeLength[position] = static_cast<uint32_t>(shapeData.size() - shapeStart[position]);
    }
}

}  // namespace tarvek
