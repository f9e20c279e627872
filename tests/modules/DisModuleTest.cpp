#include <regex>

#include "modeler/QzpWords.h"
#include "../support/QzpSourceSupport.h"

namespace tarvek::qzp {
namespace {

using testing::Assembler;
using testing::QzpSourceTest;

class DisModuleTest : public QzpSourceTest {
protected:
    // What dis.disassemble(<expression>) prints from a program of the main module.
    std::string disassemble(const std::string& functions, const std::string& expression) {
        compile("use dis; " + functions + "\nfunction main__() { dis.disassemble(" + expression + "); }");
        return runFunction("main__");
    }
    static std::string at68(const std::string& text, int line) {
        return text + std::string(68 - text.size(), ' ') + "; line=" + std::to_string(line);
    }
};

TEST_F(DisModuleTest, FunctionDump) {
    std::string out = disassemble("function f(n) {\n  local s = 0;\n  for [i in 1..n] s += i;\n  return s;\n}", "f");
    // Column 68 written out once: 26 characters, then 42 blanks.
    std::string first = "    0: OP_PUSH_INT value:0" + std::string(42, ' ') + "; line=2";
    std::string expected = "Content of f (module '__main__'):\n"
                           "  18 instruction(s), 4 local variable(s), 0 upvalue(s)\n"
                           "  file: test.qzp, instruction size: 4 bytes\n" +
                           first + "\n" + at68("    1: OP_LOCAL_ASSG idx:2 (s)", 2) + "\n" +
                           at68("    2: OP_PUSH_INT value:1", 3) + "\n" + at68("    3: OP_LOCAL_PUSH idx:1 (n)", 3) +
                           "\n" + at68("    4: OP_RANGE", 3) + "\n" + at68("    5: OP_ITERATOR", 3) + "\n" +
                           at68("    6: OP_FOR ptr:12 idx:3 (i)", 3) + "\n" +
                           at68("    8: OP_LOCAL_ADD_LOCAL idx:2 (s) idx:3 (i)", 3) + "\n" +
                           at68("   10: OP_FOR_LOOP ptr:8 idx:3 (i)", 3) + "\n" +
                           at68("   12: OP_FILL_LOCAL_NIL from:3 nb_regs:1", 3) + "\n" +
                           at68("   14: OP_LOCAL_PUSH idx:2 (s)", 4) + "\n" + at68("   15: OP_RETURN", 4) + "\n" +
                           at68("   16: OP_PUSH_NIL", 5) + "\n" + at68("   17: OP_RETURN", 5) + "\n" +
                           "\n"
                           "Exception handlers: \n"
                           "  (none)\n";
    EXPECT_EQ(out, expected);
}

TEST_F(DisModuleTest, HandlersLambdasAndEmptyFunctions) {
    std::string out = disassemble("function g() {}\nfunction f() {\n  try g(); catch (e) {}\n}", "f");
    EXPECT_NE(out.find("T   0: OP_GLOBAL_NIL_PUSH idx:"), std::string::npos) << out;
    EXPECT_NE(out.find("\nC   4: OP_FILL_LOCAL_NIL from:1 nb_regs:1"), std::string::npos) << out;
    EXPECT_NE(out.find("Exception handlers: \n  try: 0, catch: 4, exceptionIdx: 1\n"), std::string::npos) << out;
    EXPECT_EQ(disassemble("function h() {}", "h"),
              "Content of h (module '__main__'):\n  2 instruction(s), 1 local variable(s), 0 upvalue(s)\n"
              "  file: test.qzp, instruction size: 4 bytes\n" +
                  at68("    0: OP_PUSH_NIL", 1) + "\n" + at68("    1: OP_RETURN", 1) +
                  "\n\nException handlers: \n  (none)\n");
    std::string lambda = disassemble("function k(u) { return x => x + u; }", "k(1)");
    EXPECT_EQ(lambda.substr(0, lambda.find('\n')), "Content of <anonymous> (module '__main__'):");
    EXPECT_NE(lambda.find("  6 instruction(s), 2 local variable(s), 1 upvalue(s)"), std::string::npos) << lambda;
    EXPECT_NE(lambda.find("OP_PUSH_UPVALUE idx:0 (u)"), std::string::npos) << lambda;
}

// Operand texts and the index column, on hand-assembled words.
TEST_F(DisModuleTest, InstructionLines) {
    Assembler a(rt(), 0, 4);
    CodeBlock& code = *a.code();
    code.locals.push_back({rt().intern("i"), 3, 0, 20});
    code.locals.push_back({rt().intern("k"), 1, 10, 12});
    code.locals.push_back({rt().intern("v"), 2, 10, 12});
    code.upvalues.push_back({rt().intern("up"), 1});
    code.handlers.push_back({4, 9, 0, 0});
    a(OP_FOR, 11, 3)(OP_FOR, 11, 2)(OP_POP_GOTO, 7, 2)(OP_CREATE_LAMBDA, 5, 2)(OP_INDEX_ASSG, (2 << 16) | 3);
    a(OP_PUSH_UPVALUE, 1)(OP_PUSH_UPVALUE, 0)(OP_DUP_N, 3)(OP_FOR_EX, 4, 1)(OP_MODIFY, 2)(OP_CALL, 2);
    code.instructions.push_back(200);
    code.lines.push_back(9);
    struct Case {
        uint32_t index;
        const char* text;
    };
    const Case cases[] = {
        {0, "    0: OP_FOR ptr:11 idx:3 (i)"},
        {2, "    2: OP_FOR ptr:11 idx:2 "},  // no record of register 2 in range
        {4, "T   4: OP_POP_GOTO ptr:7 nb regs:2"},
        {6, "    6: OP_CREATE_LAMBDA cs:5 nb_upvalues:2"},
        {8, "    8: OP_INDEX_ASSG nb_regs:2 mask: 3"},
        {9, "C   9: OP_PUSH_UPVALUE idx:1 (up)"},
        {10, "   10: OP_PUSH_UPVALUE idx:0 "},
        {11, "   11: OP_DUP_N nb:3"},
        {12, "   12: OP_FOR_EX ptr:4 idx:1 ,2 "},  // the records end before 12
        {14, "   14: OP_MODIFY modifier:2"},
        {15, "   15: OP_CALL nb_args:2"},
        {16, "   16: (UNKNOWN OPCODE 200"},
    };
    for (const Case& c : cases) {
        std::string line = DisModule::instructionLine(code, mainModule(), c.index);
        EXPECT_EQ(line, at68(c.text, c.index == 16 ? 9 : 1)) << c.index;
    }
    code.locals[1].to = 13;
    code.locals[2].to = 13;
    EXPECT_EQ(DisModule::instructionLine(code, mainModule(), 12), at68("   12: OP_FOR_EX ptr:4 idx:1 (k),2 (v)", 1));
    // Indexes right-aligned in four columns up to 9999, the mark alone beyond.
    while (code.instructions.size() < 12346) a(OP_NOOP);
    EXPECT_EQ(DisModule::instructionLine(code, mainModule(), 123), at68("  123: OP_NOOP", 1));
    EXPECT_EQ(DisModule::instructionLine(code, mainModule(), 1234), at68(" 1234: OP_NOOP", 1));
    EXPECT_EQ(DisModule::instructionLine(code, mainModule(), 12345), at68(" 12345: OP_NOOP", 1));
    // A line longer than the column gets nothing added before "; line=".
    code.locals.push_back({rt().intern(std::string(80, 'n')), 0, 12000, 13000});
    a(OP_LOCAL_PUSH, 0);
    EXPECT_EQ(DisModule::instructionLine(code, mainModule(), 12346),
              " 12346: OP_LOCAL_PUSH idx:0 (" + std::string(80, 'n') + "); line=1");
}

TEST_F(DisModuleTest, ModulesNativesAndErrors) {
    compile("use dis; use math; use __main__;\nfunction f() { return unknown; }\n"
            "function dump() { dis.disassemble(__main__); }\n"
            "function nat() { dis.disassemble(math.sqrt); }\n"
            "function bad() { dis.disassemble(3); }\n"
            "function two() { dis.disassemble(f, f); }");
    // The module starts with the global functions, then the program's globals.
    std::string globals;
    size_t n = 0;
    for (std::string_view name : kGlobalFunctionNames) {
        globals += "    #" + std::to_string(n++) + " : " + std::string(name) + ", type : native-function\n";
    }
    for (const char* own : {"dis, type : module", "math, type : module", "__main__, type : module",
                            "unknown, type : nil", "f, type : user-function", "dump, type : user-function",
                            "nat, type : user-function", "bad, type : user-function", "two, type : user-function"}) {
        globals += "    #" + std::to_string(n++) + " : " + own + "\n";
    }
    EXPECT_EQ(runFunction("dump"), "Module '__main__':\n 86 global register(s)\n" + globals);
    std::string native = runFunction("nat");
    EXPECT_TRUE(std::regex_match(native, std::regex("Native function math\\.sqrt \\(module 'math'\\):\n"
                                                    "  entry point: 0x[0-9a-f]+\n")))
        << native;
    EXPECT_EQ(runFunction("bad"), "uncaught: A module or a function is expected\n");
    EXPECT_EQ(runFunction("two"), "uncaught: Function 'dis.disassemble' takes 1 argument(s) but 2 were provided.\n");
}

}  // namespace
}  // namespace tarvek::qzp
