#include "kernel/ValuePass.h"

#include <bit>
#include <exception>

#include "api/qzapi.h"
#include "kernel/ArrayValue.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/ConstantFold.h"
#include "kernel/EditContext.h"
#include "kernel/ExpressionType.h"
#include "kernel/ExternalBuffer.h"
#include "kernel/Operator.h"
#include "kernel/Operators.h"
#include "kernel/TypePass.h"
#include "kernel/UserFunction.h"

namespace tarvek {

namespace {
// Marks a stack entry whose uncomputed operands have been pushed.
constexpr uint32_t kExpanded = 0x80000000u;
}  // namespace

ValuePass::ValuePass(EditContext& context)
    : context_(context), model_(context.model()), solution_(context.solution()) {}


void ValuePass::runAll() {
    stack_.clear();
    const uint32_t count = model_.expressionCount();
    stack_.reserve(count);
    for (uint32_t e = 0; e < count; ++e) {
        if (!model_.record(e).isInFunction()) stack_.push_back(e);
    }
    isolateFailures_ = true;
    run();
}

void ValuePass::run() {
    while (!stack_.empty()) {
        const uint32_t entry = stack_.back();
        const uint32_t a = entry & ~kExpanded;
        const ExpressionRecord& r = model_.record(a);
        const Operator& op = Operator::get(r.op);
        if (op.isDecision) {
            // The word is the decision's current value.
            context_.markComputed(a);
            stack_.pop_back();
            continue;
        }
        if (solution_.isComputed(a)) {
            stack_.pop_back();
            continue;
        }
        if (r.op == QZ_OP_CONST) {
            context_.setValue(a, r.payload.bits);
            context_.markComputed(a);
            stack_.pop_back();
            continue;
        }
        if (r.type == kTypeFunction) {
            context_.markComputed(a);
            stack_.pop_back();
            continue;
        }
        const OperandIterator begin = OperandIterator::begin(context_, a);
        const OperandIterator end = OperandIterator::end(context_, a);
        if ((entry & kExpanded) == 0) {
            stack_.back() = a | kExpanded;
            const size_t before = stack_.size();
            for (OperandIterator it = begin; it != end; ++it) {
                if (!solution_.isComputed(it.index())) stack_.push_back(it.index());
            }
            if (r.op == QZ_OP_EQ || r.op == QZ_OP_GEQ || r.op == QZ_OP_LEQ) pushTerms(begin, end);
            if (stack_.size() != before) continue;
        }
        stack_.pop_back();
        if (isolateFailures_) {
            // An expression that cannot be evaluated (a rounding out of the
            // integer range, an index out of an array, a native function that
            // throws) keeps its error; the others are computed all the same.
            try {
                evaluate(a, r.type, op, begin, end);
            } catch (...) {
                solution_.recordFailure(a, std::current_exception());
            }
        } else {
            evaluate(a, r.type, op, begin, end);
        }
        context_.markComputed(a);
    }
}

// A comparison of a linear form reads the values of the form's terms (their
// magnitude sets its tolerance). They are computed whenever the form is, but
// a form whose value was stored (an objective the search evaluated) may stand
// without them, and reading them would start a second pass that comes back
// to this comparison without end.
void ValuePass::pushTerms(const OperandIterator& begin, const OperandIterator& end) {
    const auto pushOperands = [&](uint32_t e) {
        for (OperandIterator o = OperandIterator::begin(context_, e), oEnd = OperandIterator::end(context_, e);
             o != oEnd; ++o) {
            if (!solution_.isComputed(o.index())) stack_.push_back(o.index());
        }
    };
    for (OperandIterator it = begin; it != end; ++it) {
        if (it.op() == QZ_OP_SUM) {
            pushOperands(it.index());
        } else if (it.op() == QZ_OP_SCALAR && it.operandCount() == 2) {
            const OperandIterator first = OperandIterator::begin(context_, it.index());
            const OperandIterator second = first + 1;
            if (first.op() == QZ_OP_ARRAY && second.op() == QZ_OP_ARRAY) {
                pushOperands(first.index());
                pushOperands(second.index());
            }
        }
    }
}

void ValuePass::evaluate(uint32_t a, uint8_t type, const Operator& op, const OperandIterator& begin,
                         const OperandIterator& end) {
    if (type == kTypeBool || type == kTypeInt || type == kTypeDouble) {
        uint64_t word = 0;
        op.evaluate(word, begin, end);
        context_.setValue(a, word);
    } else if (type == kTypeArray) {
        fillArrayFromRange(static_cast<const OpArray&>(op), begin, end, solution_.array(a));
    }
}

namespace {

// Elements of an array filled by a user function: element k is the body at
// start + k, with element k - 1 as second argument when the function has one.
void fillByFunction(EditContext& context, uint32_t array, uint32_t function, int64_t start, int64_t stop,
                    ArrayValue& value) {
    const UserFunction f(context.model(), function);
    const bool doubles = context.model().record(array).elementType == kTypeDouble;
    value.elementType = doubles ? kTypeDouble : context.model().record(array).elementType;
    context.savepoint();
    RollbackGuard outer(&context);
    const uint32_t index = f.argument(0);
    const bool hasPrevious = f.argumentCount() >= 2;
    const uint32_t previous = hasPrevious ? f.argument(1) : 0;
    context.setType(index, kTypeInt);
    context.setElementType(index, kTypeInt);
    const uint8_t elementType = context.model().record(array).elementType;
    if (hasPrevious) {
        context.setType(previous, elementType);
        context.setElementType(previous, elementType);
    }
    {
        TypePass types(context);
        types.push(f.body());
        types.run();
    }
    uint64_t prev = doubles ? std::bit_cast<uint64_t>(0.0) : 0;
    ValuePass values(context);
    for (int64_t i = start; i < stop; ++i) {
        context.savepoint();
        RollbackGuard inner(&context);
        context.setValue(index, static_cast<uint64_t>(i));
        context.markComputed(index);
        if (hasPrevious) {
            context.setValue(previous, prev);
            context.markComputed(previous);
        }
        values.push(f.body());
        values.run();
        const uint64_t r = doubles ? std::bit_cast<uint64_t>(context.asDouble(f.body()))
                                   : static_cast<uint64_t>(context.asInt(f.body()));
        value.elements.push_back(r);
        prev = r;
    }
}

// Elements of an array filled by a native function: it gets the integer and
// the previous result (0.0 first) and returns the next element.
void fillByNativeFunction(EditContext& context, const ExternalBuffer& prototype, uint32_t function,
                          int64_t start, int64_t stop, ArrayValue& value) {
    const BModel::BNativeFuncInfo& info = context.model().nativeFunctionInfo(function);
    BSolver* solver = &context.model().solver();
    ExternalBuffer buffer = prototype;
    value.elementType = kTypeDouble;
    double prev = 0.0;
    for (int64_t i = start; i < stop; ++i) {
        buffer.clear();
        buffer.add(ExternalBuffer::kTagInt, static_cast<uint64_t>(i));
        buffer.add(ExternalBuffer::kTagDouble, std::bit_cast<uint64_t>(prev));
        prev = info.function(solver, &buffer, info.userData);
        value.elements.push_back(std::bit_cast<uint64_t>(prev));
    }
}

}  // namespace

void fillArrayFromRange(const OpArray& arrayOperator, const OperandIterator& begin, const OperandIterator& end,
                        ArrayValue& value) {
    if (!isRangeForm(begin, end)) return;
    EditContext& context = begin.context();
    const uint32_t range = begin.index();
    const uint32_t function = (begin + (begin.distanceTo(end) - 1)).index();
    value.elements.clear();
    int64_t start = 0;
    int64_t stop = 0;
    // A range with an undefined or infinite bound has no integers: the array
    // stays empty instead of looping over 2^64 values.
    if (!readRangeBounds(context, range, start, stop)) return;
    if (context.model().record(function).op == QZ_OP_FUNCTION) {
        fillByFunction(context, begin.owner(), function, start, stop, value);
    } else {
        fillByNativeFunction(context, arrayOperator.bufferPrototype, function, start, stop, value);
    }
}

}  // namespace tarvek
