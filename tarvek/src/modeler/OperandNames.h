#pragma once

#include <cstdint>
#include <string>

#include "modeler/CodeBlock.h"

namespace tarvek::qzp {

class VModule;
class VirtualMachine;

// Names, for an error message, where the operands of a failing instruction
// came from, by reading the code backwards from the instruction the way the
// compiler laid it out: an operand that straight-line code pushed from a
// variable is "variable 'n'", one read as a member "member 'm'". Anything
// the code does not tell for certain (a computed value, a value that a jump
// may have brought) has no name; an element read by index is named after its
// container and key ("variable 'a' at key -1"). Only error paths call these.
class OperandNames {
public:
    // The code block of a user function of `module`; member names are read
    // from the machine's constants.
    OperandNames(const CodeBlock& code, const VModule& module, const VirtualMachine& machine)
        : code_(code), module_(module), machine_(machine) {}

    // The name of the value `depth` places below the top of the stack (1 is
    // the top) just before the instruction at `position`, or "".
    std::string slotName(uint32_t position, uint32_t depth) const;

    // The name of operand `index` (0 the first) of the instruction at
    // `position`, counted as the instruction pops them, or "". The fused
    // updates of a local read their operands from registers.
    std::string operandName(uint32_t position, uint32_t index) const;

private:
    std::string localName(uint32_t reg, uint32_t position) const;
    // The instruction that pushed the value `depth` places below the top
    // just before `position`, and which of its pushes it is (1 the last);
    // false when straight-line code does not tell.
    bool findMaker(uint32_t position, uint32_t depth, uint32_t& maker, uint32_t& need) const;
    // A key as the source wrote it: a literal number or string, or a named
    // variable; "" otherwise.
    std::string keyText(uint32_t position, uint32_t depth) const;

    const CodeBlock& code_;
    const VModule& module_;
    const VirtualMachine& machine_;
};

}  // namespace tarvek::qzp
