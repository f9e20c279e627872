#pragma once

#include <exception>
#include <string>
#include <vector>

#include "modeler/VFunction.h"
#include "modeler/VMap.h"

namespace tarvek::qzp {

// One frame of a stack trace: the function and the instruction it was
// executing (empty for a native function).
class VStackTraceElem : public Reference {
public:
    VStackTraceElem(Type* type, VFunction* function, const uint32_t* pc);

    // "function <name> (native function)" or "function <name> (file: <f>, line: <l>)".
    VString* toString() override;
    VFunction* function() const { return function_.get(); }
    bool isNativeFunction() const;
    // The source line of the instruction; -1 for a native function.
    int64_t lineNumber() const;
    // The code block's file; "(unknown)" for a native function or no file.
    VString* fileName() const;
    VString* functionName() const { return function_->name(); }

private:
    AutoRef<VFunction> function_;
    const uint32_t* pc_;
};

// What a QZP catch receives: the thrown value and the stack at the throw,
// innermost first.
class VException : public Reference {
public:
    VException(Type* exceptionType, const Value& value);
    ~VException() override;

    // "Error: " + the value's text + "\n" + traceText().
    VString* toString() override;

    const Value& value() const { return value_; }
    void addTraceElement(VFunction* function, const uint32_t* pc);
    const std::vector<AutoRef<VStackTraceElem>>& trace() const { return trace_; }
    // Up to 16 lines "    at <element>\n", then "    ... <n> more".
    VString* traceText();
    // The trace as a map 0, 1, 2, ...; built at the first call, then the same map.
    VMap* stackTraceMap();

private:
    Value value_;
    AutoRef<VMap> traceMap_;
    std::vector<AutoRef<VStackTraceElem>> trace_;
};

// A QZP value thrown by native code (usually a message string); the machine
// makes it the value of a new VException.
class ThrownValue : public std::exception {
public:
    explicit ThrownValue(const Value& value);
    // A new string value with the message.
    ThrownValue(ModuleRegistry& runtime, std::string_view message);
    const Value& value() const { return value_.get(); }
    // The string's text, or the value's type name.
    const char* what() const noexcept override;

private:
    AutoValue value_;
};

// An exception that no QZP handler caught, thrown out of the machine to its
// native caller. what() is the text of the thrown value.
class UncaughtException : public std::exception {
public:
    explicit UncaughtException(VException* exception);
    VException* exception() const { return exception_.get(); }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    AutoRef<VException> exception_;
    std::string text_;
};

}  // namespace tarvek::qzp
