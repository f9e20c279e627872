/*
 * Collects the decisions, switch-times-quantity products and remaining terms of one bounded linear
 * form, then replaces the form in the graph with a single knapsack node. The add methods store
 * entries and remember in one flag whether some entry cannot be held in T. The two tests,
 * isWorthwhile and isExact, read those lists without changing them. isExact has to succeed before
 * buildReplacement runs, because the build converts weights with valueOf and forms sums without
 * checking them again. The build first requests inputs that are not ready, then creates the
 * knapsack node, its items and a bound hint for the fixed part.
 */
#include "preprocess/KnapsackPattern.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/NodeKnapsackStructure.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/ProvenBounds.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

namespace {

// Integer knapsacks, stocks and sums wrap modulo 2^64: every sum an integer
// knapsack node forms stays below 2^62 in magnitude when its capacity and
// the largest magnitude of its weighted items and fixed part (added up) stay
// below this, with room for the rounding of the double estimate.
constexpr double kExactMagnitude = 0x1p61;
// Every integer up to this magnitude is a double.
constexpr double kDoubleExactMagnitude = 0x1p53;

// The largest magnitude e takes in any state of the graph: its value when
// fixed, else what the decisions' domains allow; infinite when unknown.
double largestMagnitude(Preprocessor& preprocessor, uint32_t e) {
    const BoundStore& store = preprocessor.boundStore;
    // A fixed expression has equal bounds, so reading the lower one is enough.
    if (store.fixed(e)) return std::fabs(store.lowerAsDouble(e));
    const ProvenBounds& proven = preprocessor.provenBounds();
    const double m = std::max(std::fabs(proven.lower(e)), std::fabs(proven.upper(e)));
    return std::isnan(m) ? std::numeric_limits<double>::infinity() : m;
}

// The largest magnitude of a decision within its bounds.
double decisionMagnitude(const BoundStore& store, uint32_t e) {
    return std::max(std::fabs(store.lowerAsDouble(e)), std::fabs(store.upperAsDouble(e)));
}

bool isFloatDecision(const BModel& model, uint32_t e) { return model.record(e).op == QZ_OP_FLOAT; }

}  // namespace

// ---- Registration ----

template <typename T>
bool KnapsackPattern<T>::representable(TaggedNumber weight) {
    // Integer form: 3.0 is accepted and 2.5 is refused. NaN fails the trunc comparison because it
    // never equals itself, and an infinity passes that comparison but fails the magnitude limit,
    // which also keeps the later cast to long long in range.
    if constexpr (std::is_same_v<T, long long>) {
        if (weight.isInteger) return true;
        // An integer root has integer weights; a double one that is an exact
        // integer is taken, anything else cannot be held.
        return std::trunc(weight.real) == weight.real && std::fabs(weight.real) < 0x1p62;
    } else {
        return std::isfinite(weight.asDouble());
    }
}

// Converts without checking. The cast of a double weight is defined only for values that
// representable accepts, so callers must have ruled out a pattern whose unrepresentable_ flag is
// set.
template <typename T>
T KnapsackPattern<T>::valueOf(TaggedNumber weight) {
    if constexpr (std::is_same_v<T, long long>) return weight.isInteger ? weight.integer : static_cast<long long>(weight.real);
    else return weight.asDouble();
}

template <typename T>
void KnapsackPattern<T>::addProduct(uint32_t product, uint32_t switchExpression, uint32_t quantity,
                                    TaggedNumber weight, const ObjectiveLink& link, bool exclusive) {
    // The flag is never cleared, and the entry is stored all the same. Item counts therefore stay
    // complete, while isExact refuses the whole pattern before it converts a weight.
    if (!representable(weight)) unrepresentable_ = true;
    if constexpr (std::is_same_v<T, long long>) {
        // A float quantity can take fractional values that an integer item cannot hold, whatever
        // its weight is.
        if (isFloatDecision(preprocessor->model, quantity)) unrepresentable_ = true;
    }
    KnapsackProductEntry entry;
    entry.weight = weight;
    entry.link = link;
    entry.product = product;
    entry.switchExpression = switchExpression;
    entry.quantity = quantity;
    (exclusive ? exclusiveProducts : sharedProducts).push_back(entry);
}

template <typename T>
void KnapsackPattern<T>::addDecision(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) {
    if (!representable(weight)) unrepresentable_ = true;
    if constexpr (std::is_same_v<T, long long>) {
        if (isFloatDecision(preprocessor->model, expression)) unrepresentable_ = true;
    }
    decisions.push_back({weight, link, expression});
}

template <typename T>
void KnapsackPattern<T>::addTerm(uint32_t expression, TaggedNumber weight, const ObjectiveLink& link) {
    // Unlike decisions, a term's own type is not tested here. For an integer root, isExact does
    // that on the term's representative.
    if (!representable(weight)) unrepresentable_ = true;
    otherTerms.push_back({weight, link, expression});
}

// Two counts decide. With 3 products and 2 integer decisions, n is 5 and m is 3, so the pattern
// passes if the capacity is a real range such as [0, 10] and fails for an equality such as [10,
// 10]. With 5 products it passes either way.
template <typename T>
bool KnapsackPattern<T>::isWorthwhile(Preprocessor& pre) const {
    const size_t n = exclusiveProducts.size() + sharedProducts.size() + decisions.size();
    if (n < kKnapsackMinimumItems) return false;
    size_t m = exclusiveProducts.size() + sharedProducts.size();
    // Float decisions count like products here; boolean and integer decisions add to n alone.
    for (const KnapsackTermEntry& d : decisions) m += isFloatDecision(pre.model, d.expression) ? 1 : 0;
    if (m >= 5) return true;
    if constexpr (std::is_same_v<T, long long>) return lower != upper;
    else return !(lower == upper);  // a NaN bound differs
}

template <typename T>
bool KnapsackPattern<T>::isExact(Preprocessor& pre) const {
    if (unrepresentable_) return false;
    if constexpr (std::is_same_v<T, double>) {
        // A double knapsack computes what the model computes; an undefined
        // fixed part makes both sums NaN and the constraint violated. But its
        // greedy state puts items at the ends of their domains: an infinite
        // end, or a weight times an end near the largest double, makes the
        // node's sums read inf - inf where the model's stay finite, and an
        // item at an end of 2^63 (an integer without bounds held by rows of
        // its own) sets a state the search never walks back from. The
        // weighted ends must stay within the integers a double holds.
        const BoundStore& store = pre.boundStore;
        double total = 0.0;
        auto holds = [&](TaggedNumber weight, uint32_t e) {
            // Magnitudes are added up over all items rather than tested one by one, since many
            // moderate items can together leave the exact range. A weight of -0.5 on a decision in
            // [-100, 40] adds 50.
            total += std::fabs(valueOf(weight)) * decisionMagnitude(store, e);
            // Written as "less than" so that NaN is refused too: a zero weight times an infinite
            // end gives NaN, which compares false.
            return total < kDoubleExactMagnitude;
        };
        for (const KnapsackTermEntry& d : decisions)
            if (!holds(d.weight, d.expression)) return false;
        for (const auto* list : {&exclusiveProducts, &sharedProducts})
            for (const KnapsackProductEntry& p : *list)
                if (!holds(p.weight, p.quantity)) return false;
        return true;
    } else {
        // The integer knapsack node adds weight times amount modulo 2^64 and
        // reads an undefined fixed part as a number: its fixed part must
        // always have an integer value, and no sum it forms may overflow.
        const BoundStore& store = pre.boundStore;
        // An infinite capacity stands for an absent bound and is accepted by its code, before the
        // magnitude test that it could not pass. The undefined code is refused.
        auto finiteCapacity = [](long long b) {
            return b == kIntMinusInfinity || b == kIntPlusInfinity ||
                   (b != kIntUndefined && std::fabs(static_cast<double>(b)) < kExactMagnitude);
        };
        if (!finiteCapacity(lower) || !finiteCapacity(upper)) return false;
        double total = 0.0;
        for (const KnapsackTermEntry& t : otherTerms) {
            // The checks go to the representative because that is the expression whose node
            // buildReplacement will read for this term.
            const uint32_t r = pre.representativeOf(t.expression);
            const uint8_t type = pre.model.record(r).type;
            if ((type != kTypeBool && type != kTypeInt) || !pre.alwaysDefined(r)) return false;
            // The fixed part counts toward the total here, unlike in the double branch, because it
            // enters the same wrapping 64-bit sums as the items.
            total += std::fabs(static_cast<double>(valueOf(t.weight))) * largestMagnitude(pre, r);
        }
        for (const KnapsackTermEntry& d : decisions)
            total += std::fabs(static_cast<double>(valueOf(d.weight))) * decisionMagnitude(store, d.expression);
        for (const auto* list : {&exclusiveProducts, &sharedProducts})
            for (const KnapsackProductEntry& p : *list)
                total += std::fabs(static_cast<double>(valueOf(p.weight))) * decisionMagnitude(store, p.quantity);
        // The capacity was tested separately against the same limit, so a difference between a sum
        // and a finite capacity stays below 2^61 + 2^61 = 2^62.
        return total < kExactMagnitude;
    }
}

template <typename T>
void KnapsackPattern<T>::markOwned(Preprocessor& pre) const {
    const auto owner = static_cast<int32_t>(root);
    for (const KnapsackTermEntry& d : decisions) pre.alias[d.expression] = owner;
    for (const KnapsackProductEntry& p : exclusiveProducts) {
        pre.alias[p.product] = owner;
        pre.alias[p.switchExpression] = owner;
        pre.alias[p.quantity] = owner;
    }
    // The switch of a shared product is left out, as are the other terms: they keep their own
    // nodes, which scheduleInputs requests and the knapsack node reads as operands.
    for (const KnapsackProductEntry& p : sharedProducts) {
        pre.alias[p.product] = owner;
        pre.alias[p.quantity] = owner;
    }
}

// ---- Graph build ----

template <typename T>
bool KnapsackPattern<T>::scheduleInputs(RewritingContext& context) const {
    Preprocessor& pre = context.preprocessor;
    bool requested = false;
    // Goes through all inputs without stopping at the first one that is not done, so a single pass
    // requests everything still needed.
    auto need = [&](uint32_t e) {
        const uint32_t r = pre.representativeOf(e);
        if (pre.stateOf(r) == stateDone) return;
        context.request(r);
        requested = true;
    };
    for (const KnapsackTermEntry& t : otherTerms) need(t.expression);
    for (const KnapsackProductEntry& p : sharedProducts) need(p.switchExpression);
    return requested;
}

template <typename T>
uint32_t KnapsackPattern<T>::buildFixedSum(RewritingContext& context) const {
    std::vector<uint32_t> nodes;
    // The row holds one weight per node, in the order of nodes, and ends with a zero entry, so it
    // is one longer than nodes. Double weights are stored as their 64-bit words.
    std::vector<int64_t> row;
    nodes.reserve(otherTerms.size());
    row.reserve(otherTerms.size() + 1);
    for (const KnapsackTermEntry& t : otherTerms) {
        nodes.push_back(nodeOfRepresentative(context, t.expression));
        if constexpr (std::is_same_v<T, long long>) row.push_back(valueOf(t.weight));
        else row.push_back(doubleToWord(truncate(valueOf(t.weight))));
    }
    if constexpr (std::is_same_v<T, long long>) {
        row.push_back(0);
        return context.dag.addNode(kindScalarSum, nodes, row);
    } else {
        row.push_back(doubleToWord(0.0));
        return context.dag.addNode(kindDoubleScalarSum, nodes, row);
    }
}

namespace {

// A decision's bound from the bound store, in T.
template <typename T>
T decisionBound(const BoundStore& store, uint32_t e, bool upperSide) {
    // In a double knapsack the word may still come from an integer decision, so its encoding
    // decides the conversion: an integer upper bound of 10 must become 10.0, not the double whose
    // bits happen to be 10. In an integer knapsack the word is used as it stands, since float
    // decisions already made the pattern unrepresentable.
    const int64_t word = upperSide ? store.upper(e) : store.lower(e);
    if constexpr (std::is_same_v<T, long long>) {
        return word;
    } else {
        return store.isDoubleStored(e) ? wordToDouble(word) : int64ToDouble(word);
    }
}

template <typename T>
void fillLink(KnapsackItem<T>& item, const ObjectiveLink& link) {
    // A negative objective index means the item occurs in no objective. Its coefficient is then
    // set to 0 and the link's own value is ignored.
    item.objective = link.objective;
    item.objectiveCoefficient = link.objective >= 0 ? link.coefficient.asDouble() : 0.0;
}

}  // namespace

template <typename T>
void KnapsackPattern<T>::buildDecisionItem(const KnapsackTermEntry& entry, uint32_t knapsack, RewritingContext& context,
                                           NodeKnapsackStructure<T>& structure) const {
    const BoundStore& store = context.preprocessor.boundStore;
    KnapsackItem<T> item;
    item.lower = decisionBound<T>(store, entry.expression, false);
    item.upper = decisionBound<T>(store, entry.expression, true);
    uint8_t kind = kindKnapsackDouble;
    switch (context.model.record(entry.expression).op) {
        case QZ_OP_BOOL:
            kind = kindKnapsackBool;
            item.isInteger = item.hasOwnSwitch = true;
            break;
        case QZ_OP_INT:
            kind = kindKnapsackInt;
            item.isInteger = true;
            break;
        default:
            break;
    }
    // The item nodes refer to their item by its index in structure.items. The index is read before
    // the push_back at the end, so nothing may be appended to that vector in between.
    const int64_t p = static_cast<int64_t>(structure.items.size());
    const uint32_t itemNode = context.dag.addNode(kind, {knapsack}, {p});
    context.dag.auxiliaryRoots.push_back(itemNode);
    context.setNode(entry.expression, itemNode);
    item.itemNode = static_cast<int32_t>(itemNode);
    item.weight = valueOf(entry.weight);
    fillLink(item, entry.link);
    structure.items.push_back(item);
}

template <typename T>
void KnapsackPattern<T>::buildProductItem(KnapsackProductEntry& entry, bool floatForm, uint32_t knapsack,
                                          RewritingContext& context, NodeKnapsackStructure<T>& structure) const {
    const BoundStore& store = context.preprocessor.boundStore;
    DagFixedFields& dag = context.dag;
    KnapsackItem<T> item;
    item.lower = decisionBound<T>(store, entry.quantity, false);
    item.upper = decisionBound<T>(store, entry.quantity, true);
    const int64_t p = static_cast<int64_t>(structure.items.size());
    const uint32_t itemNode = dag.addNode(floatForm ? kindKnapsackDouble : kindKnapsackInt, {knapsack}, {p});
    dag.auxiliaryRoots.push_back(itemNode);
    context.setNode(entry.quantity, itemNode);
    // Position -1 marks an exclusive product, which gets its own switch node carrying the same
    // item index as the quantity. For a shared product, buildReplacement has already filled in
    // switchNode and operandPosition, and creating another node would detach the item from the
    // switch that other expressions use.
    if (entry.operandPosition == -1) {
        const uint32_t switchNode = dag.addNode(kindKnapsackBool, {knapsack}, {p});
        entry.switchNode = static_cast<int32_t>(switchNode);
        dag.auxiliaryRoots.push_back(switchNode);
        context.setNode(entry.switchExpression, switchNode);
        item.hasOwnSwitch = true;
    }
    // The product remains available as a node for whoever else reads it, with coefficient 1. Its
    // weight in the knapsack is kept in the item instead.
    const uint32_t pair[2] = {itemNode, static_cast<uint32_t>(entry.switchNode)};
    const uint32_t productNode = floatForm ? dag.addCoefficientNode(kindDoubleProduct, pair, doubleToWord(1.0))
                                           : dag.addCoefficientNode(kindProduct, pair, 1);
    context.setNode(entry.product, productNode);
    item.itemNode = static_cast<int32_t>(itemNode);
    item.switchNode = entry.switchNode;
    item.operandPosition = entry.operandPosition;
    item.weight = valueOf(entry.weight);
    fillLink(item, entry.link);
    item.isInteger = !floatForm;
    structure.items.push_back(item);
}

namespace {

// (a) / w on the extended integers, rounded up (ceiling) or toward zero.
long long divideExtended(long long a, long long w, bool roundUp) {
    const bool infiniteW = w == kIntPlusInfinity || w == kIntMinusInfinity;
    if (a == kIntUndefined || w == kIntUndefined) return kIntUndefined;
    if (a == kIntPlusInfinity || a == kIntMinusInfinity) {
        if (infiniteW) return kIntUndefined;
        // Equal signs give plus infinity, and differing signs give minus infinity.
        return (a == kIntPlusInfinity) == (w > 0) ? kIntPlusInfinity : kIntMinusInfinity;
    }
    if (infiniteW) return 0;
    // a is never the smallest integer (the undefined code): a / -1 fits.
    long long q = a / w;
    // Division truncates toward zero, which is already the ceiling for a negative quotient: -7 / 2
    // gives -3. A positive inexact quotient needs one more: 7 / 2 gives 3, then 4. Without
    // roundUp, -7 / 2 also stays at -3, a looser upper bound than -4 that still cuts off no valid
    // value.
    if (roundUp && a % w != 0 && (a < 0) == (w < 0)) ++q;
    return q;
}

// Sums of weighted item ranges saturate at the integer infinities.
long long saturatingAdd(long long a, __int128 b) {
    // Added in 128 bits, so the sum is compared with the infinities before it could wrap in 64.
    const __int128 s = static_cast<__int128>(a) + b;
    if (s >= kIntPlusInfinity) return kIntPlusInfinity;
    if (s <= kIntMinusInfinity) return kIntMinusInfinity;
    return static_cast<long long>(s);
}

}  // namespace

// Solves lower <= items + w * fixed <= upper for the fixed part. With items in [0, 10], capacity
// [5, 20] and w = 2, the differences are 5 - 10 = -5 and 20 - 0 = 20, which gives the bounds -2
// and 10. With w = -2 the two sides swap and give -10 and 2.
template <typename T>
void KnapsackPattern<T>::addFixedPartHint(RewritingContext& context, const NodeKnapsackStructure<T>& structure) const {
    // What the items can add, each at its extremes; an item with a switch
    // may also give 0.
    T maxSum{};
    T minSum{};
    for (const KnapsackItem<T>& item : structure.items) {
        const bool switched = item.switchNode != -1;
        if constexpr (std::is_same_v<T, long long>) {
            const __int128 w = item.weight;
            // A negative weight reaches its largest contribution at the item's lower end, so the
            // ends are picked by sign.
            __int128 high = w * (w > 0 ? item.upper : item.lower);
            __int128 low = w * (w > 0 ? item.lower : item.upper);
            // With weight 3 and a quantity in [2, 5] the item adds 6 to 15, but the switch can
            // turn it off, so low drops to 0.
            if (switched && high < 0) high = 0;
            if (switched && low > 0) low = 0;
            maxSum = saturatingAdd(maxSum, high);
            minSum = saturatingAdd(minSum, low);
        } else {
            double high = item.weight * (item.weight > 0 ? item.upper : item.lower);
            double low = item.weight * (item.weight > 0 ? item.lower : item.upper);
            if (switched && high < 0) high = 0;
            if (switched && low > 0) low = 0;
            maxSum += high;
            minSum += low;
        }
    }
    const T w = structure.fixedCoefficient;
    ExtraNodeBound hint{static_cast<uint32_t>(structure.fixedNode), 0, 0, std::is_same_v<T, double>};
    if constexpr (std::is_same_v<T, long long>) {
        const long long fromLower = extendedSub(lower, maxSum);
        const long long fromUpper = extendedSub(upper, minSum);
        hint.lower = divideExtended(w >= 0 ? fromLower : fromUpper, w, true);
        hint.upper = divideExtended(w >= 0 ? fromUpper : fromLower, w, false);
    } else {
        const double fromLower = (lower - maxSum) / w;
        const double fromUpper = (upper - minSum) / w;
        hint.lower = doubleToWord(w >= 0 ? fromLower : fromUpper);
        hint.upper = doubleToWord(w >= 0 ? fromUpper : fromLower);
    }
    context.preprocessor.extraNodeBounds.push_back(hint);
}

template <typename T>
void KnapsackPattern<T>::buildReplacement(RewritingContext& context, uint32_t) {
    // Nothing has been built at this point, so the method can simply be run again once the
    // requested inputs are done.
    if (scheduleInputs(context)) return;
    DagFixedFields& dag = context.dag;
    auto owned = std::make_unique<NodeKnapsackStructure<T>>();
    NodeKnapsackStructure<T>& structure = *owned;
    std::vector<uint32_t> operands;
    // A single term is used directly and its weight becomes the coefficient. Several terms go
    // through a sum node that already applies their weights, hence the coefficient 1.
    if (otherTerms.size() == 1) {
        structure.fixedNode = static_cast<int32_t>(nodeOfRepresentative(context, otherTerms[0].expression));
        structure.fixedCoefficient = valueOf(otherTerms[0].weight);
    } else if (otherTerms.size() > 1) {
        structure.fixedNode = static_cast<int32_t>(buildFixedSum(context));
        structure.fixedCoefficient = T{1};
    }
    // The fixed part comes first among the operands. Shared switches therefore start at position 1
    // when there is one, and at 0 otherwise.
    if (structure.fixedNode != -1) operands.push_back(static_cast<uint32_t>(structure.fixedNode));
    structure.lower = lower;
    structure.upper = upper;
    for (KnapsackProductEntry& p : sharedProducts) {
        p.switchNode = static_cast<int32_t>(nodeOfRepresentative(context, p.switchExpression));
        p.operandPosition = static_cast<int32_t>(operands.size());
        operands.push_back(static_cast<uint32_t>(p.switchNode));
    }
    std::vector<int64_t> coefficients;
    // The graph takes ownership here. The structure reference stays usable because the object
    // itself does not move, and the items are filled in through it afterwards.
    dag.addStructure(owned.release(), coefficients);
    // The node has to exist before its items, since the item nodes name it as their operand.
    const uint32_t knapsack =
        dag.addNode(std::is_same_v<T, long long> ? kindKnapsack : kindDoubleKnapsack, operands, coefficients);
    // The index is the place the node is about to take in collectionNodes, so it is read before
    // the push_back.
    structure.setIndex(static_cast<int32_t>(dag.collectionNodes.size()));
    dag.collectionNodes.push_back(knapsack);

    const BModel& model = context.model;
    auto floatForm = [&](const KnapsackProductEntry& p) {
        return std::is_same_v<T, double> && model.record(p.quantity).op == QZ_OP_FLOAT;
    };
    for (KnapsackProductEntry& p : sharedProducts) buildProductItem(p, floatForm(p), knapsack, context, structure);
    for (KnapsackProductEntry& p : exclusiveProducts) buildProductItem(p, floatForm(p), knapsack, context, structure);
    for (const KnapsackTermEntry& d : decisions) buildDecisionItem(d, knapsack, context, structure);
    // Runs after all items are in, and the hint below also needs the complete list to add up their
    // ranges.
    structure.finalize(static_cast<uint32_t>(operands.size()));
    dag.constraints.push_back(knapsack);
    if (structure.fixedNode != -1) addFixedPartHint(context, structure);
    if (!operands.empty()) dag.auxiliaryRoots.push_back(knapsack);
    context.finishWithoutNode();
}

// The member definitions live in this source file, so these two instantiations provide the code
// that the header's extern declarations refer to.
template class KnapsackPattern<long long>;
template class KnapsackPattern<double>;

}  // namespace tarvek
