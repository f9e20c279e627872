#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/Bitset.h"
#include "preprocess/KnapsackPattern.h"

namespace tarvek {

class BModel;
class Preprocessor;

// Finds the knapsack constraints of a model: an expression bounded by
// constant comparisons, in no objective and in no other linear form, that is
// a linear combination (through sums and products by constants) of private
// decisions, products of a boolean and a private decision, and a fixed part.
// Each becomes a knapsack pattern defining the root; its bound constraints
// leave the graph and the items become nodes of the knapsack.
//
// The expansion walks the model from the expressions nobody uses down to
// the decisions, each expression once all its users have released it,
// passing to every operand the linear terms (root, weight) and the
// objective link of the expression; the leaves then hold, per root, the
// weight with which they enter it.
class KnapsackPatternFinder {
public:
    // workLimit: the work at which the expansion gives up.
    explicit KnapsackPatternFinder(Preprocessor& preprocessor, uint32_t workLimit = kWorkLimit);
    ~KnapsackPatternFinder();
    KnapsackPatternFinder(const KnapsackPatternFinder&) = delete;
    KnapsackPatternFinder& operator=(const KnapsackPatternFinder&) = delete;

    // The whole step; returns the number of patterns registered.
    uint32_t run();

    // The expansion stops (and the step makes no pattern) at this much work:
    // one per root plus one per term copied.
    static constexpr uint32_t kWorkLimit = 9'999'999;

private:
    // One linear term of an expression: it occurs with this weight in the
    // linear form of root. Terms live in a pool as singly linked lists.
    struct Term {
        uint32_t root;
        int32_t next;
        TaggedNumber weight;
    };

    // False when no comparison bounds an expression whose linear form can
    // reach kKnapsackMinimumItems items: the expansion could then find no
    // pattern, and is not run. A cheap pass over the operands.
    bool mayFindPattern() const;
    void countParents();
    void resetRecords();
    void linkObjectives();
    void seedStack();
    void expand();
    void visit(uint32_t x);
    void applyComparison(uint32_t c);
    void expandSum(uint32_t s);
    void expandProduct(uint32_t p);
    void passObjective(uint32_t from, uint32_t to, int64_t m);
    void passObjectiveDouble(uint32_t from, uint32_t to, double x);
    void passTerms(uint32_t from, uint32_t to, int64_t m);
    void passTermsDouble(uint32_t from, uint32_t to, double x);
    void collectEntries();
    // Whether e enters the linear form of its root as an item (a decision
    // or a product of a switch and a quantity), as addEntry decides.
    bool isItemCandidate(uint32_t e) const;
    void addEntry(uint32_t e, uint32_t root, TaggedNumber weight);
    void dropWeakPatterns();
    uint32_t registerPatterns();
    void markReplacedConstraints();

    // Terms.
    void appendTerm(uint32_t e, uint32_t root, TaggedNumber weight);
    void clearTerms(uint32_t e);
    bool hasTerms(uint32_t e) const { return termHead_[e] != -1; }
    bool hasSingleTerm(uint32_t e) const { return termHead_[e] != -1 && pool_[termHead_[e]].next == -1; }

    // Releases e from one user: e is visited once no user holds it.
    void release(uint32_t e);
    bool hasFiniteBound(uint32_t e) const;
    bool isIntegerTyped(uint32_t e) const;
    bool isScalar(uint32_t e) const;
    bool inRangeForm(uint32_t e) const;
    // The double value of a CONST expression; NaN for any other.
    double constantValue(uint32_t e) const;
    bool isFiniteConstant(uint32_t e) const;
    // Narrows the collected bounds of target by a constant: the lower side
    // when atLeast is set, else the upper side.
    void narrow(uint32_t target, uint32_t constant, bool atLeast);
    // A decision no objective or linear form reaches, whose only user is
    // one product.
    bool isPrivate(uint32_t e) const;
    // An item set to 0 by its knapsack reads, in the solution, as 0 moved
    // into the decision's declared domain: that value must lie in the
    // domain the inferred bounds give it, which constraints the graph no
    // longer checks may rely on.
    bool restsInDomain(uint32_t quantity) const;
    bool productEntry(uint32_t e, uint32_t& switchExpression, uint32_t& quantity, bool& exclusive) const;
    KnapsackPatternInterface& patternOf(uint32_t root);
    bool rootUsable(uint32_t root) const;

    Preprocessor& preprocessor_;
    const BModel& model_;
    std::vector<int32_t> parentCount_;
    // Collected bounds: integer words for boolean and integer expressions,
    // double words for the others.
    std::vector<int64_t> lower_;
    std::vector<int64_t> upper_;
    std::vector<int32_t> objective_;
    std::vector<TaggedNumber> coefficient_;
    Bitset conflict_;
    // Expressions some expression uses (through representatives).
    Bitset used_;
    // Roots whose pattern is dropped: a weight overflowed, or a bound lies
    // outside the 64-bit range of an integer root.
    Bitset dropped_;
    std::vector<int32_t> termHead_;
    std::vector<int32_t> termTail_;
    std::vector<Term> pool_;
    int32_t freeTerms_ = -1;
    std::vector<uint32_t> stack_;
    uint32_t work_ = 0;
    uint32_t workLimit_;
    // Comparisons whose bound went into a root's capacity, with the root.
    std::vector<std::pair<uint32_t, uint32_t>> applied_;
    std::vector<int32_t> patternIndex_;
    std::vector<std::unique_ptr<KnapsackPatternInterface>> patterns_;
};

}  // namespace tarvek
