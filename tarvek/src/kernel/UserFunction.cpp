/*
 * Finds the type a function body takes under assumed argument types, without leaving those types
 * in the model. The entry points differ only in the callback that types the arguments; bodyType
 * runs it inside a savepoint, then a TypePass over the body.
 */
#include "kernel/UserFunction.h"

#include "kernel/BModel.h"
#include "kernel/EditContext.h"
#include "kernel/ExpressionType.h"
#include "kernel/TypePass.h"

namespace tarvek {

UserFunction::UserFunction(const BModel& model, uint32_t function)
    : function_(function), count_(model.operandCount(function)), operands_(model.operands(function)) {}

namespace {

// Types the body after `setArguments` gave the arguments their types, reads
// the body's type and rolls everything back.
template <typename SetArguments>
uint8_t bodyType(EditContext& context, uint32_t function, SetArguments&& setArguments) {
    const UserFunction f(context.model(), function);
    // With no operands there is no body, and the index count_ - 1 in body() would wrap around.
    if (f.operandCount() == 0) return kTypeUnknown;
    context.savepoint();
    RollbackGuard guard(&context);
    setArguments(f);
    TypePass pass(context);
    pass.push(f.body());
    pass.run();
    // Read before the guard's destructor undoes the types. Were they kept, a later call would find
    // the body typed and get this answer whatever its arguments.
    return context.type(f.body());
}

}  // namespace

uint8_t integerArgumentsResultType(EditContext& context, uint32_t function) {
    return bodyType(context, function, [&](const UserFunction& f) {
        for (uint32_t k = 0; k < f.argumentCount(); ++k) {
            context.setType(f.argument(k), kTypeInt);
            context.setElementType(f.argument(k), kTypeInt);
        }
    });
}

uint8_t arrayFunctionResultType(EditContext& context, uint32_t function) {
    return bodyType(context, function, [&](const UserFunction& f) {
        for (uint32_t k = 0; k < f.argumentCount(); ++k) {
            const uint8_t type = k == 0 ? kTypeInt : kTypeBool;
            context.setType(f.argument(k), type);
            context.setElementType(f.argument(k), type);
        }
    });
}

uint8_t callResultType(EditContext& context, uint32_t function, const OperandIterator& callBegin,
                       const OperandIterator& callEnd) {
    return bodyType(context, function, [&](const UserFunction& f) {
        OperandIterator it = callBegin + 1;
        // For operands typed function, int, double, argument 0 becomes int and argument 1 double.
        // Arguments beyond a shorter call keep their current type; surplus operands are ignored.
        for (uint32_t k = 0; k < f.argumentCount() && it != callEnd; ++k, ++it) {
            context.setType(f.argument(k), it.type());
            context.setElementType(f.argument(k), it.elementType());
        }
    });
}

}  // namespace tarvek
