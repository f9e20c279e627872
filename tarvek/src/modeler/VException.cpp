/*
 * Carries thrown values and their stack traces. A trace element turns a function and an
 * instruction pointer into file and line text, and an exception keeps its elements in the order
 * they were added. Two C++ exception classes carry the value through native code, one before it is
 * wrapped and one after no handler took it.
 */
#include "modeler/VException.h"

#include <algorithm>
#include <string>

#include "modeler/ModuleRegistry.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

namespace {
constexpr size_t kTraceLines = 16;
}

VStackTraceElem::VStackTraceElem(Type* type, VFunction* function, const uint32_t* pc)
    : Reference(type), function_(function), pc_(pc) {}

bool VStackTraceElem::isNativeFunction() const {
    return function_->type() == function_->runtime().core().nativeFunctionType();
}

int64_t VStackTraceElem::lineNumber() const {
    // The native test must come first, because the cast below holds only for a user function.
    if (isNativeFunction() || !pc_) return -1;
    const CodeBlock* code = static_cast<VUserFunction*>(function_.get())->code();
    // The lines table is indexed by instruction offset: a pc three words past the start reads
    // lines[3], and an offset beyond the table gives -1.
    auto position = static_cast<size_t>(pc_ - code->instructions.data());
    return position < code->lines.size() ? code->lines[position] : -1;
}

VString* VStackTraceElem::fileName() const {
    if (!isNativeFunction()) {
        const CodeBlock* code = static_cast<VUserFunction*>(function_.get())->code();
        if (code->file) return code->file.get();
    }
    return function_->runtime().intern("(unknown)");
}

VString* VStackTraceElem::toString() {
    std::string text = "function ";
    text += function_->name()->view();
    if (isNativeFunction()) {
        text += " (native function)";
    } else {
        text += " (file: ";
        text += fileName()->view();
        text += ", line: " + std::to_string(lineNumber()) + ")";
    }
    return VString::make(function_->runtime(), text);
}

VException::VException(Type* exceptionType, const Value& value) : Reference(exceptionType), value_(value) {
    // This reference is counted by hand and pairs with the release in the destructor.
    value_.retain();
}

VException::~VException() {
    trace_.clear();
    traceMap_.reset();
    value_.release();
}

void VException::addTraceElement(VFunction* function, const uint32_t* pc) {
    ModuleRegistry& runtime = type()->runtime();
    trace_.emplace_back(new VStackTraceElem(runtime.core().stackTraceElementType(), function, pc));
}

VString* VException::traceText() {
    std::string text;
    size_t shown = std::min(trace_.size(), kTraceLines);
    for (size_t i = 0; i < shown; ++i) {
        AutoRef<VString> element(trace_[i]->toString());
        text += "    at ";
        text += element->view();
        text += "\n";
    }
    // The cap shortens only the text, not the stored trace: 18 elements give 16 lines and "... 2
    // more".
    if (trace_.size() > kTraceLines) text += "    ... " + std::to_string(trace_.size() - kTraceLines) + " more";
    return VString::make(type()->runtime(), text);
}

VString* VException::toString() {
    ModuleRegistry& runtime = type()->runtime();
    AutoRef<VString> value(value_.toString(runtime));
    AutoRef<VString> trace(traceText());
    std::string text = "Error: ";
    text += value->view();
    text += "\n";
    text += trace->view();
    return VString::make(runtime, text);
}

VMap* VException::stackTraceMap() {
    // Elements added after the first call do not reach the map, so the trace must be complete by
    // then.
    if (!traceMap_) {
        traceMap_ = new VMap(type()->runtime().mapType());
        for (const auto& element : trace_) traceMap_->add(Value::object(element.get()));
    }
    return traceMap_.get();
}

ThrownValue::ThrownValue(const Value& value) : value_(value) {}

ThrownValue::ThrownValue(ModuleRegistry& runtime, std::string_view message)
    : value_(Value::object(VString::make(runtime, message))) {}

// The pointer belongs to the held string and must not be used after this object is gone. Other
// values are not converted: a thrown int yields its type name, not its digits.
const char* ThrownValue::what() const noexcept {
    const Value& v = value_.get();
    if (v.isReference() && v.type() == v.type()->runtime().stringType()) return v.as<VString>()->c_str();
    return v.typeName();
}

UncaughtException::UncaughtException(VException* exception) : exception_(exception) {
    // Converted here so that what() only returns stored text. It leaves out "Error: " and the
    // trace.
    AutoRef<VString> text(exception->value().toString(exception->type()->runtime()));
    text_ = std::string(text->view());
}

}  // namespace tarvek::qzp
