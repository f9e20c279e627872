/*
 * Checks the QZP grammar from both sides: which sources are refused and with what message, and
 * which are accepted and how their operators group. Refused sources mostly go through syntaxError,
 * which strips the position so that a table row holds the bare message; one test builds the
 * ParseContext itself to see the whole message and the error code. Accepted sources are only
 * compiled, while the precedence table runs its expressions through evaluate and compares the text
 * of the result. The last test drives nesting past the parser's limit and then stays within it.
 */
#include <string>

#include "../support/QzpSourceSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpSourceTest;

class ParserTest : public QzpSourceTest {
protected:
    // The syntax error of a file, without the "At line N, file 'test.qzp': " prefix.
    std::string syntaxError(const std::string& source) {
        std::string e = compileError(source);
        size_t at = e.find("': ");
        return at == std::string::npos ? e : e.substr(at + 3);
    }
    // Compiles `function f() { return <expression>; }` and runs it.
    std::string evaluate(const std::string& expression) {
        // A fresh module for each call lets every expression define its own f without meeting the
        // f of an earlier row.
        VModule* module = freshModule();
        compile("use io;\nfunction f() { return " + expression + "; }", module);
        return text(callGlobal(*module, "f"));
    }
};

TEST_F(ParserTest, SyntaxErrorMessages) {
    struct Case {
        const char* source;
        const char* message;
    };
    // The list of expected tokens is part of the contract, including its order. The longest list
    // here has three tokens; where too many tokens could follow, as after "return", the message
    // names the unexpected token alone.
    const Case cases[] = {
        {"function f() { x = 1 }", "syntax error, unexpected '}', expecting ';'"},
        {"function f() { x + 1; }", "syntax error, unexpected '+', expecting '[' or '.' or '('"},
        {"x = 1;",
         "syntax error, unexpected variable or function name, expecting end-of-file or `use` keyword or `function` "
         "keyword"},
        {"use math function f() {}", "syntax error, unexpected `function` keyword, expecting ';'"},
        {"function f() { return }", "syntax error, unexpected '}'"},
        {"function f(a b) {}", "syntax error, unexpected variable or function name, expecting ')' or ','"},
        {"function f() { if x) {} }", "syntax error, unexpected variable or function name, expecting '('"},
        {"function f() { for (i in s) {} }", "syntax error, unexpected '(', expecting '['"},
        {"function f() { x = (a, b); }", "syntax error, unexpected ';', expecting => operator"},
        {"function f() { x = 1 .. 2 .. 3; }", "syntax error, unexpected .. operator, expecting ';'"},
        {"function f() {} use m;", "syntax error, unexpected `use` keyword, expecting end-of-file or `function` keyword"},
        {"function f() {", "syntax error, unexpected end-of-file"},
        // More of the same rules.
        // The assignment's stack dies last here: it expects more than four tokens.
        {"function f() { a[i]; }", "syntax error, unexpected ';'"},
        {"function f() { a; }", "syntax error, unexpected ';', expecting '[' or '.' or '('"},
        {"function f() { (a); }", "syntax error, unexpected ';', expecting '[' or '.' or '('"},
        {"function f() { f()[1] = 2; }", "syntax error, unexpected '=', expecting '[' or '.' or '('"},
        {"function f() { a.b(c).d = 1; }", "syntax error, unexpected '=', expecting '[' or '.' or '('"},
        {"function f() { x = {1}[0]; }", "syntax error, unexpected '[', expecting ';'"},
        {"function f() { x = function() {}(); }", "syntax error, unexpected '(', expecting ';'"},
        {"function f() { local a, b; }", "syntax error, unexpected ',', expecting '[' or '.'"},
        {"function f() { catch (e) {} }", "syntax error, unexpected `catch` keyword"},
    };
    // The source is printed with a failure because several rows expect the same message.
    for (const Case& c : cases) EXPECT_EQ(syntaxError(c.source), c.message) << c.source;
}

TEST_F(ParserTest, ErrorsCarryTheLineAndFileWithCodeFile) {
    std::string source = "function f() {\n";
    for (int i = 0; i < 10; ++i) source += "  x = 1;\n";
    source += "  x = = 2;\n}\n";
    AutoRef<VInputStream> stream(new testing::StringInputStream(rt().rootType(), source, 1 << 20));
    // The path must come back in the message exactly as given, with its folder and backslashes.
    ParseContext context(*freshModule(), stream.get(), rt().intern("C:\\m\\model.qzp"));
    try {
        context.parseModule();
        // Reached only if parsing returns normally, which would mean that the doubled '=' was
        // accepted.
        FAIL();
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_FILE);
        EXPECT_EQ(e.message(), "At line 12, file 'C:\\m\\model.qzp': syntax error, unexpected '='");
    }
}

TEST_F(ParserTest, AcceptedFiles) {
    // These sources are compiled but never run, so names that nothing defines, such as a or s, do
    // no harm. A row fails on any compile error, not only on a syntax error.
    const char* accepted[] = {
        "",
        "// nothing\n/* at all */",
        "use math; use io;",
        "use math;\nfunction f() {}",
        "function f() { x = (x); y = (x) => x; z = (x, y) => x * y; w = () => 1; }",
        "function f() { a[i in s](x); a[i](x); a[i, j in s : i > 0][k in t](x, y); }",
        "function f() { a[i] = 1; a.b = 1; a[i](1); a.b(); a.b[c].d[e].g = 1; (f)(x); }",
        "function f() { if (a) if (b) x = 1; else x = 2; }",
        "function f() { x = ({1})[0]; y = (function() {})(); }",
        "function f() { for [i in 1..3][j in s : j != i][k, v in m] ; }",
        "function f() { local x; local y = 1; local z <- y; local m[1] = 2; local n[i in 1..3] <- i; }",
        "function f() { do { break; } while (x); while (y) continue; }",
        "function f() { try { throw 1; } catch (e) { throw; } }",
        "function f() { minimize x; maximize y; constraint x <= y; }",
        "function f() { x = {}; y = {1, 2, a = 3, \"b\": 4, 5 = 6, -7: 8, {9}}; }",
        "function f() { x += 1; x -= 1; x *= 2; x /= 2; x %= 2; x <- 1; x[1] += 2; }",
        "function f() { x = a ? b : c ? d : e; y = typeof x is nil; z = !a == b; }",
        "function f() { return; } function g() { return 1 .. 2; }",
    };
    for (const char* source : accepted) EXPECT_EQ(compileError(source), "<no error>") << source;
}

// Operators group as the precedence table says; checked by running them.
TEST_F(ParserTest, PrecedenceAndGrouping) {
    struct Case {
        const char* expression;
        const char* value;
    };
    // Many rows are chosen so that the wrong grouping gives another value. "10 - 4 - 3" is 3 from
    // the left but 9 from the right, "7 % 4 * 2" is 6 but would be 7 as 7 % (4 * 2), and "1 ? 2 :
    // 0 ? 3 : 4" is 2 but would be 3 if the first conditional were the condition of the second.
    // "!1 is nil" is 0 because the negation is taken first; negating the test would give 1.
    const Case cases[] = {
        {"10 - 4 - 3", "3"},
        {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},
        {"-2 * 3", "-6"},
        {"7 % 4 * 2", "6"},
        {"1 ? 2 : 0 ? 3 : 4", "2"},
        {"0 ? 2 : 0 ? 3 : 4", "4"},
        {"0 ? 2 : 1 ? 3 : 4", "3"},
        {"1 < 2 == 1", "1"},
        {"1 < 2 is nil", "0"},
        {"nil == nil is nil", "0"},  // nil == (nil is nil)
        {"1 || 0 && 0", "1"},        // && binds tighter
        {"!0 == 1", "1"},
        {"!1 is nil", "0"},
        {"typeof 3.5 is nil", "<error>"},
        {"1 + 1 == 2 && 3 > 2", "1"},
        {"(x => x + 1)(2)", "3"},
        {"(x => x)(5) + 1", "6"},
        {"(() => 4)()", "4"},
        {"((a, b) => a * b)(6, 7)", "42"},
        {"(function(a) { return a - 1; })(9)", "8"},
        {"1 ? (x => x) : 2", "(user-function <anonymous>)"},
        {"({1, 2, 3})[1] + ({4})[0]", "6"},
        {"\"ab\" + 1 + 2", "ab12"},
        {"2.5 * 2", "5"},
        {"16777216 + 0", "16777216"},
        {"9223372036854775807", "9223372036854775807"},
        {"nan", "nan"},
        {"-inf", "-inf"},
    };
    for (const Case& c : cases) {
        std::string value;
        // Compile errors and run-time errors both end up here. The table only records that a row
        // fails, so the text of the error is replaced by "<error>", and value is read only when
        // nothing was thrown.
        std::string error = errorOf([&] { value = evaluate(c.expression); });
        EXPECT_EQ(error == "<no error>" ? value : "<error>", c.value) << c.expression;
    }
}

// Nesting deeper than the parser's stack ends with its own error, also in a
// stretch where two parses are followed, and never exhausts the C stack.
TEST_F(ParserTest, DeepNestingExhaustsTheParserStack) {
    // Repeats open and close around inner: depth 2 with parentheses and "1" gives "((1))". An
    // empty close builds chains of prefixes, such as the lambdas and minus signs below.
    auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += open;
        s += inner;
        for (int i = 0; i < depth; ++i) s += close;
        return s;
    };
    const std::string tooDeep =
        "Nesting too deep: parentheses, blocks, loops, conditions and operators nest at most a few thousand levels "
        "deep";
    // Both depths must give the same message; the larger one would show a limit that holds just
    // above the threshold but not far beyond it.
    for (int depth : {10000, 50000}) {
        EXPECT_EQ(syntaxError("function f() { x = " + nested("(", "1", ")", depth) + "; }"), tooDeep);
        EXPECT_EQ(syntaxError("function f() { " + nested("{", "", "}", depth) + " }"), tooDeep);
        EXPECT_EQ(syntaxError("function f() { x = " + nested("y => ", "1", "", depth) + "; }"), tooDeep);
        // A statement that starts with x[...] can still become a call or an assignment, so this
        // nesting lies in the stretch where two parses are followed.
        EXPECT_EQ(syntaxError("function f() { x[" + nested("(", "1", ")", depth) + "] = 1; }"), tooDeep);
        EXPECT_EQ(syntaxError("function f() { x = " + nested("-", "1", "", depth) + "; }"), tooDeep);
    }
    // Nesting that fits compiles and runs.
    VModule* module = freshModule();
    // The first index reduces to 1 through 400 levels in the ambiguous stretch, and the added term
    // reduces to 1 through 1500 levels in a plain expression. The result is x[1] + 1 = 7 + 1 = 8,
    // which shows that both were compiled correctly and not merely accepted.
    compile("function f() { x[" + nested("(", "1", ")", 400) + "] = 7; return x[1] + " + nested("(", "1", ")", 1500) +
                "; }",
            module);
    EXPECT_EQ(callGlobal(*module, "f").i, 8);
}

}  // namespace
}  // namespace tarvek::qzp
