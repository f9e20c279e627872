/*
 * Turns bounded linear expressions into knapsack patterns in one pass over the model, with results
 * kept in arrays indexed by expression number. After a cheap test, run() counts uses, then works
 * down from unused expressions, collecting bounds from comparisons and passing weights and
 * objective links to operands. What still holds terms when the stack empties becomes the entries
 * of the patterns, as items or as fixed parts. Aliased expressions are handled through their
 * representative, so the arrays carry meaning only there. The steps share this state and depend on
 * their order: parent counts left by the expansion later decide which decisions are private, and
 * constraints are removed only once the patterns that replace them are registered.
 */
#include "preprocess/KnapsackPatternFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "preprocess/BoundArithmetic.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isComparison(uint8_t op) { return op == QZ_OP_EQ || op == QZ_OP_GEQ || op == QZ_OP_LEQ; }
bool isScalarDecision(uint8_t op) { return op == QZ_OP_BOOL || op == QZ_OP_INT || op == QZ_OP_FLOAT; }

}  // namespace

// Both the preprocessor and its model are held by reference, so they must outlive the finder.
KnapsackPatternFinder::KnapsackPatternFinder(Preprocessor& preprocessor, uint32_t workLimit)
    : preprocessor_(preprocessor), model_(preprocessor.model), workLimit_(workLimit) {}

KnapsackPatternFinder::~KnapsackPatternFinder() = default;

uint32_t KnapsackPatternFinder::run() {
    if (!mayFindPattern()) return 0;
    countParents();
    resetRecords();
    linkObjectives();
    seedStack();
    expand();
    // A stopped expansion leaves weights that have not reached all their operands, so the entries
    // would describe incomplete sums. Reaching the limit exactly counts as giving up too, even if
    // the stack is empty by then.
    if (work_ >= workLimit_) return 0;  // the expansion gave up: no pattern at all
    collectEntries();
    dropWeakPatterns();
    const uint32_t count = registerPatterns();
    markReplacedConstraints();
    return count;
}

bool KnapsackPatternFinder::mayFindPattern() const {
    // leaves[e]: at most how many items e's linear form can hold, capped at
    // the minimum of a worthwhile pattern. The expansion reaches items only
    // through sums and products; any other expression is one item at most.
    const uint32_t n = model_.expressionCount();
    std::vector<uint8_t> leaves(n, 0);
    for (uint32_t e = 0; e < n; ++e) {
        // Aliases are skipped here, and operands are looked up through their representative, so an
        // alias entry staying at 0 is never read.
        if (preprocessor_.representative[e] != e) continue;
        const uint8_t op = model_.record(e).op;
        if (op == QZ_OP_CONST || op == QZ_OP_NATIVE_FUNCTION) continue;
        const bool comparison = isComparison(op);
        const bool linear = (op == QZ_OP_SUM || op == QZ_OP_PROD) && !inRangeForm(e);
        uint32_t count = 0;
        if (comparison || linear) {
            const uint32_t* operands = model_.operands(e);
            for (uint32_t k = 0; k < model_.operandCount(e); ++k) {
                const uint32_t o = preprocessor_.representativeOf(operands[k]);
                // An operand made after its user: this one pass cannot bound it.
                if (o >= e) return true;
                // A comparison is tested against each operand alone, since a root is one side of
                // it and not both sides together.
                if (comparison && leaves[o] >= kKnapsackMinimumItems) return true;
                count += leaves[o];
            }
        }
        // The count may be too high, as shared operands are counted once per use and a sum of
        // constants still gets 1. That only costs a needless expansion; a count too low would lose
        // patterns. The clamp also keeps the value small enough for a byte.
        leaves[e] = linear ? static_cast<uint8_t>(std::clamp<uint32_t>(count, 1, kKnapsackMinimumItems)) : 1;
    }
    return false;
}

// ---- Records ----

bool KnapsackPatternFinder::isIntegerTyped(uint32_t e) const {
    const uint8_t type = model_.record(e).type;
    return type == kTypeBool || type == kTypeInt;
}

bool KnapsackPatternFinder::isScalar(uint32_t e) const {
    return preprocessor_.boundStore.hasScalarResult(model_.record(e).op);
}

bool KnapsackPatternFinder::inRangeForm(uint32_t e) const {
    // The first operand alone tells the form. Sums and products over a range have no plain list of
    // operands to pass terms to, so the expansion leaves them closed.
    return model_.operandCount(e) > 0 && model_.record(model_.operand(e, 0)).type == kTypeRange;
}

// Counts uses, not distinct users: in x + x the operand x gets 2, and expandSum releases it twice.
// The two must agree, or x would be visited too early or not at all.
void KnapsackPatternFinder::countParents() {
    const uint32_t n = model_.expressionCount();
    parentCount_.assign(n, 0);
    used_.assign(n, false);
    for (uint32_t e = 0; e < n; ++e) {
        const uint8_t op = model_.record(e).op;
        // The operand slots of constants and native functions hold no expressions.
        if (preprocessor_.representative[e] != e || op == QZ_OP_CONST || op == QZ_OP_NATIVE_FUNCTION) continue;
        const uint32_t* operands = model_.operands(e);
        for (uint32_t k = 0; k < model_.operandCount(e); ++k) {
            const uint32_t o = preprocessor_.representativeOf(operands[k]);
            ++parentCount_[o];
            // Unlike parentCount_, this mark is never lowered. A count of 0 can mean unused or
            // fully released, and applyComparison needs to tell the two apart.
            used_.set(o);
        }
    }
}

void KnapsackPatternFinder::resetRecords() {
    const uint32_t n = model_.expressionCount();
    lower_.resize(n);
    upper_.resize(n);
    // The starting bounds are the very values hasFiniteBound takes as unbounded, in the word
    // format of the expression's type. Reading a word in the other format would give a meaningless
    // bound.
    for (uint32_t e = 0; e < n; ++e) {
        lower_[e] = isIntegerTyped(e) ? kIntMinusInfinity : doubleToWord(-kInf);
        upper_[e] = isIntegerTyped(e) ? kIntPlusInfinity : doubleToWord(kInf);
    }
    objective_.assign(n, -1);
    coefficient_.assign(n, TaggedNumber::ofInteger(0));
    conflict_.assign(n, false);
    dropped_.assign(n, false);
    termHead_.assign(n, -1);
    termTail_.assign(n, -1);
    pool_.clear();
    freeTerms_ = -1;
    patternIndex_.assign(n, -1);
    patterns_.clear();
    applied_.clear();
    work_ = 0;
}

void KnapsackPatternFinder::linkObjectives() {
    for (uint32_t k = model_.objectiveCount(); k-- > 0;) {
        const uint32_t e = model_.objective(k);
        const uint32_t r = preprocessor_.representativeOf(e);
        if (r != e) {
            conflict_.set(r);
            break;
        }
        objective_[e] = static_cast<int32_t>(k);
        // The sign makes a larger coefficient better in both directions: when 3 * x is minimised,
        // the product starts at -1 and x ends with -3.
        coefficient_[e] = TaggedNumber::ofInteger(model_.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE ? 1 : -1);
    }
}

// ---- Terms ----

void KnapsackPatternFinder::appendTerm(uint32_t e, uint32_t root, TaggedNumber weight) {
    int32_t t;
    if (freeTerms_ != -1) {
        t = freeTerms_;
        freeTerms_ = pool_[static_cast<size_t>(t)].next;
        pool_[static_cast<size_t>(t)] = {root, -1, weight};
    } else {
        t = static_cast<int32_t>(pool_.size());
        pool_.push_back({root, -1, weight});
    }
    if (termTail_[e] == -1) termHead_[e] = t;
    else pool_[static_cast<size_t>(termTail_[e])].next = t;
    termTail_[e] = t;
}

void KnapsackPatternFinder::clearTerms(uint32_t e) {
    // The whole list is spliced onto the free list through its tail, in constant time. An empty
    // list has tail -1, which must not be used as an index, hence the early return.
    if (termHead_[e] == -1) return;
    pool_[static_cast<size_t>(termTail_[e])].next = freeTerms_;
    freeTerms_ = termHead_[e];
    termHead_[e] = termTail_[e] = -1;
}

// ---- Expansion ----

void KnapsackPatternFinder::seedStack() {
    stack_.clear();
    for (uint32_t e = 0; e < model_.expressionCount(); ++e)
        if (preprocessor_.representative[e] == e && parentCount_[e] == 0) stack_.push_back(e);
}

// One call gives back one use. Since e is pushed only at zero, the bounds, terms and objective
// links from its users have all arrived before it is visited, so it can pass on complete data.
void KnapsackPatternFinder::release(uint32_t e) {
    if (--parentCount_[e] == 0) stack_.push_back(e);
}

void KnapsackPatternFinder::expand() {
    // The limit is tested between visits, so a single wide expression may carry work_ past it.
    while (!stack_.empty() && work_ < workLimit_) {
        const uint32_t x = stack_.back();
        stack_.pop_back();
        visit(x);
    }
}

bool KnapsackPatternFinder::hasFiniteBound(uint32_t e) const {
    const uint8_t type = model_.record(e).type;
    if (type == kTypeBool || type == kTypeInt) return lower_[e] != kIntMinusInfinity || upper_[e] != kIntPlusInfinity;
    if (type != kTypeDouble) return false;
    return !std::isinf(wordToDouble(lower_[e])) || !std::isinf(wordToDouble(upper_[e]));
}

// Returning early leaves the operands unreleased. Their parent counts stay above zero, so nothing
// below is visited through here and none of it can become a decision item on its own.
void KnapsackPatternFinder::visit(uint32_t x) {
    // A function body's expressions take other values at every call.
    if (!isScalar(x) || conflict_.test(x) || model_.record(x).isInFunction()) return;
    const uint8_t op = model_.record(x).op;
    if (isComparison(op)) {
        applyComparison(x);
        return;
    }
    // A bounded expression starts a new root only if no other linear form or objective has reached
    // it. Otherwise it stops here and keeps its terms, which makes it an entry of the outer form
    // without being opened. A new root begins with the term (x, x, 1), which the expansion below
    // then spreads over its operands.
    if (hasFiniteBound(x)) {
        if (hasTerms(x) || objective_[x] >= 0) return;
        appendTerm(x, x, TaggedNumber::ofInteger(1));
        ++work_;
    }
    if (op == QZ_OP_SUM) expandSum(x);
    else if (op == QZ_OP_PROD) expandProduct(x);
}

double KnapsackPatternFinder::constantValue(uint32_t e) const {
    const ExpressionRecord& record = model_.record(e);
    // NaN stands for "not a constant", so callers need only one std::isfinite test to reject
    // variables and infinite constants alike.
    if (record.op != QZ_OP_CONST) return std::numeric_limits<double>::quiet_NaN();
    return record.type == kTypeDouble ? model_.constantDoubleValue(e) : int64ToDouble(model_.constantIntValue(e));
}

bool KnapsackPatternFinder::isFiniteConstant(uint32_t e) const { return std::isfinite(constantValue(e)); }

// Several comparisons on one target intersect: after x <= 10 and x <= 8 the upper bound is 8,
// whatever the order. The caller must have checked that the constant is finite.
void KnapsackPatternFinder::narrow(uint32_t target, uint32_t constant, bool atLeast) {
    if (!isIntegerTyped(target)) {
        const double k = constantValue(constant);
        if (atLeast) lower_[target] = doubleToWord(doubleMax(wordToDouble(lower_[target]), k));
        else upper_[target] = doubleToWord(doubleMin(wordToDouble(upper_[target]), k));
        return;
    }
    // An integer constant bounds an integer expression exactly; a double one
    // is rounded inwards, to the integers the comparison admits.
    int64_t k = 0;
    if (model_.record(constant).type != kTypeDouble) {
        // For an integer target, x <= 7 is taken as it is, while x <= 7.5 gives 7 and x >= 7.5
        // gives 8.
        k = model_.constantIntValue(constant);
    } else if (!(atLeast ? integerAtLeast(constantValue(constant), k) : integerAtMost(constantValue(constant), k))) {
        dropped_.set(target);  // a bound beyond the 64-bit range: no pattern
        return;
    }
    if (atLeast) lower_[target] = std::max(lower_[target], k);
    else upper_[target] = std::min(upper_[target], k);
}

// When a comparison is not taken over, its target is not released. The target then never reaches
// visit, so an expression that some other constraint or formula still needs cannot become a root.
void KnapsackPatternFinder::applyComparison(uint32_t c) {
    // Only a comparison that nothing else uses can leave the graph with the
    // capacity it gave.
    // A comparison another step took out (a stock level's bound) is already
    // enforced there.
    if (objective_[c] >= 0 || hasTerms(c) || used_.test(c) || !model_.record(c).isConstraint() ||
        model_.operandCount(c) != 2 || preprocessor_.removal[c] != 0)
        return;
    const uint8_t op = model_.record(c).op;
    const uint32_t a = preprocessor_.representativeOf(model_.operand(c, 0));
    const uint32_t b = preprocessor_.representativeOf(model_.operand(c, 1));
    uint32_t target;
    uint32_t constant;
    bool constantAbove;  // the comparison reads target <= constant
    if (isFiniteConstant(b)) {
        target = a;
        constant = b;
        constantAbove = op == QZ_OP_LEQ;
    } else if (isFiniteConstant(a)) {
        // With the constant on the left the direction flips: 10 >= x has op GEQ and bounds x from
        // above, just as x <= 10 does.
        target = b;
        constant = a;
        constantAbove = op == QZ_OP_GEQ;
    } else {
        return;
    }
    // An equality passes both tests and sets the two sides to the same constant.
    if (op == QZ_OP_EQ || constantAbove) narrow(target, constant, false);
    if (op == QZ_OP_EQ || !constantAbove) narrow(target, constant, true);
    // Recorded even though the target may end without a pattern; markReplacedConstraints decides
    // later whether the comparison can go.
    applied_.emplace_back(c, target);
    release(target);
}

void KnapsackPatternFinder::expandSum(uint32_t s) {
    if (inRangeForm(s)) return;
    const uint32_t* operands = model_.operands(s);
    for (uint32_t k = 0; k < model_.operandCount(s); ++k) {
        const uint32_t o = preprocessor_.representativeOf(operands[k]);
        passObjective(s, o, 1);
        passTerms(s, o, 1);
        release(o);
    }
    // The operands now carry the terms. Left on the sum as well, they would be counted a second
    // time by collectEntries.
    clearTerms(s);
}

// A product is opened only if exactly one factor is not constant. A switch times a quantity has
// two, so it returns with its terms in place and its factors unreleased; this is the state in
// which productEntry later recognises it.
void KnapsackPatternFinder::expandProduct(uint32_t p) {
    if (inRangeForm(p)) return;
    const uint32_t* operands = model_.operands(p);
    const uint32_t n = model_.operandCount(p);
    int64_t factor = 1;
    uint32_t variables = 0;
    uint32_t v = 0;
    bool overflow = false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t o = preprocessor_.representativeOf(operands[k]);
        const ExpressionRecord& record = model_.record(o);
        // Integer constants are folded exactly, and anything else counts as a variable at first.
        // So 2 * 3 * x passes the integer factor 6.
        if (record.op == QZ_OP_CONST && record.type != kTypeDouble && model_.constantIntValue(o) != kIntUndefined) {
            overflow = overflow || __builtin_mul_overflow(factor, model_.constantIntValue(o), &factor);
        } else {
            ++variables;
            v = o;
        }
    }
    if (overflow) {
        // The weights of every root this product reaches would overflow.
        for (int32_t t = termHead_[p]; t != -1; t = pool_[static_cast<size_t>(t)].next)
            dropped_.set(pool_[static_cast<size_t>(t)].root);
        return;
    }
    if (variables == 1) {
        passObjective(p, v, factor);
        passTerms(p, v, factor);
    } else {
        // Second attempt with double constants folded too: 0.5 * 4 * x had two variables in the
        // first count, and now has one with factor 2.0. A product of constants alone has none and
        // stays closed as a fixed part.
        double real = 1.0;
        variables = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t o = preprocessor_.representativeOf(operands[k]);
            const double c = constantValue(o);
            if (std::isfinite(c)) {
                real *= c;
            } else {
                ++variables;
                v = o;
            }
        }
        if (variables != 1) return;
        passObjectiveDouble(p, v, real);
        passTermsDouble(p, v, real);
    }
    clearTerms(p);
    release(v);
}

// Contributions of the same objective add up: an operand reached with 2 and then 3 ends with 5. An
// operand reached by two different objectives is marked as a conflict, which stops its expansion
// and keeps it from being an item.
void KnapsackPatternFinder::passObjective(uint32_t from, uint32_t to, int64_t m) {
    if (!coefficient_[from].isInteger) {
        passObjectiveDouble(from, to, static_cast<double>(m));
        return;
    }
    if (conflict_.test(from)) {
        conflict_.set(to);
        return;
    }
    const int32_t k = objective_[from];
    if (k < 0) return;
    int64_t product = 0;
    if (__builtin_mul_overflow(m, coefficient_[from].integer, &product)) {
        // Objective coefficients only order the items: past the 64-bit range
        // they go on as doubles.
        passObjectiveDouble(from, to, static_cast<double>(m));
        return;
    }
    if (objective_[to] < 0) {
        objective_[to] = k;
        coefficient_[to] = TaggedNumber::ofInteger(product);
    } else if (objective_[to] == k) {
        TaggedNumber& c = coefficient_[to];
        int64_t sum = 0;
        if (!c.isInteger) c.real += static_cast<double>(product);
        else if (__builtin_add_overflow(c.integer, product, &sum)) c = TaggedNumber::ofDouble(c.asDouble() + static_cast<double>(product));
        else c.integer = sum;
    } else {
        conflict_.set(to);
    }
}

void KnapsackPatternFinder::passObjectiveDouble(uint32_t from, uint32_t to, double x) {
    if (conflict_.test(from)) {
        conflict_.set(to);
        return;
    }
    const int32_t k = objective_[from];
    if (k < 0) return;
    const double product = coefficient_[from].asDouble() * x;
    if (objective_[to] < 0) {
        objective_[to] = k;
        coefficient_[to] = TaggedNumber::ofDouble(product);
    } else if (objective_[to] == k) {
        coefficient_[to] = TaggedNumber::ofDouble(coefficient_[to].asDouble() + product);
    } else {
        conflict_.set(to);
    }
}

// A term of weight 2 passed through factor 3 arrives with weight 6. Unlike an objective
// coefficient, a weight that overflows is not continued as a double: it decides feasibility, so
// its root is dropped.
void KnapsackPatternFinder::passTerms(uint32_t from, uint32_t to, int64_t m) {
    for (int32_t t = termHead_[from]; t != -1; t = pool_[static_cast<size_t>(t)].next) {
        // Copied before appending: the pool may grow.
        const Term term = pool_[static_cast<size_t>(t)];
        ++work_;
        if (term.weight.isInteger) {
            int64_t w = 0;
            if (__builtin_mul_overflow(m, term.weight.integer, &w)) dropped_.set(term.root);
            else appendTerm(to, term.root, TaggedNumber::ofInteger(w));
        } else {
            const double w = static_cast<double>(m) * term.weight.real;
            if (!std::isfinite(w)) dropped_.set(term.root);
            else appendTerm(to, term.root, TaggedNumber::ofDouble(w));
        }
    }
}

// The result is stored as a double even when it is whole: weight 4 times 0.5 gives 2.0, not an
// integer term.
void KnapsackPatternFinder::passTermsDouble(uint32_t from, uint32_t to, double x) {
    for (int32_t t = termHead_[from]; t != -1; t = pool_[static_cast<size_t>(t)].next) {
        const Term term = pool_[static_cast<size_t>(t)];
        ++work_;
        const double w = term.weight.asDouble() * x;
        if (!std::isfinite(w)) dropped_.set(term.root);
        else appendTerm(to, term.root, TaggedNumber::ofDouble(w));
    }
}

// ---- Entries and patterns ----

void KnapsackPatternFinder::collectEntries() {
    // First the items of each root: a pattern with fewer than
    // kKnapsackMinimumItems is never worthwhile, so most linear forms of a model
    // (short sums) get no pattern object at all.
    const uint32_t n = model_.expressionCount();
    std::vector<uint32_t> items(n, 0);
    for (uint32_t e = 0; e < n; ++e) {
        if (preprocessor_.representative[e] != e || !hasTerms(e)) continue;
        if (!isItemCandidate(e)) continue;
        for (int32_t t = termHead_[e]; t != -1; t = pool_[static_cast<size_t>(t)].next) {
            const Term& term = pool_[static_cast<size_t>(t)];
            // A zero weight takes no capacity, so it does not help a root reach the minimum number
            // of items.
            if (term.weight.isInteger ? term.weight.integer != 0 : term.weight.real != 0.0) ++items[term.root];
        }
    }
    // This pass covers all expressions with terms, not just item candidates, because the fixed
    // parts also use up the root's capacity.
    for (uint32_t e = 0; e < n; ++e) {
        if (preprocessor_.representative[e] != e || !hasTerms(e)) continue;
        // Double terms first, then integer ones.
        for (bool integer : {false, true}) {
            for (int32_t t = termHead_[e]; t != -1; t = pool_[static_cast<size_t>(t)].next) {
                const Term& term = pool_[static_cast<size_t>(t)];
                if (term.weight.isInteger != integer) continue;
                if (integer ? term.weight.integer == 0 : term.weight.real == 0.0) continue;
                if (items[term.root] < kKnapsackMinimumItems) continue;
                addEntry(e, term.root, term.weight);
            }
        }
    }
}

// Must accept the same expressions as addEntry, otherwise roots would be skipped or kept on a
// wrong item count. A parent count of 0 means that all users were expanded and none still needs
// the value itself, and a single term means that it weighs in one place only.
bool KnapsackPatternFinder::isItemCandidate(uint32_t e) const {
    if (conflict_.test(e) || parentCount_[e] != 0 || !hasSingleTerm(e) || preprocessor_.patternTable[e] != nullptr)
        return false;
    if (isScalarDecision(model_.record(e).op)) return !preprocessor_.boundStore.fixed(e);
    uint32_t switchExpression = 0;
    uint32_t quantity = 0;
    bool exclusive = false;
    return productEntry(e, switchExpression, quantity, exclusive);
}

bool KnapsackPatternFinder::isPrivate(uint32_t e) const {
    // Read after the expansion. A closed product never releases its factors, so a count of 1 is
    // that product's own use.
    return objective_[e] < 0 && !hasTerms(e) && parentCount_[e] == 1 && preprocessor_.patternTable[e] == nullptr;
}

// Expects an INT or FLOAT decision, whose first two operands are its declared bounds. Example: an
// integer declared in 2..9 rests at 2; if its inferred lower bound is 3, that value is outside and
// the product is refused as an item.
bool KnapsackPatternFinder::restsInDomain(uint32_t quantity) const {
    const BoundStore& store = preprocessor_.boundStore;
    const uint32_t lo = model_.operand(quantity, 0);
    const uint32_t hi = model_.operand(quantity, 1);
    if (model_.record(quantity).op == QZ_OP_INT) {
        const int64_t rest = std::clamp<int64_t>(0, model_.constantIntValue(lo), model_.constantIntValue(hi));
        return store.lower(quantity) <= rest && rest <= store.upper(quantity);
    }
    const double rest = std::clamp(0.0, model_.constantDoubleValue(lo), model_.constantDoubleValue(hi));
    return store.lowerAsDouble(quantity) <= rest && rest <= store.upperAsDouble(quantity);
}

bool KnapsackPatternFinder::productEntry(uint32_t e, uint32_t& switchExpression, uint32_t& quantity,
                                         bool& exclusive) const {
    if (model_.record(e).op != QZ_OP_PROD || inRangeForm(e) || model_.operandCount(e) != 2) return false;
    uint32_t q = preprocessor_.representativeOf(model_.operand(e, 0));
    uint32_t s = preprocessor_.representativeOf(model_.operand(e, 1));
    auto isQuantityOp = [&](uint32_t x) {
        const uint8_t op = model_.record(x).op;
        return op == QZ_OP_FLOAT || op == QZ_OP_INT;
    };
    // The factors may come in either order; after the swap s is the quantity. With two quantities
    // the type test on q fails.
    if (isQuantityOp(q)) std::swap(q, s);
    if (!isQuantityOp(s) || !isPrivate(s) || model_.record(q).type != kTypeBool || !restsInDomain(s)) return false;
    const BoundStore& store = preprocessor_.boundStore;
    // Exclusive means that the switch is a free boolean decision used by this product alone. Any
    // other boolean expression may still serve as a switch, under the stricter test below. Note
    // that exclusive can be written even when the function returns false, while the other two
    // outputs are set only on success.
    exclusive = model_.record(q).op == QZ_OP_BOOL && isPrivate(q) && !store.fixed(q);
    // A switch that may be undefined would switch its item off where the
    // model's product has no value.
    if (!exclusive && (preprocessor_.patternTable[q] != nullptr || !preprocessor_.alwaysDefined(q))) return false;
    switchExpression = q;
    quantity = s;
    return true;
}

void KnapsackPatternFinder::addEntry(uint32_t e, uint32_t root, TaggedNumber weight) {
    // Tested before patternOf, so that a dropped root never gets a pattern object.
    if (dropped_.test(root)) return;
    KnapsackPatternInterface& pattern = patternOf(root);
    const ObjectiveLink link{objective_[e], coefficient_[e]};
    const bool candidate = !conflict_.test(e) && parentCount_[e] == 0 && hasSingleTerm(e) &&
                           preprocessor_.patternTable[e] == nullptr;
    // A fixed decision stays a constant: a boolean item may always rest at 0.
    if (candidate && isScalarDecision(model_.record(e).op) && !preprocessor_.boundStore.fixed(e)) {
        pattern.addDecision(e, weight, link);
        return;
    }
    uint32_t switchExpression = 0;
    uint32_t quantity = 0;
    bool exclusive = false;
    if (candidate && productEntry(e, switchExpression, quantity, exclusive)) {
        pattern.addProduct(e, switchExpression, quantity, weight, link, exclusive);
        return;
    }
    // Whatever is not an item still has to be counted in the linear form, so it goes in as a fixed
    // part with its weight.
    pattern.addTerm(e, weight, link);
}

// Created at the first entry, when the expansion is over and the bounds of the root are final. The
// type of the root picks the arithmetic, and the bounds are read in the matching word format. The
// returned reference survives growth of patterns_, since the vector holds pointers.
KnapsackPatternInterface& KnapsackPatternFinder::patternOf(uint32_t root) {
    if (patternIndex_[root] < 0) {
        patternIndex_[root] = static_cast<int32_t>(patterns_.size());
        if (isIntegerTyped(root))
            patterns_.push_back(std::make_unique<KnapsackPattern<long long>>(preprocessor_, root, lower_[root], upper_[root]));
        else
            patterns_.push_back(std::make_unique<KnapsackPattern<double>>(preprocessor_, root, wordToDouble(lower_[root]),
                                                                          wordToDouble(upper_[root])));
    }
    return *patterns_[static_cast<size_t>(patternIndex_[root])];
}

bool KnapsackPatternFinder::rootUsable(uint32_t root) const {
    // A fixed root is built as a constant, never by its pattern; a root that
    // must hold as a constraint needs a node.
    const ExpressionRecord& record = model_.record(root);
    return !preprocessor_.boundStore.fixed(root) && !record.isConstraint() && !record.isObjective() &&
           !record.isInFunction();
}

void KnapsackPatternFinder::dropWeakPatterns() {
    for (std::unique_ptr<KnapsackPatternInterface>& pattern : patterns_) {
        const uint32_t root = pattern->definedExpression();
        if (!pattern->isWorthwhile(preprocessor_) || !rootUsable(root) || !pattern->isExact(preprocessor_)) {
            patternIndex_[root] = -1;
            // The slot is emptied, not erased: erasing would shift the later patterns and break
            // the indices in patternIndex_.
            pattern.reset();
        }
    }
}

uint32_t KnapsackPatternFinder::registerPatterns() {
    std::vector<uint32_t> roots;
    for (const auto& pattern : patterns_)
        if (pattern) roots.push_back(pattern->definedExpression());
    // patterns_ is in order of first entry; sorting makes the registration follow expression
    // numbers instead.
    std::sort(roots.begin(), roots.end());
    uint32_t count = 0;
    for (uint32_t root : roots) {
        std::unique_ptr<KnapsackPatternInterface>& pattern = patterns_[static_cast<size_t>(patternIndex_[root])];
        // A root another step defined keeps its pattern: a stock pattern on a
        // chain top already took the bound constraints of its levels, which
        // only it enforces.
        if (preprocessor_.patternTable[root] != nullptr) {
            pattern.reset();
            continue;
        }
        // Must come before the move, which leaves the local pointer empty.
        pattern->markOwned(preprocessor_);
        preprocessor_.registerPattern(root, std::move(pattern));
        preprocessor_.patternRoots.push_back(root);
        ++count;
    }
    return count;
}

// Looks at the pattern table, not at the finder's own list, so a comparison stays in the graph
// when its target was dropped or is defined by a pattern of another kind. A null table entry makes
// the cast null as well. Several comparisons on one target are each removed.
void KnapsackPatternFinder::markReplacedConstraints() {
    for (const auto& [c, target] : applied_)
        if (dynamic_cast<const KnapsackPatternInterface*>(preprocessor_.patternTable[target]) != nullptr)
            preprocessor_.removal[c] = 1;
}

}  // namespace tarvek
