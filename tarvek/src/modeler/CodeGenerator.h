#pragma once

#include <cstdint>
#include <vector>

#include "modeler/CodeBlock.h"
#include "modeler/ControlFlow.h"
#include "modeler/ScopeStack.h"

namespace tarvek::qzp {

class ParseContext;
class VirtualMachine;

// One key of an assignment target (a[k], a.name), kept from its reduction to
// the end of the assignment: how to push it again.
struct CompositorKey {
    enum Source : uint32_t { kNil, kInteger, kConstant, kLocal, kGlobal, kUpvalue };
    bool member;
    Source source;
    uint32_t value;
};

// The compiler of one function body. The parser's actions call it in source
// order; it appends instruction words (with the current source line) to the
// function's code block, resolves names through its ScopeStack and patches
// forward jumps once their targets are known. Every error is a KernelError
// MODELER, which ends the compilation of the file.
class CodeGenerator {
public:
    // Instruction, constant, global and register counts stop at this limit.
    static constexpr uint32_t kLimit = 16777206;
    // Keys of one assignment target: the key mask of OP_INDEX_ASSG has 16 bits.
    static constexpr uint32_t kMaxAssignmentKeys = 16;
    // Fails with "Maximum number of <what> reached. ..." when count has
    // reached kLimit.
    static void checkLimit(size_t count, const char* what);

    CodeGenerator(ParseContext& context, CodeBlock& code, CodeGenerator* parent, VModule& module);
    ~CodeGenerator();
    CodeGenerator(const CodeGenerator&) = delete;
    CodeGenerator& operator=(const CodeGenerator&) = delete;

    CodeBlock& code() const { return code_; }
    ScopeStack& scopes() { return scopes_; }

    // ---- Emission
    // Appends a word on the current line; returns its index.
    uint32_t emit(Opcode op, uint32_t operand = 0);
    uint32_t emitExtension(uint32_t operand) { return emit(OP_NOOP, operand); }
    uint32_t removeLastInstruction();
    // Points the jump at `index` to the next word to be emitted.
    void patchToHere(uint32_t index);
    uint32_t here() const { return static_cast<uint32_t>(code_.instructions.size()); }
    // Appends a constant (counted) after the limit check; its index.
    uint32_t addConstant(const Value& value);

    // ---- Expressions
    void pushInteger(int64_t value);
    void pushDouble(double value);
    void pushString(VString* text);
    void emitMemberGet(VString* name);
    void pushVariable(VString* name);
    // a ? b : c: after '?' (returns the jump to c), after ':' (returns the
    // jump past c), after c.
    uint32_t beginConditional();
    uint32_t beginConditionalElse(uint32_t toElse);
    void endConditional(uint32_t pastElse);
    void prepareCall();
    void countArgument() { ++callSites_.back(); }
    void finishCall();
    void prepareVariadicCall();
    void finishVariadicCall();

    // ---- Scopes and loops
    void pushScope() { scopes_.pushScope(); }
    void closeScope();
    // Opens a loop's scope and its START_LOOP event.
    void beginLoop();
    void closeLoop();

    // ---- Statements
    void emitReturn(bool withValue);
    void emitThrow();
    void emitRethrow();
    // The start of a compound assignment: the variable's current value.
    void beginAssignment(VString* name, int op);
    void assignVariable(VString* name, int op);
    void beginKeyedAssignment(VString* name);
    void addIteratedKey();
    void addRangeKey();
    void addPlainKey();
    void addMemberKey(VString* name);
    void pushKeys(VString* name, int op);
    void finishKeyedAssignment(VString* name, int op);
    void declareLocal(VString* name) { scopes_.declareLocal(name); }
    // local name = expression (the expression already compiled).
    void assignNewLocal(VString* name, int op);
    uint32_t beginKeyedLocal(VString* name);
    void pushKeysOnly();
    void finishKeyedLocal(uint32_t reg, int op);
    void openIteration(VString* name);
    void openPairIteration(VString* keyName, VString* valueName);
    void openRangeIteration();
    void addIterationCondition();
    void beginIf();
    void endIf();
    void beginElse();
    void endIfElse();
    void whileCondition();
    void endWhile();
    void endDoWhile();
    void emitBreak();
    void emitContinue();
    void beginTry();
    void beginCatch(VString* name);
    void endTryCatch();

    // Appends the final OP_PUSH_NIL OP_RETURN and writes the root scope's
    // locals, nbLocals and the upvalue names into the code block.
    void finish();

private:
    // Fails when the target already has its most keys.
    void checkKeyRoom() const;
    void addKey(CompositorKey key);
    void pushKey(const CompositorKey& key);
    void emitStore(const VariableRef& ref, bool link);
    void emitIndexStore(int op);
    // The fused update of a register for "r += c", "r -= c" and "r += q"
    // when the right side just compiled is that one push; false otherwise.
    bool fuseLocalUpdate(const VariableRef& ref, int op);
    void beginCall();
    void openIterationWith(uint32_t reg, uint32_t valueReg, bool pair);

    ParseContext& context_;
    CodeBlock& code_;
    CodeGenerator* parent_;
    VirtualMachine& machine_;
    ScopeStack scopes_;
    LoopFlow loops_;
    ConditionalFlow conditionals_;
    ExceptionFlow exceptions_;
    std::vector<uint32_t> callSites_;  // argument count of each call being compiled
    std::vector<CompositorKey> keys_;
    AutoRef<VModule> module_;
    // Where the right side of the compound assignment being compiled starts.
    uint32_t compoundStart_ = 0;
};

}  // namespace tarvek::qzp
