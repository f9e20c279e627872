#pragma once

#include <cstdint>
#include <vector>

#include "modeler/Opcodes.h"
#include "modeler/VString.h"

namespace tarvek::qzp {

// An exception handler: instructions try .. catch - 1 are protected; the
// handler starts at catch with the exception in register exceptionIdx and
// stackDepth values kept above the registers (iterators of enclosing loops).
struct HandlerEntry {
    uint32_t tryStart;
    uint32_t catchStart;
    uint32_t exceptionIdx;
    uint32_t stackDepth;
};

// The name of a register over the instructions from .. to - 1.
struct LocalInfo {
    AutoRef<VString> name;
    uint32_t reg;
    uint32_t from;
    uint32_t to;
};

struct UpvalueInfo {
    AutoRef<VString> name;
    uint32_t index;
};

// One compiled function: its instruction words and the tables beside them.
// Owned by the registry's code-block table; user functions point to it.
struct CodeBlock {
    std::vector<HandlerEntry> handlers;
    std::vector<uint32_t> instructions;
    std::vector<LocalInfo> locals;
    std::vector<UpvalueInfo> upvalues;
    std::vector<uint32_t> lines;  // source line of each instruction word
    AutoRef<VString> file;
    uint32_t nbUpvalues = 0;
    uint32_t nbLocals = 0;  // registers of a frame: this, arguments, locals
    uint32_t nbArgs = 0;

    // Appends an instruction word (and its line); returns its position.
    uint32_t emit(Opcode op, uint32_t operand = 0, uint32_t line = 0) {
        instructions.push_back(instructionWord(op, operand));
        lines.push_back(line);
        return static_cast<uint32_t>(instructions.size() - 1);
    }
    // Appends the extension word of a two-word instruction.
    uint32_t emitExtension(uint32_t operand, uint32_t line = 0) { return emit(OP_NOOP, operand, line); }
    void addUpvalueInfo(VString* name, uint32_t index) { upvalues.push_back({name, index}); }
    // The first handler whose protected range holds the position, or null.
    const HandlerEntry* handlerFor(uint32_t position) const {
        for (const HandlerEntry& h : handlers) {
            if (h.tryStart <= position && position < h.catchStart) return &h;
        }
        return nullptr;
    }
};

}  // namespace tarvek::qzp
