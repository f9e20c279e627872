#pragma once

#include <string>
#include <vector>

#include "modeler/VModule.h"

namespace tarvek::qzp {

struct CodeBlock;

// The module "dis": disassemble(f) prints a user function's code block
// (instructions with operands and names, lines, exception handlers), a native
// function's module and address, or a module's globals, one line per call of
// io.stdout's println.
class DisModule : public VModule {
public:
    explicit DisModule(VirtualMachine& machine);
    void registerNatives() override;

    // Prints the dump of a user function, a native function or a module;
    // anything else fails with "A module or a function is expected".
    Value disassemble(const Value& value);

    // The lines of that dump.
    std::vector<std::string> dump(const Value& value);
    // The line of the instruction at `index` of a user function's code.
    static std::string instructionLine(const CodeBlock& code, const VModule& module, uint32_t index);

private:
    void println(const std::string& line);
};

}  // namespace tarvek::qzp
