/*
 * Turns chains of nested sums and differences whose levels carry constant bounds into stock
 * patterns. One scan links operands to the sum or difference that takes them and folds bound
 * constraints into a lower and an upper bound per expression. The links are then peeled from the
 * innermost levels upwards to find the chain tops and the deepest path under them. That path,
 * walked top first with the folded bounds, fills a pattern, and constraints are marked for removal
 * only when they bound a level of a registered pattern. The working arrays are indexed by
 * expression id, with links and bounds kept on representatives.
 */
#include "preprocess/StockPatternFinder.h"

#include <cmath>
#include <limits>
#include <memory>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/StockPattern.h"

namespace tarvek {

StockPatternFinder::StockPatternFinder(Preprocessor& preprocessor)
    : model_(preprocessor.model), preprocessor_(preprocessor) {}

// The order follows the shared arrays: the scan reads the use counts, the depths read the scan's
// links and candidates, the patterns read depths and bounds, and the removal reads covered_, which
// createPatterns() fills.
uint32_t StockPatternFinder::run() {
    countUses();
    scanExpressions();
    computeDepths();
    const uint32_t count = createPatterns();
    removeBoundConstraints();
    return count;
}

void StockPatternFinder::countUses() {
    const uint32_t n = model_.expressionCount();
    useCount_.assign(n, 0);
    for (uint32_t e = 0; e < n; ++e) {
        const uint8_t op = model_.record(e).op;
        // The operand slots of constants and native functions hold no expressions.
        if (op == QZ_OP_CONST || op == QZ_OP_NATIVE_FUNCTION) continue;
        const uint32_t* operands = model_.operands(e);
        // Slots are counted, so an operand listed twice counts twice, and by raw id rather than by
        // representative.
        for (uint32_t k = 0; k < model_.operandCount(e); ++k) ++useCount_[operands[k]];
    }
}

double StockPatternFinder::constantOf(uint32_t e) const {
    const uint32_t r = preprocessor_.representativeOf(e);
    const ExpressionRecord& record = model_.record(r);
    // NaN doubles as the answer for "no constant", so callers need a single isnan test; a constant
    // that is itself NaN reads as no constant too.
    if (record.op != QZ_OP_CONST) return std::numeric_limits<double>::quiet_NaN();
    return record.type == kTypeDouble ? model_.constantDoubleValue(r) : int64ToDouble(model_.constantIntValue(r));
}

bool StockPatternFinder::isBoundConstraint(uint32_t e) const {
    const ExpressionRecord& record = model_.record(e);
    if (!record.isConstraint() || useCount_[e] != 0 || (record.op != QZ_OP_LEQ && record.op != QZ_OP_GEQ) ||
        record.isInFunction() || model_.operandCount(e) != 2)
        return false;
    return !std::isnan(constantOf(model_.operand(e, 0))) || !std::isnan(constantOf(model_.operand(e, 1)));
}

// x <= 5 and 5 >= x both bring the upper bound down to 5, while x >= 5 and 5 <= x bring the lower
// bound up to 5; with several constraints the tightest stays. When both sides are constant, the
// second is taken as the bound.
void StockPatternFinder::fold(uint32_t c) {
    const bool constantSecond = !std::isnan(constantOf(model_.operand(c, 1)));
    const uint32_t bounded = preprocessor_.representativeOf(model_.operand(c, constantSecond ? 0 : 1));
    const double k = constantOf(model_.operand(c, constantSecond ? 1 : 0));
    // The bounded side is below the constant for LEQ with the constant
    // second and for GEQ with the constant first.
    if ((model_.record(c).op == QZ_OP_LEQ) == constantSecond) upperBound_[bounded] = doubleMin(upperBound_[bounded], k);
    else lowerBound_[bounded] = doubleMax(lowerBound_[bounded], k);
}

// A level may fill one sum slot only. A second slot, even in the same sum as in x + x, strikes the
// operand out as a candidate.
void StockPatternFinder::takeAsSumOperand(uint32_t parent, uint32_t operand) {
    if (sumParent_[operand] == -1) sumParent_[operand] = static_cast<int32_t>(parent);
    else candidate_.reset(operand);
}

void StockPatternFinder::scanExpressions() {
    const uint32_t n = model_.expressionCount();
    const BoundStore& store = preprocessor_.boundStore;
    // Everything starts as a candidate; the uses found below only clear bits, so the order in
    // which expressions are met does not matter.
    candidate_.assign(n, true);
    sumParent_.assign(n, -1);
    lowerBound_.assign(n, -std::numeric_limits<double>::infinity());
    upperBound_.assign(n, std::numeric_limits<double>::infinity());
    for (uint32_t e = 0; e < n; ++e) {
        if (preprocessor_.representative[e] != e) continue;
        const ExpressionRecord& record = model_.record(e);
        const uint32_t* operands = model_.operands(e);
        const uint32_t count = model_.operandCount(e);
        // A function body's sums take other values at every call.
        const bool local = record.isInFunction();
        if (!local && isBoundConstraint(e) && !record.isObjective()) {
            fold(e);
        } else if (!local && record.op == QZ_OP_SUM && store.hasScalarResult(record.op) &&
                   !(count > 0 && model_.record(operands[0]).type == kTypeRange)) {
            for (uint32_t k = 0; k < count; ++k) takeAsSumOperand(e, preprocessor_.representativeOf(operands[k]));
        } else if (!local && record.op == QZ_OP_SUB && store.hasScalarResult(record.op)) {
            // Only the first operand can be the previous level: the subtracted one enters with its
            // sign reversed, which is not "level plus flows".
            takeAsSumOperand(e, preprocessor_.representativeOf(operands[0]));
            candidate_.reset(preprocessor_.representativeOf(operands[1]));
        } else if (record.op != QZ_OP_CONST && record.op != QZ_OP_NATIVE_FUNCTION &&
                   (local || store.hasScalarResult(record.op))) {
            // An operand used in one of these ways cannot be an inner level, but it can still be a
            // top, because a chain ends at the first node that fails isChainNode().
            for (uint32_t k = 0; k < count; ++k) candidate_.reset(preprocessor_.representativeOf(operands[k]));
        }
        if (local) candidate_.reset(e);
    }
}

bool StockPatternFinder::isChainNode(uint32_t e) const {
    const ExpressionRecord& record = model_.record(e);
    return candidate_.test(e) && (record.op == QZ_OP_SUM || record.op == QZ_OP_SUB) && !record.isObjective() &&
           sumParent_[e] != -1;
}

// Peels the chains from their leaves. With s1 = a + b, s2 = s1 + c and s3 = s2 + d, where s3 has
// no sum above it, the depths become 0, 1 and 2, s3 is the root, and deepestChild_ leads s3, s2,
// s1, -1.
void StockPatternFinder::computeDepths() {
    const uint32_t n = model_.expressionCount();
    depth_.assign(n, 0);
    deepestChild_.assign(n, -1);
    chainChildren_.assign(n, 0);
    for (uint32_t e = 0; e < n; ++e)
        if (isChainNode(e)) ++chainChildren_[static_cast<size_t>(sumParent_[e])];
    std::vector<uint32_t> queue;
    for (uint32_t e = 0; e < n; ++e)
        if (preprocessor_.representative[e] == e && isChainNode(e) && chainChildren_[e] == 0) queue.push_back(e);
    roots_.clear();
    // A parent is queued when its last chain child has been handled, so depth_ is final for a node
    // taken from the queue, and a root is recorded once.
    for (size_t front = 0; front < queue.size(); ++front) {
        const uint32_t x = queue[front];
        if (!isChainNode(x)) {
            roots_.push_back(x);
            continue;
        }
        const auto p = static_cast<uint32_t>(sumParent_[x]);
        // The strict comparison keeps the first of several equally deep children.
        if (depth_[p] < depth_[x] + 1) {
            depth_[p] = depth_[x] + 1;
            deepestChild_[p] = static_cast<int32_t>(x);
        }
        if (--chainChildren_[p] == 0) queue.push_back(p);
    }
}

bool StockPatternFinder::usableRoot(uint32_t r) const {
    // A fixed top is built as a constant, never by its pattern; a top some
    // other step defines keeps that definition.
    const uint8_t type = model_.record(r).type;
    return (type == kTypeBool || type == kTypeInt || type == kTypeDouble) && !preprocessor_.boundStore.fixed(r) &&
           preprocessor_.patternTable[r] == nullptr;
}

uint32_t StockPatternFinder::createPatterns() {
    covered_.assign(model_.expressionCount(), false);
    uint32_t count = 0;
    for (uint32_t r : roots_) {
        if (depth_[r] < minimumDepth || !usableRoot(r)) continue;
        std::unique_ptr<GenericStockPattern> pattern;
        if (model_.record(r).type == kTypeDouble) pattern = std::make_unique<StockPattern<double>>();
        else pattern = std::make_unique<StockPattern<long long>>();
        bool held = true;
        for (int32_t level = static_cast<int32_t>(r); held && level != -1; level = deepestChild_[level]) {
            const auto l = static_cast<uint32_t>(level);
            // A bound the pattern cannot hold ends the walk and drops the whole chain; its
            // constraints then stay, since covered_ has not been touched.
            held = pattern->addLevel(l, lowerBound_[l], upperBound_[l]);
        }
        if (!held) continue;
        pattern->buildSegments(preprocessor_);
        if (!pattern->hasEnoughSegments()) continue;
        // The level list must be read before the pattern is moved into the preprocessor. Chain
        // children off the deepest path are not levels, so constraints on them stay in the graph.
        for (uint32_t level : pattern->levelList()) covered_.set(level);
        preprocessor_.registerPattern(r, std::move(pattern));
        preprocessor_.patternRoots.push_back(r);
        ++count;
    }
    return count;
}

void StockPatternFinder::removeBoundConstraints() {
    for (uint32_t e = 0; e < model_.expressionCount(); ++e) {
        if (!isBoundConstraint(e) || model_.record(e).isObjective()) continue;
        // The constant may stand on either side, so both operands are looked up.
        if (covered_.test(preprocessor_.representativeOf(model_.operand(e, 0))) ||
            covered_.test(preprocessor_.representativeOf(model_.operand(e, 1))))
            preprocessor_.removal[e] = 1;
    }
}

}  // namespace tarvek
