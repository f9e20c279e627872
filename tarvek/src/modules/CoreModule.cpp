/*
 * Sets up the types the interpreter works with and gives exceptions, trace elements and enums the
 * members that programs see. The constructor creates each type and then links parents and call
 * kinds; registerNatives binds member names either to the small adapter functions or straight to
 * methods of the value classes. Printing a stack trace leaves through the io module as a call of
 * println, run by the machine.
 */
#include "modules/CoreModule.h"

#include "modeler/CallBuilder.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VEnum.h"
#include "modeler/VException.h"
#include "modeler/VRange.h"
#include "modeler/VirtualMachine.h"
#include "modules/IOModule.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// The type has to exist before the base class is constructed, since VModule takes it as an
// argument, so its owner can only be set later, in the constructor body.
Type* makeModuleType(VirtualMachine& machine) { return new TModule(machine.registry()); }

Value exceptionValue(VException* e) { return e->value(); }
VMap* exceptionStackTrace(VException* e) { return e->stackTraceMap(); }
int64_t elementLine(VStackTraceElem* e) { return e->lineNumber(); }
VString* elementFile(VStackTraceElem* e) { return e->fileName(); }
VString* elementFunction(VStackTraceElem* e) { return e->functionName(); }

// Prints the trace through the member println of the io module's own stderr
// writer, called as a QZP function.
void printStackTrace(VException* e) {
    ModuleRegistry& rt = e->type()->runtime();
    IOModule* io = rt.io();
    // Without an io module there is no writer to print to, so the call ends quietly.
    if (!io) return;
    AutoValue text(Value::object(e->traceText()));
    CallBuilder::forPrintln(rt.machine(), Value::object(io->standardError())).addArgument(text.get()).invoke().release();
}

}  // namespace

CoreModule::CoreModule(VirtualMachine& machine) : VModule(makeModuleType(machine), machine) {
    moduleType_ = type();
    moduleType_->setOwner(this);
    exception_ = new Type(*this, "exception");
    stackTraceElement_ = new Type(*this, "stack-trace-element");
    function_ = new Type(*this, "function");
    nativeFunction_ = new Type(*this, "native-function");
    userFunction_ = new Type(*this, "user-function");
    field_ = new Type(*this, "field");
    iterator_ = new Type(*this, "iterator");
    rangeIterator_ = new Type(*this, "range-iterator");
    stdIterator_ = new Type(*this, "std-iterator");
    range_ = new TRange(*this);
    enum_ = new TEnum(*this);
    // Parents are linked once both ends exist. A test against the parent type can then cover both
    // kinds of function, or both kinds of iterator.
    nativeFunction_->setParent(function_.get());
    userFunction_->setParent(function_.get());
    rangeIterator_->setParent(iterator_.get());
    stdIterator_->setParent(iterator_.get());
    // The call kind separates the two function types for code that tests callKind(), such as
    // DisModule::dump.
    nativeFunction_->setCallKind(kNativeCall);
    userFunction_->setCallKind(kUserCall);
}

CoreModule::~CoreModule() = default;

void CoreModule::registerNatives() {
    Type* stringType = registry().stringType();
    NativeTableBuilder(*exception_)
        .method("printStackTrace", &printStackTrace)
        .field("value", &exceptionValue)
        .field("stackTrace", &exceptionStackTrace);
    NativeTableBuilder(*stackTraceElement_)
        .method("isNativeFunction", &VStackTraceElem::isNativeFunction)
        .field("lineNumber", &elementLine)
        .field("fileName", &elementFile)
        .field("functionName", &elementFunction);
    NativeTableBuilder(*enum_).mapType<VString>(stringType).method("parse", &VEnum::parse);
}

}  // namespace tarvek::qzp
