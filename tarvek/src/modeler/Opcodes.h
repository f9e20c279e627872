#pragma once

#include <cstdint>

namespace tarvek::qzp {

// Operand formats of the instruction set, as the disassembler labels them.
enum class OperandFormat : uint8_t {
    kNone,
    kPtr,         // jump target
    kIdx,         // register, global, constant or upvalue index
    kNbArgs,      // arguments of a call
    kNb,          // count of values
    kModifier,    // 0 minimize, 1 maximize, 2 constraint
    kValue,       // integer constant 0 .. 2^24 - 1
    kMaskNbRegs,  // 16-bit key mask and 8-bit key count
    kCsNbUpvalues,   // two words: code block, captured values
    kFromNbRegs,     // two words: first register, register count
    kPtrNbRegs,      // two words: jump target, values dropped
    kPtrIdx,         // two words: loop exit, register
    kIdxValue,       // two words: register, integer constant 0 .. 2^24 - 1
    kIdxIdx,         // two words: register updated, register read
    kBodyIdx,        // two words: loop body, register
};

// The instruction set, defined once: X(name, words, operand format, values
// popped, values pushed); -1 marks a count that depends on the operand.
// The last four fuse frequent sequences the compiler would otherwise emit:
// OP_LOCAL_ADD_INT r; c is LOCAL_PUSH r, PUSH_INT c, ADD, LOCAL_ASSG r (a
// compound "r += c"; OP_LOCAL_SUB_INT the same with SUB); OP_LOCAL_ADD_LOCAL
// r; q is "r += q" for two registers; OP_FOR_LOOP body; r closes a for loop:
// the step of OP_FOR, jumping back to the body when the iterator gives a
// value, dropping the iterator and going on when it is exhausted.
#define QZP_OPCODES(X)                                          \
    X(OP_AND, 1, kNone, 2, 1)                                   \
    X(OP_OR, 1, kNone, 2, 1)                                    \
    X(OP_NOT, 1, kNone, 1, 1)                                   \
    X(OP_TERNARY, 1, kNone, 3, 1)                               \
    X(OP_ADD, 1, kNone, 2, 1)                                   \
    X(OP_SUB, 1, kNone, 2, 1)                                   \
    X(OP_MUL, 1, kNone, 2, 1)                                   \
    X(OP_DIV, 1, kNone, 2, 1)                                   \
    X(OP_MOD, 1, kNone, 2, 1)                                   \
    X(OP_POS, 1, kNone, 1, 1)                                   \
    X(OP_NEG, 1, kNone, 1, 1)                                   \
    X(OP_LT, 1, kNone, 2, 1)                                    \
    X(OP_GT, 1, kNone, 2, 1)                                    \
    X(OP_LEQ, 1, kNone, 2, 1)                                   \
    X(OP_GEQ, 1, kNone, 2, 1)                                   \
    X(OP_EQ, 1, kNone, 2, 1)                                    \
    X(OP_NEQ, 1, kNone, 2, 1)                                   \
    X(OP_IS, 1, kNone, 2, 1)                                    \
    X(OP_IS_NIL, 1, kNone, 1, 1)                                \
    X(OP_IS_INT, 1, kNone, 1, 1)                                \
    X(OP_IS_DOUBLE, 1, kNone, 1, 1)                             \
    X(OP_TYPEOF, 1, kNone, 1, 1)                                \
    X(OP_MODIFY, 1, kModifier, 1, 0)                            \
    X(OP_RETURN, 1, kNone, 1, 0)                                \
    X(OP_INDEX_GET, 1, kNone, 2, 1)                             \
    X(OP_MEMBER_GET, 1, kIdx, 1, 1)                             \
    X(OP_MEMBER_GET_KEEP_SWAP, 1, kIdx, 1, 2)                   \
    X(OP_INDEX_LINK, 1, kMaskNbRegs, -1, 0)                     \
    X(OP_INDEX_ASSG, 1, kMaskNbRegs, -1, 0)                     \
    X(OP_LOCAL_INDEX_MANIP, 1, kIdx, 0, 0)                      \
    X(OP_GLOBAL_INDEX_MANIP, 1, kIdx, 0, 0)                     \
    X(OP_CREATE_LAMBDA, 2, kCsNbUpvalues, -1, 1)                \
    X(OP_PUSH_UPVALUE, 1, kIdx, 0, 1)                           \
    X(OP_CALL, 1, kNbArgs, -1, 1)                               \
    X(OP_CALL_VARIADIC, 1, kNone, 1, 1)                         \
    X(OP_INIT_VARIADIC, 1, kNone, 0, 0)                         \
    X(OP_PUSH_VARIADIC, 1, kNone, 1, 0)                         \
    X(OP_DUP_N, 1, kNb, -1, -1)                                 \
    X(OP_POP, 1, kNone, 1, 0)                                   \
    X(OP_SWAP, 1, kNone, 2, 2)                                  \
    X(OP_NOOP, 1, kNone, 0, 0)                                  \
    X(OP_MAP, 1, kNone, 0, 1)                                   \
    X(OP_MAP_SET, 1, kNone, 3, 1)                               \
    X(OP_MAP_ADD, 1, kNone, 2, 1)                               \
    X(OP_LOCAL_ASSG, 1, kIdx, 1, 0)                             \
    X(OP_GLOBAL_ASSG, 1, kIdx, 1, 0)                            \
    X(OP_LOCAL_LINK, 1, kIdx, 1, 0)                             \
    X(OP_GLOBAL_LINK, 1, kIdx, 1, 0)                            \
    X(OP_LOCAL_PUSH, 1, kIdx, 0, 1)                             \
    X(OP_LOCAL_NIL_PUSH, 1, kIdx, 0, 2)                         \
    X(OP_GLOBAL_PUSH, 1, kIdx, 0, 1)                            \
    X(OP_GLOBAL_NIL_PUSH, 1, kIdx, 0, 2)                        \
    X(OP_PUSH_VALUE, 1, kIdx, 0, 1)                             \
    X(OP_PUSH_INT, 1, kValue, 0, 1)                             \
    X(OP_PUSH_NIL, 1, kNone, 0, 1)                              \
    X(OP_FILL_LOCAL_NIL, 2, kFromNbRegs, 0, 0)                  \
    X(OP_RANGE, 1, kNone, 2, 1)                                 \
    X(OP_ITERATOR, 1, kNone, 1, 1)                              \
    X(OP_FOR, 2, kPtrIdx, -1, -1)                               \
    X(OP_FOR_EX, 2, kPtrIdx, -1, -1)                            \
    X(OP_GOTO, 1, kPtr, 0, 0)                                   \
    X(OP_POP_GOTO, 2, kPtrNbRegs, -1, 0)                        \
    X(OP_BRANCH_TRUE, 1, kPtr, 1, 0)                            \
    X(OP_BRANCH_FALSE, 1, kPtr, 1, 0)                           \
    X(OP_JUMP_IF_TRUE, 1, kPtr, 1, 1)                           \
    X(OP_JUMP_IF_FALSE, 1, kPtr, 1, 1)                          \
    X(OP_JUMP_POP_IF_TRUE, 1, kPtr, 1, -1)                      \
    X(OP_JUMP_POP_IF_FALSE, 1, kPtr, 1, -1)                     \
    X(OP_THROW, 1, kNone, 1, 0)                                 \
    X(OP_RETHROW, 1, kNone, 1, 0)                               \
    X(OP_LOCAL_ADD_INT, 2, kIdxValue, 0, 0)                     \
    X(OP_LOCAL_SUB_INT, 2, kIdxValue, 0, 0)                     \
    X(OP_LOCAL_ADD_LOCAL, 2, kIdxIdx, 0, 0)                     \
    X(OP_FOR_LOOP, 2, kBodyIdx, -1, -1)

enum Opcode : uint8_t {
#define QZP_OPCODE_ENUM(name, words, format, pops, pushes) name,
    QZP_OPCODES(QZP_OPCODE_ENUM)
#undef QZP_OPCODE_ENUM
    kOpcodeCount
};
static_assert(kOpcodeCount == 74);

struct OpcodeInfo {
    const char* name;
    uint8_t words;
    OperandFormat format;
    int8_t pops;
    int8_t pushes;
};

inline constexpr OpcodeInfo kOpcodeInfo[kOpcodeCount] = {
#define QZP_OPCODE_INFO(name, words, format, pops, pushes) {#name, words, OperandFormat::format, pops, pushes},
    QZP_OPCODES(QZP_OPCODE_INFO)
#undef QZP_OPCODE_INFO
};

// Instruction word: the opcode in bits 0-7, the 24-bit operand in bits 8-31.
inline constexpr uint32_t kMaxOperand = 0xFFFFFF;
inline constexpr uint32_t instructionWord(Opcode op, uint32_t operand) { return op | (operand << 8); }
inline constexpr Opcode opcodeOf(uint32_t word) { return static_cast<Opcode>(word & 0xFF); }
inline constexpr uint32_t operandOf(uint32_t word) { return word >> 8; }
// OP_INDEX_ASSG and OP_INDEX_LINK: key mask in bits 8-23, key count in 24-31.
inline constexpr uint32_t keyMaskOf(uint32_t word) { return (word >> 8) & 0xFFFF; }
inline constexpr uint32_t keyCountOf(uint32_t word) { return word >> 24; }

}  // namespace tarvek::qzp
