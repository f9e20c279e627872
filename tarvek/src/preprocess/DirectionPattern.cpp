/*
 * Replaces decisions by the minimum or maximum of the expressions that bound them. The finder
 * first pushes directions down from the objectives, then splits the constraints into recognised
 * bounds and blocked ones, and spreads the blocking to everything below. createPatterns reads the
 * results of all three steps, so it has to come after them, and registerPatterns drops cyclic or
 * out-of-domain patterns before it hands the rest to the preprocessor. Later the rewriting context
 * calls buildReplacement on each registered pattern to build its node.
 */
#include "preprocess/DirectionPattern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/BoundStore.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/ProvenBounds.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

// ---- DirectionPattern ----

void DirectionPattern::buildReplacement(RewritingContext& context, uint32_t) {
    // Returning without finishing leaves the frame open: this visit only requests the bounds, and
    // a later one builds the node once all of them are ready.
    if (!requestMissing(context, bounds)) return;
    const BoundStore& store = context.preprocessor.boundStore;
    const uint8_t decisionType = context.model.record(decision).type;
    std::vector<uint32_t> nodes;
    nodes.reserve(bounds.size());
    bool allBoolean = true;
    bool anyDouble = decisionType == kTypeDouble;
    for (uint32_t g : bounds) {
        const uint8_t type = context.model.record(context.preprocessor.representativeOf(g)).type;
        allBoolean = allBoolean && type == kTypeBool;
        anyDouble = anyDouble || type == kTypeDouble;
        nodes.push_back(nodeOfRepresentative(context, g));
    }
    const bool up = direction == 1;
    DagFixedFields& dag = context.dag;
    uint32_t node;
    if (allBoolean) {
        // On values 0 and 1 the minimum is `and` and the maximum is `or`: bounds 1, 0, 1 give 0
        // for a decision wanted larger and 1 for one wanted smaller.
        node = dag.addNode(up ? kindAnd : kindOr, nodes, {});
    } else if (anyDouble) {
        // The decision's own bound joins the others as a constant argument. An integer decision
        // wanted larger, with upper bound 10 and double bounds 12.4 and 8.7, gets min(12.4, 8.7,
        // 10) = 8.7 here.
        const double own = truncate(up ? store.upperAsDouble(decision) : store.lowerAsDouble(decision));
        const int64_t ownWord = doubleToWord(own);
        node = dag.addNode(up ? kindDoubleMin : kindDoubleMax, nodes, std::span<const int64_t>(&ownWord, 1));
        // A decision that is not a double needs a whole value, rounded towards the inside of its
        // bounds: 8.7 becomes 8 under a minimum, because 9 would violate x <= 8.7. The double node
        // and the rounding node both go into directionNodes.
        if (decisionType != kTypeDouble) {
            dag.directionNodes.push_back(node);
            node = dag.addUnaryNode(up ? kindDoubleFloor : kindDoubleCeil, node);
        }
    } else {
        const int64_t own = up ? store.upper(decision) : store.lower(decision);
        node = dag.addNode(up ? kindMin : kindMax, nodes, std::span<const int64_t>(&own, 1));
    }
    dag.directionNodes.push_back(node);
    finishWithRoot(context, node);
}

// ---- DirectionPatternFinder ----

DirectionPatternFinder::DirectionPatternFinder(Preprocessor& preprocessor)
    : model_(preprocessor.model), preprocessor_(preprocessor), store_(preprocessor.boundStore) {
    const uint32_t n = model_.expressionCount();
    patternIndex_.assign(n, -1);
    up_.assign(n, false);
    down_.assign(n, false);
    blocked_.assign(n, false);
}

void DirectionPatternFinder::run() {
    count = 0;
    propagateDirections();
    recognizeConstraints();
    propagateBlocking();
    createPatterns();
    registerPatterns();
    preprocessor_.reportCount(count, " direction patterns found.");
}

// ---- Directions ----

void DirectionPatternFinder::markUp(uint32_t e) {
    // An expression enters single_ with its first direction and both_ when the second one joins
    // it, so it is queued at most once in each. This is what makes the walk in propagateDirections
    // end.
    if (up_.test(e)) return;
    up_.set(e);
    (down_.test(e) ? both_ : single_).push_back(e);
}

void DirectionPatternFinder::markDown(uint32_t e) {
    if (down_.test(e)) return;
    down_.set(e);
    (up_.test(e) ? both_ : single_).push_back(e);
}

void DirectionPatternFinder::markBoth(uint32_t e) {
    if (up_.test(e) && down_.test(e)) return;
    up_.set(e);
    down_.set(e);
    both_.push_back(e);
}

void DirectionPatternFinder::mark(uint32_t e, bool up) { up ? markUp(e) : markDown(e); }

void DirectionPatternFinder::markOperandsBoth(uint32_t e) {
    const uint32_t* operands = model_.operands(e);
    for (uint32_t k = 0; k < model_.operandCount(e); ++k) markBoth(operands[k]);
}

bool DirectionPatternFinder::nonNegative(uint32_t e) const {
    // A NaN bound fails the comparison, so the sign counts as unknown and directFactor marks both
    // ways.
    return store_.isDoubleStored(e) ? store_.lowerAsDouble(e) >= 0 : store_.lower(e) >= 0;
}

bool DirectionPatternFinder::nonPositive(uint32_t e) const {
    if (store_.isDoubleStored(e)) return store_.upperAsDouble(e) <= 0;
    // The undefined word is an ordinary integer to the <= test, so it is excluded by name; in the
    // double case NaN excludes itself.
    return store_.upper(e) <= 0 && store_.upper(e) != kIntUndefined;
}

bool DirectionPatternFinder::fixedToZero(uint32_t e) const {
    if (!store_.fixed(e)) return false;
    return store_.isDoubleStored(e) ? wordToDouble(store_.lower(e)) == 0.0 : store_.lower(e) == 0;
}

// target moves with the product when other is non-negative, against it
// when other is non-positive, either way when other's sign is not known.
void DirectionPatternFinder::directFactor(uint32_t target, uint32_t other, bool up) {
    // For a product pushed up, other in [2, 5] pushes target up, other in [-5, -2] pushes it down,
    // and other in [-1, 4] marks it both ways, which rules out a pattern for it.
    if (nonNegative(other)) mark(target, up);
    else if (nonPositive(other)) mark(target, !up);
    else markBoth(target);
}

void DirectionPatternFinder::factorRule(uint32_t a, uint32_t b, bool up) {
    // A product with a factor fixed to zero is zero whatever the other factor does, so no
    // direction reaches either one.
    if (fixedToZero(a) || fixedToZero(b)) return;
    directFactor(b, a, up);
    directFactor(a, b, up);
}

void DirectionPatternFinder::propagateDirections() {
    for (uint32_t k = 0; k < model_.objectiveCount(); ++k) {
        const int32_t direction = model_.objectiveDirection(k);
        if (direction == QZ_OBJECTIVE_MAXIMIZE) markUp(model_.objective(k));
        else if (direction == QZ_OBJECTIVE_MINIMIZE) markDown(model_.objective(k));
    }
    size_t singleHead = 0;
    size_t bothHead = 0;
    while (singleHead < single_.size() || bothHead < both_.size()) {
        // Two-way marks are drained first. An expression still waiting in single_ may have become
        // two-way in the meantime; it is then skipped below, because its entry in both_ takes care
        // of its operands.
        if (bothHead < both_.size()) {
            markOperandsBoth(both_[bothHead++]);
            continue;
        }
        const uint32_t e = single_[singleHead++];
        if (up_.test(e) && down_.test(e)) continue;
        const bool up = up_.test(e);
        const uint32_t n = model_.operandCount(e);
        const uint32_t* operands = model_.operands(e);
        auto markOperands = [&] {
            for (uint32_t k = 0; k < n; ++k) mark(operands[k], up);
        };
        switch (model_.record(e).op) {
            case QZ_OP_SUM:
            case QZ_OP_MAX:
            case QZ_OP_MIN:
            case QZ_OP_AND:
            case QZ_OP_OR:
                // Marking both ways is the cautious answer wherever the effect of an operand is
                // not established: it can cost a pattern but cannot justify a wrong one.
                if (store_.iteratesRange(e)) markOperandsBoth(e);
                else markOperands();
                break;
            // None of these functions decreases when its operand grows, so the direction passes
            // through unchanged.
            case QZ_OP_CEIL:
            case QZ_OP_FLOOR:
            case QZ_OP_ROUND:
            case QZ_OP_SQRT:
            case QZ_OP_LOG:
            case QZ_OP_EXP:
                markOperands();
                break;
            case QZ_OP_PROD:
                // The sign rule handles a pair of factors. Three or more are marked both ways, and
                // a single factor is the product itself, so it keeps the direction.
                if (store_.iteratesRange(e) || n >= 3) markOperandsBoth(e);
                else if (n == 2) factorRule(operands[0], operands[1], up);
                else markOperands();
                break;
            case QZ_OP_SCALAR: {
                // Element k of one array multiplies element k of the other,
                // up to the end of the shorter one.
                const uint32_t* a = nullptr;
                const uint32_t* b = nullptr;
                uint32_t length = 0;
                if (!store_.scalarTerms(e, a, b, length)) {
                    markOperandsBoth(e);
                    break;
                }
                for (uint32_t k = 0; k < length; ++k) factorRule(a[k], b[k], up);
                break;
            }
            // Subtraction and comparisons also end up here, with their operands marked both ways.
            default:
                markOperandsBoth(e);
                break;
        }
    }
}

// ---- Bound constraints and blocking ----

double DirectionPatternFinder::constantValue(uint32_t e) const {
    const ExpressionRecord& record = model_.record(e);
    if (record.op != QZ_OP_CONST) return std::numeric_limits<double>::quiet_NaN();
    return record.type == kTypeDouble ? model_.constantDoubleValue(e) : int64ToDouble(model_.constantIntValue(e));
}

bool DirectionPatternFinder::otherFactorOf(double k, uint32_t x, uint32_t y, uint32_t& other) const {
    // Exactly one of the two must be a constant. For k = -1, the pair (-1, y) yields y and (x, -1)
    // yields x, while (-1, 1) yields nothing. Integer and double constants both match, since
    // constantValue converts them to double.
    const bool constantX = model_.record(x).op == QZ_OP_CONST;
    const bool constantY = model_.record(y).op == QZ_OP_CONST;
    if (constantX && !constantY && constantValue(x) == k) {
        other = y;
        return true;
    }
    if (constantY && !constantX && constantValue(y) == k) {
        other = x;
        return true;
    }
    return false;
}

bool DirectionPatternFinder::differenceSides(uint32_t o, uint32_t& u, uint32_t& v) const {
    // Tries to read o as u - v. When the result is false, u or v may already have been written by
    // a half-matched scalar, so callers must not use them.
    if (!store_.hasScalarResult(model_.record(o).op) || model_.operandCount(o) != 2) return false;
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    const uint32_t r0 = representative[model_.operand(o, 0)];
    const uint32_t r1 = representative[model_.operand(o, 1)];
    // The other factor of a two-factor product by -1.
    auto negated = [&](uint32_t p, uint32_t& g) {
        return model_.record(p).op == QZ_OP_PROD && model_.operandCount(p) == 2 &&
               otherFactorOf(-1, representative[model_.operand(p, 0)], representative[model_.operand(p, 1)], g);
    };
    switch (model_.record(o).op) {
        case QZ_OP_SUB:
            u = r0;
            v = r1;
            return true;
        case QZ_OP_SUM: {
            uint32_t g = 0;
            if (negated(r0, g)) {
                u = r1;
                v = g;
                return true;
            }
            if (negated(r1, g)) {
                u = r0;
                v = g;
                return true;
            }
            return false;
        }
        case QZ_OP_SCALAR: {
            // scalar([f0, f1], [g0, g1]) with one pair a -1 product and the
            // other a +1 product.
            if (model_.operandCount(r0) != 2 || model_.operandCount(r1) < 2) return false;
            // The second array may be longer than the first, because the product sum stops at the
            // end of the shorter one.
            const uint32_t f0 = model_.operand(r0, 0);
            const uint32_t f1 = model_.operand(r0, 1);
            const uint32_t g0 = model_.operand(r1, 0);
            const uint32_t g1 = model_.operand(r1, 1);
            // scalar([-1, 1], [y, x]) pairs -1 with y and 1 with x, so it reads as x - y with u =
            // x and v = y. The next line covers the -1 in the second pair.
            if (otherFactorOf(-1, f0, g0, v) && otherFactorOf(1, f1, g1, u)) return true;
            return otherFactorOf(-1, f1, g1, v) && otherFactorOf(1, f0, g0, u);
        }
        default:
            return false;
    }
}

bool DirectionPatternFinder::boundSides(uint32_t c, uint32_t& smaller, uint32_t& larger) const {
    const ExpressionRecord& record = model_.record(c);
    // A constraint that is already fixed is refused, and recognizeConstraints then blocks it with
    // everything below it.
    if (!store_.hasScalarResult(record.op) || store_.fixed(c) || model_.operandCount(c) < 2) return false;
    const std::vector<uint32_t>& representative = preprocessor_.representative;
    const uint32_t r0 = representative[model_.operand(c, 0)];
    const uint32_t r1 = representative[model_.operand(c, 1)];
    switch (record.op) {
        case QZ_OP_OR:
            // not(b) or c bounds b by c only when nothing else can satisfy it.
            if (model_.operandCount(c) != 2) return false;
            // not(b) or c fails only for b = 1 and c = 0, the one case that also violates b <= c.
            if (model_.record(r0).op == QZ_OP_NOT) {
                smaller = model_.operand(r0, 0);
                larger = r1;
                return true;
            }
            if (model_.record(r1).op == QZ_OP_NOT) {
                smaller = model_.operand(r1, 0);
                larger = r0;
                return true;
            }
            return false;
        case QZ_OP_LEQ:
        case QZ_OP_GEQ: {
            const bool leq = record.op == QZ_OP_LEQ;
            const bool constant0 = !std::isnan(constantValue(r0));
            const bool constant1 = !std::isnan(constantValue(r1));
            if (constant0 && constant1) return false;
            if (!constant0 && !constant1) {
                smaller = leq ? r0 : r1;
                larger = leq ? r1 : r0;
                return true;
            }
            // A difference compared with 0: u - v <= 0 bounds u by v.
            const uint32_t other = constant0 ? r1 : r0;
            // Only a comparison with 0 can be split into two sides. x <= 5 is refused here, so x
            // ends up blocked.
            if (constantValue(constant0 ? r0 : r1) != 0) return false;
            uint32_t u = 0;
            uint32_t v = 0;
            if (!differenceSides(other, u, v)) return false;
            const bool differenceBelow = leq == constant1;  // leq(o, 0) or geq(0, o)
            // leq(x - y, 0) and geq(0, x - y) say x <= y; leq(0, x - y) and geq(x - y, 0) say y <=
            // x, which swaps the sides.
            smaller = differenceBelow ? u : v;
            larger = differenceBelow ? v : u;
            return true;
        }
        default:
            return false;
    }
}

void DirectionPatternFinder::block(uint32_t e) {
    if (blocked_.test(e)) return;
    blocked_.set(e);
    blockQueue_.push_back(e);
}

void DirectionPatternFinder::blockOperands(uint32_t e) {
    const uint32_t* operands = model_.operands(e);
    for (uint32_t k = 0; k < model_.operandCount(e); ++k) block(operands[k]);
}

void DirectionPatternFinder::recognizeConstraints() {
    for (uint32_t c : model_.constraints()) {
        uint32_t smaller = 0;
        uint32_t larger = 0;
        if (boundSides(c, smaller, larger)) {
            recognized_.push_back(c);
            smallerSides_.push_back(smaller);
            largerSides_.push_back(larger);
            // The sides stay free, but what they are made of does not. In x <= 2 * y, x may still
            // get a pattern while y is blocked, because the directions do not record what this
            // constraint wants from y.
            blockOperands(smaller);
            blockOperands(larger);
        } else {
            block(c);
        }
    }
}

void DirectionPatternFinder::propagateBlocking() {
    // The queue grows while it is read, so the loop goes by index and rereads the size: push_back
    // may invalidate iterators. A shared operand is expanded once, since block refuses repeats.
    for (size_t head = 0; head < blockQueue_.size(); ++head) blockOperands(blockQueue_[head]);
}

// ---- Patterns ----

bool DirectionPatternFinder::isScalarDecision(uint32_t e) const {
    const uint8_t op = model_.record(e).op;
    return op == QZ_OP_BOOL || op == QZ_OP_INT || op == QZ_OP_FLOAT;
}

DirectionPattern* DirectionPatternFinder::patternFor(uint32_t x, int32_t direction) {
    // Reusing the pattern collects all bounds of a decision in one minimum or maximum. The
    // direction cannot differ between calls, as createPatterns passes 1 only for decisions wanted
    // larger and 0 only for those wanted smaller.
    if (patternIndex_[x] >= 0) return created_[static_cast<size_t>(patternIndex_[x])].get();
    // A decision already defined by another pattern is left to it.
    if (preprocessor_.patternTable[x] != nullptr) return nullptr;
    patternIndex_[x] = static_cast<int32_t>(created_.size());
    created_.push_back(std::make_unique<DirectionPattern>(x, direction));
    return created_.back().get();
}

void DirectionPatternFinder::createPatterns() {
    for (size_t k = 0; k < recognized_.size(); ++k) {
        const uint32_t s = smallerSides_[k];
        const uint32_t l = largerSides_[k];
        DirectionPattern* pattern = nullptr;
        uint32_t bound = 0;
        // A constraint serves at most one pattern, and the smaller side is tried first. When x is
        // wanted larger, x <= y gives x a pattern with y as a bound. A constraint that finds no
        // pattern is not fixed and stays an ordinary constraint.
        if (isScalarDecision(s) && wantedLarger(s) && !blocked_.test(s)) {
            pattern = patternFor(s, 1);
            bound = l;
        } else if (isScalarDecision(l) && wantedSmaller(l) && !blocked_.test(l)) {
            pattern = patternFor(l, 0);
            bound = s;
        }
        if (pattern == nullptr) continue;
        pattern->bounds.push_back(bound);
        pattern->constraints.push_back(recognized_[k]);
    }
}

// A bound that is itself a decision with a pattern makes the pattern need
// that decision's node first. Patterns that would need each other (x <= y
// and y <= x, both wanted smaller) are dropped, one per cycle: depth first,
// a pattern that reaches a pattern still on the path is the one dropped.
void DirectionPatternFinder::rejectCycles() {
    enum : uint8_t { kWhite = 0, kOnPath = 1, kFinished = 2 };
    const size_t m = created_.size();
    std::vector<uint8_t> colour(m, kWhite);
    std::vector<std::pair<size_t, size_t>> path;  // pattern, next bound
    auto dependency = [&](size_t p, size_t k) -> int32_t {
        // Nothing below the bound is searched: operands of a side are blocked, and a blocked
        // decision gets no pattern.
        return patternIndex_[preprocessor_.representativeOf(created_[p]->bounds[k])];
    };
    for (size_t start = 0; start < m; ++start) {
        if (colour[start] != kWhite || !created_[start]) continue;
        colour[start] = kOnPath;
        path.emplace_back(start, 0);
        while (!path.empty()) {
            auto& [p, k] = path.back();
            // A pattern dropped while on the path shows up here as null on the next turn and is
            // popped like an exhausted one.
            if (!created_[p] || k == created_[p]->bounds.size()) {
                colour[p] = kFinished;
                path.pop_back();
                continue;
            }
            // k advances inside the path entry before the push below, because emplace_back may
            // move the entries and leave p and k dangling.
            const int32_t q = dependency(p, k++);
            if (q < 0 || !created_[static_cast<size_t>(q)]) continue;
            const auto next = static_cast<size_t>(q);
            if (colour[next] == kOnPath) {
                // With x bounded by y and y by x, a walk from x drops the pattern of y, and x
                // keeps y as a plain bound. The index is cleared first, since reset destroys the
                // object that the decision is read from.
                patternIndex_[created_[p]->decision] = -1;
                created_[p].reset();
            } else if (colour[next] == kWhite) {
                colour[next] = kOnPath;
                path.emplace_back(next, 0);
            }
        }
    }
}

bool DirectionPatternFinder::staysInDomain(const DirectionPattern& pattern) {
    const ProvenBounds& proven = preprocessor_.provenBounds();
    const uint32_t x = pattern.decision;
    const bool up = pattern.direction == 1;
    // The other side of the decision's domain, which the minimum (maximum)
    // of the bounds must not cross.
    const double limit = up ? store_.lowerAsDouble(x) : store_.upperAsDouble(x);
    if (std::isnan(limit)) return false;
    // Double decisions get a slack that grows with the limit and is never below kTolerance; other
    // types are compared exactly.
    const double slack = model_.record(x).type == kTypeDouble ? kTolerance * std::max(1.0, std::fabs(limit)) : 0.0;
    for (uint32_t g : pattern.bounds) {
        const uint32_t r = preprocessor_.representativeOf(g);
        if (!preprocessor_.alwaysDefined(r)) return false;
        // x in [0, 10] wanted larger with a bound proven in [-3, 8] is rejected, since the minimum
        // could be -3. The negated comparison also rejects a NaN bound.
        if (up ? !(proven.lower(r) >= limit - slack) : !(proven.upper(r) <= limit + slack)) return false;
    }
    return true;
}

// The patterns are registered once all of them are known: the constraints a
// pattern stands for are fixed only when the pattern is kept.
void DirectionPatternFinder::registerPatterns() {
    if (created_.empty()) return;
    rejectCycles();
    for (std::unique_ptr<DirectionPattern>& pattern : created_) {
        if (!pattern || !staysInDomain(*pattern)) continue;
        for (uint32_t c : pattern->constraints) {
            // The minimum (maximum) meets each of these constraints by construction, so they can
            // count as true.
            store_.intersectInt(c, 1, 1);
            store_.fixedBits.set(c);
        }
        // Read before the call, because the pointer is moved from among its arguments.
        const uint32_t x = pattern->decision;
        preprocessor_.registerPattern(x, std::move(pattern));
        ++count;
    }
}

}  // namespace tarvek
