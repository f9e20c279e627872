/*
 * Finds a readable name for an operand of an instruction by reading the bytecode, without running
 * it. operandName turns an operand index into a stack depth, findMaker walks backwards to the
 * instruction that pushed that value, and slotName and keyText describe what it pushed. The last
 * two call each other for indexed elements, moving to earlier instructions as they go. An empty
 * string means that no name could be established, and it is passed up through the callers.
 */
#include "modeler/OperandNames.h"

#include <algorithm>
#include <vector>

#include "modeler/ModuleRegistry.h"
#include "modeler/VModule.h"
#include "modeler/VirtualMachine.h"

namespace tarvek::qzp {

namespace {

std::string quoted(const char* kind, std::string_view name) {
    // An unnamed item yields no text at all, rather than a kind followed by empty quotes.
    if (name.empty()) return {};
    return std::string(kind) + " '" + std::string(name) + "'";
}

// The instruction's jump target, when it has one.
bool jumpTarget(const CodeBlock& code, uint32_t position, uint32_t& target) {
    const uint32_t word = code.instructions[position];
    const Opcode op = opcodeOf(word);
    // The two-word formats listed here also carry the target in their first word, so this word is
    // enough.
    switch (kOpcodeInfo[op].format) {
        case OperandFormat::kPtr:
        case OperandFormat::kPtrNbRegs:
        case OperandFormat::kPtrIdx:   // a loop's exit
        case OperandFormat::kBodyIdx:  // a loop's body, jumped back to
            target = operandOf(word);
            return true;
        default:
            return false;
    }
}

// Control does not go on to the next instruction.
bool endsFlow(Opcode op) {
    // Conditional branches and loop steps are left out because they can fall through.
    return op == OP_GOTO || op == OP_POP_GOTO || op == OP_RETURN || op == OP_THROW || op == OP_RETHROW;
}

}  // namespace

// A register can serve several variables in turn, so the position decides which one is meant. The
// range is half open: from 4 to 10 covers position 9 but not 10.
std::string OperandNames::localName(uint32_t reg, uint32_t position) const {
    for (const LocalInfo& local : code_.locals) {
        if (local.reg == reg && local.from <= position && position < local.to && local.name) {
            return quoted("variable", local.name->view());
        }
    }
    return {};
}

// Depth 1 is the top of the stack just before the instruction at position. On success maker is the
// instruction that pushed the value, and need says which of its results it is, again counted from
// the top. Gives up wherever the straight-line history is uncertain.
bool OperandNames::findMaker(uint32_t position, uint32_t depth, uint32_t& maker, uint32_t& need) const {
    const std::vector<uint32_t>& words = code_.instructions;
    if (position >= words.size()) return false;
    // Where the instructions start, and which of them a jump or a handler
    // may reach from elsewhere.
    std::vector<uint32_t> starts;
    // One extra element, because a jump may target the position just past the last instruction.
    std::vector<bool> reached(words.size() + 1, false);
    for (uint32_t p = 0; p < words.size();) {
        starts.push_back(p);
        uint32_t target;
        if (jumpTarget(code_, p, target) && target <= words.size()) reached[target] = true;
        const Opcode op = opcodeOf(words[p]);
        // Decoding has to run forward from 0: seen from behind, the second word of an instruction
        // cannot be told from an opcode.
        p += op < kOpcodeCount ? kOpcodeInfo[op].words : 1;
    }
    for (const HandlerEntry& h : code_.handlers) {
        if (h.catchStart <= words.size()) reached[h.catchStart] = true;
    }
    auto at = std::lower_bound(starts.begin(), starts.end(), position);
    // A position inside a two-word instruction is refused.
    if (at == starts.end() || *at != position) return false;
    need = depth;
    for (auto it = at; it != starts.begin();) {
        const uint32_t next = *it;
        // If control can arrive here from elsewhere, the value may have been pushed on another
        // path, so the preceding instruction proves nothing.
        if (reached[next]) return false;
        --it;
        const uint32_t p = *it;
        const Opcode op = opcodeOf(words[p]);
        if (op >= kOpcodeCount || endsFlow(op)) return false;
        const OpcodeInfo& info = kOpcodeInfo[op];
        // Counts that depend on the operand are not worked out, so the walk stops at a call, for
        // example.
        if (info.pops < 0 || info.pushes < 0) return false;
        const auto pushes = static_cast<uint32_t>(info.pushes);
        if (op == OP_SWAP && need <= 2) {
            // A swap exchanges depths 1 and 2; deeper values pass through the general case below
            // unchanged.
            need = 3 - need;
            continue;
        }
        if (need > pushes) {
            // The value lay beneath this instruction's results, so undo its effect. For a + b * c,
            // the left operand of the ADD starts at depth 2; undoing MUL gives 2 - 1 + 2 = 3, the
            // pushes of c and b bring it to 1, and the push of a is the maker.
            need = need - pushes + static_cast<uint32_t>(info.pops);
            continue;
        }
        maker = p;
        return true;
    }
    return false;
}

std::string OperandNames::slotName(uint32_t position, uint32_t depth) const {
    uint32_t p = 0;
    uint32_t need = 0;
    if (!findMaker(position, depth, p, need)) return {};
    const Opcode op = opcodeOf(code_.instructions[p]);
    const uint32_t operand = operandOf(code_.instructions[p]);
    switch (op) {
        case OP_GLOBAL_PUSH:
            return operand < module_.globalCount() ? quoted("variable", module_.globalName(operand)->view())
                                                   : std::string();
        case OP_GLOBAL_NIL_PUSH:  // the variable, then the nil receiver
            return need == 2 && operand < module_.globalCount()
                       ? quoted("variable", module_.globalName(operand)->view())
                       : std::string();
        case OP_LOCAL_PUSH:
            // Looked up at the push, where the register was read, not at the instruction that uses
            // the value.
            return localName(operand, p);
        case OP_LOCAL_NIL_PUSH:
            // Depth 1 is the nil receiver, which has no name.
            return need == 2 ? localName(operand, p) : std::string();
        case OP_PUSH_UPVALUE:
            for (const UpvalueInfo& u : code_.upvalues) {
                if (u.index == operand && u.name) return quoted("variable", u.name->view());
            }
            return {};
        case OP_MEMBER_GET:
        case OP_MEMBER_GET_KEEP_SWAP: {  // the member, then the object
            if (op == OP_MEMBER_GET_KEEP_SWAP && need != 2) return {};
            if (operand >= machine_.constantCount()) return {};
            const Value& name = machine_.constant(operand);
            // The type is checked first because the constant is then read as a string.
            if (!name.isReference() || name.type() != module_.registry().stringType()) return {};
            return quoted("member", name.as<VString>()->view());
        }
        case OP_INDEX_GET: {  // container[key]: named after the container
            // Before the INDEX_GET the key is on top and the container below it. With local a,
            // a[3] gives "variable 'a' at key 3"; if the key is unknown, "an element of variable
            // 'a'".
            std::string container = slotName(p, 2);
            if (container.empty()) return {};
            std::string key = keyText(p, 1);
            return key.empty() ? "an element of " + container : container + " at key " + key;
        }
        default:
            return {};
    }
}

// Literal keys appear as their value, and other keys fall back to the name slotName finds.
std::string OperandNames::keyText(uint32_t position, uint32_t depth) const {
    uint32_t p = 0;
    uint32_t need = 0;
    if (!findMaker(position, depth, p, need)) return {};
    const uint32_t word = code_.instructions[p];
    switch (opcodeOf(word)) {
        case OP_PUSH_INT:
            return std::to_string(operandOf(word));
        case OP_NEG: {  // a negative literal: its number, then the negation
            uint32_t q = 0;
            // PUSH_INT holds no sign, so -5 arrives as PUSH_INT 5 followed by NEG; a negated
            // non-literal gets no text.
            if (!findMaker(p, 1, q, need) || opcodeOf(code_.instructions[q]) != OP_PUSH_INT) return {};
            return "-" + std::to_string(operandOf(code_.instructions[q]));
        }
        case OP_PUSH_VALUE: {
            if (operandOf(word) >= machine_.constantCount()) return {};
            const Value& constant = machine_.constant(operandOf(word));
            if (constant.isInt()) return std::to_string(constant.i);
            if (constant.isReference() && constant.type() == module_.registry().stringType()) {
                return "\"" + std::string(constant.as<VString>()->view()) + "\"";
            }
            return {};
        }
        default:
            // Passes the original position and depth, since slotName repeats the search itself.
            return slotName(position, depth);
    }
}

std::string OperandNames::operandName(uint32_t position, uint32_t index) const {
    const std::vector<uint32_t>& words = code_.instructions;
    if (position >= words.size()) return {};
    const Opcode op = opcodeOf(words[position]);
    switch (op) {
        case OP_LOCAL_ADD_INT:
        case OP_LOCAL_SUB_INT:
            // The fused instructions pop nothing and read their registers directly, so the name
            // comes from the operand word. Index 1 is the integer constant, which has no name.
            return index == 0 ? localName(operandOf(words[position]), position) : std::string();
        case OP_LOCAL_ADD_LOCAL:
            if (position + 1 >= words.size()) return {};
            return localName(index == 0 ? operandOf(words[position]) : operandOf(words[position + 1]), position);
        default:
            break;
    }
    // Also rejects the -1 of operand-dependent counts, before the cast to unsigned.
    if (op >= kOpcodeCount || kOpcodeInfo[op].pops <= 0) return {};
    const auto pops = static_cast<uint32_t>(kOpcodeInfo[op].pops);
    if (index >= pops) return {};
    // Index 0 is the operand pushed first and so the deepest: for SUB, index 0 is depth 2 and
    // index 1 is depth 1.
    return slotName(position, pops - index);
}

}  // namespace tarvek::qzp
