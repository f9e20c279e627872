#include "modeler/ParseContext.h"

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VFunction.h"
#include "modeler/VirtualMachine.h"
#include "modules/ByteStreams.h"
#include "modules/IOModule.h"

namespace tarvek::qzp {

ParseContext::ParseContext(VModule& module, VInputStream* stream, VString* path)
    : module_(&module), lexer_(module.registry(), stream, path) {}

ParseContext::~ParseContext() = default;

ModuleRegistry& ParseContext::registry() const { return module_->registry(); }

void ParseContext::compileFile(ModuleRegistry& registry, VModule& module, const std::string& fileName) {
    AutoRef<VString> path(registry.intern(fileName));
    AutoRef<VInputStream> stream(registry.io()->openFileInput(path.get()));
    ParseContext context(module, stream.get(), path.get());
    context.parseModule();
}

void ParseContext::parseModule() {
    try {
        runQzpParser(*this);
        if (failure_) std::rethrow_exception(failure_);
    } catch (const KernelError& e) {
        throw kernelError(QZ_ERROR_FILE, "At line ", lexer_.currentLine(), ", file '", lexer_.path()->view(),
                          "': ", e.message());
    }
}

void ParseContext::parserError(const char* message) {
    // After a lexical error or a failed action, the parser's own report of the
    // aborted parse says nothing more.
    if (!failure_) failure_ = std::make_exception_ptr(KernelError(QZ_ERROR_FILE, message));
}

// ---------------------------------------------------------------------------
// Functions and lambdas

FunctionUnit& ParseContext::pushUnit(CodeGenerator* parent, VString* name) {
    auto unit = std::make_unique<FunctionUnit>();
    unit->name = name;
    unit->parent = parent;
    auto block = std::make_unique<CodeBlock>();
    unit->code = block.get();
    unit->codeIndex = registry().addCodeBlock(std::move(block));
    unit->generator = std::make_unique<CodeGenerator>(*this, *unit->code, parent, *module_);
    units_.push_back(std::move(unit));
    current_ = units_.back()->generator.get();
    return *units_.back();
}

std::unique_ptr<FunctionUnit> ParseContext::popUnit() {
    std::unique_ptr<FunctionUnit> unit = std::move(units_.back());
    units_.pop_back();
    unit->generator->finish();
    current_ = units_.empty() ? nullptr : units_.back()->generator.get();
    return unit;
}

void ParseContext::declareArguments() {
    for (const AutoRef<VString>& name : pendingNames_) current_->scopes().declareArgument(name.get());
    pendingNames_.clear();
}

void ParseContext::beginFunction(VString* name) {
    if (module_->isLocked()) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot create function '", name->view(),
                          "': This module is locked. It cannot accept new functions");
    }
    std::optional<uint32_t> global = module_->findGlobal(name);
    if (global && module_->isReadOnly(*global)) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot create function '", name->view(),
                          "': This name is already reserved by a builtin function or a builtin variable.");
    }
    pushUnit(nullptr, name);
    current_->scopes().declareLocal(registry().intern("this"));
    declareArguments();
}

void ParseContext::endFunction() {
    std::unique_ptr<FunctionUnit> unit = popUnit();
    VString* plainName = unit->name.get();
    AutoValue function(Value::object(new VUserFunction(*module_, qualifiedName(plainName), unit->code)));
    if (std::optional<uint32_t> global = module_->findGlobal(plainName)) {
        module_->setGlobalValue(*global, function.get());
    } else {
        CodeGenerator::checkLimit(module_->globalCount(), "global variables");
        module_->addGlobal(plainName, function.get());
    }
}

void ParseContext::beginLambda(bool expressionBody) {
    pushUnit(current_, nullptr);
    current_->scopes().declareHiddenLocal();
    declareArguments();
    if (expressionBody) current_->pushScope();
}

void ParseContext::beginFunctionLambda() {
    pushUnit(current_, nullptr);
    current_->scopes().declareLocal(registry().intern("this"));
    declareArguments();
}

void ParseContext::endLambda() {
    uint32_t codeIndex = units_.back()->codeIndex;
    uint32_t captured = units_.back()->code->nbUpvalues;
    popUnit();
    current_->emit(OP_CREATE_LAMBDA, codeIndex);
    current_->emitExtension(captured);
}

VString* ParseContext::qualifiedName(VString* name) const {
    if (module_.get() == registry().mainModule()) return name;
    return registry().intern(module_->name() + "." + std::string(name->view()));
}

void ParseContext::useModule(VString* name) {
    VModule* used = registry().findModule(name);
    Value value = Value::object(used);
    std::optional<uint32_t> global = module_->findGlobal(name);
    uint32_t index = global ? *global : module_->addGlobal(name, value);
    if (global) module_->setGlobalValue(index, value);
    module_->setReadOnly(index);
}

}  // namespace tarvek::qzp
