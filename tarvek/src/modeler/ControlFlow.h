#pragma once

#include <cstdint>
#include <vector>

#include "modeler/CodeBlock.h"

namespace tarvek::qzp {

// One recorded point of a construct being compiled: its type, the position
// of the next word when it was recorded, and a register for ITERABLE and
// CATCH events.
struct FlowEvent {
    uint32_t type;
    uint32_t position;
    uint32_t operand;
};

// The events of the constructs of one kind (if, try, loop) that are open in
// the function being compiled. A start event opens a construct; its end
// event removes it with every event recorded since, so the innermost open
// construct's events are those from the top start to the end of the list.
template <class T>
class ControlFlow {
public:
    explicit ControlFlow(const CodeBlock& code) : code_(code) {}
    virtual ~ControlFlow() = default;

    virtual bool isStart(T type) const { return static_cast<uint32_t>(type) == 0; }
    virtual bool isEnd(T type) const { return static_cast<uint32_t>(type) == 1; }
    virtual const char* name(T type) const = 0;

    void addEvent(T type, uint32_t operand = 0) {
        FlowEvent event{static_cast<uint32_t>(type), static_cast<uint32_t>(code_.instructions.size()), operand};
        if (isStart(type)) {
            starts_.push_back(static_cast<uint32_t>(events_.size()));
            events_.push_back(event);
        } else if (isEnd(type)) {
            events_.resize(starts_.back());
            starts_.pop_back();
        } else {
            events_.push_back(event);
        }
    }

    bool hasOpenConstruct() const { return !starts_.empty(); }
    // The index in events() of the innermost open construct's start event.
    uint32_t innermostStart() const { return starts_.back(); }
    const std::vector<FlowEvent>& events() const { return events_; }
    // The last event of that type among the open constructs' events, or null.
    const FlowEvent* lastEvent(T type) const {
        for (size_t i = events_.size(); i-- > 0;) {
            if (events_[i].type == static_cast<uint32_t>(type)) return &events_[i];
        }
        return nullptr;
    }

private:
    const CodeBlock& code_;
    std::vector<FlowEvent> events_;
    std::vector<uint32_t> starts_;
};

enum class ConditionalFlowType : uint32_t { START_IF, END_IF, ELSE };
enum class ExceptionFlowType : uint32_t { START_TRY, END_TRY, CATCH, THROW, RETHROW };
enum class LoopFlowType : uint32_t {
    START_LOOP,
    END_LOOP,
    WHILE_CONDITION,
    DOWHILE_CONDITION,
    BREAK,
    CONTINUE,
    ITERABLE,
    ITERABLE_CONDITION,
};

class ConditionalFlow final : public ControlFlow<ConditionalFlowType> {
public:
    using ControlFlow::ControlFlow;
    const char* name(ConditionalFlowType type) const override;
};

class ExceptionFlow final : public ControlFlow<ExceptionFlowType> {
public:
    using ControlFlow::ControlFlow;
    const char* name(ExceptionFlowType type) const override;
    // A bare throw: allowed only inside the catch block of the innermost
    // open try; fails otherwise.
    void addRethrow();
};

class LoopFlow final : public ControlFlow<LoopFlowType> {
public:
    using ControlFlow::ControlFlow;
    const char* name(LoopFlowType type) const override;
    // Fail outside every loop of the function.
    void addBreak();
    void addContinue();
};

}  // namespace tarvek::qzp
