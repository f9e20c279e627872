/*
 * Keeps the machine's call frames, value stacks and error handling in step around execute. A call
 * pushes callee, receiver and arguments, enters a frame whose base is the receiver's index, and
 * leaves it by releasing everything from the callee up. User functions go through run, which turns
 * C++ exceptions into QZP exceptions and either resumes at a handler or throws UncaughtException
 * to the native caller. Stack slots own counts that this code takes and drops by hand. Growth of a
 * stack retires its old storage, which is freed only while activeNatives_ is 0.
 */
#include "modeler/VirtualMachine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>

#include "kernel/KernelError.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

namespace {

constexpr size_t kInitialStack = 8192;
constexpr size_t kInitialCompositorValues = 256;
// What reporting an allocation failure may need: the exception, its trace
// (one element per frame) and its text.
constexpr size_t kReserveBytes = size_t{16} << 20;

// The kernel's id of the calling thread (never 0, the free lock's owner),
// asked once per thread.
uint32_t currentThreadId() {
    thread_local const uint32_t id = static_cast<uint32_t>(::gettid());
    return id;
}

}  // namespace

// Recursive: only the owning thread can find its own id in owner_, so the test needs no mutex. Two
// locks followed by one unlock leave depth_ at 1 and the mutex held.
void InterpreterLock::lock() {
    uint32_t self = currentThreadId();
    if (owner_.load() == self) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(self);
    depth_ = 1;
}

void InterpreterLock::unlock() {
    if (--depth_ == 0) {
        // Cleared while the mutex is still held; afterwards, the store could overwrite the id of
        // the next owner.
        owner_.store(0);
        mutex_.unlock();
    }
}

VirtualMachine::VirtualMachine()
    : stack_(kInitialStack),
      compositorValues_(kInitialCompositorValues),
      registry_(std::make_unique<ModuleRegistry>(*this)) {
    restoreReserve();
    registry_->initialize();
}

VirtualMachine::~VirtualMachine() {
    // Everything counted is dropped before registry_ is reset, so that objects destroyed on the
    // way still find the registry in place.
    for (const Value& c : constants_) c.release();
    constants_.clear();
    for (Value* p = stack_.data(); p < stack_.top(); ++p) p->release();
    stack_.resize(0);
    for (Value* p = compositorValues_.data(); p < compositorValues_.top(); ++p) p->release();
    compositorValues_.resize(0);
    for (const CallFrame& frame : callStack_) {
        if (frame.function) frame.function->release();
    }
    if (function_) function_->release();
    callStack_.clear();
    records_.clear();
    registry_.reset();
    releaseReserve();
}

// Returns the constant's index and keeps one count until the machine is destroyed. Equal values
// are not merged: adding one twice gives two indices.
uint32_t VirtualMachine::addConstant(const Value& value) {
    value.retain();
    constants_.push_back(value);
    return static_cast<uint32_t>(constants_.size() - 1);
}

VString* VirtualMachine::newString(std::string_view text) { return VString::make(*registry_, text); }

void VirtualMachine::throwError(std::string_view message) { throw ThrownValue(*registry_, message); }

// Tries the running function first, then its callers from the innermost outwards. Native frames
// have a null pc and are passed over, so an error inside a native function gets the line of the
// QZP code that called it. On failure file and line stay untouched; the file returned is not
// counted.
bool VirtualMachine::sourceLine(VString*& file, uint32_t& line) const {
    auto at = [&](VFunction* function, const uint32_t* pc) {
        if (!function || !pc || function->type() != registry_->core().userFunctionType()) return false;
        const CodeBlock* code = static_cast<VUserFunction*>(function)->code();
        auto position = static_cast<size_t>(pc - code->instructions.data());
        if (position >= code->lines.size()) return false;
        file = code->file.get();
        line = code->lines[position];
        return true;
    };
    if (at(function_, pc_)) return true;
    // Each record holds the state of the caller of the frame above it.
    for (size_t i = callStack_.size(); i > 0; --i) {
        if (at(callStack_[i - 1].function, callStack_[i - 1].pc)) return true;
    }
    return false;
}

std::string VirtualMachine::sourcePosition() const {
    VString* file = nullptr;
    uint32_t line = 0;
    if (!sourceLine(file, line)) return {};
    return "line " + std::to_string(line) + ", file '" +
           std::string(file ? file->view() : std::string_view("(unknown)")) + "'";
}

void VirtualMachine::throwCallError(const Value& callee) {
    throwError(std::string("Cannot call function on type '") + callee.typeName() +
               "'. Maybe, the function does not exist or the name is wrong ?" + calleeNote());
}

void VirtualMachine::throwArgumentCountError(const VUserFunction* function, uint32_t n) {
    throwError("Function '" + std::string(function->name()->view()) + "' takes " +
               std::to_string(function->code()->nbArgs) + " argument(s) but " + std::to_string(n) + " were provided.");
}

void VirtualMachine::throwStackOverflow(const VUserFunction* function) {
    std::string where = sourcePosition();
    throwError("Stack overflow in the call of function '" + std::string(function->name()->view()) + "'" +
               (where.empty() ? std::string() : " at " + where) + ": more than " + std::to_string(kMaxStackValues) +
               " values on the stack (a recursion that does not end?)");
}

void VirtualMachine::throwStoreError(const Value& value, bool link) {
    if (link) {
        throwError(std::string("Cannot link value of type '") + value.typeName() +
                   "' to the given variable. Only booleans, integers, doubles can be linked and added to the model.");
    }
    throwError(std::string("Cannot assign value of type '") + value.typeName() + "' to the given variable.");
}

void VirtualMachine::restoreReserve() {
    if (reserve_) return;
    // Takes address space only, without access rights. releaseReserve gives it back so that later
    // allocations can use the range; if the mapping fails, the machine goes on without a reserve.
    void* p = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    reserve_ = p == MAP_FAILED ? nullptr : p;
}

void VirtualMachine::releaseReserve() {
    if (!reserve_) return;
    ::munmap(reserve_, kReserveBytes);
    reserve_ = nullptr;
}

void VirtualMachine::releaseRetiredStorage() {
    // An active native function may hold its argument pointer into a retired buffer, so freeing
    // waits until none is left.
    if (activeNatives_ == 0) {
        stack_.freeRetired();
        compositorValues_.freeRetired();
    }
}

// ---------------------------------------------------------------------------
// Frames

void VirtualMachine::enterUserFrame(VUserFunction* function, const uint32_t* callerPc) {
    const CodeBlock* code = function->code();
    // base is the receiver's index, with the callee just below. If 10 values lie on the stack and
    // a call with two arguments pushes four more, base is 14 - 3 = 11 and the callee is at 10.
    // With nbLocals 5 the frame needs 16 values, so two nils are added.
    const auto base = static_cast<uint32_t>(stack_.size() - (code->nbArgs + 1));
    const size_t registers = base + static_cast<size_t>(code->nbLocals);
    // Checked before anything changes, so that the error is the caller's.
    if (registers > kMaxStackValues) throwStackOverflow(function);
    callStack_.push_back({callerPc, function_, base_});
    function->retain();
    function_ = function;
    base_ = base;
    if (registers > stack_.size()) {
        size_t extra = registers - stack_.size();
        stack_.reserve(extra);
        for (size_t i = 0; i < extra; ++i) stack_.push(Value());
        releaseRetiredStorage();
    }
    pc_ = code->instructions.data();
    module_ = function->module();
}

void VirtualMachine::enterNativeFrame(VFunction* function, uint32_t base) {
    // The null pc_ set below marks the frame as native; leaveFrame and unwind rely on it.
    callStack_.push_back({pc_, function_, base_});
    function->retain();
    function_ = function;
    base_ = base;
    pc_ = nullptr;
    ++activeNatives_;
}

void VirtualMachine::leaveFrame() {
    Value* base = stack_.data() + base_;
    for (Value* p = base; p < stack_.top(); ++p) p->release();
    // The callee's slot is dropped too, but its count and the frame's own are released last, once
    // the caller's state is restored.
    Value callee = base[-1];
    stack_.setTop(base - 1);
    VFunction* left = function_;
    bool native = pc_ == nullptr;
    const CallFrame frame = callStack_.back();
    callStack_.pop_back();
    pc_ = frame.pc;
    function_ = frame.function;
    base_ = frame.base;
    module_ = function_ ? function_->module() : nullptr;
    if (native && --activeNatives_ == 0) releaseRetiredStorage();
    left->release();
    callee.release();
}

void VirtualMachine::closeRecords(size_t keep) {
    while (records_.size() > keep) {
        // start is an index, not a pointer, so it stays valid when the storage moves. With start 4
        // and seven values, the last three are released.
        Value* start = compositorValues_.data() + records_.back().start;
        for (Value* p = start; p < compositorValues_.top(); ++p) p->release();
        compositorValues_.setTop(start);
        records_.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Calls from native code

namespace {

// Counts a nested entry into the machine for its whole span.
class NestedCall {
public:
    NestedCall(uint32_t& counter, VirtualMachine& vm) : counter_(counter) {
        // Tested before counting: a constructor that throws gets no destructor call, so the
        // counter must still be unchanged then.
        if (counter_ >= VirtualMachine::kMaxNestedCalls) {
            vm.throwError("Too many nested calls between native code and QZP functions (at most " +
                          std::to_string(VirtualMachine::kMaxNestedCalls) + ").");
        }
        ++counter_;
    }
    ~NestedCall() { --counter_; }
    NestedCall(const NestedCall&) = delete;
    NestedCall& operator=(const NestedCall&) = delete;

private:
    uint32_t& counter_;
};

}  // namespace

// args[-1] must be the receiver, even when n is 0. The result is handed over with one count, which
// the caller must release. Callee, receiver and arguments are copied with counts of their own
// before the frame is entered, so args may point into this stack although it can grow.
void VirtualMachine::callUserFunction(Value& result, VUserFunction* function, const Value* args, uint32_t n) {
    if (n != function->code()->nbArgs) throwArgumentCountError(function, n);
    NestedCall nested(nestedCalls_, *this);
    restoreReserve();
    // The arguments may lie on this very stack: keep its storage while copying.
    ++activeNatives_;
    stack_.reserve(static_cast<size_t>(n) + 2);
    Value callee = Value::object(function);
    callee.retain();
    stack_.push(callee);
    for (int64_t i = -1; i < static_cast<int64_t>(n); ++i) {
        args[i].retain();
        stack_.push(args[i]);
    }
    --activeNatives_;
    // The depth before the call: run may unwind frames above it, never the caller's.
    size_t floor = callStack_.size();
    try {
        enterUserFrame(function, pc_);
    } catch (...) {
        // What was pushed for the call goes; the caller's stack is as it was.
        Value* start = stack_.top() - (static_cast<size_t>(n) + 2);
        for (Value* p = start; p < stack_.top(); ++p) p->release();
        stack_.setTop(start);
        throw;
    }
    run(floor);
    // The result is moved off the stack together with its count, so it is neither retained nor
    // released here.
    stack_.setTop(stack_.top() - 1);
    result = *stack_.top();
    releaseRetiredStorage();
}

// Only callee and receiver are pushed; the arguments stay where the caller has them and are passed
// by pointer. The native frame raises activeNatives_, which keeps that storage alive if the
// function calls back and the stack grows.
void VirtualMachine::callNativeFunction(Value& result, VNativeFunction* function, const Value* args, uint32_t n) {
    NestedCall nested(nestedCalls_, *this);
    Value receiver = args[-1];
    Value callee = Value::object(function);
    ++activeNatives_;
    stack_.reserve(2);
    callee.retain();
    stack_.push(callee);
    receiver.retain();
    stack_.push(receiver);
    --activeNatives_;
    enterNativeFrame(function, static_cast<uint32_t>(stack_.size() - 1));
    Value r;
    try {
        r = function->invoke(const_cast<Value*>(args), n);
    } catch (...) {
        leaveFrame();
        throw;
    }
    // Counted before the frame is left, because the frame may hold the last count, for instance
    // when the function returns its receiver.
    r.retain();
    leaveFrame();
    result = r;
}

void VirtualMachine::callFunction(Value& result, const Value& function, const Value* args, uint32_t n) {
    // Values that are not references have call kind 0 and end in the error: an int has tag 1, and
    // (1 >> 2) & 3 is 0. A user function's low tag bits are 11, which gives 2.
    switch (function.callKind()) {
        case kUserCall:
            callUserFunction(result, function.as<VUserFunction>(), args, n);
            return;
        case kNativeCall:
            callNativeFunction(result, function.as<VNativeFunction>(), args, n);
            return;
        default:
            throwCallError(function);
    }
}

// ---------------------------------------------------------------------------
// Running and unwinding

void VirtualMachine::run(size_t floor) {
    struct FloorGuard {
        size_t& floor;
        size_t saved;
        ~FloorGuard() { floor = saved; }
    } guard{runFloor_, runFloor_};
    // Nested runs set their own floor; the guard puts the outer one back on return and on a throw
    // alike.
    runFloor_ = floor;
    for (;;) {
        try {
            execute();
            return;
        } catch (const UncaughtException& e) {
            // This exception object already exists, so it goes straight to unwind; raise would
            // wrap it again and build a second trace.
            AutoRef<VException> exception(e.exception());
            unwind(exception.get(), floor);
        } catch (const ThrownValue& t) {
            AutoValue thrown(t.value());
            raise(thrown.get(), floor);
        } catch (const std::bad_alloc&) {
            // A QZP error like any other, with the line that asked for the
            // memory in its trace; the reserve pays for making it.
            releaseReserve();
            AutoValue thrown(Value::object(newString("Out of memory")));
            raise(thrown.get(), floor);
        } catch (const std::exception& e) {
            // This clause must follow the one for std::bad_alloc, which derives from
            // std::exception.
            AutoValue thrown(Value::object(newString(e.what())));
            raise(thrown.get(), floor);
        }
    }
}

void VirtualMachine::raise(const Value& thrown, size_t floor) {
    AutoRef<VException> exception(new VException(registry_->core().exceptionType(), thrown));
    // The trace runs from the innermost function outwards and has to be complete before unwind,
    // which pops the frames it is read from.
    if (function_) exception->addTraceElement(function_, pc_);
    for (size_t i = callStack_.size(); i-- > 0;) {
        if (callStack_[i].function) exception->addTraceElement(callStack_[i].function, callStack_[i].pc);
    }
    unwind(exception.get(), floor);
}

void VirtualMachine::unwind(VException* exception, size_t floor) {
    // Leaving frames and clearing slots may release the last other count of the exception, so one
    // is held here.
    AutoRef<VException> hold(exception);
    const HandlerEntry* handler = nullptr;
    // Only frames above floor are searched; those below belong to an outer run. Native frames have
    // no pc_ and so no handler.
    while (callStack_.size() > floor) {
        if (pc_) {
            const CodeBlock* code = runningCode();
            handler = code->handlerFor(static_cast<uint32_t>(pc_ - code->instructions.data()));
            if (handler) break;
        }
        leaveFrame();
    }
    if (!handler) {
        // No handler was found: records opened above floor are closed before the exception passes
        // to the native caller.
        size_t keep = records_.size();
        while (keep > 0 && records_[keep - 1].depth > floor) --keep;
        closeRecords(keep);
        throw UncaughtException(exception);
    }
    // Records opened by frames that were left, or inside the protected range.
    size_t depth = callStack_.size();
    size_t keep = records_.size();
    // Records are nested, so the search stops at the first one to keep. For a range with tryStart
    // 10 and catchStart 20, a record this frame opened at position 12 is closed, while one opened
    // at 5 stays.
    while (keep > 0) {
        const CompositorRecord& r = records_[keep - 1];
        bool abandoned = r.depth > depth || (r.depth == depth && r.function == function_ &&
                                             r.position >= handler->tryStart && r.position < handler->catchStart);
        if (!abandoned) break;
        --keep;
    }
    closeRecords(keep);
    const CodeBlock* code = runningCode();
    // Cuts the stack back to the locals plus the values the handler expects below it: base 11,
    // nbLocals 5 and stackDepth 1 leave 17 values.
    size_t height = base_ + static_cast<size_t>(code->nbLocals) + handler->stackDepth;
    for (Value* p = stack_.data() + height; p < stack_.top(); ++p) p->release();
    if (height < stack_.size()) stack_.resize(height);
    pc_ = code->instructions.data() + handler->catchStart;
    Value& slot = stack_.data()[base_ + handler->exceptionIdx];
    // The old value is released last, when the slot already holds the counted exception, so
    // whatever its destruction runs finds a valid slot.
    Value old = slot;
    slot = Value::object(exception);
    slot.retain();
    old.release();
}

}  // namespace tarvek::qzp
