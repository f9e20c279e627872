/*
 * Turns the parser's calls into the instruction words of one function. A jump whose target lies
 * ahead is emitted without its operand, and its word index is kept, by the caller or as a loop
 * event, until the target is reached. Calls are compiled in two halves around their arguments,
 * with callSites_ as a stack of argument counts so that calls can nest. Loops likewise collect
 * events from beginLoop to closeLoop, which emits the jumps back and resolves the pending ones.
 */
#include "modeler/CodeGenerator.h"

#include "kernel/KernelError.h"
#include "modeler/ParseContext.h"
#include "modeler/VirtualMachine.h"

namespace tarvek::qzp {

namespace {

// The opcode is kept, so a jump can be patched without knowing its kind.
void setOperand(CodeBlock& code, uint32_t index, uint32_t operand) {
    uint32_t& word = code.instructions[index];
    word = instructionWord(opcodeOf(word), operand);
}

}  // namespace

CodeGenerator::CodeGenerator(ParseContext& context, CodeBlock& code, CodeGenerator* parent, VModule& module)
    : context_(context),
      code_(code),
      parent_(parent),
      machine_(module.machine()),
      scopes_(code, parent, module),
      loops_(code),
      conditionals_(code),
      exceptions_(code),
      module_(&module) {
    code_.file = context.lexer().path();
}

CodeGenerator::~CodeGenerator() = default;

void CodeGenerator::checkLimit(size_t count, const char* what) {
    // The count is taken before the append, so kLimit entries fit and the next one fails.
    if (count >= kLimit) {
        throw kernelError(QZ_ERROR_MODELER, "Maximum number of ", what, " reached. Number of ", what,
                          " cannot exceed ", kLimit, ".");
    }
}

// ---------------------------------------------------------------------------
// Emission

uint32_t CodeGenerator::emit(Opcode op, uint32_t operand) {
    checkLimit(code_.instructions.size(), "instructions");
    return code_.emit(op, operand, static_cast<uint32_t>(context_.currentLine()));
}

uint32_t CodeGenerator::removeLastInstruction() {
    uint32_t word = code_.instructions.back();
    code_.instructions.pop_back();
    // The line table runs parallel to the instructions and must shrink with them, or later words
    // would be given wrong source lines.
    code_.lines.pop_back();
    return word;
}

void CodeGenerator::patchToHere(uint32_t index) { setOperand(code_, index, here()); }

uint32_t CodeGenerator::addConstant(const Value& value) {
    checkLimit(machine_.constantCount(), "global values (declared constants)");
    return machine_.addConstant(value);
}

// ---------------------------------------------------------------------------
// Expressions

void CodeGenerator::pushInteger(int64_t value) {
    // The cast turns a negative value into a huge one, so -1 fails this test and becomes a
    // constant, as does anything too large for an operand.
    if (static_cast<uint64_t>(value) <= kMaxOperand) {
        emit(OP_PUSH_INT, static_cast<uint32_t>(value));
    } else {
        emit(OP_PUSH_VALUE, addConstant(Value::integer(value)));
    }
}

void CodeGenerator::pushDouble(double value) { emit(OP_PUSH_VALUE, addConstant(Value::real(value))); }

void CodeGenerator::pushString(VString* text) { emit(OP_PUSH_VALUE, addConstant(Value::object(text))); }

void CodeGenerator::emitMemberGet(VString* name) { emit(OP_MEMBER_GET, addConstant(Value::object(name))); }

void CodeGenerator::pushVariable(VString* name) {
    VariableRef ref = scopes_.resolve(name);
    switch (ref.kind) {
        case VariableRef::kLocal:
            emit(OP_LOCAL_PUSH, ref.index);
            break;
        case VariableRef::kGlobal:
            emit(OP_GLOBAL_PUSH, ref.index);
            break;
        case VariableRef::kUpvalue:
            emit(OP_PUSH_UPVALUE, ref.index);
            break;
    }
}

// A plain boolean condition runs one branch and leaves its value; any other
// condition runs both and leaves then, else, condition for OP_TERNARY.
uint32_t CodeGenerator::beginConditional() { return emit(OP_JUMP_IF_FALSE); }

uint32_t CodeGenerator::beginConditionalElse(uint32_t toElse) {
    // The condition is still on the stack under the then value. The swap brings it to the top,
    // where a true boolean is popped and the else branch skipped, leaving the then value alone.
    emit(OP_SWAP);
    uint32_t pastElse = emit(OP_JUMP_POP_IF_TRUE);
    patchToHere(toElse);
    return pastElse;
}

void CodeGenerator::endConditional(uint32_t pastElse) {
    // With one-word branches and the first jump at word 11, the else branch starts at 15, this
    // swap is 16, the jump 17 and OP_TERNARY 18. Both pending jumps go to 19, past OP_TERNARY,
    // which only a condition that is not a plain boolean reaches.
    emit(OP_SWAP);
    uint32_t pastTernary = emit(OP_JUMP_POP_IF_FALSE);
    emit(OP_TERNARY);
    patchToHere(pastElse);
    patchToHere(pastTernary);
}

// Arranges the callee and the value of `this` below the arguments: a method
// keeps its object, anything else gets nil.
void CodeGenerator::beginCall() {
    // The callee's push must be the last word emitted, since it is rewritten in place with its
    // operand kept. An upvalue or a computed callee has no combined form here and gets a separate
    // nil.
    uint32_t& last = code_.instructions.back();
    switch (opcodeOf(last)) {
        case OP_MEMBER_GET:
            last = instructionWord(OP_MEMBER_GET_KEEP_SWAP, operandOf(last));
            break;
        case OP_LOCAL_PUSH:
            last = instructionWord(OP_LOCAL_NIL_PUSH, operandOf(last));
            break;
        case OP_GLOBAL_PUSH:
            last = instructionWord(OP_GLOBAL_NIL_PUSH, operandOf(last));
            break;
        default:
            emit(OP_PUSH_NIL);
            break;
    }
    callSites_.push_back(0);
}

void CodeGenerator::prepareCall() { beginCall(); }

void CodeGenerator::finishCall() {
    // In f(g(1), 2) the inner call ends with its own count of 1, and popping it uncovers the count
    // of f.
    emit(OP_CALL, callSites_.back());
    callSites_.pop_back();
}

void CodeGenerator::prepareVariadicCall() {
    beginCall();
    emit(OP_INIT_VARIADIC);
    emit(OP_PUSH_VARIADIC);
    // The arguments are compiled inside a loop of their own, so finishVariadicCall must close it
    // before emitting the call.
    beginLoop();
}

void CodeGenerator::finishVariadicCall() {
    closeLoop();
    emit(OP_CALL_VARIADIC);
    // The count is not used by this form, but beginCall pushed it and an enclosing call needs its
    // own back on top.
    callSites_.pop_back();
}

// ---------------------------------------------------------------------------
// Scopes and loops

void CodeGenerator::closeScope() {
    const BlockScope& scope = scopes_.innermost();
    // Registers of a nested block start as nil in each pass of a loop: the
    // function's root and body blocks need no clearing.
    if (scopes_.depth() >= 3 && scope.registerCount() > 0) {
        uint32_t base = scope.base;
        uint32_t count = scope.registerCount();
        emit(OP_FILL_LOCAL_NIL, base);
        emitExtension(count);
    }
    // Popping comes last because scope refers to the block being closed.
    scopes_.popScope();
}

void CodeGenerator::beginLoop() {
    scopes_.pushScope();
    loops_.addEvent(LoopFlowType::START_LOOP);
}

void CodeGenerator::closeLoop() {
    const uint32_t start = loops_.innermostStart();
    const std::vector<FlowEvent>& events = loops_.events();
    uint32_t loopStart = events[start].position;
    uint32_t iterators = 0;
    // Each iterator's exhaustion continues the next outer one; the outermost
    // one's leaves the loop.
    for (size_t i = events.size(); i-- > start;) {
        // Going from the innermost iterator outwards, take plain steps at words 10 and 14 and a
        // body that ends before word 20. Word 20 jumps to 14, whose exhaustion goes to 21; word 21
        // jumps to 10, whose exhaustion goes to 22. loopStart ends as 14 and iterators as 2.
        if (events[i].type != static_cast<uint32_t>(LoopFlowType::ITERABLE)) continue;
        // An OP_FOR's step is repeated at the end of the body, which jumps
        // back while values come: one dispatch per pass instead of two.
        const uint32_t step = events[i].position;
        if (opcodeOf(code_.instructions[step]) == OP_FOR) {
            // OP_FOR takes two words, so step + 2 is the first word after it; its extension
            // operand is copied along.
            emit(OP_FOR_LOOP, step + 2);
            emitExtension(operandOf(code_.instructions[step + 1]));
        } else {
            emit(OP_GOTO, step);
        }
        patchToHere(events[i].position);
        loopStart = std::max(loopStart, events[i].position);
        ++iterators;
    }
    uint32_t iterator = 0;
    for (size_t i = start; i < events.size(); ++i) {
        const FlowEvent& e = events[i];
        switch (static_cast<LoopFlowType>(e.type)) {
            case LoopFlowType::WHILE_CONDITION:
                patchToHere(e.position);
                break;
            case LoopFlowType::BREAK:
                patchToHere(e.position);
                // The word after a break's jump carries the number of iterators of this loop.
                setOperand(code_, e.position + 1, iterators);
                break;
            case LoopFlowType::ITERABLE:
                iterator = e.position;
                break;
            case LoopFlowType::ITERABLE_CONDITION:
                // A failed condition goes back to the iterator most recently listed before it,
                // which then tries its next value.
                setOperand(code_, e.position, iterator);
                break;
            case LoopFlowType::DOWHILE_CONDITION:
            case LoopFlowType::CONTINUE:
                setOperand(code_, e.position, loopStart);
                break;
            case LoopFlowType::START_LOOP:
            case LoopFlowType::END_LOOP:
                break;
        }
    }
    // The exits were patched before this point, so they land on the register clearing that
    // closeScope may emit.
    loops_.addEvent(LoopFlowType::END_LOOP);
    closeScope();
}

// ---------------------------------------------------------------------------
// Simple statements

void CodeGenerator::emitReturn(bool withValue) {
    if (!withValue) emit(OP_PUSH_NIL);
    emit(OP_RETURN);
}

void CodeGenerator::emitThrow() {
    exceptions_.addEvent(ExceptionFlowType::THROW);
    emit(OP_THROW);
}

void CodeGenerator::emitRethrow() {
    exceptions_.addRethrow();
    // A CATCH event must already be recorded; its operand is the register pushed for OP_RETHROW.
    emit(OP_LOCAL_PUSH, exceptions_.lastEvent(ExceptionFlowType::CATCH)->operand);
    emit(OP_RETHROW);
}

void CodeGenerator::finish() {
    // A body that runs off its end returns nil, and jumps patched to the end of the body have a
    // word to land on.
    emit(OP_PUSH_NIL);
    emit(OP_RETURN);
    scopes_.finish();
}

}  // namespace tarvek::qzp
