// Aggregates and linear forms of the graph build: nested single-use
// aggregates are merged into their user, subtractions become signed
// coefficients, fixed operands fold into one constant term, and constant
// factors become coefficients.
#include <algorithm>
#include <cmath>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/ValueWord.h"
#include "preprocess/ConstantEvaluator.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/RewritingContext.h"
#include "preprocess/ValueTypeOperations.h"

namespace tarvek {

namespace {

// In collectOperands, an operator that may return one of these has its operands taken as they
// stand, with nothing folded or merged.
constexpr uint8_t kCollectionResult = kTypeArray | kTypeCollection | kTypeFunction | kTypeRange;

// Arithmetic on coefficient words of one value type. Integer arithmetic
// wraps modulo 2^64 instead of overflowing.
int64_t negate(bool isDouble, int64_t word) {
    // A double changes sign by flipping the top bit of its word, so 1.0 becomes -1.0 and 0.0
    // becomes -0.0 with no rounding involved. The integer minimum wraps back to itself.
    return isDouble ? static_cast<int64_t>(static_cast<uint64_t>(word) ^ (uint64_t{1} << 63)) : wrappingNeg(word);
}

// Zero passes both this test and the next. A double must be decoded first: read as an integer, the
// word of -0.0 is negative. NaN passes neither.
bool isNonNegative(bool isDouble, int64_t word) { return isDouble ? wordToDouble(word) >= 0.0 : word >= 0; }
bool isNonPositive(bool isDouble, int64_t word) { return isDouble ? wordToDouble(word) <= 0.0 : word <= 0; }

// Used to decide whether a double sum can be kept in integers. A kind missing from the list, such
// as kindNot, merely leaves weightedSumNode with the double form.
bool isBooleanValuedKind(uint8_t kind) {
    switch (kind) {
        case kindBoolean:
        case kindAnd:
        case kindEq:
        case kindGeq:
        case kindGt:
        case kindLeq:
        case kindLt:
        case kindNeq:
        case kindOr:
        case kindXor:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The flags of the operand collection of each aggregate operator.
void RewritingContext::setAggregateFlags(int32_t op) {
    // Only the flags that apply are set; the others rely on being 0 in a new or reset frame.
    BuildFrame& f = top();
    switch (op) {
        case QZ_OP_SUM:
            // A nested sum can be merged under a coefficient of either sign, because c * (a + b)
            // is c * a + c * b for any c.
            f.collectCoefficients = f.flattenIfNonNegative = f.flattenIfNonPositive = f.expandSub = f.foldFixed = 1;
            break;
        case QZ_OP_SUB:
            f.collectCoefficients = f.flattenIfNonNegative = f.flattenIfNonPositive = f.expandSub = 1;
            // On top of what a sum does, a nested sum is opened although its operator differs: a -
            // (b + c) becomes a, -b and -c.
            f.expandSumInSub = f.foldFixed = 1;
            break;
        case QZ_OP_MIN:
        case QZ_OP_MAX:
            // A negative coefficient must not be moved inside, since it swaps min and max: -2 *
            // max(3, 5) is -10, but max(-6, -10) is -6. Such an operand stays a node of its own.
            f.collectCoefficients = f.flattenIfNonNegative = f.foldFixed = 1;
            break;
        case QZ_OP_PROD:
            // No coefficients are collected for a product: each entry keeps the coefficient one,
            // and fixed factors go to the constants.
            f.flattenIfNonNegative = f.flattenIfNonPositive = f.foldFixed = 1;
            break;
        case QZ_OP_AND:
        case QZ_OP_OR:
        case QZ_OP_XOR:
            f.flattenIfNonNegative = f.foldFixed = 1;
            break;
        default:
            break;
    }
}

// Works off a stack of pairs of coefficient and expression. Each popped pair is folded into the
// constants, replaced by its parts, or listed as an operand; parts go back on the stack, so deep
// nesting needs no recursion. For an integer x + (y - 3 * z) + 5 with the difference used once,
// the operands come out as x, z, y with coefficients 1, -3, 1, and 5 goes to the constants.
void RewritingContext::collectOperands() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const ExpressionRecord& record = model.record(e);
    const uint32_t count = model.operandCount(e);
    const uint32_t* operands = model.operands(e);
    frame.operands.clear();
    frame.coefficients.clear();
    frame.constants.clear();
    // Here the list matches the model operand for operand, which position-dependent operators
    // need. Fixed operands stay listed and become constant nodes through frames of their own.
    if ((Operator::get(record.op).resultTypes & kCollectionResult) != 0 || !frame.anyCollectionFlag()) {
        for (uint32_t k = 0; k < count; ++k) frame.operands.push_back(representativeOf(operands[k]));
        return;
    }

    const uint8_t type = record.type;
    const bool isDouble = type == kTypeDouble;
    const int64_t one = valueOne(type);
    const BoundStore& bounds = preprocessor.boundStore;
    std::vector<std::pair<int64_t, uint32_t>>& work = work_;
    work.clear();
    // The second operand lies on top and is popped first, so a - b is listed as b with -1, then a
    // with 1. The order does not matter to a signed sum.
    if (frame.expandSub && record.op == QZ_OP_SUB && count >= 2) {
        work.emplace_back(one, representativeOf(operands[0]));
        work.emplace_back(negate(isDouble, one), representativeOf(operands[1]));
    } else {
        // The loop below reads each operand's record and use count, at
        // random places of a large model: their loads start together here.
        for (uint32_t k = count; k-- > 0;) {
            // Pushing from the last operand to the first makes the pops follow the model's order.
            const uint32_t x = representativeOf(operands[k]);
            __builtin_prefetch(&model.record(x));
            __builtin_prefetch(&preprocessor.userCount[x]);
            work.emplace_back(one, x);
        }
    }
    auto pushOperands = [&](int64_t c, uint32_t x) {
        const uint32_t n = model.operandCount(x);
        const uint32_t* xs = model.operands(x);
        // The parts inherit the coefficient unchanged, which is right for a sum, and for a min or
        // max with a coefficient that is not negative. In products and logical forms it is one.
        for (uint32_t k = n; k-- > 0;) work.emplace_back(c, representativeOf(xs[k]));
    };

    while (!work.empty()) {
        const auto [c, x] = work.back();
        work.pop_back();
        const ExpressionRecord& xr = model.record(x);
        // Tested before any opening, so a fixed aggregate enters as one number, whatever its
        // operator or use count.
        if (frame.foldFixed && bounds.fixed(x)) {
            const int64_t v = fixedValue(x);
            if (isDouble) {
                const double value = xr.type == kTypeDouble ? wordToDouble(v) : int64ToDouble(v);
                // An integer constant is converted before scaling: in a double sum, 3 under the
                // coefficient -0.5 is recorded as -1.5. The stored constants thus already contain
                // their coefficients.
                frame.constants.push_back(doubleToWord(truncate(value * wordToDouble(c))));
            } else {
                frame.constants.push_back(wrappingMul(v, c));
            }
            continue;
        }
        // The range-form test reads another record: it comes last.
        const bool singleUse = preprocessor.userCount[x] <= 1;
        // An aggregate with more than one user keeps its own node, so that its operands are not
        // repeated in each of them. A subtraction is left to the next case, because its second
        // operand needs the opposite sign.
        if (xr.op == record.op && record.op != QZ_OP_SUB && singleUse &&
            ((frame.flattenIfNonNegative && isNonNegative(isDouble, c)) ||
             (frame.flattenIfNonPositive && isNonPositive(isDouble, c))) &&
            !inRangeForm(x)) {
            pushOperands(c, x);
            continue;
        }
        // The sign is carried through the nesting: a - b under the coefficient -2 gives a with -2
        // and b with 2.
        if (xr.op == QZ_OP_SUB && frame.expandSub && singleUse && model.operandCount(x) >= 2) {
            work.emplace_back(c, representativeOf(model.operand(x, 0)));
            work.emplace_back(negate(isDouble, c), representativeOf(model.operand(x, 1)));
            continue;
        }
        // In a double subtraction, a nested sum of more than four operands is opened only if it
        // has a double operand; otherwise it stays one operand with its own node.
        if (xr.op == QZ_OP_SUM && frame.expandSumInSub && singleUse &&
            (!isDouble || model.operandCount(x) <= 4 || preprocessor.hasDoubleOperandRepresentative(x)) &&
            !inRangeForm(x)) {
            pushOperands(c, x);
            continue;
        }
        if (frame.collectCoefficients) {
            // The use count is not asked for here: taking the factor out refers to the inner
            // expression alone and repeats nothing, even if the product has other users.
            uint8_t factorType = 0;
            int64_t factor = 0;
            uint32_t inner = 0;
            bool found = false;
            if (xr.op == QZ_OP_PROD) {
                found = productFactor(x, factorType, factor, inner);
            } else if (xr.op == QZ_OP_IIF) {
                found = conditionalFactor(x, factorType, factor, inner);
            } else if (xr.op == QZ_OP_DIV && model.operandCount(x) >= 2) {
                const uint32_t divisor = representativeOf(model.operand(x, 1));
                if (bounds.fixed(divisor)) {
                    const int64_t d = fixedValue(divisor);
                    const double value = model.record(divisor).type == kTypeDouble ? wordToDouble(d) : int64ToDouble(d);
                    // The reciprocal is a double, so x / 4 becomes x with 0.25 in a double form,
                    // while an integer form keeps the quotient as an operand.
                    factorType = kTypeDouble;
                    factor = doubleToWord(1.0 / value);
                    inner = representativeOf(model.operand(x, 0));
                    found = true;
                }
            }
            // A double factor cannot scale an integer form.
            if (found && factorType == kTypeDouble && !isDouble) found = false;
            // A zero factor is not taken out, as that would lose the case where the other operand
            // is infinite or undefined. The expression stays an operand, and its own builder deals
            // with the zero.
            if (found && !valueIsZero(factorType, factor)) {
                int64_t scaled;
                if (isDouble) {
                    const double k = factorType == kTypeDouble ? wordToDouble(factor) : int64ToDouble(factor);
                    scaled = doubleToWord(truncate(wordToDouble(c) * k));
                } else {
                    scaled = wrappingMul(c, factor);
                }
                // Pushed back rather than listed, since the inner expression may open further: 2 *
                // (3 * x), with the inner product left as it is, reaches x with the coefficient 6
                // after two turns.
                work.emplace_back(scaled, inner);
                continue;
            }
        }
        frame.operands.push_back(x);
        if (frame.collectCoefficients) frame.coefficients.push_back(c);
    }
}

// Splits a product into a constant and its one operand that is not fixed: 2 * x * 3 gives the
// factor 6 and the inner x. With two such operands, or none, it returns false. The outputs may
// have been written by then, so they mean something only when the result is true.
bool RewritingContext::productFactor(uint32_t x, uint8_t& type, int64_t& factor, uint32_t& inner) const {
    const uint32_t n = model.operandCount(x);
    if (n < 2) return false;
    type = model.record(x).type;
    if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) return false;
    const bool isDouble = type == kTypeDouble;
    const BoundStore& bounds = preprocessor.boundStore;
    int64_t k = valueOne(type);
    bool haveInner = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t y = representativeOf(model.operand(x, i));
        if (bounds.fixed(y)) {
            const int64_t v = fixedValue(y);
            if (isDouble) {
                const double value = model.record(y).type == kTypeDouble ? wordToDouble(v) : int64ToDouble(v);
                k = doubleToWord(truncate(value * wordToDouble(k)));
            } else {
                k = wrappingMul(v, k);
            }
        } else {
            if (haveInner) return false;
            inner = y;
            haveInner = true;
        }
    }
    factor = k;
    return haveInner;
}

// Reads iif(c, 5, 0) as 5 times the condition c. The else branch has to be zero: iif(c, 5, 2)
// would also need a constant term, which a single factor cannot express.
bool RewritingContext::conditionalFactor(uint32_t x, uint8_t& type, int64_t& factor, uint32_t& inner) const {
    if (model.operandCount(x) < 3) return false;
    const BoundStore& bounds = preprocessor.boundStore;
    const uint32_t a = representativeOf(model.operand(x, 1));
    const uint32_t b = representativeOf(model.operand(x, 2));
    if (!bounds.fixed(a) || !bounds.fixed(b)) return false;
    const int64_t bValue = bounds.lower(b);
    const bool bIsZero = model.record(b).type == kTypeDouble ? wordToDouble(bValue) == 0.0 : bValue == 0;
    if (!bIsZero) return false;
    type = model.record(x).type;
    if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) return false;
    factor = fixedValue(a);
    // The factor is returned in the encoding of x's type, so an integer 5 in a double conditional
    // becomes the word of 5.0.
    if (type == kTypeDouble && model.record(a).type != kTypeDouble) factor = doubleToWord(int64ToDouble(factor));
    inner = representativeOf(model.operand(x, 0));
    return true;
}

bool RewritingContext::allOperandsBoolean(uint32_t e) const {
    for (uint32_t k = 0; k < model.operandCount(e); ++k)
        if (model.record(representativeOf(model.operand(e, k))).type != kTypeBool) return false;
    return true;
}

// Common to sums, minima and maxima. The unit kind serves when each coefficient is 1, the weighted
// kind otherwise. The default constant must leave the result unchanged, because it goes into the
// node when nothing was folded.
void RewritingContext::buildLinear(uint8_t unitKind, uint8_t weightedKind, int64_t defaultConstant) {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    // Flags are needed on the first visit only, since requestOperands collects just then.
    if (preprocessor.stateOf(e) == stateNotVisited) setAggregateFlags(model.record(e).op);
    if (!requestOperands()) return;
    ++transformedCount;
    const uint8_t type = model.record(e).type;
    const int64_t k = frame.constants.empty() ? defaultConstant : evaluateValueList(model, e, frame.constants);
    // Possible although e itself is not fixed: its operands all folded into constants while its
    // own bounds had not met.
    if (frame.operands.empty()) {
        finish(constantNode(type, k));
        return;
    }
    const std::vector<uint32_t>& nodes = operandNodes();
    uint32_t node;
    if (countOnes(type, frame.coefficients) == static_cast<int64_t>(frame.operands.size())) {
        // Over booleans a maximum is an or, provided the constant cannot win: at 0 or below it
        // never exceeds an operand. In the same way a minimum is an and when its constant is at
        // least 1.
        if (unitKind == kindMax && k <= 0 && allOperandsBoolean(e)) {
            node = dag.addNode(kindOr, nodes, {});
        } else if (unitKind == kindMin && k >= 1 && allOperandsBoolean(e)) {
            node = dag.addNode(kindAnd, nodes, {});
        } else {
            node = dag.addCoefficientNode(unitKind, nodes, k);
        }
    } else if (weightedKind == kindDoubleScalarSum) {
        // Only a double sum comes here. It may still end as an integer node, which weightedSumNode
        // decides from the kinds of the built operands.
        std::vector<double> coefficients;
        coefficients.reserve(frame.coefficients.size());
        for (int64_t c : frame.coefficients) coefficients.push_back(wordToDouble(c));
        node = weightedSumNode(nodes, coefficients, wordToDouble(k));
    } else {
        // The constant term comes after the coefficients, so the row has one entry more than there
        // are nodes.
        std::vector<int64_t> row(frame.coefficients);
        row.push_back(k);
        // Double rows are truncated here because this path does not go through weightedSumNode,
        // which truncates its own. Integer rows are passed on unchanged.
        if (weightedKind == kindDoubleScalarMax || weightedKind == kindDoubleScalarMin)
            for (int64_t& w : row) w = doubleToWord(truncate(wordToDouble(w)));
        node = dag.addNode(weightedKind, nodes, row);
    }
    finish(node);
}

// Also builds subtractions: the flags come from the operator in the record, and the second operand
// arrives with a negative coefficient.
void RewritingContext::buildSum() {
    const uint8_t type = model.record(top().expression).type;
    if (type == kTypeDouble) buildLinear(kindDoubleSum, kindDoubleScalarSum, valueZero(type));
    else buildLinear(kindSum, kindScalarSum, valueZero(type));
}

// The largest value is the neutral constant of a minimum, as it leaves the operands to decide. For
// the same reason buildMax passes the smallest one.
void RewritingContext::buildMin() {
    const uint8_t type = model.record(top().expression).type;
    if (type == kTypeDouble) buildLinear(kindDoubleMin, kindDoubleScalarMin, valueMax(type));
    else buildLinear(kindMin, kindScalarMin, valueMax(type));
}

void RewritingContext::buildMax() {
    const uint8_t type = model.record(top().expression).type;
    if (type == kTypeDouble) buildLinear(kindDoubleMax, kindDoubleScalarMax, valueMin(type));
    else buildLinear(kindMax, kindScalarMax, valueMin(type));
}

void RewritingContext::buildOr() { buildLogical(QZ_OP_OR, kindOr, 1); }

void RewritingContext::buildAnd() { buildLogical(QZ_OP_AND, kindAnd, 0); }

// A true operand decides an or, a false one an and, only when no other
// operand can be undefined: one undefined operand makes it undefined, so the
// deciding constant otherwise stays an operand of the node.
void RewritingContext::buildLogical(uint8_t op, uint8_t kind, int64_t deciding) {
    BuildFrame& frame = top();
    if (preprocessor.stateOf(frame.expression) == stateNotVisited) setAggregateFlags(op);
    if (!requestOperands()) return;
    bool decided = false;
    // Truth values are compared, not words, so a constant other than 0 counts as true.
    for (int64_t c : frame.constants) decided = decided || (c != 0) == (deciding != 0);
    if (decided && operandsAlwaysDefined()) {
        finish(constantNode(kTypeInt, deciding));
    } else if (frame.operands.empty()) {
        // No constant decides here: with an empty operand list, operandsAlwaysDefined is true and
        // the branch above would have been taken. What remains is the neutral value, 0 for an or
        // of false constants and 1 for an and of true ones.
        finish(constantNode(kTypeInt, 1 - deciding));
    } else if (!decided) {
        // Constants that do not decide are dropped, so an or of x, y and false is built over x and
        // y alone.
        finish(dag.addNode(kind, operandNodes(), {}));
    } else {
        const uint32_t constant = constantNode(kTypeInt, deciding);
        std::vector<uint32_t> nodes = operandNodes();
        nodes.push_back(constant);
        finish(dag.addNode(kind, nodes, {}));
    }
}

// True for an empty list, on which buildLogical and buildProd rely when everything was folded.
// Folded constants are not looked at.
bool RewritingContext::operandsAlwaysDefined() {
    for (uint32_t x : top().operands)
        if (!preprocessor.alwaysDefined(x)) return false;
    return true;
}

void RewritingContext::buildXor() {
    BuildFrame& frame = top();
    if (preprocessor.stateOf(frame.expression) == stateNotVisited) setAggregateFlags(QZ_OP_XOR);
    if (!requestOperands()) return;
    int64_t k = 0;
    // Keeps the parity of the true constants: three of them give 1, two give 0. The parity goes
    // into the node as its constant term. No constant can decide an xor, so no shortcut has to ask
    // whether operands are defined.
    for (int64_t c : frame.constants) k ^= c != 0;
    if (frame.operands.empty()) finish(constantNode(kTypeInt, k));
    else finish(dag.addCoefficientNode(kindXor, operandNodes(), k));
}

// Integer and boolean operands are passed over, as their values have no infinity. The others are
// judged by the inferred bounds.
bool RewritingContext::hasInfiniteBound() {
    const BoundStore& bounds = preprocessor.boundStore;
    for (uint32_t x : top().operands) {
        const uint8_t type = model.record(x).type;
        if (type == kTypeInt || type == kTypeBool) continue;
        if (std::isinf(bounds.lowerAsDouble(x)) || std::isinf(bounds.upperAsDouble(x))) return true;
    }
    return false;
}

void RewritingContext::buildProd() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    if (preprocessor.stateOf(e) == stateNotVisited) setAggregateFlags(QZ_OP_PROD);
    if (!requestOperands()) return;
    const uint8_t type = model.record(e).type;
    const int64_t k = frame.constants.empty() ? valueOne(type) : evaluateValueList(model, e, frame.constants);
    const bool zero = valueIsZero(type, k);
    // A zero factor settles the product only if the other operands are finite and defined: 0 * x
    // with a defined x in [0, 10] becomes the constant 0 and x drops out.
    if (frame.operands.empty() || (zero && !hasInfiniteBound() && operandsAlwaysDefined())) {
        finish(constantNode(type, k));
        return;
    }
    // A zero factor over an operand that may be infinite or undefined keeps
    // its node: 0 times infinity is not 0, and 0 times an undefined value is
    // undefined. Nothing else may use it, so it is evaluated as an auxiliary
    // root.
    const uint32_t node = type == kTypeDouble
                              ? dag.addCoefficientNode(kindDoubleProduct, operandNodes(),
                                                       doubleToWord(truncate(wordToDouble(k))))
                              : dag.addCoefficientNode(kindProduct, operandNodes(), k);
    if (zero) dag.auxiliaryRoots.push_back(node);
    finish(node);
}

uint32_t RewritingContext::weightedSumNode(std::span<const uint32_t> nodes, std::span<const double> coefficients,
                                           double constant) {
    // Looks one level deep at most: a node counts when it is boolean or a plain sum of booleans.
    // An integer decision of kind kindInteger does not, so a double sum over it keeps the double
    // form.
    auto integerValued = [this](uint32_t n) {
        const uint8_t kind = dag.kind[n];
        if (isBooleanValuedKind(kind)) return true;
        if (kind != kindSum) return false;
        for (uint32_t operand : dag.operandsOf(n))
            if (!isBooleanValuedKind(dag.kind[operand])) return false;
        return true;
    };
    const bool unitConstant = constant == 0.0 || constant == 1.0 || constant == -1.0;
    // A coefficient of 0 does not qualify; only the constant may be 0.
    const bool unitCoefficients =
        std::all_of(coefficients.begin(), coefficients.end(), [](double c) { return c == 1.0 || c == -1.0; });
    std::vector<int64_t> row;
    row.reserve(coefficients.size() + 1);
    // For booleans x and y, 1.0 * x - 1.0 * y + 1.0 gets the integer row 1, -1, 1. A single
    // coefficient of 0.5 puts the whole sum in the double form.
    if (unitConstant && unitCoefficients && std::all_of(nodes.begin(), nodes.end(), integerValued)) {
        for (double c : coefficients) row.push_back(static_cast<int64_t>(c));
        row.push_back(static_cast<int64_t>(constant));
        return dag.addNode(kindScalarSum, nodes, row);
    }
    for (double c : coefficients) row.push_back(doubleToWord(truncate(c)));
    row.push_back(doubleToWord(truncate(constant)));
    return dag.addNode(kindDoubleScalarSum, nodes, row);
}

// scalar(A, B): a weighted sum when one array is all fixed, a constant when
// both are, a sum of products otherwise.
void RewritingContext::buildScalar() {
    // Collects its own operands instead of calling requestOperands, because the node needs the
    // elements of the two arrays and not the arrays themselves.
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const uint32_t a = representativeOf(model.operand(e, 0));
    const uint32_t b = representativeOf(model.operand(e, 1));
    // The model multiplies the two arrays up to the end of the shorter one;
    // the graph does the same rather than refusing a model the checks accept.
    const uint32_t n = std::min(model.operandCount(a), model.operandCount(b));
    const BoundStore& bounds = preprocessor.boundStore;
    const uint8_t type = model.record(e).type;
    const bool isDouble = type == kTypeDouble;

    if (preprocessor.stateOf(e) == stateNotVisited) {
        // Elements that are arrays have no number to multiply: the product is
        // undefined, and no product node may take an array as a factor.
        for (uint32_t array : {a, b})
            for (uint32_t i = 0; i < n; ++i)
                if (model.record(model.operand(array, i)).type == kTypeArray) {
                    finish(constantNode(kTypeInt, kIntUndefined));
                    return;
                }
        const bool fixedA = preprocessor.allOperandsFixed(a);
        const bool fixedB = preprocessor.allOperandsFixed(b);
        if (fixedA && fixedB) {
            EvaluationResult result;
            // Both arrays are fixed, so their lower bounds serve as the values of the evaluation.
            evaluateExpression(result, model, e, bounds.lowerBounds);
            finish(constantNode(static_cast<uint8_t>(result.resultType), result.resultValue));
            return;
        }
        frame.operands.clear();
        frame.coefficients.clear();
        if (fixedA || fixedB) {
            // The fixed array supplies the coefficients and the other one the operands: scalar([2,
            // 3], [x, y]) becomes 2 * x + 3 * y.
            const uint32_t variable = fixedA ? b : a;
            const uint32_t constant = fixedA ? a : b;
            for (uint32_t i = 0; i < n; ++i) {
                frame.operands.push_back(representativeOf(model.operand(variable, i)));
                const uint32_t k = representativeOf(model.operand(constant, i));
                int64_t value = fixedValue(k);
                // Coefficients are kept in the encoding of the result type, so integer weights of
                // a double scalar are converted here, before the double branch below decodes them.
                if (isDouble && model.record(k).type != kTypeDouble) value = doubleToWord(int64ToDouble(value));
                frame.coefficients.push_back(value);
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                // The arrays are interleaved as a0, b0, a1, b1, and the loop that makes the
                // products reads the nodes back two at a time. A fixed element of an array that is
                // not all fixed is simply a constant among them.
                frame.operands.push_back(representativeOf(model.operand(a, i)));
                frame.operands.push_back(representativeOf(model.operand(b, i)));
            }
        }
        preprocessor.setState(e, stateOperandsRequested);
        bool ready = true;
        const std::vector<uint32_t> listed(frame.operands);
        for (uint32_t x : listed)
            if (preprocessor.stateOf(x) != stateDone) {
                request(x);
                ready = false;
            }
        if (!ready) return;
    }

    const std::vector<uint32_t> nodes = operandNodes();
    // On the second visit the coefficient list, kept in the frame, tells that one array was fixed
    // and which form was collected.
    if (!frame.coefficients.empty()) {
        if (isDouble) {
            std::vector<double> coefficients;
            for (int64_t c : frame.coefficients) coefficients.push_back(wordToDouble(c));
            finish(weightedSumNode(nodes, coefficients, 0.0));
        } else {
            std::vector<int64_t> row(frame.coefficients);
            // A scalar product has no constant term, but the row layout needs one at its end.
            row.push_back(0);
            finish(dag.addNode(kindScalarSum, nodes, row));
        }
        return;
    }
    std::vector<uint32_t> products;
    products.reserve(nodes.size() / 2);
    const int64_t one = valueOne(isDouble ? kTypeDouble : kTypeInt);
    for (size_t i = 0; i + 1 < nodes.size(); i += 2) {
        const uint32_t pair[2] = {nodes[i], nodes[i + 1]};
        // One unit product per pair, then a single sum over them with a zero constant. These nodes
        // belong to no model expression, so they are made directly, without frames or states.
        products.push_back(dag.addCoefficientNode(isDouble ? kindDoubleProduct : kindProduct, pair, one));
    }
    finish(dag.addCoefficientNode(isDouble ? kindDoubleSum : kindSum, products, valueZero(isDouble ? kTypeDouble : kTypeInt)));
}

}  // namespace tarvek
