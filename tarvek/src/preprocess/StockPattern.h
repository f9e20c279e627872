#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "preprocess/DefiningPattern.h"

namespace tarvek {

// One flow sum of a stock chain: the terms between a bounded level and the
// next bounded level below it, and the bounds of the level it starts at.
template <typename T>
struct StockSegment {
    T lower{};
    T upper{};
    T constant{};
    std::vector<T> coefficients;
    // Representatives.
    std::vector<uint32_t> terms;
};

// What the stock step asks of a pattern whatever its value type.
class GenericStockPattern : public DefiningPattern {
public:
    // Appends a level (top first) with its collected bounds; false when a
    // bound cannot be held (an integer bound beyond the 64-bit range).
    virtual bool addLevel(uint32_t expression, double lower, double upper) = 0;
    // Cuts the levels into segments, one per bounded level and the top.
    virtual void buildSegments(Preprocessor& preprocessor) = 0;
    // Three segments at least: two bounded levels below the top.
    virtual bool hasEnoughSegments() const = 0;
    virtual const std::vector<uint32_t>& levelList() const = 0;
};

// A chain of stock levels, each the previous level plus flows (SUM or SUB),
// with constant bounds on some levels. It becomes one stock node over the
// segments' flow sums, which keeps every bounded level within its bounds,
// and a value node for the top level. T is double for a double top, long
// long otherwise.
template <typename T>
class StockPattern final : public GenericStockPattern {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    void buildReplacement(RewritingContext& context, uint32_t expression) override;
    void transferBounds(Preprocessor&, uint32_t) override {}

    bool addLevel(uint32_t expression, double lower, double upper) override;
    void buildSegments(Preprocessor& preprocessor) override;
    bool hasEnoughSegments() const override { return segments.size() >= 3; }
    const std::vector<uint32_t>& levelList() const override { return levels; }

    // Top first.
    std::vector<uint32_t> levels;
    std::vector<T> levelLower;
    std::vector<T> levelUpper;
    // Deepest first.
    std::vector<std::unique_ptr<StockSegment<T>>> segments;

private:
    bool bounded(size_t level) const;
    // The flow sum of a segment as a graph node.
    uint32_t buildSegmentNode(RewritingContext& context, const StockSegment<T>& segment) const;
};

extern template class StockPattern<long long>;
extern template class StockPattern<double>;

}  // namespace tarvek
