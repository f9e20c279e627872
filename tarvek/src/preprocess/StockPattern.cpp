/*
 * Replaces a chain of nested sums and differences with bounded partial results by a single stock
 * node, plus a node that carries the final value. addLevel must first record the chain from the
 * outermost expression inwards, and buildSegments then cuts it into stretches that each end at a
 * bounded level or at the top. buildReplacement turns each stretch into one flow of the stock.
 * Levels and segments are the state passed between these steps, and the same code serves integers
 * and doubles.
 */
#include "preprocess/StockPattern.h"

#include <algorithm>
#include <cmath>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/NodeStockStructure.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

// Both bounds are converted before anything is stored, so a false result leaves the three parallel
// vectors unchanged. For integers, bounds of 1.5 and 4.2 become 2 and 4, and infinite bounds
// become the integer infinity markers.
template <typename T>
bool StockPattern<T>::addLevel(uint32_t expression, double lower, double upper) {
    T lo;
    T hi;
    if constexpr (std::is_same_v<T, double>) {
        lo = lower;
        hi = upper;
    } else {
        // An integer level takes the integers the comparisons admit (with
        // the model's tolerance); a bound beyond the 64-bit range cannot be
        // held by the stock node.
        int64_t k = 0;
        if (std::isinf(lower)) lo = lower < 0 ? kIntMinusInfinity : kIntPlusInfinity;
        else if (integerAtLeast(lower, k)) lo = k;
        else return false;
        if (std::isinf(upper)) hi = upper < 0 ? kIntMinusInfinity : kIntPlusInfinity;
        else if (integerAtMost(upper, k)) hi = k;
        else return false;
    }
    levels.push_back(expression);
    levelLower.push_back(lo);
    levelUpper.push_back(hi);
    return true;
}

// One finite side is enough: a level with no lower limit and an upper limit of 10 is bounded.
template <typename T>
bool StockPattern<T>::bounded(size_t level) const {
    if constexpr (std::is_same_v<T, double>) return !std::isinf(levelLower[level]) || !std::isinf(levelUpper[level]);
    else return levelLower[level] != kIntMinusInfinity || levelUpper[level] != kIntPlusInfinity;
}

// Goes from the innermost level out, so segments follow the order of accumulation. Level 0 always
// gets a segment, even when unbounded, because it holds the final result. With levels 0, 1 and 2
// and only 2 bounded, the first segment has the terms of level 2 and the second those of levels 0
// and 1.
template <typename T>
void StockPattern<T>::buildSegments(Preprocessor& preprocessor) {
    const BModel& model = preprocessor.model;
    const std::vector<uint32_t>& representative = preprocessor.representative;
    segments.clear();
    for (size_t s = levels.size(); s-- > 0;) {
        if (s != 0 && !bounded(s)) continue;
        auto segment = std::make_unique<StockSegment<T>>();
        segment->lower = levelLower[s];
        segment->upper = levelUpper[s];
        // The operands of level s other than the level below, and those of
        // the unbounded levels below down to the next bounded one.
        std::vector<std::pair<uint32_t, T>> collected;
        for (size_t i = s;; ++i) {
            const uint32_t level = levels[i];
            // On the last level -1 matches no representative, so all of its operands are
            // collected.
            const int32_t next = i + 1 < levels.size() ? static_cast<int32_t>(levels[i + 1]) : -1;
            const uint32_t* operands = model.operands(level);
            // Only the first operand of a difference can be the level below. The second always
            // enters as a term with coefficient -1.
            if (model.record(level).op == QZ_OP_SUB) {
                const uint32_t first = representative[operands[0]];
                if (static_cast<int32_t>(first) != next) collected.emplace_back(first, T{1});
                collected.emplace_back(representative[operands[1]], T{-1});
            } else {
                for (uint32_t k = 0; k < model.operandCount(level); ++k) {
                    const uint32_t o = representative[operands[k]];
                    if (static_cast<int32_t>(o) != next) collected.emplace_back(o, T{1});
                }
            }
            if (next == -1 || bounded(i + 1)) break;
        }
        // Terms were collected from the outside in, so the reversal puts the inner ones first: for
        // (a + b) + c with no bound on a + b, c, a, b becomes b, a, c.
        for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
            segment->terms.push_back(it->first);
            segment->coefficients.push_back(it->second);
        }
        segments.push_back(std::move(segment));
    }
}

// Zero coefficients are skipped before either vector grows, which keeps nodes and row aligned; the
// constant closes the row. Terms a and b with coefficients 1 and -1 and constant 0 give the row 1,
// -1, 0. If no term remains, the flow is just a constant node.
template <typename T>
uint32_t StockPattern<T>::buildSegmentNode(RewritingContext& context, const StockSegment<T>& segment) const {
    std::vector<uint32_t> nodes;
    std::vector<int64_t> row;
    for (size_t k = 0; k < segment.terms.size(); ++k) {
        const T c = segment.coefficients[k];
        if constexpr (std::is_same_v<T, double>) {
            if (approxEqual(c, 0.0, kTolerance)) continue;
            row.push_back(doubleToWord(truncate(c)));
        } else {
            if (c == 0) continue;
            row.push_back(c);
        }
        nodes.push_back(nodeOfRepresentative(context, segment.terms[k]));
    }
    DagFixedFields& dag = context.dag;
    if constexpr (std::is_same_v<T, double>) {
        if (nodes.empty()) return dag.addDoubleConstant(segment.constant);
        row.push_back(doubleToWord(truncate(segment.constant)));
        return dag.addNode(kindDoubleScalarSum, nodes, row);
    } else {
        if (nodes.empty()) return dag.addIntConstant(segment.constant);
        row.push_back(segment.constant);
        return dag.addNode(kindScalarSum, nodes, row);
    }
}

template <typename T>
void StockPattern<T>::buildReplacement(RewritingContext& context, uint32_t) {
    bool ready = true;
    // requestMissing stands on the left of && so that it runs for every segment, even after one
    // has reported missing terms.
    for (const auto& segment : segments) ready = requestMissing(context, segment->terms) && ready;
    if (!ready) return;
    DagFixedFields& dag = context.dag;
    std::vector<uint32_t> flows;
    flows.reserve(segments.size());
    for (const auto& segment : segments) flows.push_back(buildSegmentNode(context, *segment));
    auto owned = std::make_unique<NodeStockStructure<T>>();
    // The reference stays in use after release hands the structure to the dag, because valueNode
    // is filled in at the very end.
    NodeStockStructure<T>& structure = *owned;
    for (const auto& segment : segments) {
        structure.lowerBounds.push_back(segment->lower);
        structure.upperBounds.push_back(segment->upper);
    }
    structure.shapeTree(static_cast<uint32_t>(segments.size()));
    std::vector<int64_t> coefficients;
    dag.addStructure(owned.release(), coefficients);
    const uint32_t stock = dag.addNode(std::is_same_v<T, double> ? kindDoubleStock : kindStock, flows, coefficients);
    dag.constraints.push_back(stock);
    dag.auxiliaryRoots.push_back(stock);
    // The expression is read before finishWithoutNode ends its frame. Its node is set separately
    // afterwards, since it is the value node that represents the expression, not the stock.
    const uint32_t top = context.top().expression;
    context.finishWithoutNode();
    const uint32_t value = dag.addNode(std::is_same_v<T, double> ? kindStockDouble : kindStockInt, {stock}, {});
    context.setNode(top, value);
    structure.valueNode = static_cast<int32_t>(value);
}

// The member templates are defined here, so these two instantiations are what other sources can
// link against.
template class StockPattern<long long>;
template class StockPattern<double>;

}  // namespace tarvek
