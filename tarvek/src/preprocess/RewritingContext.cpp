/*
 * Turns model expressions into kernel nodes with an explicit stack of frames in place of
 * recursion. A builder usually sees its frame twice: first it requests the operands that are not
 * built and returns, then, once their frames are gone, it reads their nodes, makes its own and
 * retires the frame. The build state of each expression, kept by the preprocessor, tells the two
 * visits apart. Fixed scalars become constants before patterns or operators are looked at. The
 * three phases share one node table, so objectives reuse what the constraints built.
 */
#include "preprocess/RewritingContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/ValueWord.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

namespace {
// Results that no single constant can stand for. The mask is tested against everything an operator
// may return, so one that can give a scalar as well as an array is kept out too.
constexpr uint8_t kCollectionResult = kTypeArray | kTypeCollection | kTypeFunction | kTypeRange;
}

// Clearing the lists keeps their capacity, which is what makes a spare frame cheaper than a new
// one. The model pointer is not reset here: request sets it next.
void BuildFrame::reset() {
    collectCoefficients = flattenIfNonNegative = flattenIfNonPositive = 0;
    expandSub = expandSumInSub = foldFixed = 0;
    expression = UINT32_MAX;
    constants.clear();
    coefficients.clear();
    operands.clear();
    scope = nullptr;
}

RewritingContext::RewritingContext(Preprocessor& pre)
    : dag(pre.graph), preprocessor(pre), model(pre.model) {}

// The preprocessor's pointers go first, since they may refer to a scope or trail deleted below.
RewritingContext::~RewritingContext() {
    preprocessor.currentScope = nullptr;
    preprocessor.currentTrail = nullptr;
    // Innermost first, so that each scope's types are put back in order.
    for (auto it = openScopes_.rbegin(); it != openScopes_.rend(); ++it) {
        (*it)->closeTyping();
        delete *it;
    }
}

// ---- Phases ----

void RewritingContext::buildConstraints() {
    const BoundStore& bounds = preprocessor.boundStore;
    for (uint32_t c : model.constraints()) {
        const uint32_t r = representativeOf(c);
        // A constraint fixed at 1 holds already and needs no node. One fixed at 0 is still
        // requested: it becomes the constant 0 and is registered below, so that the graph stays
        // infeasible as the model is.
        if (!(bounds.fixed(r) && bounds.lower(r) == 1)) requestRoot(r);
    }
    // Listed last and therefore built first: with constraints c0 and c1 and a pattern root p, the
    // order is p, c1, c0.
    for (uint32_t root : preprocessor.patternRoots) requestRoot(root);
    run();
    // Sized after the run, when the constraint nodes exist. Different constraints can end in one
    // node, through a common representative or the shared constant 0, and that node is registered
    // once.
    Bitset registered(dag.nodeCount);
    for (uint32_t c : model.constraints()) {
        const uint32_t r = representativeOf(c);
        if ((bounds.fixed(r) && bounds.lower(r) != 0) || preprocessor.removal[r] != 0) continue;
        const int32_t n = preprocessor.node[r];
        if (n < 0 || registered.test(static_cast<uint32_t>(n))) continue;
        registered.set(static_cast<uint32_t>(n));
        dag.constraints.push_back(static_cast<uint32_t>(n));
    }
}

void RewritingContext::buildObjectives() {
    for (uint32_t o : model.objectives()) requestRoot(representativeOf(o));
    run();
    for (uint32_t i = 0; i < model.objectiveCount(); ++i) {
        const uint32_t r = representativeOf(model.objective(i));
        if (preprocessor.removal[r] != 0) continue;
        const int32_t direction = model.objectiveDirection(i);
        const int32_t n = preprocessor.node[r];
        if ((direction == QZ_OBJECTIVE_MINIMIZE || direction == QZ_OBJECTIVE_MAXIMIZE) && n >= 0)
            dag.addObjective(static_cast<uint32_t>(n), direction);
    }
}

// Runs last because it only copies: a merged decision receives whatever node its representative
// got in the earlier phases. A representative that has none leaves the decision's entry untouched.
void RewritingContext::shareDecisionNodes() {
    for (uint32_t d : model.decisions()) {
        const uint32_t r = representativeOf(d);
        if (r == d) continue;
        const int32_t n = preprocessor.nodeOf(r);
        if (n != -1) preprocessor.setNodeOf(d, n);
    }
}

// ---- Frames ----

void RewritingContext::request(uint32_t expression, InstantiationScope* scope) {
    // The stack holds pointers, so growing it moves no frame: a builder may keep its BuildFrame
    // reference, and loop over that frame's lists, while it requests operands.
    std::unique_ptr<BuildFrame> frame;
    if (!spareFrames_.empty()) {
        frame = std::move(spareFrames_.back());
        spareFrames_.pop_back();
        frame->reset();
    } else {
        frame = std::make_unique<BuildFrame>();
    }
    frame->expression = expression;
    // During a visit the current scope is that of the visited frame, so an operand inherits the
    // scope of its user.
    frame->scope = scope != nullptr ? scope : preprocessor.currentScope;
    frame->model = &model;
    frames_.push_back(std::move(frame));
}

void RewritingContext::requestRoot(uint32_t expression) {
    roots_.push_back({expression, preprocessor.currentScope});
}

// The frame stays allocated but the next request may reset it, so nothing may be read through a
// reference to it after this. It also has to be the top one: finish called with requested operands
// still above would complete the wrong expression.
void RewritingContext::retireTop() {
    spareFrames_.push_back(std::move(frames_.back()));
    frames_.pop_back();
}

// A visit does not pop by itself. A frame whose operands were just requested stays below them and
// comes up again when they are done, so each visit has to retire its frame or push others with the
// state moved on; otherwise the loop would not end.
void RewritingContext::run() {
    for (;;) {
        if (frames_.empty()) {
            // The last root listed is built first, as if every root had a
            // frame below the stack from the start.
            if (roots_.empty()) break;
            const auto [root, scope] = roots_.back();
            roots_.pop_back();
            request(root, scope);
        }
        BuildFrame& frame = top();
        preprocessor.currentScope = frame.scope;
        preprocessor.currentTrail = frame.scope != nullptr ? frame.scope->trail.get() : nullptr;
        try {
            visit(frame.expression);
        } catch (...) {
            preprocessor.currentTrail = nullptr;
            preprocessor.currentScope = nullptr;
            throw;
        }
        preprocessor.currentTrail = nullptr;
        preprocessor.currentScope = nullptr;
    }
}

void RewritingContext::setNode(uint32_t expression, uint32_t node) {
    preprocessor.setNodeOf(expression, static_cast<int32_t>(node));
    preprocessor.setState(expression, stateDone);
}

void RewritingContext::finish(uint32_t node) {
    setNode(top().expression, node);
    retireTop();
}

void RewritingContext::finishWithoutNode() {
    preprocessor.setState(top().expression, stateDone);
    retireTop();
}

// ---- One build step ----

void RewritingContext::visit(uint32_t e) {
    // Several users can request an expression before it is built. The first frame to come up
    // builds it, and the later ones end here.
    if (preprocessor.stateOf(e) == stateDone) {
        retireTop();
        return;
    }
    if (preprocessor.removal[e] != 0) {
        finishWithoutNode();
        return;
    }
    // Tested before the fixed case: an absorbed expression is left to its owner's pattern even
    // when its own bounds have met.
    if (preprocessor.alias[e] != -1) {
        waitForOwner(e, static_cast<uint32_t>(preprocessor.alias[e]));
        return;
    }
    const ExpressionRecord& record = model.record(e);
    if (record.op >= operatorCodeCount()) dispatch(e);  // reports the unknown operator
    // Being fixed also wins over a defining pattern, which is then not called for this expression.
    if ((Operator::get(record.op).resultTypes & kCollectionResult) == 0 && isFixed(e)) {
        buildFixed(e);
        return;
    }
    if (DefiningPattern* pattern = preprocessor.patternTable[e]) {
        pattern->buildReplacement(*this, e);
        return;
    }
    dispatch(e);
}

// An expression absorbed by another's pattern is completed by that pattern.
// Once the owner is built, an absorbed expression still incomplete can never
// be completed: that is reported rather than waited for forever.
void RewritingContext::waitForOwner(uint32_t e, uint32_t owner) {
    const uint32_t r = representativeOf(owner);
    // The first visit moves the state on and puts the owner above this frame. If the frame is
    // visited again with e still not done, the owner has come and gone without building it, and
    // the changed state raises the error. The second test catches an owner finished before e was
    // first visited.
    if (preprocessor.stateOf(e) != stateNotVisited || preprocessor.stateOf(r) == stateDone)
        throw kernelError(QZ_ERROR_INTERNAL, "The pattern of ", model.expressionToString(owner), " did not build ",
                          model.expressionToString(e));
    preprocessor.setState(e, stateOperandsRequested);
    request(r);
}

void RewritingContext::dispatch(uint32_t e) {
    const int32_t op = model.record(e).op;
    switch (op) {
        case QZ_OP_BOOL: return buildSimple(kindBoolean);
        case QZ_OP_FLOAT: return buildSimple(kindFloat);
        case QZ_OP_CONST: return buildFixed(e);
        case QZ_OP_SUM:
        case QZ_OP_SUB: return inRangeForm(e) ? buildRangeAggregate(kindIntFunSum, kindDoubleFunSum) : buildSum();
        case QZ_OP_PROD: return inRangeForm(e) ? buildRangeAggregate(kindIntFunProduct, kindDoubleFunProduct) : buildProd();
        case QZ_OP_MAX: return inRangeForm(e) ? buildRangeAggregate(kindIntFunMax, kindDoubleFunMax) : buildMax();
        case QZ_OP_MIN: return inRangeForm(e) ? buildRangeAggregate(kindIntFunMin, kindDoubleFunMin) : buildMin();
        case QZ_OP_EQ: return buildTyped(kindEq, kindDoubleEq);
        case QZ_OP_NEQ: return buildTyped(kindNeq, kindDoubleNeq);
        case QZ_OP_GEQ: return buildTyped(kindGeq, kindDoubleGeq);
        case QZ_OP_LEQ: return buildTyped(kindLeq, kindDoubleLeq);
        case QZ_OP_GT: return buildTyped(kindGt, kindDoubleGt);
        case QZ_OP_LT: return buildTyped(kindLt, kindDoubleLt);
        case QZ_OP_IIF: return buildTyped(kindIf, kindDoubleIf);
        case QZ_OP_NOT: return buildSimple(kindNot);
        case QZ_OP_AND: return inRangeForm(e) ? buildRangeAggregate(kindFunAnd, kindFunAnd) : buildAnd();
        case QZ_OP_OR: return inRangeForm(e) ? buildRangeAggregate(kindFunOr, kindFunOr) : buildOr();
        case QZ_OP_XOR: return inRangeForm(e) ? buildRangeAggregate(kindFunXor, kindFunXor) : buildXor();
        case QZ_OP_ABS: return buildTyped(kindAbs, kindDoubleAbs);
        case QZ_OP_DIST: return buildTyped(kindDistance, kindDoubleDistance);
        case QZ_OP_DIV: return buildSimple(kindDoubleDivide);
        case QZ_OP_MOD: return buildSimple(kindModulo);
        case QZ_OP_ARRAY: return inRangeForm(e) ? buildRangeArray() : buildArray();
        case QZ_OP_AT: return buildAt();
        case QZ_OP_SCALAR: return buildScalar();
        case QZ_OP_CEIL: return buildSimple(kindDoubleCeil);
        case QZ_OP_FLOOR: return buildSimple(kindDoubleFloor);
        case QZ_OP_ROUND: return buildSimple(kindDoubleRound);
        case QZ_OP_SQRT: return buildSimple(kindDoubleSqrt);
        case QZ_OP_LOG: return buildSimple(kindDoubleLog);
        case QZ_OP_EXP: return buildSimple(kindDoubleExp);
        case QZ_OP_POW: return buildSimple(kindDoublePow);
        case QZ_OP_COS: return buildSimple(kindDoubleCos);
        case QZ_OP_SIN: return buildSimple(kindDoubleSin);
        case QZ_OP_TAN: return buildSimple(kindDoubleTan);
        case QZ_OP_INT: {
            const BoundStore& bounds = preprocessor.boundStore;
            // The bounds are the inferred ones, so an integer declared wider but narrowed to [0,
            // 1] becomes a boolean node too, which weightedSumNode then accepts in its integer
            // form.
            return buildSimple(bounds.lower(e) == 0 && bounds.upper(e) == 1 ? kindBoolean : kindInteger);
        }
        case QZ_OP_PIECEWISE: return buildSimple(kindPiecewise);
        case QZ_OP_LIST: return buildList();
        case QZ_OP_COUNT: return buildCount();
        case QZ_OP_INDEXOF: return buildIndexOf();
        case QZ_OP_PARTITION: return buildSimple(kindPartition);
        case QZ_OP_DISJOINT: return buildSimple(kindDisjoint);
        case QZ_OP_NATIVE_FUNCTION: return buildNativeFunction();
        case QZ_OP_CALL: return buildCall();
        case QZ_OP_FUNCTION: return buildFunction();
        case QZ_OP_ARGUMENT: {
            const uint8_t type = model.record(e).type;
            return buildSimple(type == kTypeBool ? kindBoolFunArg : type == kTypeInt ? kindIntFunArg : kindDoubleFunArg);
        }
        case QZ_OP_RANGE: return buildSimple(kindRange);
        default: throw kernelError(QZ_ERROR_INTERNAL, "Node type ", op, " not supported");
    }
}

// With a range in front, the operands are not a list of terms, so such an aggregate must not be
// flattened into its user.
bool RewritingContext::inRangeForm(uint32_t e) const {
    return model.operandCount(e) > 0 && model.record(model.operand(e, 0)).type == kTypeRange;
}

uint32_t RewritingContext::representativeOf(uint32_t e) const { return preprocessor.representative[e]; }

bool RewritingContext::isFixed(uint32_t e) const { return preprocessor.boundStore.fixed(e); }

uint32_t RewritingContext::nodeOfExpression(uint32_t e) {
    const int32_t n = preprocessor.nodeOf(e);
    if (n < 0)
        throw kernelError(QZ_ERROR_INTERNAL, "No kernel node was built for ", model.expressionToString(e),
                          ", an operand of ", model.expressionToString(top().expression));
    return static_cast<uint32_t>(n);
}

// Operands are collected on the first visit only and stay in the frame for the second, so
// collection flags must be set before this call. Any later state returns true without a check: the
// frames pushed above this one are gone by then.
bool RewritingContext::requestOperands(uint32_t first, uint32_t last) {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    if (preprocessor.stateOf(e) != stateNotVisited) return true;
    collectOperands();
    preprocessor.setState(e, stateOperandsRequested);
    bool ready = true;
    last = std::min<uint32_t>(last, static_cast<uint32_t>(frame.operands.size()));
    for (uint32_t k = first; k < last; ++k) {
        const uint32_t x = frame.operands[k];
        // An operand listed twice, as in x * x, gets two frames. The upper one builds it and visit
        // retires the lower one.
        if (preprocessor.stateOf(x) == stateDone) continue;
        request(x);
        ready = false;
    }
    return ready;
}

// The result is scratch that the next call overwrites; a caller that extends it or keeps it longer
// takes a copy.
const std::vector<uint32_t>& RewritingContext::operandNodes() {
    nodes_.clear();
    for (uint32_t x : top().operands) nodes_.push_back(nodeOfExpression(x));
    return nodes_;
}

uint32_t RewritingContext::constantNode(uint8_t type, int64_t value) {
    if (type != kTypeBool && type != kTypeInt) {
        const double d = wordToDouble(value);
        // The comparison is numeric, so -0.0 becomes the integer 0 as well. A value such as 2.0
        // stays a double constant, and so does NaN, which equals nothing.
        if (d == 0.0) value = 0;
        else if (d == 1.0) value = 1;
        else if (d == -1.0) value = -1;
        else return dag.addDoubleConstant(d);  // truncated there; double constants are not shared
    }
    auto [it, inserted] = intConstantNodes_.try_emplace(value, 0);
    if (inserted) it->second = static_cast<int32_t>(dag.addIntConstant(value));
    return static_cast<uint32_t>(it->second);
}

// ---- Simple builders ----

void RewritingContext::buildSimple(uint8_t kind) {
    if (!requestOperands()) return;
    const std::vector<uint32_t>& nodes = operandNodes();
    finish(dag.addNode(kind, nodes, {}));
}

// The operands choose the kind, not the result: a comparison of two doubles has a boolean result
// but needs the double kind.
void RewritingContext::buildTyped(uint8_t integerKind, uint8_t doubleKind) {
    buildSimple(preprocessor.hasDoubleOperandRepresentative(top().expression) ? doubleKind : integerKind);
}

namespace {

// The exact value of an expression over exactly fixed operands (constants,
// decisions whose bounds met, sums and products of them), as a double; NaN
// when some operand is known only within the tolerance.
double exactValue(const BModel& model, const BoundStore& bounds, uint32_t e, uint32_t depth) {
    const ExpressionRecord& r = model.record(e);
    const int64_t lower = bounds.lower(e);
    const int64_t upper = bounds.upper(e);
    const bool isDouble = r.type == kTypeDouble;
    // Doubles are compared as numbers because -0.0 and 0.0 are equal but have different words.
    if (isDouble ? wordToDouble(lower) == wordToDouble(upper) : lower == upper)
        return isDouble ? wordToDouble(lower) : int64ToDouble(lower);
    // Called with a depth of 4, this opens four nested levels of sums and products. What lies
    // below them must have bounds that met exactly, or the answer is NaN.
    if (depth == 0 || (r.op != QZ_OP_SUM && r.op != QZ_OP_PROD)) return std::numeric_limits<double>::quiet_NaN();
    double v = r.op == QZ_OP_SUM ? 0.0 : 1.0;
    for (uint32_t k = 0; k < model.operandCount(e); ++k) {
        // One unknown operand is enough to spoil the result: NaN passes through both the sum and
        // the product, even when another factor is 0.
        const double x = exactValue(model, bounds, model.operand(e, k), depth - 1);
        v = r.op == QZ_OP_SUM ? v + x : v * x;
    }
    return v;
}

}  // namespace

int64_t RewritingContext::fixedValue(uint32_t e) const {
    const BoundStore& bounds = preprocessor.boundStore;
    if (model.record(e).type != kTypeDouble || wordToDouble(bounds.lower(e)) == wordToDouble(bounds.upper(e)))
        return bounds.lower(e);
    // Bounds move only by more than the tolerance: an expression over fixed
    // operands keeps the range the rows gave it (43570 x with x at 17 held
    // in [740689.99137, 740690.016]). Its own value is the exact one.
    const double exact = exactValue(model, bounds, e, 4);
    // The value computed from the operands is used only inside the bounds, since rounding or a
    // tighter bound may put it outside; then the lower bound is used and the graph is marked.
    if (std::isfinite(exact) && exact >= wordToDouble(bounds.lower(e)) && exact <= wordToDouble(bounds.upper(e)))
        return doubleToWord(exact);
    dag.approximatedConstants = true;
    return bounds.lower(e);
}

void RewritingContext::buildFixed(uint32_t e) {
    const uint8_t type = model.record(e).type;
    const BoundStore& bounds = preprocessor.boundStore;
    if (type == kTypeDouble) {
        const double lower = wordToDouble(bounds.lower(e));
        const double upper = wordToDouble(bounds.upper(e));
        if (lower != upper && std::isfinite(lower) && std::isfinite(upper)) {
            // Over exactly fixed operands the value is known exactly.
            const double exact = exactValue(model, bounds, e, 4);
            if (std::isfinite(exact) && exact >= lower && exact <= upper) {
                finish(constantNode(type, doubleToWord(exact)));
                return;
            }
            // A range narrower than the LP's tolerance is not given back (the
            // LP/MIP presolve takes such a column for a point at one of its
            // ends): the value is the lower end, and the relaxation is marked
            // as not exact.
            if (upper - lower < 1e-6) {
                // Calling fixedValue rather than taking the lower bound directly matters: the
                // exact value has just failed, so the call returns the lower end and also sets
                // approximatedConstants.
                finish(constantNode(type, fixedValue(e)));
                return;
            }
            // A double whose bounds agree within the tolerance only is one
            // value for the search, but an exact relaxation must keep the
            // values between them: a float pinned by an equality to a range
            // of 6e-5 at 44.36 took its lower bound, and the row's integers,
            // which made up the rest exactly, could no longer meet it. The
            // constant is the graph's own, with that range beside it.
            const uint32_t node = dag.addDoubleConstant(lower);
            // The range is keyed by node, so the node must not be shared. Through constantNode, a
            // lower end of 1.0 would have become the common integer 1, and the range would have
            // applied to each user of that constant.
            dag.collapsedRanges[node] = {std::min(lower, upper), std::max(lower, upper)};
            finish(node);
            return;
        }
    }
    // Reached by integers and booleans, by doubles whose bounds are equal, and by doubles with an
    // infinite bound, for which no width can be compared.
    finish(constantNode(type, bounds.lower(e)));
}

}  // namespace tarvek
