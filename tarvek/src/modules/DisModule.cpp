/*
 * Turns a function or a module into lines of text and prints them one by one. dump picks the
 * layout by the kind of value; for a user function it walks the instruction words and lets
 * instructionLine decode the one at each position. Names of locals and upvalues come from tables
 * in the code block, names of globals from the module, and a missing name simply leaves its place
 * empty. Nothing here changes the code it shows.
 */
#include "modules/DisModule.h"

#include <sstream>

#include "kernel/KernelError.h"
#include "modeler/CallBuilder.h"
#include "modeler/CodeBlock.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VFunction.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"
#include "modules/IOModule.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// Instruction lines are padded to this many characters before the line number.
constexpr size_t kLineColumn = 68;

// "(name)" of register r at instruction n, or nothing.
std::string localName(const CodeBlock& code, uint32_t reg, uint32_t n) {
    // A register can serve different locals in different stretches of code, so an entry must match
    // both the register and the instruction. The stretch is half open: from 4 to 9 covers
    // instructions 4 to 8. The first match decides, even when it has no name.
    for (const LocalInfo& local : code.locals) {
        if (local.reg == reg && local.from <= n && n < local.to) {
            if (!local.name || local.name->byteLength() == 0) return {};
            return "(" + std::string(local.name->view()) + ")";
        }
    }
    return {};
}

std::string globalLabel(const VModule& module, uint32_t index) {
    // The index comes from an instruction operand, so it is tested before the name is fetched.
    if (index >= module.globalCount()) return {};
    VString* name = module.globalName(index);
    if (!name || name->byteLength() == 0) return {};
    return "(" + std::string(name->view()) + ")";
}

std::string upvalueName(const CodeBlock& code, uint32_t index) {
    // Unlike locals, upvalues have no range of instructions here: one entry names the index for
    // the whole block.
    for (const UpvalueInfo& upvalue : code.upvalues) {
        if (upvalue.index == index) {
            if (!upvalue.name || upvalue.name->byteLength() == 0) return {};
            return "(" + std::string(upvalue.name->view()) + ")";
        }
    }
    return {};
}

// Characters of UTF-8 text: the bytes that are not continuation bytes.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx. The letter é is C3 A9: C3 masks to C0 and counts,
    // A9 masks to 80 and does not, so the two bytes make one character.
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

DisModule::DisModule(VirtualMachine& machine) : VModule(machine, "dis") {}

void DisModule::registerNatives() { NativeTableBuilder(*this).method("disassemble", &DisModule::disassemble); }

Value DisModule::disassemble(const Value& value) {
    // The whole dump is made before the first line goes out, so a value of the wrong kind fails
    // with nothing printed.
    for (const std::string& line : dump(value)) println(line);
    return Value();
}

void DisModule::println(const std::string& line) {
    IOModule* io = registry().io();
    // The writer is looked up by name among io's globals for each line, so the output goes to the
    // value the global holds at that moment.
    std::optional<uint32_t> index = io->findGlobal(registry().intern("stdout"));
    AutoValue out(index ? io->globalValue(*index) : Value());
    AutoValue text(Value::object(VString::make(registry(), line)));
    CallBuilder::forPrintln(machine(), out.get()).addArgument(text.get()).invoke().release();
}

std::string DisModule::instructionLine(const CodeBlock& code, const VModule& module, uint32_t n) {
    char mark = ' ';
    // The first handler entry that starts its try or catch at n sets the mark, and later entries
    // are not looked at. When both starts of that entry fall on n, T wins.
    for (const HandlerEntry& h : code.handlers) {
        if (h.tryStart == n || h.catchStart == n) {
            mark = h.tryStart == n ? 'T' : 'C';
            break;
        }
    }
    std::ostringstream text;
    // Indexes below 1000 are padded to four columns: 7 gets three spaces, 42 two and 123 one.
    // Larger ones get none, so beyond 9999 the text moves to the right.
    text << mark << std::string(n < 10 ? 3 : n < 100 ? 2 : n < 1000 ? 1 : 0, ' ') << n << ": ";
    const uint32_t word = code.instructions[n];
    // The low eight bits are the opcode; operandOf extracts the operand from the same word.
    const uint32_t op = word & 0xFF;
    const uint32_t operand = operandOf(word);
    // Instructions of two words keep their second operand in the word that follows. It is read for
    // every instruction but shown only by the cases that use it, and at the last word it is 0 so
    // that the read stays inside the array.
    const uint32_t next = n + 1 < code.instructions.size() ? operandOf(code.instructions[n + 1]) : 0;
    // An opcode beyond the table must not index kOpcodeInfo, so just its number is shown.
    if (op >= kOpcodeCount) {
        text << "(UNKNOWN OPCODE " << op;
    } else {
        text << kOpcodeInfo[op].name;
        switch (static_cast<Opcode>(op)) {
            case OP_MODIFY:
                text << " modifier:" << operand;
                break;
            case OP_MEMBER_GET:
            case OP_MEMBER_GET_KEEP_SWAP:
            case OP_PUSH_VALUE:
                text << " idx:" << operand;
                break;
            case OP_INDEX_LINK:
            case OP_INDEX_ASSG:
                // These two opcodes pack a count and a mask into the one word, so the plain
                // operand is not printed.
                text << " nb_regs:" << keyCountOf(word) << " mask: " << keyMaskOf(word);
                break;
            case OP_LOCAL_INDEX_MANIP:
            case OP_LOCAL_ASSG:
            case OP_LOCAL_LINK:
            case OP_LOCAL_PUSH:
            case OP_LOCAL_NIL_PUSH:
                text << " idx:" << operand << " " << localName(code, operand, n);
                break;
            case OP_GLOBAL_INDEX_MANIP:
            case OP_GLOBAL_ASSG:
            case OP_GLOBAL_LINK:
            case OP_GLOBAL_PUSH:
            case OP_GLOBAL_NIL_PUSH:
                text << " idx:" << operand << " " << globalLabel(module, operand);
                break;
            case OP_CREATE_LAMBDA:
                text << " cs:" << operand << " nb_upvalues:" << next;
                break;
            case OP_PUSH_UPVALUE:
                text << " idx:" << operand << " " << upvalueName(code, operand);
                break;
            case OP_CALL:
                text << " nb_args:" << operand;
                break;
            case OP_DUP_N:
                text << " nb:" << operand;
                break;
            case OP_PUSH_INT:
                text << " value:" << operand;
                break;
            case OP_FILL_LOCAL_NIL:
                text << " from:" << operand << " nb_regs:" << next;
                break;
            case OP_FOR:
                text << " ptr:" << operand << " idx:" << next << " " << localName(code, next, n);
                break;
            case OP_FOR_EX:
                // Just the first of the two loop registers is encoded; the second is its
                // neighbour. With next 3 the line shows registers 3 and 4.
                text << " ptr:" << operand << " idx:" << next << " " << localName(code, next, n) << ","
                     << next + 1 << " " << localName(code, next + 1, n);
                break;
            case OP_GOTO:
            case OP_BRANCH_TRUE:
            case OP_BRANCH_FALSE:
            case OP_JUMP_IF_TRUE:
            case OP_JUMP_IF_FALSE:
            case OP_JUMP_POP_IF_TRUE:
            case OP_JUMP_POP_IF_FALSE:
                text << " ptr:" << operand;
                break;
            case OP_POP_GOTO:
                text << " ptr:" << operand << " nb regs:" << next;
                break;
            case OP_LOCAL_ADD_INT:
            case OP_LOCAL_SUB_INT:
                text << " idx:" << operand << " " << localName(code, operand, n) << " value:" << next;
                break;
            case OP_LOCAL_ADD_LOCAL:
                text << " idx:" << operand << " " << localName(code, operand, n) << " idx:" << next << " "
                     << localName(code, next, n);
                break;
            case OP_FOR_LOOP:
                text << " ptr:" << operand << " idx:" << next << " " << localName(code, next, n);
                break;
            default:
                // The remaining opcodes are shown by name alone.
                break;
        }
    }
    std::string line = text.str();
    // Names can hold multi-byte letters, so the width is counted in characters; a byte count would
    // pad such lines too little. A text of 60 characters gets 8 spaces, and one of 68 or more is
    // left whole with the line note right behind it.
    size_t width = characterCount(line);
    if (width < kLineColumn) line.append(kLineColumn - width, ' ');
    // The table of source lines is indexed like the instructions, one entry per word position.
    line += "; line=" + std::to_string(code.lines[n]);
    return line;
}

std::vector<std::string> DisModule::dump(const Value& value) {
    std::vector<std::string> lines;
    // The test for a reference comes before the call kind in each branch, so plain numbers and nil
    // fall through to the error at the end.
    if (value.isReference() && value.callKind() == kUserCall) {
        auto* function = value.as<VUserFunction>();
        const CodeBlock& code = *function->code();
        const VModule& module = *function->module();
        std::ostringstream head;
        head << "Content of " << function->name()->view() << " (module '" << module.name() << "'):";
        lines.push_back(head.str());
        lines.push_back("  " + std::to_string(code.instructions.size()) + " instruction(s), " +
                        std::to_string(code.nbLocals) + " local variable(s), " + std::to_string(code.nbUpvalues) +
                        " upvalue(s)");
        lines.push_back("  file: " + std::string(code.file ? code.file->view() : "") + ", instruction size: 4 bytes");
        // The loop header has no step because instructions differ in length; the body advances n.
        for (uint32_t n = 0; n < code.instructions.size();) {
            lines.push_back(instructionLine(code, module, n));
            uint32_t op = code.instructions[n] & 0xFF;
            // The operand words are skipped so that they are not decoded as opcodes: a two-word
            // instruction at 5 is followed by the one at 7. An unknown opcode has no known length
            // and counts as one word.
            n += op < kOpcodeCount ? kOpcodeInfo[op].words : 1;
        }
        lines.emplace_back();
        lines.emplace_back("Exception handlers: ");
        if (code.handlers.empty()) lines.emplace_back("  (none)");
        for (const HandlerEntry& h : code.handlers) {
            // The positions are instruction indexes, the same numbers that open the instruction
            // lines, so they can be found there beside the marks T and C.
            lines.push_back("  try: " + std::to_string(h.tryStart) + ", catch: " + std::to_string(h.catchStart) +
                            ", exceptionIdx: " + std::to_string(h.exceptionIdx));
        }
        return lines;
    }
    if (value.isReference() && value.callKind() == kNativeCall) {
        auto* function = value.as<VNativeFunction>();
        std::ostringstream head;
        head << "Native function " << function->name()->view() << " (module '"
             << (function->module() ? function->module()->name() : std::string()) << "'):";
        lines.push_back(head.str());
        std::ostringstream address;
        address << "  entry point: " << static_cast<const void*>(function);
        lines.push_back(address.str());
        return lines;
    }
    if (value.isReference() && value.type() == registry().core().moduleType()) {
        auto* module = value.as<VModule>();
        lines.push_back("Module '" + module->name() + "':");
        lines.push_back(" " + std::to_string(module->globalCount()) + " global register(s)");
        for (uint32_t i = 0; i < module->globalCount(); ++i) {
            VString* name = module->globalName(i);
            // Nameless registers are listed too, so the numbers run without gaps and agree with
            // the idx of the global instructions.
            std::string shown = name && name->byteLength() > 0 ? std::string(name->view()) : "(no name)";
            lines.push_back("    #" + std::to_string(i) + " : " + shown + ", type : " +
                            module->globalValue(i).typeName());
        }
        return lines;
    }
    throw KernelError(QZ_ERROR_MODELER, "A module or a function is expected");
}

}  // namespace tarvek::qzp
