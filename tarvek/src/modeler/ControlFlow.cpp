/*
 * Gives flow events their names and refuses a bare throw, a break or a continue where no open
 * construct can take it. Each check comes before addEvent, so a refused statement records nothing
 * and reaches the caller as a KernelError with QZ_ERROR_MODELER. The checks rest on addEvent
 * dropping a construct's events when its end event arrives.
 */
#include "modeler/ControlFlow.h"

#include "kernel/KernelError.h"

namespace tarvek::qzp {

const char* ConditionalFlow::name(ConditionalFlowType type) const {
    switch (type) {
        case ConditionalFlowType::START_IF: return "START_IF";
        case ConditionalFlowType::END_IF: return "END_IF";
        case ConditionalFlowType::ELSE: return "ELSE";
    }
    return "UNKNOWN";
}

const char* ExceptionFlow::name(ExceptionFlowType type) const {
    switch (type) {
        case ExceptionFlowType::START_TRY: return "START_TRY";
        case ExceptionFlowType::END_TRY: return "END_TRY";
        case ExceptionFlowType::CATCH: return "CATCH";
        case ExceptionFlowType::THROW: return "THROW";
        case ExceptionFlowType::RETHROW: return "RETHROW";
    }
    return "UNKNOWN";
}

const char* LoopFlow::name(LoopFlowType type) const {
    switch (type) {
        case LoopFlowType::START_LOOP: return "START_LOOP";
        case LoopFlowType::END_LOOP: return "END_LOOP";
        case LoopFlowType::WHILE_CONDITION: return "WHILE_CONDITION";
        case LoopFlowType::DOWHILE_CONDITION: return "DOWHILE_CONDITION";
        case LoopFlowType::BREAK: return "BREAK";
        case LoopFlowType::CONTINUE: return "CONTINUE";
        case LoopFlowType::ITERABLE: return "ITERABLE";
        case LoopFlowType::ITERABLE_CONDITION: return "ITERABLE_CONDITION";
    }
    return "UNKNOWN";
}

void ExceptionFlow::addRethrow() {
    bool inCatch = false;
    // innermostStart reads the back of the list of starts, which must not be empty.
    if (hasOpenConstruct()) {
        // Starting at the innermost try leaves out the catch blocks of outer ones. For START_TRY,
        // CATCH, START_TRY the scan begins at index 2 and finds no CATCH, so a bare throw there is
        // refused.
        for (size_t i = innermostStart(); i < events().size(); ++i) {
            if (events()[i].type == static_cast<uint32_t>(ExceptionFlowType::CATCH)) inCatch = true;
        }
    }
    if (!inCatch) {
        throw KernelError(QZ_ERROR_MODELER,
                          "Cannot use rethrow statement outside of a try/catch block. Please specify an expression "
                          "to associate with the throw statement.");
    }
    addEvent(ExceptionFlowType::RETHROW);
}

void LoopFlow::addBreak() {
    // A loop that has ended no longer counts, as END_LOOP took its start off the list.
    if (!hasOpenConstruct()) {
        throw KernelError(QZ_ERROR_MODELER, "Cannot use 'break' keyword outside of a loop (for, while, do-while).");
    }
    addEvent(LoopFlowType::BREAK);
}

void LoopFlow::addContinue() {
    if (!hasOpenConstruct()) {
        throw KernelError(QZ_ERROR_MODELER,
                          "Cannot use 'continue' keyword outside of a loop (for, while, do-while).");
    }
    addEvent(LoopFlowType::CONTINUE);
}

}  // namespace tarvek::qzp
