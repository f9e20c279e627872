#include "kernel/KernelError.h"
#include "modeler/CodeGenerator.h"

namespace tarvek::qzp {

namespace {

// The arithmetic word of a compound assignment operator: += -= /= *= %=.
Opcode compoundOpcode(int op) {
    static constexpr Opcode kWords[] = {OP_ADD, OP_SUB, OP_DIV, OP_MUL, OP_MOD};
    return kWords[op - 2];
}

constexpr int kLinkOperator = 1;  // "<-"
bool isCompound(int op) { return op >= 2; }

}  // namespace

// ---------------------------------------------------------------------------
// Whole-variable assignments and local declarations

void CodeGenerator::beginAssignment(VString* name, int op) {
    if (!isCompound(op)) return;
    pushVariable(name);
    compoundStart_ = here();
}

bool CodeGenerator::fuseLocalUpdate(const VariableRef& ref, int op) {
    const Opcode arithmetic = compoundOpcode(op);
    if (ref.kind != VariableRef::kLocal || (arithmetic != OP_ADD && arithmetic != OP_SUB)) return false;
    // The right side is a single one-word push right after the push of the
    // register itself; the two words become the fused instruction's two.
    if (compoundStart_ < 1 || here() != compoundStart_ + 1) return false;
    const uint32_t target = code_.instructions[compoundStart_ - 1];
    const uint32_t right = code_.instructions[compoundStart_];
    if (opcodeOf(target) != OP_LOCAL_PUSH || operandOf(target) != ref.index) return false;
    Opcode fused;
    if (opcodeOf(right) == OP_PUSH_INT) {
        fused = arithmetic == OP_ADD ? OP_LOCAL_ADD_INT : OP_LOCAL_SUB_INT;
    } else if (opcodeOf(right) == OP_LOCAL_PUSH && arithmetic == OP_ADD) {
        fused = OP_LOCAL_ADD_LOCAL;
    } else {
        return false;
    }
    code_.instructions[compoundStart_ - 1] = instructionWord(fused, ref.index);
    code_.instructions[compoundStart_] = instructionWord(OP_NOOP, operandOf(right));
    return true;
}

void CodeGenerator::emitStore(const VariableRef& ref, bool link) {
    if (ref.kind == VariableRef::kLocal) {
        emit(link ? OP_LOCAL_LINK : OP_LOCAL_ASSG, ref.index);
    } else {
        emit(link ? OP_GLOBAL_LINK : OP_GLOBAL_ASSG, ref.index);
    }
}

void CodeGenerator::assignVariable(VString* name, int op) {
    VariableRef ref = scopes_.resolve(name);
    scopes_.checkWrite(ref, name);
    if (isCompound(op) && fuseLocalUpdate(ref, op)) return;
    if (isCompound(op)) emit(compoundOpcode(op));
    emitStore(ref, op == kLinkOperator);
}

void CodeGenerator::assignNewLocal(VString* name, int op) {
    // The expression was compiled first, so it still sees what the name meant
    // before this declaration.
    emitStore(scopes_.declareLocal(name), op == kLinkOperator);
}

// ---------------------------------------------------------------------------
// Assignments through keys: a[k1].name[k2] = v, where bracketed filters and
// ranges make the assignment a loop over their values.

void CodeGenerator::beginKeyedAssignment(VString* name) {
    VariableRef ref = scopes_.resolve(name);
    scopes_.checkKeyedWrite(ref, name);
    if (!ref.readOnly) {
        emit(ref.kind == VariableRef::kLocal ? OP_LOCAL_INDEX_MANIP : OP_GLOBAL_INDEX_MANIP, ref.index);
    }
    beginLoop();
}

// The store word holds the key count in 8 bits and one member bit per key in
// 16: a target with more keys could not be encoded, so it is refused.
void CodeGenerator::checkKeyRoom() const {
    if (keys_.size() >= kMaxAssignmentKeys) {
        throw kernelError(QZ_ERROR_MODELER,
                          "Maximum number of iterated assignments reached. Number of iterated assignments cannot "
                          "exceed ",
                          kMaxAssignmentKeys, ".");
    }
}

void CodeGenerator::addKey(CompositorKey key) {
    checkKeyRoom();
    keys_.push_back(key);
}

void CodeGenerator::addIteratedKey() {
    addKey({false, CompositorKey::kLocal, loops_.lastEvent(LoopFlowType::ITERABLE)->operand});
}

void CodeGenerator::addRangeKey() {
    openRangeIteration();
    addIteratedKey();
}

void CodeGenerator::addPlainKey() {
    checkKeyRoom();
    uint32_t last = code_.instructions.back();
    CompositorKey key{false, CompositorKey::kNil, 0};
    switch (opcodeOf(last)) {
        case OP_LOCAL_PUSH:
            key = {false, CompositorKey::kLocal, operandOf(last)};
            break;
        case OP_PUSH_UPVALUE:
            key = {false, CompositorKey::kUpvalue, operandOf(last)};
            break;
        case OP_PUSH_VALUE:
            key = {false, CompositorKey::kConstant, operandOf(last)};
            break;
        case OP_PUSH_INT:
            key = {false, CompositorKey::kInteger, operandOf(last)};
            break;
        case OP_PUSH_NIL:
            break;
        default: {
            // A computed key is kept in a hidden local and pushed from there.
            uint32_t reg = scopes_.declareHiddenLocal().index;
            emit(OP_LOCAL_ASSG, reg);
            addKey({false, CompositorKey::kLocal, reg});
            return;
        }
    }
    removeLastInstruction();
    addKey(key);
}

void CodeGenerator::addMemberKey(VString* name) {
    checkKeyRoom();
    addKey({true, CompositorKey::kConstant, addConstant(Value::object(name))});
}

void CodeGenerator::pushKey(const CompositorKey& key) {
    switch (key.source) {
        case CompositorKey::kNil:
            emit(OP_PUSH_NIL);
            break;
        case CompositorKey::kInteger:
            emit(OP_PUSH_INT, key.value);
            break;
        case CompositorKey::kConstant:
            emit(OP_PUSH_VALUE, key.value);
            break;
        case CompositorKey::kLocal:
            emit(OP_LOCAL_PUSH, key.value);
            break;
        case CompositorKey::kGlobal:
            emit(OP_GLOBAL_PUSH, key.value);
            break;
        case CompositorKey::kUpvalue:
            emit(OP_PUSH_UPVALUE, key.value);
            break;
    }
}

void CodeGenerator::pushKeys(VString* name, int op) {
    pushKeysOnly();
    if (!isCompound(op)) return;
    // The element's current value, for the arithmetic word.
    pushVariable(name);
    for (const CompositorKey& key : keys_) {
        pushKey(key);
        emit(OP_INDEX_GET);
    }
}

void CodeGenerator::pushKeysOnly() {
    for (const CompositorKey& key : keys_) pushKey(key);
}

void CodeGenerator::emitIndexStore(int op) {
    uint32_t mask = 0;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i].member) mask |= 1u << i;
    }
    auto count = static_cast<uint32_t>(keys_.size());
    emit(op == kLinkOperator ? OP_INDEX_LINK : OP_INDEX_ASSG, count << 16 | mask);
    keys_.clear();
}

void CodeGenerator::finishKeyedAssignment(VString* name, int op) {
    if (isCompound(op)) emit(compoundOpcode(op));
    pushVariable(name);
    emitIndexStore(op);
    closeLoop();
}

uint32_t CodeGenerator::beginKeyedLocal(VString* name) {
    uint32_t reg = scopes_.declareLocal(name).index;
    emit(OP_LOCAL_INDEX_MANIP, reg);
    beginLoop();
    return reg;
}

void CodeGenerator::finishKeyedLocal(uint32_t reg, int op) {
    emit(OP_LOCAL_PUSH, reg);
    emitIndexStore(op);
    closeLoop();
}

// ---------------------------------------------------------------------------
// Iterations: the iterable is on the stack; OP_FOR (OP_FOR_EX) takes its next
// value (key and value) or leaves, once closeLoop has set its exit.

void CodeGenerator::openIterationWith(uint32_t reg, uint32_t eventRegister, bool pair) {
    loops_.addEvent(LoopFlowType::ITERABLE, eventRegister);
    emit(pair ? OP_FOR_EX : OP_FOR);
    emitExtension(reg);
}

void CodeGenerator::openIteration(VString* name) {
    emit(OP_ITERATOR);
    uint32_t reg = scopes_.declareLocal(name).index;
    openIterationWith(reg, reg, false);
}

void CodeGenerator::openPairIteration(VString* keyName, VString* valueName) {
    emit(OP_ITERATOR);
    uint32_t reg = scopes_.declareLocal(keyName).index;
    scopes_.declareLocal(valueName);
    openIterationWith(reg, reg + 1, true);
}

void CodeGenerator::openRangeIteration() {
    emit(OP_ITERATOR);
    uint32_t reg = scopes_.declareHiddenLocal().index;
    openIterationWith(reg, reg, false);
}

void CodeGenerator::addIterationCondition() {
    loops_.addEvent(LoopFlowType::ITERABLE_CONDITION);
    emit(OP_BRANCH_TRUE);
}

// ---------------------------------------------------------------------------
// if / else

void CodeGenerator::beginIf() {
    pushScope();
    conditionals_.addEvent(ConditionalFlowType::START_IF);
    emit(OP_BRANCH_TRUE);
}

void CodeGenerator::endIf() {
    closeScope();
    patchToHere(conditionals_.events()[conditionals_.innermostStart()].position);
    conditionals_.addEvent(ConditionalFlowType::END_IF);
}

void CodeGenerator::beginElse() {
    closeScope();
    emit(OP_GOTO);
    pushScope();
    patchToHere(conditionals_.events()[conditionals_.innermostStart()].position);
    conditionals_.addEvent(ConditionalFlowType::ELSE);
}

void CodeGenerator::endIfElse() {
    closeScope();
    // The branch now points at the else-branch; the jump over it stands just before.
    uint32_t branch = conditionals_.events()[conditionals_.innermostStart()].position;
    patchToHere(operandOf(code_.instructions[branch]) - 1);
    conditionals_.addEvent(ConditionalFlowType::END_IF);
}

// ---------------------------------------------------------------------------
// Loops

void CodeGenerator::whileCondition() {
    loops_.addEvent(LoopFlowType::WHILE_CONDITION);
    emit(OP_BRANCH_TRUE);
}

void CodeGenerator::endWhile() {
    loops_.addContinue();
    emit(OP_GOTO);
    closeLoop();
}

void CodeGenerator::endDoWhile() {
    loops_.addEvent(LoopFlowType::DOWHILE_CONDITION);
    emit(OP_BRANCH_FALSE);
    closeLoop();
}

void CodeGenerator::emitBreak() {
    loops_.addBreak();
    emit(OP_POP_GOTO);
    emitExtension(0);
}

void CodeGenerator::emitContinue() {
    loops_.addContinue();
    emit(OP_GOTO);
}

// ---------------------------------------------------------------------------
// try / catch

void CodeGenerator::beginTry() {
    pushScope();
    exceptions_.addEvent(ExceptionFlowType::START_TRY);
}

void CodeGenerator::beginCatch(VString* name) {
    // Every register the try statement used, its nested blocks' included: an
    // exception skips their clearing, so the catch entry clears them (all but
    // the first, which receives the exception).
    const BlockScope& tryScope = scopes_.innermost();
    uint32_t base = tryScope.base;
    uint32_t used = tryScope.reach - base;
    closeScope();
    emit(OP_GOTO);
    pushScope();
    uint32_t reg = scopes_.declareLocal(name).index;
    exceptions_.addEvent(ExceptionFlowType::CATCH, reg);
    if (used >= 2) {
        emit(OP_FILL_LOCAL_NIL, base + 1);
        emitExtension(used - 1);
    }
}

void CodeGenerator::endTryCatch() {
    closeScope();
    uint32_t tryStart = exceptions_.events()[exceptions_.innermostStart()].position;
    const FlowEvent* catchEvent = exceptions_.lastEvent(ExceptionFlowType::CATCH);
    uint32_t catchStart = catchEvent->position;
    uint32_t exceptionRegister = catchEvent->operand;
    // The iterators of the loops open around the statement stay on the stack.
    uint32_t stackDepth = 0;
    for (const FlowEvent& e : loops_.events()) {
        if (e.type == static_cast<uint32_t>(LoopFlowType::ITERABLE)) ++stackDepth;
    }
    patchToHere(catchStart - 1);
    exceptions_.addEvent(ExceptionFlowType::END_TRY);
    code_.handlers.push_back({tryStart, catchStart, exceptionRegister, stackDepth});
}

}  // namespace tarvek::qzp
