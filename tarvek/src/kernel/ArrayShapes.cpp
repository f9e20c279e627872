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
    // Every shape holds at least its element count, so a missing first cell
    // means "not computed yet".
    shapeCell.assign(arrayExpressions.size(), kNoCell);
    cellSizes.clear();
    cellNext.clear();
    for (uint32_t array : arrayExpressions)
        if (!computed(array)) computeOne(array);
}

std::vector<uint32_t> ArrayShapes::shape(uint32_t expr) const {
    std::vector<uint32_t> sizes;
    for (int32_t cell = firstCell(expr); cell != kNoCell; cell = nextCell(cell)) sizes.push_back(cellSize(cell));
    return sizes;
}

int32_t ArrayShapes::addCell(uint32_t size, int32_t next) {
    cellSizes.push_back(size);
    cellNext.push_back(next);
    return static_cast<int32_t>(cellSizes.size()) - 1;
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
        // The nested dimensions follow the first element's, each lowered to
        // the smallest size among all elements.
        const bool nested = n > 0 && model_->record(elements[0]).op == QZ_OP_ARRAY;
        shapeCell[arrayPosition[top]] = addCell(n, nested ? nestedCells(elements, n) : kNoCell);
    }
}

int32_t ArrayShapes::nestedCells(const uint32_t* elements, uint32_t n) {
    // One cursor per element walks its shape level by level. An element that
    // is no array, or whose shape is shorter, cuts the dimensions it lacks: a
    // recorded size never exceeds a real one.
    cursors_.clear();
    for (uint32_t i = 0; i < n; ++i) {
        cursors_.push_back(model_->record(elements[i]).op == QZ_OP_ARRAY ? firstCell(elements[i]) : kNoCell);
    }
    sizes_.clear();
    int32_t shared = kNoCell;
    for (;;) {
        if (std::find(cursors_.begin(), cursors_.end(), kNoCell) != cursors_.end()) break;
        if (std::all_of(cursors_.begin(), cursors_.end(), [&](int32_t c) { return c == cursors_[0]; })) {
            shared = cursors_[0];  // the rest of every element's shape is this chain
            break;
        }
        uint32_t smallest = UINT32_MAX;
        for (int32_t& cursor : cursors_) {
            smallest = std::min(smallest, cellSize(cursor));
            cursor = nextCell(cursor);
        }
        sizes_.push_back(smallest);
    }
    // The levels where the elements differ get cells of their own, built
    // from the last so that each points to the next.
    int32_t next = shared;
    for (auto size = sizes_.rbegin(); size != sizes_.rend(); ++size) next = addCell(*size, next);
    return next;
}

}  // namespace tarvek
