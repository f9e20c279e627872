#pragma once

#include <cstdint>
#include <vector>

#include "kernel/OperandIterator.h"

namespace tarvek {

class BModel;
class BSolution;
class EditContext;
class OpArray;
class Operator;
struct ArrayValue;

// Computes the value words of expressions in the solution store, bottom-up
// with an explicit stack so that a chain of a million nested expressions does
// not exhaust the call stack. Decisions keep their stored values and are only
// marked computed; constants get their payload; arrays defined by a function
// over a range get their elements.
class ValuePass {
public:
    explicit ValuePass(EditContext& context);

    // Computes every expression whose in-function flag is clear and whose
    // computed bit is not set. An expression whose evaluation throws keeps
    // the error in the solution (BSolution::recordFailure) and the pass goes
    // on; a run of pushed expressions (a function body) lets errors pass.
    void runAll();
    // Adds an expression to compute on the next run (a function body).
    void push(uint32_t expr) { stack_.push_back(expr); }
    // Computes every expression reachable from the stack that is not computed.
    void run();

private:
    void evaluate(uint32_t a, uint8_t type, const Operator& op, const OperandIterator& begin,
                  const OperandIterator& end);
    void pushTerms(const OperandIterator& begin, const OperandIterator& end);

    EditContext& context_;
    BModel& model_;
    BSolution& solution_;
    std::vector<uint32_t> stack_;
    bool isolateFailures_ = false;
};

// Fills an array value from the function of an operand list in range form;
// leaves it unchanged for any other operand list. The array operator's
// argument-list prototype is copied for a native function.
void fillArrayFromRange(const OpArray& arrayOperator, const OperandIterator& begin, const OperandIterator& end,
                        ArrayValue& value);

}  // namespace tarvek
