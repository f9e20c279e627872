#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;
class EditContext;

// Gives expressions their type and element type, bottom-up with an explicit
// stack (deep models must not exhaust the call stack), running each
// operator's operand check on the way. A typed expression is never typed
// again. Runs at model close, over a function body whenever a function is
// applied, and in the preprocessing.
class TypePass {
public:
    explicit TypePass(EditContext& context);

    // Types every expression whose in-function flag is clear.
    void runAll();
    // Adds an expression to type on the next run (a function body).
    void push(uint32_t expr) { stack_.push_back(expr); }
    // Types every expression reachable from the stack; operand checks throw
    // KernelError MODEL, and types set before the error stay set.
    void run();
    // The expression whose check threw in the last run, or kNone.
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t failed() const { return failed_; }

private:
    EditContext& context_;
    BModel& model_;
    std::vector<uint32_t> stack_;
    uint32_t failed_ = kNone;
};

}  // namespace tarvek
