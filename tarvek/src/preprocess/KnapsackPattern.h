#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "preprocess/DefiningPattern.h"

namespace tarvek {

// The fewest items (decisions and products) of a worthwhile knapsack pattern.
inline constexpr size_t kKnapsackMinimumItems = 5;

class Preprocessor;
template <typename T>
class NodeKnapsackStructure;

// An 8-byte number that knows whether it holds a 64-bit integer or a double.
struct TaggedNumber {
    union {
        int64_t integer;
        double real;
    };
    bool isInteger;

    TaggedNumber() : integer(0), isInteger(true) {}
    static TaggedNumber ofInteger(int64_t v) {
        TaggedNumber t;
        t.integer = v;
        return t;
    }
    static TaggedNumber ofDouble(double v) {
        TaggedNumber t;
        t.real = v;
        t.isInteger = false;
        return t;
    }
    double asDouble() const { return isInteger ? static_cast<double>(integer) : real; }
};

// Where an expression occurs linearly in an objective, with its coefficient
// signed so that larger is better.
struct ObjectiveLink {
    int32_t objective = -1;
    TaggedNumber coefficient;
};

// A product of a boolean (the switch) and a private integer or float decision
// (the quantity), with its weight in the knapsack's linear form.
struct KnapsackProductEntry {
    TaggedNumber weight;
    ObjectiveLink link;
    int32_t switchNode = -1;
    // Position of a shared switch among the knapsack node's operands.
    int32_t operandPosition = -1;
    uint32_t product = 0;
    uint32_t switchExpression = 0;
    uint32_t quantity = 0;
};

// A decision item, or a term of the fixed part.
struct KnapsackTermEntry {
    TaggedNumber weight;
    ObjectiveLink link;
    uint32_t expression = 0;
};

// What the knapsack search asks of a pattern whatever its value type; the
// type test of the constraint removal ("is this a knapsack pattern?") is a
// test against this class.
class KnapsackPatternInterface : public DefiningPattern {
public:
    virtual void addProduct(uint32_t product, uint32_t switchExpression, uint32_t quantity, TaggedNumber weight,
                            const ObjectiveLink& link, bool exclusive) = 0;
    virtual void addDecision(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) = 0;
    virtual void addTerm(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) = 0;
    // Enough items to be worth a knapsack node: at least five, and an
    // equality only with at least five products or float decisions.
    virtual bool isWorthwhile(Preprocessor& preprocessor) const = 0;
    // The knapsack node computes the root exactly as the model does: every
    // weight fits the value type, and an integer knapsack's fixed part always
    // has a value and no sum it forms can overflow.
    virtual bool isExact(Preprocessor& preprocessor) const = 0;
    virtual uint32_t definedExpression() const = 0;
    // Points the alias of every expression the pattern builds at the root.
    virtual void markOwned(Preprocessor& preprocessor) const = 0;
};

// A bounded linear form over items (private decisions and products of a
// boolean and a private decision) and a fixed part, replaced in the graph by
// one knapsack node whose structure the knapsack moves read. T is long long
// for an integer root, double otherwise.
template <typename T>
class KnapsackPattern final : public KnapsackPatternInterface {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    // lower and upper are the root's capacity in T's encoding (the integer
    // infinities or the double ones for an absent bound).
    KnapsackPattern(Preprocessor& preprocessor, uint32_t root, T lower, T upper)
        : preprocessor(&preprocessor), root(root), lower(lower), upper(upper) {}

    void buildReplacement(RewritingContext& context, uint32_t expression) override;
    void transferBounds(Preprocessor&, uint32_t) override {}

    void addProduct(uint32_t product, uint32_t switchExpression, uint32_t quantity, TaggedNumber weight,
                    const ObjectiveLink& link, bool exclusive) override;
    void addDecision(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) override;
    void addTerm(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) override;
    bool isWorthwhile(Preprocessor& preprocessor) const override;
    bool isExact(Preprocessor& preprocessor) const override;
    uint32_t definedExpression() const override { return root; }
    void markOwned(Preprocessor& preprocessor) const override;

    Preprocessor* preprocessor;
    uint32_t root;
    T lower;
    T upper;
    std::vector<KnapsackProductEntry> exclusiveProducts;
    std::vector<KnapsackProductEntry> sharedProducts;
    std::vector<KnapsackTermEntry> decisions;
    std::vector<KnapsackTermEntry> otherTerms;

private:
    // Requests the other terms and shared switches not built yet; true when
    // it requested any.
    bool scheduleInputs(RewritingContext& context) const;
    // The weighted sum of two or more other terms.
    uint32_t buildFixedSum(RewritingContext& context) const;
    void buildDecisionItem(const KnapsackTermEntry& entry, uint32_t knapsack, RewritingContext& context,
                           NodeKnapsackStructure<T>& structure) const;
    void buildProductItem(KnapsackProductEntry& entry, bool floatForm, uint32_t knapsack, RewritingContext& context,
                          NodeKnapsackStructure<T>& structure) const;
    // The bounds the capacity leaves the fixed part, given the items' ranges.
    void addFixedPartHint(RewritingContext& context, const NodeKnapsackStructure<T>& structure) const;
    // A weight in T; false when it does not fit (a double weight of an
    // integer knapsack that is no integer, or a weight that is not finite).
    static bool representable(TaggedNumber weight);
    static T valueOf(TaggedNumber weight);

    // Set when an entry cannot be held in T: the pattern is then dropped.
    bool unrepresentable_ = false;
};

extern template class KnapsackPattern<long long>;
extern template class KnapsackPattern<double>;

}  // namespace tarvek
