#include "kernel/TypePass.h"

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/EditContext.h"
#include "kernel/ExpressionType.h"
#include "kernel/Operator.h"
#include "kernel/OperandIterator.h"

namespace tarvek {

namespace {
// Marks a stack entry whose operands have already been pushed, so that an
// operand left untyped (an argument outside its function) cannot make its
// user push it again forever. Expression indices stay below 2^30.
constexpr uint32_t kExpanded = 0x80000000u;
}  // namespace

TypePass::TypePass(EditContext& context) : context_(context), model_(context.model()) {}

void TypePass::runAll() {
    stack_.clear();
    const uint32_t count = model_.expressionCount();
    stack_.reserve(count);
    for (uint32_t e = 0; e < count; ++e) {
        if (!model_.record(e).isInFunction()) stack_.push_back(e);
    }
    run();
}

void TypePass::run() {
    failed_ = kNone;
    while (!stack_.empty()) {
        const uint32_t entry = stack_.back();
        const uint32_t a = entry & ~kExpanded;
        const ExpressionRecord& r = model_.record(a);
        const Operator& op = Operator::get(r.op);
        if (r.type != kTypeUnknown) {
            stack_.pop_back();
            continue;
        }
        const OperandIterator begin = OperandIterator::begin(context_, a);
        const OperandIterator end = OperandIterator::end(context_, a);
        // Kept for the error of a check below, so that callers can say
        // where the expression came from.
        failed_ = a;
        if (r.op == QZ_OP_FUNCTION) {
            // A body is typed only when its function is applied, but the shape
            // is checked now: a decision or a constant in an argument slot
            // would otherwise get its type and value overwritten each time
            // the function is applied.
            stack_.pop_back();
            op.checkOperands(begin, end);
            context_.setType(a, kTypeFunction);
            context_.setElementType(a, kTypeFunction);
            continue;
        }
        if ((entry & kExpanded) == 0) {
            stack_.back() = a | kExpanded;
            const size_t before = stack_.size();
            for (OperandIterator it = begin; it != end; ++it) {
                if (it.type() == kTypeUnknown) stack_.push_back(it.index());
            }
            if (stack_.size() != before) continue;
        }
        stack_.pop_back();
        op.checkOperands(begin, end);
        uint8_t type = op.resultType(begin, end);
        context_.setType(a, type);
        if (type == kTypeArray || type == kTypeCollection) type = op.elementType(begin, end);
        context_.setElementType(a, type);
    }
    failed_ = kNone;
}

}  // namespace tarvek
