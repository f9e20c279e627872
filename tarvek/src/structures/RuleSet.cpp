// Extraction of the implication rules from the constraints of a closed graph.
#include "structures/RuleSet.h"

#include <algorithm>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"

namespace tarvek {

namespace {

// Bounds and constant terms are compared in 128 bits: the infinity codes sit
// at the ends of the 64-bit range, where one more or one less would wrap.
using Wide = __int128;

// The comparisons rules come from: every comparison but neq, which implies
// nothing about either side alone.
bool isComparison(uint8_t kind) { return isComparisonKind(kind) && kind != kindNeq && kind != kindDoubleNeq; }

// A sum of exactly two boolean decisions, with what the recognisers read of it.
struct PairSum {
    // Stays kNone when nothing matched; the other fields mean something only when found() is true.
    uint32_t node = RuleSet::kNone;
    uint32_t x = 0;
    uint32_t y = 0;
    // A plain sum stores no factors, so the default of 1 serves as its coefficients.
    Wide a0 = 1;
    Wide a1 = 1;
    Wide d = 0;  // constant term
    Wide lb = 0;
    Wide ub = 0;
    bool found() const { return node != RuleSet::kNone; }
};

// Turns one constraint into at most one rule. For sums, the limits come from the bounds kept on
// the sum node, not from the constant in the comparison, so those bounds must already reflect the
// constraint.
class Recogniser {
public:
    Recogniser(const DagFixedFields& g, int32_t rulesSize) : g_(g), rulesSize_(rulesSize) {}

    std::unique_ptr<Rule> recognise(uint32_t c) const {
        // Size filter ahead of the pattern tests: a comparison is dropped when one of its operands
        // has more than rulesSize operands, any other constraint when it has more than two itself.
        // extract admits only sizes of 2 and up, so the cast sees no negative number.
        const uint8_t kind = g_.kind[c];
        if (isComparison(kind)) {
            for (uint32_t q : g_.operandsOf(c))
                if (g_.operandCount(q) > static_cast<uint32_t>(rulesSize_)) return nullptr;
        } else if (g_.operandCount(c) > 2) {
            return nullptr;
        }
        // The first pattern that fits wins; sum comes last and takes only sums of three or more
        // decisions.
        if (auto rule = leq(c)) return rule;
        if (auto rule = orRule(c)) return rule;
        if (auto rule = nand(c)) return rule;
        if (auto rule = xorRule(c)) return rule;
        return sum(c);
    }

private:
    bool isBool(uint32_t n) const { return g_.kind[n] == kindBoolean; }
    bool isConstant(uint32_t n) const { return isConstantKind(g_.kind[n]); }
    bool evenConstantTerm(uint32_t n) const {
        // The constant term is the last coefficient; a node without coefficients counts as having
        // term 0.
        return g_.coefficientCount(n) == 0 || (g_.coefficientsOf(n).back() & 1) == 0;
    }
    bool twoBooleanOperands(uint32_t n) const {
        return g_.operandCount(n) == 2 && isBool(g_.operandsOf(n)[0]) && isBool(g_.operandsOf(n)[1]);
    }

    // The operand of c that a constant faces, constant on the left first;
    // kNone when c is no comparison of a constant with another node.
    uint32_t facedByConstant(uint32_t c) const {
        if (g_.operandCount(c) != 2) return RuleSet::kNone;
        const uint32_t a = g_.operandsOf(c)[0];
        const uint32_t b = g_.operandsOf(c)[1];
        if (isConstant(a)) return b;
        if (isConstant(b)) return a;
        return RuleSet::kNone;
    }

    // The two-boolean sum of the given kind that a constant faces in c.
    PairSum pairSum(uint32_t c, uint8_t sumKind) const {
        PairSum p;
        const uint32_t s = facedByConstant(c);
        if (s == RuleSet::kNone || g_.kind[s] != sumKind || !twoBooleanOperands(s)) return p;
        const auto coefficients = g_.coefficientsOf(s);
        p.node = s;
        p.x = g_.operandsOf(s)[0];
        p.y = g_.operandsOf(s)[1];
        if (sumKind == kindScalarSum) {
            // A scalar sum of two operands stores both factors and then the constant term; a plain
            // sum stores the constant term alone.
            p.a0 = coefficients[0];
            p.a1 = coefficients[1];
            p.d = coefficients[2];
        } else {
            p.d = coefficients[0];
        }
        p.lb = g_.lowerBound[s];
        p.ub = g_.upperBound[s];
        return p;
    }

    // With opposite factors the sum is a(x - y) + d, so a bound equal to d fixes the sign of x -
    // y. For 3x - 3y + 5 with upper bound 5, 3(x - y) is at most 0 and x <= y follows; a lower
    // bound of 5 gives y <= x. The first argument of RuleLeq is the smaller side.
    std::unique_ptr<Rule> leq(uint32_t c) const {
        const uint8_t kind = g_.kind[c];
        if (!isComparison(kind)) return nullptr;
        const PairSum s = pairSum(c, kindScalarSum);
        // Equal bounds are left out: a sum fixed at d states x = y, which is more than one
        // ordering says.
        if (s.found() && s.a0 + s.a1 == 0 && s.lb != s.ub) {
            if ((s.ub == s.d && s.a0 > 0) || (s.lb == s.d && s.a0 < 0)) return std::make_unique<RuleLeq>(s.x, s.y);
            if ((s.ub == s.d && s.a0 < 0) || (s.lb == s.d && s.a0 > 0)) return std::make_unique<RuleLeq>(s.y, s.x);
            return nullptr;
        }
        if (!twoBooleanOperands(c)) return nullptr;
        const uint32_t a = g_.operandsOf(c)[0];
        const uint32_t b = g_.operandsOf(c)[1];
        if (kind == kindLeq) return std::make_unique<RuleLeq>(a, b);
        if (kind == kindGeq) return std::make_unique<RuleLeq>(b, a);
        return nullptr;
    }

    // Looks for "at least one of x and y". The sum x + y + 4 with lower bound 5 needs x + y >= 1;
    // with factors -1, -x - y + 3 with upper bound 2 needs the same.
    std::unique_ptr<Rule> orRule(uint32_t c) const {
        const uint8_t kind = g_.kind[c];
        if ((!isComparison(kind) && kind != kindOr) || g_.operandCount(c) != 2) return nullptr;
        const PairSum w = pairSum(c, kindScalarSum);
        // Equal bounds belong to xorRule, which demands exactly one.
        if (w.found() && w.a0 == w.a1 && w.lb != w.ub &&
            ((w.lb - w.d == 1 && w.a0 == 1) || (w.d == w.ub + 1 && w.a0 == -1)))
            return std::make_unique<RuleOr>(w.x, w.y);
        const PairSum p = pairSum(c, kindSum);
        if (p.found() && p.lb != p.ub && p.lb - p.d == 1) return std::make_unique<RuleOr>(p.x, p.y);
        if (kind == kindOr && twoBooleanOperands(c))
            return std::make_unique<RuleOr>(g_.operandsOf(c)[0], g_.operandsOf(c)[1]);
        return nullptr;
    }

    // Looks for "not both", either as the negation of an and, or as a sum: x + y + 4 with upper
    // bound 5, or -x - y + 3 with lower bound 2, both leave x + y <= 1.
    std::unique_ptr<Rule> nand(uint32_t c) const {
        const uint8_t kind = g_.kind[c];
        if (kind == kindNot && g_.operandCount(c) == 1) {
            const uint32_t a = g_.operandsOf(c)[0];
            if (g_.kind[a] == kindAnd && twoBooleanOperands(a))
                return std::make_unique<RuleNand>(g_.operandsOf(a)[0], g_.operandsOf(a)[1]);
        }
        if (!isComparison(kind)) return nullptr;
        const PairSum w = pairSum(c, kindScalarSum);
        if (w.found() && w.a0 == w.a1 && w.lb != w.ub &&
            ((w.ub - w.d == 1 && w.a0 == 1) || (w.d == w.lb + 1 && w.a0 == -1)))
            return std::make_unique<RuleNand>(w.x, w.y);
        const PairSum p = pairSum(c, kindSum);
        if (p.found() && p.lb != p.ub && p.ub - p.d == 1) return std::make_unique<RuleNand>(p.x, p.y);
        return nullptr;
    }

    // Looks for "exactly one": the same sums as above but fixed to a single value, such as x + y +
    // 4 held at 5.
    std::unique_ptr<Rule> xorRule(uint32_t c) const {
        const uint8_t kind = g_.kind[c];
        if ((!isComparison(kind) && kind != kindXor) || g_.operandCount(c) != 2) return nullptr;
        const PairSum w = pairSum(c, kindScalarSum);
        if (w.found() && w.a0 == w.a1 && w.lb == w.ub &&
            ((w.ub - w.d == 1 && w.a0 == 1) || (w.d == w.lb + 1 && w.a0 == -1)))
            return std::make_unique<RuleXor>(w.x, w.y);
        const PairSum p = pairSum(c, kindSum);
        if (p.found() && p.lb == p.ub && p.ub - p.d == 1) return std::make_unique<RuleXor>(p.x, p.y);
        // An xor node holds the parity of its operands and a constant term:
        // with an odd term it states x = y, which no RuleXor may repair.
        if (kind == kindXor && twoBooleanOperands(c) && evenConstantTerm(c))
            return std::make_unique<RuleXor>(g_.operandsOf(c)[0], g_.operandsOf(c)[1]);
        return nullptr;
    }

    std::unique_ptr<Rule> sum(uint32_t c) const {
        // A rulesSize of 2 switches these rules off and leaves only the two-variable ones.
        if (rulesSize_ <= 2 || !isComparison(g_.kind[c])) return nullptr;
        const uint32_t s = facedByConstant(c);
        if (s == RuleSet::kNone || g_.kind[s] != kindScalarSum) return nullptr;
        const uint32_t n = g_.operandCount(s);
        if (n < 3 || n > static_cast<uint32_t>(rulesSize_)) return nullptr;
        for (uint32_t q : g_.operandsOf(s))
            if (!isBool(q)) return nullptr;
        // The rule keeps the graph pointer and reads its variables from there on each call, so the
        // graph must outlive the rule.
        return std::make_unique<RuleSum>(s, &g_);
    }

    const DagFixedFields& g_;
    int32_t rulesSize_;
};

}  // namespace

uint32_t RuleSum::nbVariables() const { return dagFixedFields->operandCount(sumNode); }

uint32_t RuleSum::variable(uint32_t k) const { return dagFixedFields->operandsOf(sumNode)[k]; }

void RuleSet::extract(const DagFixedFields& graph, int32_t rulesSize) {
    // Clearing comes before the size test, so a rulesSize below 2 leaves an empty set and no rules
    // of an earlier graph.
    clear();
    dagFixedFields = &graph;
    if (rulesSize < 2) return;
    const Recogniser recogniser(graph, rulesSize);
    for (uint32_t c : graph.constraints) {
        if (auto rule = recogniser.recognise(c)) add(std::move(rule));
    }
    index();
}

// The variables are read before the move, which leaves rule null. The tables by variable are not
// updated here; index must run after the last add.
void RuleSet::add(std::unique_ptr<Rule> rule) {
    for (uint32_t k = 0; k < rule->nbVariables(); ++k) {
        minVariable = std::min(minVariable, rule->variable(k));
        maxVariable = std::max(maxVariable, rule->variable(k));
    }
    rules.push_back(std::move(rule));
}

void RuleSet::index() {
    rulesByVariable.clear();
    // Without any rule minVariable is still kNone, and the size below would be computed from
    // meaningless ends.
    if (minVariable == kNone) return;
    // One entry per node number between the ends, shifted by minVariable: variables from 7 to 12
    // give 6 entries, and node 9 is found in entry 2. The entries point to rules owned by the
    // vector rules and are valid only while those exist.
    rulesByVariable.resize(static_cast<size_t>(maxVariable - minVariable) + 1);
    for (const auto& rule : rules)
        for (uint32_t k = 0; k < rule->nbVariables(); ++k)
            rulesByVariable[rule->variable(k) - minVariable].push_back(rule.get());
}

void RuleSet::clear() {
    rules.clear();
    rulesByVariable.clear();
    // The starting ends are reset too, since add only ever widens the range.
    minVariable = kNone;
    maxVariable = 0;
}

}  // namespace tarvek
