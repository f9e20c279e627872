// Arrays, element access, lists, native functions, user functions, calls and
// aggregates of a function over a range.
#include "kernel/BModel.h"
#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/NodeExternalStructure.h"
#include "nodes/NodeListStructure.h"
#include "preprocess/Preprocessor.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

namespace {
// Boolean and integer expressions share one family of node kinds below; any other type, double
// included, selects the double variant.
bool isIntegral(uint8_t type) { return type == kTypeBool || type == kTypeInt; }
}  // namespace

// Tries the constant form first and otherwise leaves the work to buildSimple. The scan runs only
// while the expression is in stateNotVisited, so a later pass, once operands have been requested,
// does not repeat it. An empty array of depth 1 also takes this path, because no element clears
// allFixed, and becomes a constant node without values.
void RewritingContext::buildArray() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const ExpressionRecord& record = model.record(e);
    const uint32_t count = model.operandCount(e);
    if (preprocessor.stateOf(e) == stateNotVisited && model.arrayDepth(e) == 1) {
        // An array of fixed elements is one constant node; its elements are
        // not built at all.
        const BoundStore& bounds = preprocessor.boundStore;
        std::vector<int64_t> values;
        values.reserve(count);
        bool allFixed = true;
        for (uint32_t k = 0; k < count && allFixed; ++k) {
            const uint32_t r = representativeOf(model.operand(e, k));
            if (!bounds.fixed(r)) {
                allFixed = false;
                break;
            }
            int64_t v = bounds.lower(r);
            // Every value of a double array must be stored as a double word, whatever the
            // element's own type. A fixed integer 3 is therefore converted to the word of 3.0,
            // while a double element is unpacked, truncated and packed again.
            if (record.elementType == kTypeDouble)
                v = isIntegral(model.record(r).type) ? doubleToWord(int64ToDouble(v)) : doubleToWord(truncate(wordToDouble(v)));
            values.push_back(v);
        }
        if (allFixed) {
            const uint8_t kind = record.elementType == kTypeBool  ? kindBooleanConstArray
                                 : record.elementType == kTypeInt ? kindIntConstArray
                                                                  : kindDoubleConstArray;
            finish(dag.addNode(kind, {}, values));
            return;
        }
    }
    // Only the first operand is inspected to detect nesting. An empty array has none to look at,
    // so it falls through and gets its kind from the element type.
    if (record.type == kTypeArray && count > 0 && model.record(model.operand(e, 0)).type == kTypeArray) {
        buildSimple(kindArrayOfArrays);
        return;
    }
    buildSimple(record.elementType == kTypeBool  ? kindBooleanArray
                : record.elementType == kTypeInt ? kindIntArray
                                                 : kindDoubleArray);
}

// Returns null when the representative has no node yet or its node is not a kindList. The kind
// test is what justifies the static_cast, and callers treat null as a sign to build an ordinary
// unshared node.
NodeListStructure* RewritingContext::listStructureOf(uint32_t listExpression) {
    const int32_t n = preprocessor.nodeOf(representativeOf(listExpression));
    if (n < 0 || dag.kind[static_cast<uint32_t>(n)] != kindList) return nullptr;
    return static_cast<NodeListStructure*>(dag.structureOf(static_cast<uint32_t>(n)));
}

void RewritingContext::buildAt() {
    if (!requestOperands()) return;
    const uint32_t e = top().expression;
    const uint32_t c = model.operand(e, 0);
    const uint32_t i = model.operand(e, 1);
    const ExpressionRecord& collection = model.record(c);
    const bool doubleElements = collection.elementType == kTypeDouble;
    // An array whose first element is a range is excluded here and ends at the list access at the
    // bottom, with a null structure. An empty array has no first element to test and is handled as
    // a plain array.
    if (collection.op == QZ_OP_ARRAY &&
        (model.operandCount(c) == 0 || model.record(model.operand(c, 0)).type != kTypeRange)) {
        finish(dag.addNode(doubleElements ? kindDoubleAt : kindAt, operandNodes(), {}));
        return;
    }
    NodeListStructure* structure = collection.op == QZ_OP_LIST ? listStructureOf(c) : nullptr;
    if (structure != nullptr && isFixed(i)) {
        // Every use of one position of one list shares a node; a position
        // outside the domain reads as -1.
        const int64_t p = preprocessor.boundStore.lower(i);
        if (p < 0 || p >= structure->domainSize()) {
            finish(constantNode(kTypeInt, -1));
            return;
        }
        int32_t node = structure->atNode(p);
        // The structure holds -1 until a position is first read. With a domain of 5, the first
        // access to position 2 creates the node and records it, and later accesses to 2 finish
        // with that same index.
        if (node == -1) {
            node = static_cast<int32_t>(dag.addNode(kindListAt, operandNodes(), {}));
            structure->setAtNode(p, node);
        }
        finish(static_cast<uint32_t>(node));
        return;
    }
    finish(dag.addNode(doubleElements ? kindDoubleListAt : kindListAt, operandNodes(), {}));
}

// Creates the list node together with the structure that the access, count and index builders
// share. The steps depend on each other: addStructure takes the structure and fills the
// coefficients, addNode needs those coefficients, and init needs the node index.
void RewritingContext::buildList() {
    if (!requestOperands()) return;
    const uint32_t e = top().expression;
    // The lower bound of the first operand serves as the domain size. Without operands the size is
    // 0, so every fixed position or value falls outside the domain and buildAt and buildIndexOf
    // yield -1.
    const int64_t size = model.operandCount(e) > 0 ? preprocessor.boundStore.lower(representativeOf(model.operand(e, 0))) : 0;
    auto* structure = new NodeListStructure();
    std::vector<int64_t> coefficients;
    dag.addStructure(structure, coefficients);
    const uint32_t node = dag.addNode(kindList, {}, coefficients);
    // Read before the push, so it is the index the new node is about to occupy.
    const auto position = static_cast<int32_t>(dag.collectionNodes.size());
    dag.collectionNodes.push_back(node);
    structure->setCollectionIndex(position);
    structure->init(static_cast<int32_t>(size), node);
    finish(node);
}

// A list has at most one count node made through its structure: the first request creates it and
// later ones reuse it. A collection without a list structure gets a new node for each expression.
void RewritingContext::buildCount() {
    if (!requestOperands()) return;
    NodeListStructure* structure = listStructureOf(model.operand(top().expression, 0));
    if (structure == nullptr) {
        finish(dag.addNode(kindCount, operandNodes(), {}));
        return;
    }
    if (structure->countNode() == -1)
        structure->setCountNode(static_cast<int32_t>(dag.addNode(kindCount, operandNodes(), {})));
    finish(static_cast<uint32_t>(structure->countNode()));
}

// Works like the fixed-position access in buildAt, but is keyed by the value searched for. Sharing
// needs both a list structure and a fixed value. With a domain of 5, a fixed value 7 cannot be in
// the list, so the result is the constant -1 and no index node is made.
void RewritingContext::buildIndexOf() {
    if (!requestOperands()) return;
    const uint32_t e = top().expression;
    const uint32_t v = model.operand(e, 1);
    NodeListStructure* structure = listStructureOf(model.operand(e, 0));
    if (structure == nullptr || !isFixed(v)) {
        finish(dag.addNode(kindIndexOf, operandNodes(), {}));
        return;
    }
    const int64_t x = preprocessor.boundStore.lower(v);
    if (x < 0 || x >= structure->domainSize()) {
        finish(constantNode(kTypeInt, -1));
        return;
    }
    int32_t node = structure->indexOfNode(x);
    if (node == -1) {
        node = static_cast<int32_t>(dag.addNode(kindIndexOf, operandNodes(), {}));
        structure->setIndexOfNode(x, node);
    }
    finish(static_cast<uint32_t>(node));
}

// Requests no operands, since the node has none. The callback, its user data and the solver travel
// in the structure, which the node reaches through the coefficients filled by addStructure.
void RewritingContext::buildNativeFunction() {
    const uint32_t e = top().expression;
    const BModel::BNativeFuncInfo& info = model.nativeFunctionInfo(e);
    std::vector<int64_t> coefficients;
    dag.addStructure(new NodeExternalStructure(info.function, &preprocessor.solver, info.userData), coefficients);
    finish(dag.addNode(kindExternal, {}, coefficients));
}

// The last operand is the body and those before it are the parameters. Parameters are requested
// first and the body in a second phase, so this method can run several times for one expression
// before it finishes.
void RewritingContext::buildFunction() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const uint32_t count = model.operandCount(e);
    if (!requestOperands(0, count == 0 ? 0 : count - 1)) return;
    if (count > 0) {
        const uint32_t body = frame.operands.back();
        // Moving to stateSecondPhase before the request ensures the body is requested once; the
        // next run skips this block and builds the node. If the body is already done, control goes
        // straight on.
        if (preprocessor.stateOf(e) == stateOperandsRequested) {
            preprocessor.setState(e, stateSecondPhase);
            if (preprocessor.stateOf(body) != stateDone) {
                request(body);
                return;
            }
        }
    }
    const uint8_t bodyType = count > 0 ? model.record(frame.operands.back()).type : kTypeInt;
    finish(dag.addNode(isIntegral(bodyType) ? kindIntFunction : kindDoubleFunction, operandNodes(), {}));
}

// Returns false after requesting the function, and the caller must then return; on the next run
// the state has advanced and it returns true. Callers fill argumentTypes_ just before the call. A
// function with parameters gets its own scope, so its typing belongs to this use alone, while a
// native function stays in the current scope.
bool RewritingContext::instantiate(uint32_t function) {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const int32_t state = preprocessor.stateOf(e);
    if (state != stateNotVisited && state != stateOperandsRequested) return true;
    preprocessor.setState(e, stateSecondPhase);
    InstantiationScope* scope = preprocessor.currentScope;
    if (model.record(function).op != QZ_OP_NATIVE_FUNCTION) {
        scope = new InstantiationScope(preprocessor, preprocessor.currentScope);
        openScopes_.push_back(scope);
        frame.scope = scope;
        const uint32_t parameters = model.operandCount(function) == 0 ? 0 : model.operandCount(function) - 1;
        // The shorter of the two lists limits the copy. A function with 3 operands has 2
        // parameters and a body, so a third argument type would be ignored.
        for (uint32_t j = 0; j < argumentTypes_.size() && j < parameters; ++j)
            scope->argumentTypes[model.operand(function, j)] = argumentTypes_[j];
        scope->openTyping(function);
    }
    request(function, scope);
    return false;
}

// Undoes what instantiate set up, and does nothing if the frame opened no scope. The parent is
// saved in the frame before the delete because it is read from the scope itself. The search starts
// at the back, where the most recently opened scopes are.
void RewritingContext::leaveScope(BuildFrame& frame) {
    InstantiationScope* scope = frame.scope;
    if (scope == nullptr) return;
    frame.scope = scope->parent;
    scope->closeTyping();
    for (size_t i = openScopes_.size(); i-- > 0;)
        if (openScopes_[i] == scope) {
            openScopes_.erase(openScopes_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    delete scope;
    preprocessor.currentScope = frame.scope;
}

// The operands before the last are the ranges, and the function receives one integer argument per
// range: with 3 operands it gets two. At least one operand is required, since count - 1 is
// unsigned.
void RewritingContext::buildRangeAggregate(uint8_t integerKind, uint8_t doubleKind) {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const uint32_t count = model.operandCount(e);
    if (!requestOperands(0, count - 1)) return;
    const uint32_t function = frame.operands.back();
    argumentTypes_.assign(count - 1, kTypeInt);
    if (!instantiate(function)) return;
    const uint32_t node = dag.addNode(isIntegral(model.record(e).type) ? integerKind : doubleKind, operandNodes(), {});
    // The node is built from the operands while the scope is still open, and finish runs with the
    // parent scope current again. A native function opened no scope, so there is nothing to leave.
    if (model.record(function).op == QZ_OP_FUNCTION) leaveScope(frame);
    finish(node);
}

// A native function is evaluated through a simple node. Otherwise the arguments are requested
// before the function in operand 0, because their types determine how it is instantiated for this
// call.
void RewritingContext::buildCall() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    const uint32_t count = model.operandCount(e);
    const uint32_t function = representativeOf(model.operand(e, 0));
    if (model.record(function).op == QZ_OP_NATIVE_FUNCTION) {
        buildSimple(kindExternalEval);
        return;
    }
    if (!requestOperands(1, count)) return;
    argumentTypes_.clear();
    for (uint32_t k = 1; k < count; ++k) argumentTypes_.push_back(model.record(model.operand(e, k)).type);
    if (!instantiate(function)) return;
    const uint8_t type = model.record(e).type;
    const uint32_t node = dag.addNode(type == kTypeBool  ? kindBoolFunCall
                                      : type == kTypeInt ? kindIntFunCall
                                                         : kindDoubleFunCall,
                                      operandNodes(), {});
    leaveScope(frame);
    finish(node);
}

void RewritingContext::buildRangeArray() {
    BuildFrame& frame = top();
    const uint32_t e = frame.expression;
    if (!requestOperands(0, 1)) return;
    const uint32_t function = frame.operands.size() > 1 ? frame.operands[1] : frame.operands[0];
    const ExpressionRecord& record = model.record(e);
    argumentTypes_.clear();
    if (model.record(function).op == QZ_OP_FUNCTION) {
        argumentTypes_.push_back(kTypeInt);
        const uint32_t n = model.operandCount(function);
        // The first parameter is the integer index and the remaining ones take the array's element
        // type. A function with 3 operands, two parameters and a body, gets the types int and
        // element; one with 2 operands gets only int.
        for (uint32_t k = 2; k < n; ++k) argumentTypes_.push_back(record.elementType);
    }
    if (!instantiate(function)) return;
    const uint32_t node = dag.addNode(record.elementType == kTypeBool  ? kindBoolFunArray
                                      : record.elementType == kTypeInt ? kindIntFunArray
                                                                       : kindDoubleFunArray,
                                      operandNodes(), {});
    if (model.record(function).op == QZ_OP_FUNCTION) leaveScope(frame);
    finish(node);
}

}  // namespace tarvek
