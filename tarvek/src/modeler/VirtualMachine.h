#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/ModuleRegistry.h"
#include "modeler/ValueStack.h"
#include "modeler/VException.h"

namespace tarvek::qzp {

// The caller's state saved when a frame is entered.
struct CallFrame {
    const uint32_t* pc;  // the caller's current instruction, or null
    VFunction* function;  // the caller's running function (keeps its count)
    uint32_t base;
};

// An open compositor call (OP_INIT_VARIADIC .. OP_CALL_VARIADIC).
struct CompositorRecord {
    uint32_t position;   // of the OP_INIT_VARIADIC word
    VFunction* function;  // that executed it (not counted)
    uint32_t start;      // compositor values when the record was opened
    uint32_t depth;      // call-stack depth of the frame that opened it
};

// Serialises calls into the machine from the solver's worker threads; the
// owner (a kernel thread id, 0 when free) may take it again, the depth counts.
class InterpreterLock {
public:
    void lock();
    void unlock();

private:
    std::mutex mutex_;
    std::atomic<uint32_t> owner_{0};
    uint32_t depth_ = 0;
};

// Runs QZP bytecode. Owns the value stack (registers and temporaries of every
// frame), the call stack, the constant table and the ModuleRegistry. Native
// code enters it through callUserFunction and callNativeFunction; errors of
// the interpreter, of type operations and of natives become QZP exceptions
// that unwind to the nearest handler, or leave the machine as an
// UncaughtException.
class VirtualMachine {
public:
    // Native code may re-enter QZP code this many times nested; the next call
    // raises a QZP error instead of exhausting the C stack.
    static constexpr uint32_t kMaxNestedCalls = 200;
    // The value stack holds at most this many values (16 MB), as Lua bounds
    // its stack: a recursion without end stops with "Stack overflow" long
    // before it takes the machine's memory, and a recursion of a hundred
    // thousand frames still runs.
    static constexpr size_t kMaxStackValues = 1'000'000;

    VirtualMachine();
    ~VirtualMachine();
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    ModuleRegistry& registry() { return *registry_; }
    InterpreterLock& interpreterLock() { return lock_; }

    // Appends a constant (counted) and returns its index.
    uint32_t addConstant(const Value& value);
    const Value& constant(uint32_t index) const { return constants_[index]; }
    size_t constantCount() const { return constants_.size(); }

    // Runs a user function to completion. args[-1] is the receiver. The
    // result's count goes to the caller. An argument-count error is thrown as
    // a ThrownValue; an exception that no QZP handler catches as an
    // UncaughtException.
    void callUserFunction(Value& result, VUserFunction* function, const Value* args, uint32_t n);
    // Calls a native function inside a native frame, so that traces show it.
    // The result's count goes to the caller.
    void callNativeFunction(Value& result, VNativeFunction* function, const Value* args, uint32_t n);
    // Calls a function value by its type (user or native); anything else
    // raises the call error. The result's count goes to the caller.
    void callFunction(Value& result, const Value& function, const Value* args, uint32_t n);

    // Raises a QZP error: a ThrownValue holding a new string.
    [[noreturn]] void throwError(std::string_view message);

    // Where the innermost QZP function runs, as "line 3, file 'm.qzp'" ("" when
    // none does), for the messages of work done after that code has returned.
    std::string sourcePosition() const;
    // The same as the source file's interned name and the line; false when no
    // QZP function runs.
    bool sourceLine(VString*& file, uint32_t& line) const;

    // Gives the memory held back for reporting an allocation failure to
    // whoever reports one outside the machine.
    void releaseReserve();

    // Inspection for tests and tools.
    size_t stackSize() const { return stack_.size(); }
    size_t callDepth() const { return callStack_.size(); }
    size_t openCompositorRecords() const { return records_.size(); }

#ifdef TARVEK_INSTRUCTION_BUDGET
    // Fuzzing builds only: once this many more instructions have run, every
    // further instruction raises "Instruction budget exhausted", so that a
    // program that loops for ever ends (its handlers cannot run either).
    void setInstructionBudget(int64_t instructions) { instructionBudget_ = instructions; }
#endif

private:
    void run(size_t floor);
    void execute();
    // Wraps a thrown value in a new exception with the current stack trace.
    void raise(const Value& thrown, size_t floor);
    // Leaves frames down to a handler (and continues there) or down to the
    // floor (and throws the exception out as an UncaughtException).
    void unwind(VException* exception, size_t floor);
    void leaveFrame();
    void enterUserFrame(VUserFunction* function, const uint32_t* callerPc);
    void enterNativeFrame(VFunction* function, uint32_t base);
    // Closes the compositor records from `keep` upward.
    void closeRecords(size_t keep);
    void releaseRetiredStorage();
    // Takes the reserve for the error path back when it was spent.
    void restoreReserve();

    // Out-of-line parts of the dispatch loop; they work on the saved state.
    void binaryOperator(Opcode op);
    void unaryOperator(Opcode op);
    void ternaryOperator();
    void isOperator();
    void typeofOperator();
    void modifyStatement(uint32_t modifier);
    void indexGet();
    void memberGet(uint32_t constant, bool keepObject);
    void keyedStore(uint32_t word, bool link);
    // Makes a variable that holds no reference a new empty map.
    void indexManip(bool global, uint32_t index);
    // The value to store for an assignment (the type's assign) or a link (the
    // type's link; numbers become constant expressions).
    AutoValue convertForStore(const Value& value, bool link);
    // Stores the value on top into a register or a global (= or <-).
    void assignVariable(bool global, uint32_t index, bool link);
    void createLambda(uint32_t codeIndex, uint32_t nbUpvalues);
    void callSlow(uint32_t nbArgs);
    void callVariadic();
    void makeRange();
    void makeIterator();
    bool forStep(uint32_t reg, bool pair);
    // Register reg = reg op operand, as the unfused sequence would do it.
    void localUpdate(Opcode op, uint32_t reg, Value operand);
    void mapSet();
    void mapAdd();
    void branchError(const Value& v);
    void throwOperatorError(const char* symbol, const Value& left, const Value& right);
    // " (variable 'n' is nil)": the operands of the running instruction that
    // hold nil, named where the code tells where they came from; "" when
    // none is. operands[i] is the instruction's operand i.
    std::string nilOperandsNote(std::initializer_list<const Value*> operands) const;
    // The same, naming also the operands that hold a double when `doubles`
    // (" (variable 'n' is the double 2.5)").
    std::string operandsNote(std::initializer_list<const Value*> operands, bool doubles) const;
    // " (variable 'f')": the callee of the running call, where the code tells.
    std::string calleeNote() const;
    [[noreturn]] void throwCallError(const Value& callee);
    [[noreturn]] void throwArgumentCountError(const VUserFunction* function, uint32_t n);
    // The error of a call whose frame would take the stack past kMaxStackValues.
    [[noreturn]] void throwStackOverflow(const VUserFunction* function);
    // The assignment (=) or link (<-) error naming the stored value's type.
    [[noreturn]] void throwStoreError(const Value& value, bool link);
    void throwUnaryError(const char* symbol, const Value& operand);
    VString* newString(std::string_view text);

    CodeBlock* runningCode() const { return static_cast<VUserFunction*>(function_)->code(); }

    InterpreterLock lock_;
    std::vector<Value> constants_;
    ValueStack stack_;
    std::vector<CallFrame> callStack_;
    const uint32_t* pc_ = nullptr;
    VFunction* function_ = nullptr;
    uint32_t base_ = 0;
    std::vector<CompositorRecord> records_;
    ValueStack compositorValues_;
    // The module whose globals the running function reads (its table is read
    // through the module at every access, so a global added meanwhile is seen).
    VModule* module_ = nullptr;
    // Call-stack depth at which the innermost run returns.
    size_t runFloor_ = 0;
    uint32_t nestedCalls_ = 0;
#ifdef TARVEK_INSTRUCTION_BUDGET
    int64_t instructionBudget_ = INT64_MAX;
#endif
    uint32_t activeNatives_ = 0;
    // Address space held back for the error path (mapped, never touched):
    // given back when an allocation fails, so that under a limit on the
    // address space the error, its trace and its printing can still be made.
    void* reserve_ = nullptr;
    std::unique_ptr<ModuleRegistry> registry_;
};

}  // namespace tarvek::qzp
