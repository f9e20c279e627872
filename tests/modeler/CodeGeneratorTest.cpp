/*
 * Compiles short source programs and compares the resulting instructions, constants, local
 * records, exception handlers and error messages with exact expectations; some functions are also
 * run. wordsOf compiles into a fresh module and keeps it in module_, from which block() and
 * lambdaWords() read, so these refer to the latest wordsOf call. The expected lists have one entry
 * per instruction, while jump targets, line tables and local ranges count code words. An
 * instruction with an extension word takes two, so a target can be larger than the position in the
 * list.
 */
#include <string>
#include <vector>

#include "modeler/QzpWords.h"
#include "../support/QzpSourceSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpSourceTest;
using Words = std::vector<std::string>;

class CodeGeneratorTest : public QzpSourceTest {
protected:
    // Compiles the source into a fresh module and returns the words of its
    // function f.
    Words wordsOf(const std::string& source, const char* name = "f") {
        // Set before compiling, because both the compile and the later block() calls use it. The
        // fresh module makes the numbering of globals start over for each source.
        module_ = freshModule();
        compile(source, module_);
        return programGlobals(words(code(name, module_), module_));
    }
    // The words with the program's own globals numbered from 0: a module made
    // from source code starts with the global functions.
    static Words programGlobals(Words w) {
        // Subtracts the number of built-in functions from the index in each global instruction.
        // With N of them, "OP_GLOBAL_PUSH idx:N+1 (h)" becomes "OP_GLOBAL_PUSH idx:1 (h)", and
        // expectations survive a change of N. The index must be at least N: a reference to a
        // built-in function would wrap round in size_t to a huge number.
        for (std::string& word : w) {
            size_t at = word.find(" idx:");
            // Local and constant indexes are left alone, as are words without an index.
            if (word.rfind("OP_GLOBAL", 0) != 0 || at == std::string::npos) continue;
            size_t end = word.find(' ', at + 5);
            // The 5 is the length of " idx:". When no space follows the number, end is npos and
            // both substr and replace simply run to the end of the word.
            size_t index = std::stoul(word.substr(at + 5, end - at - 5));
            word.replace(at + 5, end - at - 5, std::to_string(index - kGlobalFunctionNames.size()));
        }
        return w;
    }
    const CodeBlock& block(const char* name = "f") { return code(name, module_); }
    // The code block of the lambda created by the first OP_CREATE_LAMBDA of f.
    const CodeBlock& lambda(const CodeBlock& outer) {
        // The operand is the number under which the runtime keeps the lambda's block. The block
        // passed in may belong to a lambda itself, which is how the tests reach a lambda two
        // levels down.
        for (uint32_t w : outer.instructions) {
            if (opcodeOf(w) == OP_CREATE_LAMBDA) return *rt().codeBlock(operandOf(w));
        }
        throw std::runtime_error("no lambda");
    }
    Words lambdaWords(const CodeBlock& outer) { return programGlobals(words(lambda(outer), module_)); }
    // "name reg from..to" of each local record, in order.
    static Words locals(const CodeBlock& b) {
        // The printed range runs from the first code word at which the register holds the variable
        // to the word just past its scope.
        Words out;
        for (const LocalInfo& l : b.locals) {
            out.push_back(std::string(l.name->view()) + " " + std::to_string(l.reg) + " " + std::to_string(l.from) +
                          ".." + std::to_string(l.to));
        }
        return out;
    }

    // Null until the first wordsOf, so a test must call that before block(), lambdaWords() or a
    // compile into module_.
    VModule* module_ = nullptr;
};

// The function of the statement-compilation reference: s = 0, a loop over
// i in 1..n adding i to s, then return s.
TEST_F(CodeGeneratorTest, ReferenceFunction) {
    // The list has 14 instructions but the block has 18 words: OP_FOR, OP_LOCAL_ADD_LOCAL,
    // OP_FOR_LOOP and OP_FILL_LOCAL_NIL take two each. The loop body therefore starts at word 8,
    // the target of OP_FOR_LOOP, and the exit target 12 is the instruction that clears i.
    Words w = wordsOf("function f(n) {\n  local s = 0;\n  for [i in 1..n] s += i;\n  return s;\n}");
    // s += i is one fused update; the loop's end repeats the step of OP_FOR
    // and jumps back to the body.
    EXPECT_EQ(w, (Words{"OP_PUSH_INT value:0", "OP_LOCAL_ASSG idx:2 (s)", "OP_PUSH_INT value:1",
                        "OP_LOCAL_PUSH idx:1 (n)", "OP_RANGE", "OP_ITERATOR", "OP_FOR ptr:12 idx:3 (i)",
                        "OP_LOCAL_ADD_LOCAL idx:2 (s) idx:3 (i)", "OP_FOR_LOOP ptr:8 idx:3 (i)",
                        "OP_FILL_LOCAL_NIL from:3 nb_regs:1", "OP_LOCAL_PUSH idx:2 (s)", "OP_RETURN", "OP_PUSH_NIL",
                        "OP_RETURN"}));
    // Register 0 holds this, arguments follow, then locals. Records appear as scopes close, so the
    // loop variable comes first; i ends at 14, after the two-word clear at 12.
    EXPECT_EQ(locals(block()), (Words{"i 3 2..14", "s 2 0..16", "n 1 0..18", "this 0 0..18"}));
    // The register count includes this, while the argument count below does not.
    EXPECT_EQ(block().nbLocals, 4u);
    EXPECT_EQ(block().nbArgs, 1u);
    EXPECT_EQ(block().instructions.size(), 18u);
    EXPECT_EQ(block().lines.size(), 18u);
    EXPECT_EQ(block().lines[0], 2u);   // local s = 0
    EXPECT_EQ(block().lines[10], 3u);  // the loop's end
    EXPECT_EQ(block().lines[11], 3u);  // and its extension word
    EXPECT_EQ(block().lines[16], 5u);  // the final return, at '}'
    EXPECT_TRUE(block().handlers.empty());
    EXPECT_TRUE(block().upvalues.empty());
    EXPECT_EQ(callGlobal(*module_, "f", {Value::integer(10)}).i, 55);
}

TEST_F(CodeGeneratorTest, LiteralsAndConstants) {
    // Must be read before compiling: the constants the source adds are then numbered c, c + 1 and
    // so on, whatever the machine already holds.
    uint32_t c = static_cast<uint32_t>(vm.constantCount());
    Words w = wordsOf("function f() { a = 16777215; a = 16777216; a = -3; a = {-3: 1, k = 2}; a = \"s\"; a = \"s\"; "
                      "a = 2.5; a = nil; a = true; a = false; }");
    auto pv = [&](uint32_t k) { return "OP_PUSH_VALUE idx:" + std::to_string(c + k); };
    // An integer up to 16777215, which is 2^24 - 1, fits in the instruction's operand; 16777216
    // needs a constant. As an expression, -3 is a push of 3 and a negation, but as a map key it is
    // a single constant. true and false are pushed as 1 and 0.
    EXPECT_EQ(w, (Words{"OP_PUSH_INT value:16777215", "OP_GLOBAL_ASSG idx:0 (a)", pv(0), "OP_GLOBAL_ASSG idx:0 (a)",
                        "OP_PUSH_INT value:3", "OP_NEG", "OP_GLOBAL_ASSG idx:0 (a)", "OP_MAP", pv(1),
                        "OP_PUSH_INT value:1", "OP_MAP_SET", pv(2), "OP_PUSH_INT value:2", "OP_MAP_SET",
                        "OP_GLOBAL_ASSG idx:0 (a)", pv(3), "OP_GLOBAL_ASSG idx:0 (a)", pv(4),
                        "OP_GLOBAL_ASSG idx:0 (a)", pv(5), "OP_GLOBAL_ASSG idx:0 (a)", "OP_PUSH_NIL",
                        "OP_GLOBAL_ASSG idx:0 (a)", "OP_PUSH_INT value:1", "OP_GLOBAL_ASSG idx:0 (a)",
                        "OP_PUSH_INT value:0", "OP_GLOBAL_ASSG idx:0 (a)", "OP_PUSH_NIL", "OP_RETURN"}));
    EXPECT_EQ(vm.constant(c).i, 16777216);
    EXPECT_EQ(vm.constant(c + 1).i, -3);
    EXPECT_EQ(text(vm.constant(c + 2)), "k");  // a key written as a name is a string
    EXPECT_NE(vm.constant(c + 3).ref, nullptr);
    EXPECT_EQ(vm.constant(c + 3).ref, vm.constant(c + 4).ref);  // one interned string, two entries
    EXPECT_EQ(vm.constant(c + 5).d, 2.5);
}

TEST_F(CodeGeneratorTest, ShortCircuitsAndConditional) {
    // When the jump is taken it passes over OP_OR at word 3 and leaves the left operand on the
    // stack as the result.
    EXPECT_EQ(wordsOf("function f(a, b) { return a || b; }"),
              (Words{"OP_LOCAL_PUSH idx:1 (a)", "OP_JUMP_IF_TRUE ptr:4", "OP_LOCAL_PUSH idx:2 (b)", "OP_OR",
                     "OP_RETURN", "OP_PUSH_NIL", "OP_RETURN"}));
    EXPECT_EQ(wordsOf("function f(a, b) { return a && b; }")[1], "OP_JUMP_IF_FALSE ptr:4");
    // The condition stays on the stack under the chosen value. After the swap it is on top, and
    // the popping jump drops it, leaving one value at word 9. OP_TERNARY is reached only when that
    // jump is not taken.
    EXPECT_EQ(wordsOf("function f(c, x, y) { return c ? x : y; }"),
              (Words{"OP_LOCAL_PUSH idx:1 (c)", "OP_JUMP_IF_FALSE ptr:5", "OP_LOCAL_PUSH idx:2 (x)", "OP_SWAP",
                     "OP_JUMP_POP_IF_TRUE ptr:9", "OP_LOCAL_PUSH idx:3 (y)", "OP_SWAP", "OP_JUMP_POP_IF_FALSE ptr:9",
                     "OP_TERNARY", "OP_RETURN", "OP_PUSH_NIL", "OP_RETURN"}));
    // A plain boolean condition runs one branch and leaves one value.
    compile("function g(c) { return c ? 10 : 20; } function h() { return (1 || undefinedCall()) + (0 && nope()); }",
            module_);
    EXPECT_EQ(callGlobal(*module_, "g", {Value::integer(1)}).i, 10);
    EXPECT_EQ(callGlobal(*module_, "g", {Value::integer(0)}).i, 20);
    // 1 + 0: neither undefinedCall nor nope is defined, so the result also shows that the right
    // operands are not run.
    EXPECT_EQ(callGlobal(*module_, "h").i, 1);
}

TEST_F(CodeGeneratorTest, Calls) {
    // Registers 1 and 2 belong to the arguments, so g gets 3. The value of a call used as a
    // statement is popped, which keeps the stack level.
    EXPECT_EQ(wordsOf("function f(a, b) { local g = 1; g(); }"),
              (Words{"OP_PUSH_INT value:1", "OP_LOCAL_ASSG idx:3 (g)", "OP_LOCAL_NIL_PUSH idx:3 (g)", "OP_CALL nb_args:0",
                     "OP_POP", "OP_PUSH_NIL", "OP_RETURN"}));
    // Stored in a variable first because C++ does not fix the order in which the two sides of the
    // comparison are evaluated, and compiling adds the constant for m.
    uint32_t c = static_cast<uint32_t>(vm.constantCount());
    EXPECT_EQ(wordsOf("function f(o) { o.m(1, 2); }"),
              (Words{"OP_LOCAL_PUSH idx:1 (o)", "OP_MEMBER_GET_KEEP_SWAP idx:" + std::to_string(c),
                     "OP_PUSH_INT value:1", "OP_PUSH_INT value:2", "OP_CALL nb_args:2", "OP_POP", "OP_PUSH_NIL",
                     "OP_RETURN"}));
    // A plain call has no receiver, so nil takes its place: together with the callee for a name,
    // as a separate OP_PUSH_NIL when the callee is itself the result of a call. Parentheses around
    // g change nothing.
    EXPECT_EQ(wordsOf("function f() { g(h(1)); (g)(); g()(); }"),
              (Words{"OP_GLOBAL_NIL_PUSH idx:0 (g)", "OP_GLOBAL_NIL_PUSH idx:1 (h)", "OP_PUSH_INT value:1",
                     "OP_CALL nb_args:1", "OP_CALL nb_args:1", "OP_POP", "OP_GLOBAL_NIL_PUSH idx:0 (g)",
                     "OP_CALL nb_args:0", "OP_POP", "OP_GLOBAL_NIL_PUSH idx:0 (g)", "OP_CALL nb_args:0", "OP_PUSH_NIL",
                     "OP_CALL nb_args:0", "OP_POP", "OP_PUSH_NIL", "OP_RETURN"}));
    // The statement a[i](x) passes through two split stretches; each action runs once.
    EXPECT_EQ(wordsOf("function f() { a[i](x); }"),
              (Words{"OP_GLOBAL_PUSH idx:0 (a)", "OP_GLOBAL_PUSH idx:1 (i)", "OP_INDEX_GET", "OP_PUSH_NIL",
                     "OP_GLOBAL_PUSH idx:2 (x)", "OP_CALL nb_args:1", "OP_POP", "OP_PUSH_NIL", "OP_RETURN"}));
    // The number of arguments is known only at run time, so each pass of the loop hands over one
    // value with OP_PUSH_VARIADIC and the call carries no count. The loop variable is cleared
    // before the call is made.
    EXPECT_EQ(wordsOf("function f() { a[i in s](i); }"),
              (Words{"OP_GLOBAL_NIL_PUSH idx:0 (a)", "OP_INIT_VARIADIC", "OP_PUSH_VARIADIC", "OP_GLOBAL_PUSH idx:1 (s)",
                     "OP_ITERATOR", "OP_FOR ptr:11 idx:1 (i)", "OP_LOCAL_PUSH idx:1 (i)", "OP_PUSH_VARIADIC",
                     "OP_FOR_LOOP ptr:7 idx:1 (i)", "OP_FILL_LOCAL_NIL from:1 nb_regs:1", "OP_CALL_VARIADIC", "OP_POP",
                     "OP_PUSH_NIL", "OP_RETURN"}));
    EXPECT_EQ(wordsOf("function f() {}"), (Words{"OP_PUSH_NIL", "OP_RETURN"}));
    // The closing push of nil and return are emitted even behind an explicit return.
    EXPECT_EQ(wordsOf("function f() { return 1; }"),
              (Words{"OP_PUSH_INT value:1", "OP_RETURN", "OP_PUSH_NIL", "OP_RETURN"}));
}

TEST_F(CodeGeneratorTest, LambdasAndUpvalues) {
    Words outer = wordsOf("function f() { local u = 1; local v = 2; return () => v + u + v; }");
    // The lambda's block number depends on what has been compiled before, so it is taken from the
    // compiled word itself. Word 6 is OP_CREATE_LAMBDA, as six one-word instructions precede it.
    EXPECT_EQ(outer, (Words{"OP_PUSH_INT value:1", "OP_LOCAL_ASSG idx:1 (u)", "OP_PUSH_INT value:2",
                            "OP_LOCAL_ASSG idx:2 (v)", "OP_LOCAL_PUSH idx:2 (v)", "OP_LOCAL_PUSH idx:1 (u)",
                            "OP_CREATE_LAMBDA cs:" + std::to_string(operandOf(block().instructions[6])) +
                                " nb_upvalues:2",
                            "OP_RETURN", "OP_PUSH_NIL", "OP_RETURN"}));
    const CodeBlock& inner = lambda(block());
    EXPECT_EQ(lambdaWords(block()),
              (Words{"OP_PUSH_UPVALUE idx:0 (v)", "OP_PUSH_UPVALUE idx:1 (u)", "OP_ADD", "OP_PUSH_UPVALUE idx:0 (v)",
                     "OP_ADD", "OP_RETURN", "OP_PUSH_NIL", "OP_RETURN"}));
    // The order of the records is not the order of the upvalues. v is used first and gets index 0,
    // u gets 1, but u is recorded first; its index field has to be used, not its place in the
    // list. v is read twice and captured once.
    ASSERT_EQ(inner.upvalues.size(), 2u);  // recorded in name order
    EXPECT_EQ(inner.upvalues[0].name->view(), "u");
    EXPECT_EQ(inner.upvalues[0].index, 1u);
    EXPECT_EQ(inner.nbUpvalues, 2u);
    EXPECT_EQ(inner.nbLocals, 1u);  // the hidden register 0
    Value made = callGlobal(*module_, "f");
    Value result;
    Value receiver;
    // The argument pointer points just past the receiver, which therefore sits directly below the
    // arguments even when there are none. The result is 2 + 1 + 2.
    vm.callFunction(result, made, &receiver + 1, 0);
    EXPECT_EQ(result.i, 5);

    // A lambda without captures; a lambda inside a lambda capturing an
    // outermost local: pushed by the outermost, relayed by the middle one.
    EXPECT_EQ(wordsOf("function f() { return x => x; }")[1], "OP_RETURN");
    // Compares the first 17 characters, opcode and space, because the block number after them
    // varies.
    EXPECT_EQ(words(block(), module_)[0].substr(0, 17), "OP_CREATE_LAMBDA ");
    EXPECT_NE(words(block(), module_)[0].find("nb_upvalues:0"), std::string::npos);
    wordsOf("function f(z) { return () => () => z; }");
    // Each level has to push the captured value for the lambda it creates: the outermost from its
    // register, the middle one from its own upvalue.
    EXPECT_EQ(words(block(), module_)[0], "OP_LOCAL_PUSH idx:1 (z)");
    EXPECT_EQ(lambdaWords(block())[0], "OP_PUSH_UPVALUE idx:0 (z)");
    EXPECT_EQ(words(lambda(lambda(block())), module_)[0], "OP_PUSH_UPVALUE idx:0 (z)");

    // An arrow lambda captures `this`; a function lambda has its own.
    wordsOf("function f() { return () => this; }");
    EXPECT_EQ(words(block(), module_)[0], "OP_LOCAL_PUSH idx:0 (this)");
    wordsOf("function f() { return function() { return this; }; }");
    // Register 0 of the inner function is its own this, so nothing is captured.
    EXPECT_EQ(lambdaWords(block())[0], "OP_LOCAL_PUSH idx:0 (this)");
    EXPECT_EQ(lambda(block()).nbUpvalues, 0u);
    // A named function never captures: an unknown name is a global.
    EXPECT_EQ(wordsOf("function f() { return y; }")[0], "OP_GLOBAL_PUSH idx:0 (y)");
}

TEST_F(CodeGeneratorTest, Registers) {
    // d and e live in blocks that do not overlap and share register 4, so five registers suffice
    // for six names. The declarations emit no code; each block consists of its two-word clear,
    // which gives the ranges 0..2 and 2..4.
    wordsOf("function f(a, b) { local c; { local d; } { local e; } }");
    EXPECT_EQ(locals(block()), (Words{"d 4 0..2", "e 4 2..4", "c 3 0..4", "a 1 0..6", "b 2 0..6", "this 0 0..6"}));
    EXPECT_EQ(block().nbLocals, 5u);
    EXPECT_EQ(block().nbArgs, 2u);
}

TEST_F(CodeGeneratorTest, Assignments) {
    // A local updated by a small int or by another local: one fused word
    // pair; any other right side (a large constant, an expression, another
    // operator) keeps the push, operator and store.
    EXPECT_EQ(wordsOf("function f(a) { local x = 0; x += 1; }"),
              (Words{"OP_PUSH_INT value:0", "OP_LOCAL_ASSG idx:2 (x)", "OP_LOCAL_ADD_INT idx:2 (x) value:1",
                     "OP_PUSH_NIL", "OP_RETURN"}));
    // 16777215 still fits the fused form and 16777216 does not. Adding a local to a local is
    // fused, but subtracting one is not, and neither is a right side such as a + 1.
    Words updates = wordsOf("function f(a) { a -= 16777215; a += a; a -= a; a += 16777216; a += a + 1; a *= 2; }");
    ASSERT_EQ(updates.size(), 22u);
    // The constant's index depends on earlier compiles, so the prefix is checked here and the word
    // is then cut to its opcode for the comparison of the whole list.
    EXPECT_EQ(updates[7].rfind("OP_PUSH_VALUE idx:", 0), 0u) << updates[7];  // 16777216 is a constant
    updates[7] = "OP_PUSH_VALUE";
    EXPECT_EQ(updates,
              (Words{"OP_LOCAL_SUB_INT idx:1 (a) value:16777215", "OP_LOCAL_ADD_LOCAL idx:1 (a) idx:1 (a)",
                     "OP_LOCAL_PUSH idx:1 (a)", "OP_LOCAL_PUSH idx:1 (a)", "OP_SUB", "OP_LOCAL_ASSG idx:1 (a)",
                     "OP_LOCAL_PUSH idx:1 (a)", "OP_PUSH_VALUE",
                     "OP_ADD", "OP_LOCAL_ASSG idx:1 (a)", "OP_LOCAL_PUSH idx:1 (a)", "OP_LOCAL_PUSH idx:1 (a)",
                     "OP_PUSH_INT value:1", "OP_ADD", "OP_ADD", "OP_LOCAL_ASSG idx:1 (a)", "OP_LOCAL_PUSH idx:1 (a)",
                     "OP_PUSH_INT value:2", "OP_MUL", "OP_LOCAL_ASSG idx:1 (a)", "OP_PUSH_NIL", "OP_RETURN"}));
    // The arrow stores with OP_GLOBAL_LINK where = uses OP_GLOBAL_ASSG. For a global, compound
    // operators are a push, the operator and a store.
    EXPECT_EQ(wordsOf("function f() { x <- 1; x /= 2; x *= 2; x -= 1; x %= 3; }"),
              (Words{"OP_PUSH_INT value:1", "OP_GLOBAL_LINK idx:0 (x)", "OP_GLOBAL_PUSH idx:0 (x)",
                     "OP_PUSH_INT value:2", "OP_DIV", "OP_GLOBAL_ASSG idx:0 (x)", "OP_GLOBAL_PUSH idx:0 (x)",
                     "OP_PUSH_INT value:2", "OP_MUL", "OP_GLOBAL_ASSG idx:0 (x)", "OP_GLOBAL_PUSH idx:0 (x)",
                     "OP_PUSH_INT value:1", "OP_SUB", "OP_GLOBAL_ASSG idx:0 (x)", "OP_GLOBAL_PUSH idx:0 (x)",
                     "OP_PUSH_INT value:3", "OP_MOD", "OP_GLOBAL_ASSG idx:0 (x)", "OP_PUSH_NIL", "OP_RETURN"}));
    // local x = x + 1 reads the global x, then declares the local.
    EXPECT_EQ(wordsOf("function f() { local x = x + 1; }"),
              (Words{"OP_GLOBAL_PUSH idx:0 (x)", "OP_PUSH_INT value:1", "OP_ADD", "OP_LOCAL_ASSG idx:1 (x)",
                     "OP_PUSH_NIL", "OP_RETURN"}));
    // The iterator's variable serves as the key: its first push is the key and its second belongs
    // to the value i * 2. The container is pushed last, just before the store.
    EXPECT_EQ(wordsOf("function f() { x[i in 1..3] = i * 2; }"),
              (Words{"OP_GLOBAL_INDEX_MANIP idx:0 (x)", "OP_PUSH_INT value:1", "OP_PUSH_INT value:3", "OP_RANGE",
                     "OP_ITERATOR", "OP_FOR ptr:15 idx:1 (i)", "OP_LOCAL_PUSH idx:1 (i)", "OP_LOCAL_PUSH idx:1 (i)",
                     "OP_PUSH_INT value:2", "OP_MUL", "OP_GLOBAL_PUSH idx:0 (x)", "OP_INDEX_ASSG nb_regs:1 mask: 0",
                     "OP_FOR_LOOP ptr:7 idx:1 (i)", "OP_FILL_LOCAL_NIL from:1 nb_regs:1", "OP_PUSH_NIL",
                     "OP_RETURN"}));
    // Above the 8 opcode bits the store word has the key count in its high half and the key mask
    // in its low half. One bracketed key gives (1 << 16) | 0 = 65536.
    EXPECT_EQ(block().instructions[12] >> 8, 65536u);
    uint32_t c = static_cast<uint32_t>(vm.constantCount());
    EXPECT_EQ(wordsOf("function f(v) { x.a.b = v; }"),
              (Words{"OP_GLOBAL_INDEX_MANIP idx:0 (x)", "OP_PUSH_VALUE idx:" + std::to_string(c),
                     "OP_PUSH_VALUE idx:" + std::to_string(c + 1), "OP_LOCAL_PUSH idx:1 (v)", "OP_GLOBAL_PUSH idx:0 (x)",
                     "OP_INDEX_ASSG nb_regs:2 mask: 3", "OP_PUSH_NIL", "OP_RETURN"}));
    // A key written as .name sets its bit in the mask and a bracketed key leaves it clear, so .a.b
    // gives two keys and the mask 3.
    EXPECT_EQ(block().instructions[5] >> 8, (2u << 16) | 3u);
    // A pair filter keys by its second variable.
    Words pair = wordsOf("function f(m) { x[k, v in m] = 0; }");
    EXPECT_EQ(pair[3], "OP_FOR_EX ptr:10 idx:2 (k),3 (v)");
    EXPECT_EQ(pair[4], "OP_LOCAL_PUSH idx:3 (v)");
    // A computed key goes through a hidden local.
    EXPECT_EQ(wordsOf("function f() { x[g(1)] = 2; }"),
              (Words{"OP_GLOBAL_INDEX_MANIP idx:0 (x)", "OP_GLOBAL_NIL_PUSH idx:1 (g)", "OP_PUSH_INT value:1",
                     "OP_CALL nb_args:1", "OP_LOCAL_ASSG idx:1", "OP_LOCAL_PUSH idx:1", "OP_PUSH_INT value:2",
                     "OP_GLOBAL_PUSH idx:0 (x)", "OP_INDEX_ASSG nb_regs:1 mask: 0", "OP_FILL_LOCAL_NIL from:1 nb_regs:1",
                     "OP_PUSH_NIL", "OP_RETURN"}));
    // Compound assignment through a key reads the element first.
    EXPECT_EQ(wordsOf("function f(m) { m[1] += 2; }"),
              (Words{"OP_LOCAL_INDEX_MANIP idx:1 (m)", "OP_PUSH_INT value:1", "OP_LOCAL_PUSH idx:1 (m)",
                     "OP_PUSH_INT value:1", "OP_INDEX_GET", "OP_PUSH_INT value:2", "OP_ADD", "OP_LOCAL_PUSH idx:1 (m)",
                     "OP_INDEX_ASSG nb_regs:1 mask: 0", "OP_PUSH_NIL", "OP_RETURN"}));
    // A member of `this` is assigned without making `this` a map.
    Words member = wordsOf("function f() { this.a = 1; }");
    // Read after compiling, when the newest constant is the name a. That the first word pushes it
    // shows that no OP_GLOBAL_INDEX_MANIP or OP_LOCAL_INDEX_MANIP comes before.
    EXPECT_EQ(member[0], "OP_PUSH_VALUE idx:" + std::to_string(vm.constantCount() - 1));
    EXPECT_EQ(wordsOf("function f() { local m[i in 1..2] <- i; }")[0], "OP_LOCAL_INDEX_MANIP idx:1 (m)");
    // The arrow links through keys too, with the same count and mask as an assignment.
    EXPECT_EQ(words(block(), module_)[9], "OP_INDEX_LINK nb_regs:1 mask: 0");
}

// At most 16 keys of any kind: the key mask of the store word has 16 bits.
TEST_F(CodeGeneratorTest, AssignmentKeyLimit) {
    // Repeats the key text n times after x: keys(2, ".a") gives "function f() { x.a.a = 1; }".
    auto keys = [](int n, const std::string& key) {
        std::string s = "function f() { x";
        for (int i = 0; i < n; ++i) s += key;
        return s + " = 1; }";
    };
    const std::string message =
        "At line 1, file 'test.qzp': Maximum number of iterated assignments reached. Number of iterated assignments "
        "cannot exceed 16.";
    for (const std::string& key : {std::string("[i in 1..2]"), std::string("[1..2]"), std::string("[1]"),
                                   std::string(".a"), std::string("[g()]")}) {
        std::string sixteen = keys(16, key);
        // Iterators in one target are nested scopes, and a repeated variable name would fail as a
        // duplicate declaration before the limit is tested. The sixteen are therefore named i0 to
        // i15, and the seventeenth j.
        if (key == "[i in 1..2]") {
            sixteen = "function f() { x";
            for (int i = 0; i < 16; ++i) sixteen += "[i" + std::to_string(i) + " in 1..2]";
            sixteen += " = 1; }";
        }
        EXPECT_EQ(compileError(sixteen), "<no error>") << key;
        std::string seventeen = sixteen;
        // The additional key goes directly before the assignment sign, so the two sources differ
        // in nothing else.
        seventeen.insert(seventeen.find(" = 1"), key == "[i in 1..2]" ? "[j in 1..2]" : key);
        EXPECT_EQ(compileError(seventeen), message) << key;
    }
    // Sixteen keys: the count and the mask are exact.
    Words w = wordsOf(keys(16, ".a"));
    // The store is third from the end, before the closing nil and return. Sixteen .name keys set
    // all 16 mask bits: 2^16 - 1 = 65535.
    EXPECT_EQ(w[w.size() - 3], "OP_INDEX_ASSG nb_regs:16 mask: 65535");
    // The first 16 characters of the generated text are "function f() { x"; they are cut off and
    // replaced by an opening that declares x, so the limit is checked for a local declaration as
    // well.
    EXPECT_EQ(compileError("function f() { local x" + keys(17, "[1]").substr(16)), message);
}

// Targets are easiest to follow by counting words. In the nested loop, continue goes to the inner
// OP_FOR at 6, while break goes to 17, the clearing of i and j, after dropping two iterators. When
// the inner loop runs out it goes to 15, the outer loop's step. In the do loop, continue goes to
// word 0 without evaluating the condition.
TEST_F(CodeGeneratorTest, ConditionalsAndLoops) {
    // The then-branch's locals are cleared inside it, before the branch target.
    EXPECT_EQ(wordsOf("function f(c) { if (c) { local y = 1; } }"),
              (Words{"OP_LOCAL_PUSH idx:1 (c)", "OP_BRANCH_TRUE ptr:6", "OP_PUSH_INT value:1", "OP_LOCAL_ASSG idx:2 (y)",
                     "OP_FILL_LOCAL_NIL from:2 nb_regs:1", "OP_PUSH_NIL", "OP_RETURN"}));
    // OP_BRANCH_TRUE falls through into the branch when the condition holds and goes to its target
    // otherwise: here 5, the start of the else part. The OP_GOTO at the end of the first branch
    // skips that part.
    EXPECT_EQ(wordsOf("function f(c) { if (c) x = 1; else x = 2; }"),
              (Words{"OP_LOCAL_PUSH idx:1 (c)", "OP_BRANCH_TRUE ptr:5", "OP_PUSH_INT value:1",
                     "OP_GLOBAL_ASSG idx:0 (x)", "OP_GOTO ptr:7", "OP_PUSH_INT value:2", "OP_GLOBAL_ASSG idx:0 (x)",
                     "OP_PUSH_NIL", "OP_RETURN"}));
    // break is an OP_POP_GOTO of two words, so the statement after the inner if starts at word 6.
    // A while loop keeps no iterator on the stack, hence the count of 0.
    EXPECT_EQ(wordsOf("function f(c) { while (c) { if (c) break; c = 0; } }"),
              (Words{"OP_LOCAL_PUSH idx:1 (c)", "OP_BRANCH_TRUE ptr:9", "OP_LOCAL_PUSH idx:1 (c)",
                     "OP_BRANCH_TRUE ptr:6", "OP_POP_GOTO ptr:9 nb regs:0", "OP_PUSH_INT value:0",
                     "OP_LOCAL_ASSG idx:1 (c)", "OP_GOTO ptr:0", "OP_PUSH_NIL", "OP_RETURN"}));
    // continue goes to the innermost iterator; break pops both iterators;
    // each iterator's step at the end jumps back into the body it opens.
    EXPECT_EQ(wordsOf("function f(s) { for [i in s][j in s] { if (i) continue; break; } }"),
              (Words{"OP_LOCAL_PUSH idx:1 (s)", "OP_ITERATOR", "OP_FOR ptr:17 idx:2 (i)", "OP_LOCAL_PUSH idx:1 (s)",
                     "OP_ITERATOR", "OP_FOR ptr:15 idx:3 (j)", "OP_LOCAL_PUSH idx:2 (i)", "OP_BRANCH_TRUE ptr:11",
                     "OP_GOTO ptr:6", "OP_POP_GOTO ptr:17 nb regs:2", "OP_FOR_LOOP ptr:8 idx:3 (j)",
                     "OP_FOR_LOOP ptr:4 idx:2 (i)", "OP_FILL_LOCAL_NIL from:2 nb_regs:2", "OP_PUSH_NIL",
                     "OP_RETURN"}));
    // A filter condition skips to its own iterator.
    Words filtered = wordsOf("function f(s) { for [i in s : i > 1] g(i); }");
    // A rejected element returns to OP_FOR at word 2, which fetches the next one.
    EXPECT_EQ(filtered[6], "OP_BRANCH_TRUE ptr:2");
    // In a do loop continue starts the body again.
    EXPECT_EQ(wordsOf("function f(c) { do { c = c - 1; continue; } while (c > 0); }"),
              (Words{"OP_LOCAL_PUSH idx:1 (c)", "OP_PUSH_INT value:1", "OP_SUB", "OP_LOCAL_ASSG idx:1 (c)",
                     "OP_GOTO ptr:0", "OP_LOCAL_PUSH idx:1 (c)", "OP_PUSH_INT value:0", "OP_GT",
                     "OP_BRANCH_FALSE ptr:0", "OP_PUSH_NIL", "OP_RETURN"}));
}

TEST_F(CodeGeneratorTest, TryCatch) {
    // The catch entry clears the try block's registers but the first; the
    // normal path jumps past the catch scope's own clearing.
    EXPECT_EQ(wordsOf("function f() { try { local a = 1; local b = 2; } catch (e) { throw; } }"),
              (Words{"OP_PUSH_INT value:1", "OP_LOCAL_ASSG idx:1 (a)", "OP_PUSH_INT value:2", "OP_LOCAL_ASSG idx:2 (b)",
                     "OP_FILL_LOCAL_NIL from:1 nb_regs:2", "OP_GOTO ptr:13", "OP_FILL_LOCAL_NIL from:2 nb_regs:1",
                     "OP_LOCAL_PUSH idx:1 (e)", "OP_RETHROW", "OP_FILL_LOCAL_NIL from:1 nb_regs:1", "OP_PUSH_NIL",
                     "OP_RETURN"}));
    ASSERT_EQ(block().handlers.size(), 1u);
    EXPECT_EQ(block().handlers[0].tryStart, 0u);
    // The catch entry at word 7 clears only register 2. Register 1, which held a, now belongs to e
    // and receives the exception, so clearing it there would lose the value.
    EXPECT_EQ(block().handlers[0].catchStart, 7u);
    EXPECT_EQ(block().handlers[0].exceptionIdx, 1u);
    EXPECT_EQ(block().handlers[0].stackDepth, 0u);
    struct Case {
        const char* source;
        uint32_t stackDepth;
    };
    // The depth is the number of iterators open around the try statement, which stay on the stack
    // while it runs. A while loop adds none, and a for loop that has already ended no longer
    // counts.
    const Case cases[] = {
        {"function f(s) { for [i in s] try g(); catch (e) {} }", 1},
        {"function f(s) { for [i in s][j in s] try g(); catch (e) {} }", 2},
        {"function f(s) { for [i in s] for [j in s] try g(); catch (e) {} }", 2},
        {"function f(s) { while (s) try g(); catch (e) {} }", 0},
        {"function f(s) { for [i in s] {} try g(); catch (e) {} }", 0},
    };
    for (const Case& c : cases) {
        wordsOf(c.source);
        ASSERT_EQ(block().handlers.size(), 1u) << c.source;
        EXPECT_EQ(block().handlers[0].stackDepth, c.stackDepth) << c.source;
    }
    // An inner statement's handler comes first.
    wordsOf("function f() { try { try g(); catch (a) {} } catch (b) {} }");
    ASSERT_EQ(block().handlers.size(), 2u);
    EXPECT_EQ(block().handlers[0].exceptionIdx, 1u);
    // Both try blocks may begin at the same word, so equality is allowed; adding 1 turns the
    // strict comparison into "not later than".
    EXPECT_LT(block().handlers[1].tryStart, block().handlers[0].tryStart + 1);
    EXPECT_GT(block().handlers[1].catchStart, block().handlers[0].catchStart);
}

TEST_F(CodeGeneratorTest, CompileTimeErrors) {
    struct Case {
        const char* source;
        const char* message;
    };
    // Shared names show the limits of each rule: a lambda may read a captured local but not assign
    // it, a loop does not extend into a lambda inside it, and a bare throw needs a catch block of
    // the innermost try statement, not merely one further out.
    const Case cases[] = {
        {"function f() { local x; { local x; } }", "A local variable with name 'x' is already declared."},
        {"function f() { for [x in s] for [x in s] {} }", "A local variable with name 'x' is already declared."},
        {"function f(a, a) {}", "An argument with name 'a' is already defined for the function."},
        {"function f(this) {}", "An argument with name 'this' is already defined for the function."},
        {"function f() { this = 1; }", "Cannot modify the local variable 'this'"},
        {"function f() { local u; g = () => { u = 1; }; }",
         "The local variable 'u' cannot be modified outside of its lexical scope."},
        {"use math;\nfunction f() { math = 1; }",
         "Cannot modify the global variable 'math' : This variable is reserved by a builtin function or a builtin "
         "module."},
        // Through keys as well: a built-in function is no map to fill.
        {"function f() { values[i] = 1; }",
         "Cannot modify the global variable 'values' : This variable is reserved by a builtin function or a builtin "
         "module."},
        {"function f() { dist[i][j] = 3; }",
         "Cannot modify the global variable 'dist' : This variable is reserved by a builtin function or a builtin "
         "module."},
        {"function f() { max[0] <- 4; }",
         "Cannot modify the global variable 'max' : This variable is reserved by a builtin function or a builtin "
         "module."},
        {"function f() { count[k in 0..2] = k; }",
         "Cannot modify the global variable 'count' : This variable is reserved by a builtin function or a builtin "
         "module."},
        {"use math;\nfunction math() {}",
         "Cannot create function 'math': This name is already reserved by a builtin function or a builtin variable."},
        {"function f() { break; }", "Cannot use 'break' keyword outside of a loop (for, while, do-while)."},
        {"function f() { continue; }", "Cannot use 'continue' keyword outside of a loop (for, while, do-while)."},
        {"function f() { while (1) g = () => { break; }; }",
         "Cannot use 'break' keyword outside of a loop (for, while, do-while)."},
        {"function f() { throw; }",
         "Cannot use rethrow statement outside of a try/catch block. Please specify an expression to associate with "
         "the throw statement."},
        {"function f() { try { throw; } catch (e) {} }",
         "Cannot use rethrow statement outside of a try/catch block. Please specify an expression to associate with "
         "the throw statement."},
        {"function f() { try {} catch (e) { try { throw; } catch (g) {} } }",
         "Cannot use rethrow statement outside of a try/catch block. Please specify an expression to associate with "
         "the throw statement."},
        {"use no_such_module_here;", "Cannot load module 'no_such_module_here': The module doesn't exist or is not "
                                     "accessible."},
    };
    for (const Case& c : cases) {
        std::string e = compileError(c.source);
        size_t at = e.find("': ");
        EXPECT_EQ(at == std::string::npos ? e : e.substr(at + 3), c.message) << c.source;
    }
    // Accepted neighbours of those errors.
    EXPECT_EQ(compileError("function f() { local x; g = () => { local x; }; }"), "<no error>");
    EXPECT_EQ(compileError("function f() { { local x; } { local x; } }"), "<no error>");
    EXPECT_EQ(compileError("function f() { local u; g = () => { local m = u; m = 2; }; }"), "<no error>");
    EXPECT_EQ(compileError("function f() { try {} catch (e) { if (e) throw; } }"), "<no error>");
    // A module's members, "this" and a captured map still take keys.
    EXPECT_EQ(compileError("use qz;\nfunction f() { qz.current.param.seed = 3; }"), "<no error>");
    EXPECT_EQ(compileError("function f() { this.x = 1; this[\"y\"] = 2; }"), "<no error>");
    // Filling a captured map is accepted where assigning the captured variable itself is refused
    // above.
    EXPECT_EQ(compileError("function f() { local m = {}; g = () => { m[1] = 2; }; }"), "<no error>");
}

TEST_F(CodeGeneratorTest, FunctionsInModules) {
    // A later definition replaces an earlier one; unknown names become nil
    // globals in reading order.
    compile("function f() { return y; } function f() { return z; }");
    auto z = mainModule().findGlobal(rt().intern("z"));
    ASSERT_TRUE(z.has_value());
    EXPECT_EQ(text(Value::object(function("f")->name())), "f");
    EXPECT_TRUE(mainModule().globalValue(*z).isNil());
    // Uses words() directly, so the index is the module's own and can be compared with the one
    // findGlobal returned.
    EXPECT_EQ(words(code("f"))[0], "OP_GLOBAL_PUSH idx:" + std::to_string(*z) + " (z)");
    VModule* m = rt().createModule(rt().intern("geometry"));
    compile("function area(w, h) { return w * h; }", m);
    // A function of another module has the module's name in front of its own, while f in the main
    // module above is plain "f".
    EXPECT_EQ(function("area", m)->name()->view(), "geometry.area");
    EXPECT_EQ(callGlobal(*m, "area", {Value::integer(3), Value::integer(4)}).i, 12);
    // use binds a module as a read-only global; use of "__main__" is the main module.
    compile("use math; use __main__;", m);
    auto math = m->findGlobal(rt().intern("math"));
    ASSERT_TRUE(math.has_value());
    EXPECT_TRUE(m->isReadOnly(*math));
    // Compares the reference itself, so the global must hold the main module and not another
    // module of that name.
    EXPECT_EQ(m->globalValue(*m->findGlobal(rt().intern("__main__"))).ref, rt().mainModule());
}

}  // namespace
}  // namespace tarvek::qzp

namespace tarvek::qzp {
namespace {

// An exception thrown inside compiled variadic calls at several depths and
// caught in between leaves no record of an abandoned call above the live
// ones: every outer call still receives exactly its own arguments.
TEST_F(CodeGeneratorTest, CaughtExceptionsInsideVariadicCalls) {
    // In outer, each i contributes inner(i) and i itself. For i = 1, fail returns 0 and the inner
    // map has 3 entries, giving 3, 1. For i = 2, fail throws while that map's arguments are being
    // gathered, and the catch returns -2, giving -2, 2. In nested, the exception from depth 0 is
    // caught at depth 1, whose handler makes another variadic call, and depths 2 and 3 then
    // complete normally.
    compile("use map;\n"
            "function inner(i) {\n"
            "  try { return map.map[j in 1..3](j == 2 ? fail(i) : j).count(); } catch (e) { return -i; }\n"
            "}\n"
            "function fail(i) { if (i % 2 == 0) throw i; return 0; }\n"
            "function nested(d) {\n"
            "  if (d == 0) throw \"bottom\";\n"
            "  try { return map.map[k in 1..2](k == 2 ? nested(d - 1) : d); } catch (e) { return map.map[x in {e.value}](x); }\n"
            "}\n"
            "function outer() { return map.map[i in 1..4](inner(i), i); }\n");
    VModule& m = mainModule();
    EXPECT_EQ(text(callGlobal(m, "outer")), "{0 : 3, 1 : 1, 2 : -2, 3 : 2, 4 : 3, 5 : 3, 6 : -4, 7 : 4}");
    // Checked after each call, so a record left open by the first cannot be blamed on the second.
    EXPECT_EQ(vm.openCompositorRecords(), 0u);
    EXPECT_EQ(text(callGlobal(m, "nested", {Value::integer(3)})), "{0 : 3, 1 : (map)}");
    EXPECT_EQ(vm.openCompositorRecords(), 0u);
    // With no call running, the value stack and the call stack must both be empty again, whatever
    // the exceptions cut short.
    EXPECT_EQ(vm.stackSize(), 0u);
    EXPECT_EQ(vm.callDepth(), 0u);
}

}  // namespace
}  // namespace tarvek::qzp
