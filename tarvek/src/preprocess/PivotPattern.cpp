/*
 * Turns equality constraints over float decisions into definitions: one decision, the pivot, is
 * solved for and later replaced by an expression over the rest. The finder expands both sides of
 * each equality into a linear form, then applies four selection rules in turn, each swept until it
 * selects nothing more. A selected pivot is accepted only if its solved form has no cycle and
 * provably stays within the pivot's bounds; otherwise it is demoted to an ordinary term and the
 * equality may try another. Accepted patterns are handed to the preprocessor, and they build the
 * replacement node and carry the pivot's bounds over to it.
 */
#include "preprocess/PivotPattern.h"

#include <algorithm>
#include <cmath>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/ProvenBounds.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

namespace {

// An expansion that takes more entries than this fails: its equality stays
// a constraint.
constexpr uint32_t kMaxExpansionSteps = 100000;

}  // namespace

// ---- PivotPattern ----

void PivotPattern::moveToTerms(size_t k) {
    // Decisions and terms stand on opposite sides: the sum of decisionCoefficients times decisions
    // equals constant plus the sum of termCoefficients times terms. Changing sides therefore flips
    // the sign. For x - 2y = 3 the expansion gives -x + 2y = -3, and moving y leaves -x = -3 - 2y.
    terms.push_back(decisions[k]);
    termCoefficients.push_back(-decisionCoefficients[k]);
    // The last decision fills the gap, so the order of the decisions changes and an index held
    // across the call may name another one.
    decisions[k] = decisions.back();
    decisionCoefficients[k] = decisionCoefficients.back();
    decisions.pop_back();
    decisionCoefficients.pop_back();
}

void PivotPattern::dropDefinedDecisions(const std::vector<PivotPattern*>& patternOfDecision) {
    // k stays put after a move, because the former last decision now sits at k and has to be
    // tested too.
    for (size_t k = 0; k < decisions.size();) {
        if (patternOfDecision[decisions[k]] != nullptr) moveToTerms(k);
        else ++k;
    }
}

// The equality goes on with one decision fewer, which is what makes repeated sweeps end.
void PivotPattern::rejectPivot() {
    moveToTerms(static_cast<size_t>(pivot));
    pivot = -1;
}

// Leaves the pivot as the only decision, at index 0, where buildReplacement and transferBounds
// read it. The others become terms with flipped signs, as in moveToTerms.
void PivotPattern::acceptPivot() {
    const auto chosen = static_cast<size_t>(pivot);
    for (size_t k = 0; k < decisions.size(); ++k) {
        if (k == chosen) continue;
        terms.push_back(decisions[k]);
        termCoefficients.push_back(-decisionCoefficients[k]);
    }
    decisions = {decisions[chosen]};
    decisionCoefficients = {decisionCoefficients[chosen]};
    pivot = 0;
}

// Works on an accepted pattern and divides the whole form by the pivot's coefficient. From -x = -3
// - 2y, d = -1 gives k = 3 and the coefficient 2, so x = 3 + 2y. When requestMissing returns false
// nothing is built or finished in this call.
void PivotPattern::buildReplacement(RewritingContext& context, uint32_t) {
    if (!requestMissing(context, terms)) return;
    const double d = decisionCoefficients[0];
    const double k = truncate(constant / d);
    std::vector<uint32_t> nodes;
    std::vector<double> coefficients;
    nodes.reserve(terms.size());
    coefficients.reserve(terms.size());
    bool allOne = true;
    for (size_t j = 0; j < terms.size(); ++j) {
        nodes.push_back(nodeOfRepresentative(context, terms[j]));
        coefficients.push_back(truncate(termCoefficients[j] / d));
        allOne = allOne && coefficients.back() == 1.0;
    }
    // Tested before allOne, which is also true when there are no terms.
    if (terms.empty()) {
        // x equals a constant: it leaves the search, its value completed
        // from its bounds.
        BoundStore& store = context.preprocessor.boundStore;
        store.intersectDouble(decisions[0], k, k);
        store.fixedBits.set(decisions[0]);
        context.finish(context.constantNode(kTypeDouble, doubleToWord(k)));
        return;
    }
    uint32_t node;
    // With each coefficient equal to 1 a plain sum with its constant is enough, and no
    // coefficients need storing.
    if (allOne) {
        const int64_t constantWord = doubleToWord(k);
        node = context.dag.addNode(kindDoubleSum, nodes, std::span<const int64_t>(&constantWord, 1));
    } else {
        node = context.weightedSumNode(nodes, coefficients, k);
    }
    finishWithRoot(context, node);
}

// Narrows the replacement node to the bounds of the pivot, which no longer restrict anything
// through the dropped equality. Decision and node may each be integer or double, so the bounds are
// converted to the node's own type.
void PivotPattern::transferBounds(Preprocessor& owner, uint32_t expression) {
    if (owner.nodeOf(expression) < 0) return;
    const int32_t n = owner.nodeOf(owner.representativeOf(expression));
    if (n < 0) return;
    const auto node = static_cast<uint32_t>(n);
    const uint32_t x = decisions[0];
    const BoundStore& store = owner.boundStore;
    const bool nodeIsDouble = (owner.graph.valueType[node] & 0x7F) == valueDouble;
    if (store.isDoubleStored(x)) {
        const double lower = store.lowerAsDouble(x);
        const double upper = store.upperAsDouble(x);
        // An integer node takes the bounds rounded inward: [0.2, 3.7] becomes [1, 3].
        if (nodeIsDouble) owner.graph.tightenBounds(node, doubleToWord(lower), doubleToWord(upper));
        else owner.graph.tightenBounds(node, ceilToInt64(lower), floorToInt64(upper));
    } else if (nodeIsDouble) {
        owner.graph.tightenBounds(node, doubleToWord(lowerBoundToDouble(store.lower(x))),
                                  doubleToWord(upperBoundToDouble(store.upper(x))));
    } else {
        owner.graph.tightenBounds(node, store.lower(x), store.upper(x));
    }
}

// ---- PivotPatternFinder ----

PivotPatternFinder::PivotPatternFinder(Preprocessor& preprocessor)
    : preprocessor_(preprocessor), boundStore_(preprocessor.boundStore), model_(preprocessor.model) {}

void PivotPatternFinder::run() {
    count = 0;
    const auto& decisions = model_.decisions();
    // Only float decisions can become pivots, so without one the tables are not even allocated;
    // the count is still reported, as 0.
    if (std::any_of(decisions.begin(), decisions.end(),
                    [this](uint32_t d) { return model_.record(d).op == QZ_OP_FLOAT; }))
        search();
    preprocessor_.reportCount(count, " pivot patterns found.");
}

void PivotPatternFinder::search() {
    const uint32_t n = model_.expressionCount();
    elementsFixed_.assign(n, 0);
    patternOfDecision_.assign(n, nullptr);
    visitStamp_.assign(n, 0);
    stamp_ = 0;
    tableValue_.assign(n, 0.0);
    inTable_.assign(n, 0);
    collectCandidates();
    // The order ranks the choices: a forced pivot first, then one that needs no scaling, then one
    // whose sign sets it apart, and finally the last decision left. A rule is repeated until a
    // sweep selects nothing, and earlier rules are not taken up again.
    for (Rule rule : {Rule::singleDecision, Rule::unitCoefficient, Rule::uniqueSign, Rule::lastDecision})
        while (sweep(rule)) {
        }
}

double PivotPatternFinder::valueOf(uint32_t e) const { return boundStore_.lowerAsDouble(e); }

void PivotPatternFinder::collectCandidates() {
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    for (uint32_t constraint : model_.constraints()) {
        const uint32_t e = representative[constraint];
        if (model_.record(e).op != QZ_OP_EQ || model_.operandCount(e) != 2 ||
            preprocessor_.patternTable[e] != nullptr)
            continue;
        auto candidate = std::make_unique<PivotPattern>(e);
        tableDecisions_.clear();
        // The second side enters with -1, so both calls together describe left minus right equal
        // to 0. If the first side fails, the second is not expanded.
        const bool expanded = expand(*candidate, representative[model_.operand(e, 0)], 1.0) &&
                              expand(*candidate, representative[model_.operand(e, 1)], -1.0);
        // Orders the decisions by expression index rather than by the order in which the expansion
        // met them; the lastDecision rule depends on this order.
        std::sort(tableDecisions_.begin(), tableDecisions_.end());
        for (uint32_t x : tableDecisions_) {
            // A decision may cancel out: in x + y = x + 3 the entries for x add up to 0, and only
            // y can be solved for.
            if (expanded && tableValue_[x] != 0.0) {
                candidate->decisions.push_back(x);
                candidate->decisionCoefficients.push_back(tableValue_[x]);
            }
            // Resets just the touched entries, after a failed expansion as well, so that the next
            // equality starts from zeros without a pass over the whole table.
            tableValue_[x] = 0.0;
            inTable_[x] = 0;
        }
        if (expanded) candidates_.push_back(std::move(candidate));
    }
}

bool PivotPatternFinder::allElementsFixed(uint32_t array) {
    // The cache holds 0 for not yet examined, 1 for all fixed and 255 for not. An empty array
    // counts as all fixed.
    uint8_t& cached = elementsFixed_[array];
    if (cached == 0) {
        const std::vector<uint32_t>& representative = preprocessor_.representative;
        bool all = true;
        for (uint32_t k = 0; k < model_.operandCount(array) && all; ++k)
            all = boundStore_.fixed(representative[model_.operand(array, k)]);
        cached = all ? 1 : 255;
    }
    return cached == 1;
}

// Walks the expression with an explicit stack, so deep nesting does not use the call stack, and
// multiplies the coefficients on the way down. Constants go to candidate.constant, float decisions
// to the shared table, and whatever it cannot open to the terms. On false the candidate is only
// partly filled and has to be discarded. Each call has its own step budget.
bool PivotPatternFinder::expand(PivotPattern& candidate, uint32_t root, double coefficient) {
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    stackExpressions_.assign(1, root);
    stackCoefficients_.assign(1, coefficient);
    uint32_t taken = 0;
    auto push = [this](uint32_t e, double c) {
        stackExpressions_.push_back(e);
        stackCoefficients_.push_back(c);
    };
    while (!stackExpressions_.empty()) {
        if (taken == kMaxExpansionSteps) return false;
        ++taken;
        const uint32_t r = stackExpressions_.back();
        const double c = stackCoefficients_.back();
        stackExpressions_.pop_back();
        stackCoefficients_.pop_back();
        if (c == 0.0) continue;
        // Tested before the operator, so a fixed float decision is a constant here and never a
        // pivot.
        if (boundStore_.fixed(r)) {
            candidate.constant += valueOf(r) * c;
            continue;
        }
        const uint32_t n = model_.operandCount(r);
        bool opaque = false;
        switch (model_.record(r).op) {
            case QZ_OP_FLOAT:
                if (!inTable_[r]) {
                    inTable_[r] = 1;
                    tableDecisions_.push_back(r);
                }
                // Subtracted because decisions stand on the other side of the equation from the
                // constant and the terms; repeated occurrences merge into one entry.
                tableValue_[r] -= c;
                break;
            case QZ_OP_CONST:
                candidate.constant += valueOf(r) * c;
                break;
            case QZ_OP_SUM:
                // Operands are pushed last to first so that they are popped in their own order.
                if (boundStore_.iteratesRange(r)) opaque = true;
                else
                    for (uint32_t k = n; k-- > 0;) push(representative[model_.operand(r, k)], c);
                break;
            case QZ_OP_SUB:
                if (n != 2) {
                    opaque = true;
                    break;
                }
                push(representative[model_.operand(r, 0)], c);
                push(representative[model_.operand(r, 1)], -c);
                break;
            case QZ_OP_PROD: {
                if (boundStore_.iteratesRange(r)) {
                    opaque = true;
                    break;
                }
                // The fixed factors make the coefficient of the one that is not.
                double factor = 1.0;
                uint32_t unfixed = 0;
                uint32_t unfixedCount = 0;
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t o = model_.operand(r, k);
                    if (boundStore_.fixed(o)) {
                        factor *= valueOf(o);
                    } else {
                        unfixed = o;
                        ++unfixedCount;
                    }
                }
                // 2 * x * 3 under the coefficient -1 pushes x with -6. With two unfixed factors
                // the product is not linear and stays whole.
                if (unfixedCount == 1) push(representative[unfixed], factor * c);
                else opaque = true;
                break;
            }
            case QZ_OP_SCALAR: {
                const uint32_t a = representative[model_.operand(r, 0)];
                const uint32_t b = representative[model_.operand(r, 1)];
                if (model_.record(a).op != QZ_OP_ARRAY || model_.record(b).op != QZ_OP_ARRAY) {
                    opaque = true;
                    break;
                }
                // The product runs to the end of the shorter array.
                const uint32_t length = std::min(model_.operandCount(a), model_.operandCount(b));
                const bool fixedA = allElementsFixed(a);
                // One array has to be fixed throughout to serve as the weights; two arrays with
                // unfixed elements could give products of variables.
                if (!fixedA && !allElementsFixed(b)) {
                    opaque = true;
                    break;
                }
                const uint32_t weights = fixedA ? a : b;
                const uint32_t variables = fixedA ? b : a;
                // Checked for all pairs before the first push: an opaque expression becomes a term
                // as a whole, and elements already pushed would be counted a second time.
                for (uint32_t k = 0; k < length && !opaque; ++k)
                    opaque = (model_.record(model_.operand(variables, k)).type & kTypeScalar) == 0 ||
                             (model_.record(model_.operand(weights, k)).type & kTypeScalar) == 0;
                if (opaque) break;
                for (uint32_t k = length; k-- > 0;)
                    push(representative[model_.operand(variables, k)],
                         valueOf(representative[model_.operand(weights, k)]) * c);
                break;
            }
            default:
                opaque = true;
                break;
        }
        if (opaque) {
            // Kept with the sign of c, unlike the decisions. Equal expressions are not merged, so
            // one met twice gives two terms.
            candidate.terms.push_back(r);
            candidate.termCoefficients.push_back(c);
        }
    }
    return true;
}

// ---- Selection ----

int32_t PivotPatternFinder::choose(Rule rule, const PivotPattern& candidate) const {
    const std::vector<double>& d = candidate.decisionCoefficients;
    const auto n = static_cast<int32_t>(d.size());
    // The position of the only coefficient that passes the test; kStays
    // when none or several do.
    auto only = [&](auto test) {
        // kStays doubles as "none found yet", so it must differ from every valid index.
        int32_t found = kStays;
        for (int32_t k = 0; k < n; ++k) {
            if (!test(d[static_cast<size_t>(k)])) continue;
            if (found != kStays) return static_cast<int32_t>(kStays);
            found = k;
        }
        return found;
    };
    switch (rule) {
        case Rule::singleDecision: return n == 1 ? 0 : n == 0 ? kDestroyed : kStays;
        case Rule::unitCoefficient: {
            // A coefficient of 1 is preferred to -1. Two coefficients near 1 disqualify each
            // other, and the search then turns to -1.
            const int32_t plus = only([](double c) { return approxEqual(c, 1, kTolerance); });
            return plus != kStays ? plus : only([](double c) { return approxEqual(c, -1, kTolerance); });
        }
        case Rule::uniqueSign: {
            if (n == 0) return kDestroyed;
            // For the coefficients 2, -1, 3 two are non-negative, so the second test picks index
            // 1. For 2, -1 the first test already picks index 0.
            const int32_t nonNegative = only([](double c) { return c >= 0; });
            return nonNegative != kStays ? nonNegative : only([](double c) { return !(c >= 0); });
        }
        case Rule::lastDecision: return n > 0 ? n - 1 : kDestroyed;
    }
    return kStays;
}

// Returns whether anything was selected, even if every selection is then rejected. The repetition
// still ends, because each selected candidate either leaves the list or loses a decision.
bool PivotPatternFinder::sweep(Rule rule) {
    kept_.clear();
    for (std::unique_ptr<PivotPattern>& candidate : candidates_) {
        candidate->dropDefinedDecisions(patternOfDecision_);
        const int32_t chosen = choose(rule, *candidate);
        if (chosen == kDestroyed) continue;
        if (chosen == kStays) {
            kept_.push_back(std::move(candidate));
            continue;
        }
        candidate->pivot = chosen;
        selected_.push_back(std::move(candidate));
    }
    // Has to precede applySelected, which appends the rejected candidates to candidates_; swapped
    // later, they would be lost.
    candidates_.swap(kept_);
    // Read now because applySelected empties selected_.
    const bool any = !selected_.empty();
    applySelected();
    return any;
}

void PivotPatternFinder::applySelected() {
    for (std::unique_ptr<PivotPattern>& candidate : selected_) {
        // Read before acceptPivot or rejectPivot rearranges the decisions that pivot indexes.
        const uint32_t x = candidate->decisions[static_cast<size_t>(candidate->pivot)];
        // The whole batch was selected before any of it was applied, so each candidate is checked
        // against the patterns accepted just before it.
        if (hasAlias(*candidate) || closesCycle(*candidate, x) || preprocessor_.patternTable[x] != nullptr ||
            !solvesSoundly(*candidate, x)) {
            candidate->rejectPivot();
            candidates_.push_back(std::move(candidate));
            continue;
        }
        candidate->acceptPivot();
        ++count;
        // The equality and the raw pointer are taken while candidate still owns the pattern;
        // registerPattern receives the ownership below.
        const uint32_t equality = candidate->equality;
        patternOfDecision_[x] = candidate.get();
        preprocessor_.registerPattern(x, std::move(candidate));
        // Once x is replaced by its solved form the equality holds by construction, so it is fixed
        // to 1.
        boundStore_.intersectInt(equality, 1, 1);
        boundStore_.fixedBits.set(equality);
        preprocessor_.patternRoots.push_back(x);
    }
    selected_.clear();
}

bool PivotPatternFinder::hasAlias(const PivotPattern& candidate) const {
    const std::vector<int32_t>& alias = preprocessor_.alias;
    auto aliased = [&](uint32_t e) { return alias[e] != -1; };
    return std::any_of(candidate.decisions.begin(), candidate.decisions.end(), aliased) ||
           std::any_of(candidate.terms.begin(), candidate.terms.end(), aliased);
}

// The solved form may reach neither x itself nor any decision defined
// earlier in this pass.
bool PivotPatternFinder::closesCycle(const PivotPattern& candidate, uint32_t x) {
    // Advancing the stamp unmarks all expressions at once. Only when the counter wraps to 0 must
    // the array be cleared, or old marks could pass for current ones.
    if (++stamp_ == 0) {
        std::fill(visitStamp_.begin(), visitStamp_.end(), 0);
        stamp_ = 1;
    }
    work_.assign(candidate.terms.begin(), candidate.terms.end());
    // The other decisions become terms on acceptance, so they are part of the solved form and are
    // searched too.
    for (uint32_t d : candidate.decisions)
        if (d != x) work_.push_back(d);
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    while (!work_.empty()) {
        const uint32_t b = work_.back();
        work_.pop_back();
        if (b == x) return true;
        if (visitStamp_[b] == stamp_) continue;
        visitStamp_[b] = stamp_;
        // This keeps the definitions free of loops as a set: in any loop, the pattern accepted
        // last would have to reach a decision defined before it.
        if (patternOfDecision_[b] != nullptr) return true;
        const uint32_t* operands = model_.operands(b);
        for (uint32_t k = 0; k < model_.operandCount(b); ++k) work_.push_back(representative[operands[k]]);
    }
    return false;
}

// The graph keeps the decisions in their domains, not the bounds that the
// dropped equality implied for expressions: the solved form is bounded by
// what holds whatever the decisions are, and must stay within x's bounds.
bool PivotPatternFinder::solvesSoundly(const PivotPattern& candidate, uint32_t x) {
    const double d = candidate.decisionCoefficients[static_cast<size_t>(candidate.pivot)];
    // Everything is divided by d below.
    if (!std::isfinite(d) || d == 0.0) return false;
    double lower = candidate.constant / d;
    double upper = lower;
    if (!std::isfinite(lower)) return false;
    const ProvenBounds& proven = preprocessor_.provenBounds();
    auto add = [&](uint32_t e, double coefficient) {
        // The coefficients of the solved form, as buildReplacement computes them before
        // truncating. For the other decisions the caller passes the negated coefficient, just as
        // acceptPivot stores it.
        const double a = coefficient / d;
        if (!std::isfinite(a)) return false;
        const uint32_t r = preprocessor_.representativeOf(e);
        if (!preprocessor_.alwaysDefined(r)) return false;
        // A negative coefficient swaps the ends: -2 times [1, 4] is [-8, -2].
        const double low = a * (a > 0 ? proven.lower(r) : proven.upper(r));
        const double high = a * (a > 0 ? proven.upper(r) : proven.lower(r));
        lower += low;
        upper += high;
        return true;
    };
    for (size_t j = 0; j < candidate.terms.size(); ++j)
        if (!add(candidate.terms[j], candidate.termCoefficients[j])) return false;
    for (size_t k = 0; k < candidate.decisions.size(); ++k)
        if (candidate.decisions[k] != x && !add(candidate.decisions[k], -candidate.decisionCoefficients[k]))
            return false;
    // Infinite bounds can produce NaN, from 0 times infinity or from infinities of opposite sign;
    // nothing is proven then and the pivot is refused.
    if (std::isnan(lower) || std::isnan(upper)) return false;
    const double low = boundStore_.lowerAsDouble(x);
    const double high = boundStore_.upperAsDouble(x);
    // For x = 3 + 2y with y in [0, 5] the range is [3, 13]: bounds [0, 20] on x accept it, [0, 10]
    // do not. The tolerance grows with the size of the bound but never falls below kTolerance, and
    // an infinite bound needs no test.
    const bool aboveLow = std::isinf(low) || lower >= low - kTolerance * std::max(1.0, std::fabs(low));
    const bool belowHigh = std::isinf(high) || upper <= high + kTolerance * std::max(1.0, std::fabs(high));
    return aboveLow && belowHigh;
}

}  // namespace tarvek
