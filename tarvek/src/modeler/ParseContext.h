#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "modeler/CodeGenerator.h"
#include "modeler/Lexer.h"

namespace tarvek::qzp {

class ModuleRegistry;
class VirtualMachine;
class VInputStream;

// A function being compiled: a named function of the module, or a lambda
// inside the function of `parent`. Its code block sits in the registry's
// code-block table at `codeIndex` from the start.
struct FunctionUnit {
    AutoRef<VString> name;  // null for a lambda
    std::unique_ptr<CodeGenerator> generator;
    CodeGenerator* parent;
    CodeBlock* code;
    uint32_t codeIndex;
};

// Compiles one QZP source file into a module in one pass: owns the lexer,
// runs the generated GLR parser, and offers the grammar's actions the
// function-level operations (functions, lambdas, parameters, use). A parse
// context is built, parsed once and destroyed.
class ParseContext {
public:
    // Opens the decoding of the stream (counted); fails with the charset
    // lookup error for an unknown declared charset.
    ParseContext(VModule& module, VInputStream* stream, VString* path);
    ~ParseContext();
    ParseContext(const ParseContext&) = delete;
    ParseContext& operator=(const ParseContext&) = delete;

    // Compiles the whole source. Every KernelError raised meanwhile (lexer,
    // parser, actions) becomes KernelError FILE "At line N, file 'P': ...".
    void parseModule();

    // Compiles the file into the module: the registry's front end.
    static void compileFile(ModuleRegistry& registry, VModule& module, const std::string& fileName);

    // ---- For the grammar's actions
    Lexer& lexer() { return lexer_; }
    int32_t currentLine() const { return lexer_.currentLine(); }
    CodeGenerator& generator() { return *current_; }
    ModuleRegistry& registry() const;
    VModule& module() const { return *module_; }

    void addParameterName(VString* name) { pendingNames_.emplace_back(name); }
    void beginFunction(VString* name);
    void endFunction();
    // An arrow lambda; with an expression body it opens the body's scope too.
    void beginLambda(bool expressionBody);
    void beginFunctionLambda();
    void endLambda();
    void useModule(VString* name);
    // The name a function of this module is given: "m.f", or "f" in "__main__".
    VString* qualifiedName(VString* name) const;

    // Runs an action unless the compilation has failed; an exception it
    // throws is kept for parseModule and fails the compilation.
    template <class F>
    bool run(F&& action) {
        if (failure_) return false;
        try {
            action();
            return true;
        } catch (...) {
            failure_ = std::current_exception();
            return false;
        }
    }
    // The parser's error report ("syntax error, ...", "memory exhausted").
    void parserError(const char* message);

private:
    FunctionUnit& pushUnit(CodeGenerator* parent, VString* name);
    // Pops the innermost unit, finishes its code and makes the enclosing
    // generator current; returns the popped unit.
    std::unique_ptr<FunctionUnit> popUnit();
    void declareArguments();

    AutoRef<VModule> module_;
    Lexer lexer_;
    std::vector<AutoRef<VString>> pendingNames_;
    std::vector<std::unique_ptr<FunctionUnit>> units_;
    CodeGenerator* current_ = nullptr;
    std::exception_ptr failure_;
};

// The generated parser's entry: 0 when the source was accepted.
int runQzpParser(ParseContext& context);

}  // namespace tarvek::qzp
