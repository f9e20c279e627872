/*
 * Checks the token stream, the line numbers and the error texts that the QZP lexer gives for short
 * sources held in memory. Accepted input runs through a fixture helper that drains a Lexer and
 * turns each token into a short text, so a case is just a source and a list of strings. Refused
 * input is expected to throw, and the tests compare the message. The size of each read can vary,
 * which moves the points where a token is cut.
 */
#include <limits>

#include "../support/QzpSourceSupport.h"
#include "modeler/Lexer.h"
#include "modeler/QzpWords.h"

namespace tarvek::qzp {
namespace {

using testing::QzpSourceTest;
using testing::StringInputStream;

class LexerTest : public QzpSourceTest {
protected:
    // The tokens of the bytes, read `chunk` bytes at a time, as compact texts:
    // n:name, i:int, d:double, s:string, keywords and operators as written.
    std::vector<std::string> tokens(const std::string& bytes, size_t chunk = 1 << 20) {
        // The lexer gets a bare pointer, so the stream is declared first: locals are destroyed in
        // reverse order, and the stream outlives the lexer that reads it.
        AutoRef<VInputStream> stream(new StringInputStream(rt().rootType(), bytes, chunk));
        Lexer lexer(rt(), stream.get(), rt().intern("t.qzp"));
        std::vector<std::string> out;
        for (;;) {
            TokenValue v;
            // A lexical error leaves this loop as an exception and the tokens gathered so far are
            // lost, which is why callers expecting a refusal wrap the whole call in errorOf.
            int t = lexer.nextToken(v);
            if (t == kTokenEnd) break;
            out.push_back(show(t, v));
        }
        return out;
    }
    static std::string show(int t, const TokenValue& v) {
        // Indexed by token code minus kTokenArrow, so the entries must keep the order of the token
        // codes. For example, "is" is entry 14 and "is nil" entry 15; an operator added in the
        // middle of the codes has to be added at the same place here.
        static const char* kOperators[] = {"=>", "<-", "&&", "||", "<=", ">=", "==", "!=", "..", "+=",
                                           "-=", "*=", "/=", "%=", "is", "is nil", "is int", "is double"};
        switch (t) {
            case kTokenName: return "n:" + std::string(v.text->view());
            case kTokenString: return "s:" + std::string(v.text->view());
            case kTokenInteger: return "i:" + std::to_string(v.integer);
            case kTokenDouble: {
                char buffer[64];
                // %g keeps six significant digits: 1e5 shows as d:100000, but 1e6 would show as
                // d:1e+06. Expected texts must be written in that form, and doubles differing only
                // in later digits look equal here.
                std::snprintf(buffer, sizeof buffer, "d:%g", v.real);
                return buffer;
            }
            default: break;
        }
        // The remaining codes form consecutive ranges: keywords, then operators from kTokenArrow,
        // then single characters from kTokenFirstChar. Each range is turned into a table index by
        // subtracting its first code.
        if (t >= kTokenFirstKeyword && t < kTokenArrow) return std::string(kKeywords[t - kTokenFirstKeyword]);
        if (t >= kTokenArrow && t < kTokenFirstChar) return kOperators[t - kTokenArrow];
        return std::string(1, kCharTokens[t - kTokenFirstChar]);
    }
    using Tokens = std::vector<std::string>;
};

TEST_F(LexerTest, TokenForms) {
    struct Case {
        const char* source;
        Tokens expected;
    };
    // Several cases fix how far the lexer looks ahead. A point belongs to a number only when a
    // digit follows, so "1...5" is 1, the range operator and .5. An exponent without digits is
    // given back, so "2.5e" is 2.5 and the name e. "is nil" joins across blanks and tabs but not
    // across a newline, and it does not need a word end, hence "ler" left over from "niller".
    const Case cases[] = {
        {"", {}},
        {"// only a comment\n/* and a block */", {}},
        {"x is niller", {"n:x", "is nil", "n:ler"}},
        {"is  \t nil", {"is nil"}},
        {"a is\nnil", {"n:a", "is", "nil"}},
        {"a is int is double is b", {"n:a", "is int", "is double", "is", "n:b"}},
        {"isnil int this _x1 trueValue true", {"n:isnil", "n:int", "n:this", "n:_x1", "n:trueValue", "true"}},
        {"nan inf nil typeof", {"nan", "inf", "nil", "typeof"}},
        {"007 .5 1.5e-3 2E+2 1e5", {"i:7", "d:0.5", "d:0.0015", "d:200", "d:100000"}},
        {"1.", {"i:1", "."}},
        {"1..5", {"i:1", "..", "i:5"}},
        {"1...5", {"i:1", "..", "d:0.5"}},
        {"1.e5", {"i:1", ".", "n:e5"}},
        {"1e+x 2.5e", {"i:1", "n:e", "+", "n:x", "d:2.5", "n:e"}},
        {"-5", {"-", "i:5"}},
        {"a<-b<=c<d=>e==f=g", {"n:a", "<-", "n:b", "<=", "n:c", "<", "n:d", "=>", "n:e", "==", "n:f", "=", "n:g"}},
        {"a&&b||!c!=d", {"n:a", "&&", "n:b", "||", "!", "n:c", "!=", "n:d"}},
        {"+= -= *= /= %= + - * / %", {"+=", "-=", "*=", "/=", "%=", "+", "-", "*", "/", "%"}},
        {"?:[].(){},;>=>", {"?", ":", "[", "]", ".", "(", ")", "{", "}", ",", ";", ">=", ">"}},
        {"a//b\nc/*d\n*/e", {"n:a", "n:c", "n:e"}},
        {"x /* never closed", {"n:x"}},
        {"\"a\\\"b\\\\c\\td\\re\\nf\\fg\\bh\\'i\"", {"s:a\"b\\c\td\re\nf\fg\bh'i"}},
        {"\"\\u00e9\\U0001F600\"", {"s:\xC3\xA9\xF0\x9F\x98\x80"}},
        {"\"two\nlines\"", {"s:two\nlines"}},
        {"#!/usr/bin/tarvek\n# -*- coding: utf-8 -*-\nx", {"n:x"}},
        {"9223372036854775807", {"i:9223372036854775807"}},
    };
    // The sources are plain C strings, so a case with a zero byte would be cut there when it is
    // converted to std::string.
    for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.expected) << c.source;
}

// Tokens cut across reads of any size, and tokens longer than the lexer's
// 16 KiB buffer, come out whole.
TEST_F(LexerTest, ChunkedInputAndLongTokens) {
    // The name is more than twice, and the text below more than four times, the 16384 bytes of the
    // buffer, so neither fits even after one refill.
    std::string longName(40000, 'q');
    std::string longText(70000, 'z');
    std::string source = "a.b is  nil 12.5e3 \"" + longText + "\" " + longName + " /* c\n */ x..y";
    Tokens expected = {"n:a", ".", "n:b", "is nil", "d:12500", "s:" + longText, "n:" + longName, "n:x", "..", "n:y"};
    // With one byte per read, each two-character operator, the comment marks, the blanks inside
    // "is  nil" and the exponent of 12.5e3 are all split between reads.
    for (size_t chunk : {1, 2, 3, 7, 4096, 1 << 20}) EXPECT_EQ(tokens(source, chunk), expected) << chunk;
}

TEST_F(LexerTest, LinesAreCounted) {
    AutoRef<VInputStream> stream(
        new StringInputStream(rt().rootType(), "a\n\"x\ny\"\n/*\n\n*/ b // c\n\nc", 1 << 20));
    Lexer lexer(rt(), stream.get(), rt().intern("t.qzp"));
    TokenValue v;
    std::vector<int> lines;
    while (lexer.nextToken(v) != kTokenEnd) lines.push_back(lexer.currentLine());
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 6, 8}));
}

TEST_F(LexerTest, LexicalErrors) {
    const std::string prefix = "At line ";
    struct Case {
        std::string source;
        std::string message;
    };
    const Case cases[] = {
        {"function f() {\n\n  $", "At line 3, file 'model.qzp': Illegal character '$'."},
        {"  # comment", "At line 1, file 'model.qzp': Illegal character '#'."},
        {"function f() { x # comment", "At line 1, file 'model.qzp': Illegal character '#'."},
        {"function f() { a & b", "At line 1, file 'model.qzp': Illegal character '&'."},
        {"function f() { a | b", "At line 1, file 'model.qzp': Illegal character '|'."},
        {"'x'", "At line 1, file 'model.qzp': Illegal character '''."},
        {"\xC3\xA9", "At line 1, file 'model.qzp': Illegal character '\xC3'."},
        {"var x", "At line 1, file 'model.qzp': var is a keyword reserved for future use."},
        {"\n\nswitch", "At line 3, file 'model.qzp': switch is a keyword reserved for future use."},
        {"\n#!/bin/sh", "At line 2, file 'model.qzp': Shebang is only allowed on the first line."},
        {"\n\n# late", "At line 3, file 'model.qzp': Special declaration comments are only allowed on the first "
                       "and second line."},
        {"\"\\uD800\"", "At line 1, file 'model.qzp': Invalid unicode character #55296"},
        {"\"\\U00110000\"", "At line 1, file 'model.qzp': Invalid unicode character #1114112"},
        {"\"\\u12x4\"", "At line 1, file 'model.qzp': Illegal character or escape sequence in quoted string."},
        {"\"\\q\"", "At line 1, file 'model.qzp': Illegal character or escape sequence in quoted string."},
        {"\"open\n\nstring", "At line 3, file 'model.qzp': Unclosed quoted string but end of file reached."},
        {"9223372036854775808",
         "At line 1, file 'model.qzp': Cannot cast '9223372036854775808' to qzint (max value allowed : "
         "9223372036854775807, min value allowed : -9223372036854775808)."},
        {"1.7976931348623159e308", "At line 1, file 'model.qzp': Cannot cast '1.7976931348623159e308' to qzdouble."},
        {"1e400", "At line 1, file 'model.qzp': Cannot cast '1e400' to qzdouble."},
        {"\n2e-324", "At line 2, file 'model.qzp': Cannot cast '2e-324' to qzdouble."},
    };
    for (const Case& c : cases) {
        AutoRef<VInputStream> stream(new StringInputStream(rt().rootType(), c.source, 1 << 20));
        VModule* module = freshModule();
        try {
            // Parsing through a ParseContext puts the line and file in front of the message; a
            // bare Lexer reports a reserved word without them, as WordTablesAgree expects.
            ParseContext context(*module, stream.get(), rt().intern("model.qzp"));
            context.parseModule();
            // Reached only if the parse did not throw; without it, a source wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const KernelError& e) {
            EXPECT_EQ(e.code(), QZ_ERROR_FILE) << c.source;
            EXPECT_EQ(e.message(), c.message) << c.source;
        }
    }
}

// The charset comes from a byte-order mark, then a coding declaration on
// line 1 or 2 (line 2 wins), else iso-8859-1.
TEST_F(LexerTest, SourceCharsets) {
    const std::string eAcute = "\xC3\xA9";
    struct Case {
        std::string bytes;
        std::string text;  // of the one string literal
    };
    // The UTF-16 cases give their length of 8 explicitly, since their zero bytes would otherwise
    // end the string early. In the second case, C3 and A9 are each taken as a latin-1 letter and
    // encoded again, giving C3 83 and C2 A9.
    const Case cases[] = {
        {"\"\xE9\"", eAcute},                                    // latin-1 by default
        {"\"" + eAcute + "\"", "\xC3\x83\xC2\xA9"},              // UTF-8 bytes read as two latin-1 letters
        {"\xEF\xBB\xBF\"" + eAcute + "\"", eAcute},              // UTF-8 mark
        {std::string("\xFF\xFE\"\0\xE9\0\"\0", 8), eAcute},      // UTF-16LE mark
        {std::string("\xFE\xFF\0\"\0\xE9\0\"", 8), eAcute},      // UTF-16BE mark
        {"# -*- coding: utf-8 -*-\n\"" + eAcute + "\"", eAcute},
        {"#coding=latin1\n\"\xE9\"", eAcute},
        {"#!/bin/tarvek\n#  coding:  utf-8\n\"" + eAcute + "\"", eAcute},
        {"# coding: utf-8\n# coding: latin1\n\"\xE9\"", eAcute},  // line 2 wins
        {"\xEF\xBB\xBF# coding: latin1\n\"\xE9\"", eAcute},       // a declaration wins over a mark
        {"# coding:\n\"\xE9\"", eAcute},                          // declares nothing
    };
    // The longest pair of declaration lines above takes 33 bytes, so a read of 40 still holds it
    // whole. A case with longer lines needs a larger first size.
    for (const Case& c : cases) {
        // The mark and the declaration are looked for in the first read.
        for (size_t chunk : {size_t{40}, size_t{1} << 20}) {
            Tokens t = tokens(c.bytes, chunk);
            ASSERT_EQ(t.size(), 1u) << c.bytes;
            EXPECT_EQ(t[0], "s:" + c.text) << c.bytes;
        }
    }
    // An unknown charset name is reported without a line or file.
    EXPECT_EQ(compileError("# coding: klingon\nfunction f() {}"), "Cannot find charset with name 'klingon'");
    EXPECT_EQ(compileError("\xEF\xBB\xBF\"\xFF\""),
              "At line 1, file 'test.qzp': Unmappable or illegal character for charset UTF-8.");
    // An incomplete sequence at the very end of the file. Text is decoded 8 KiB
    // ahead of the lexer, so the error names the line the lexer was on then.
    EXPECT_EQ(compileError("\xEF\xBB\xBF\n\xC3"),
              "At line 1, file 'test.qzp': Unmappable or illegal character for charset UTF-8.");
    EXPECT_EQ(compileError("\xEF\xBB\xBF" + std::string(9000, '\n') + "\xC3"),
              "At line 8193, file 'test.qzp': Unmappable or illegal character for charset UTF-8.");
}

TEST_F(LexerTest, WordTablesAgree) {
    // Every keyword lexes as its own token, every reserved word is refused,
    // and the export's check of names sees them all.
    for (size_t k = 0; k < kKeywords.size(); ++k) {
        EXPECT_EQ(tokens(std::string(kKeywords[k])), Tokens{std::string(kKeywords[k])});
        EXPECT_TRUE(isLanguageWord(kKeywords[k]));
    }
    for (std::string_view r : kReservedWords) {
        // The lambda discards the tokens; only the exception thrown on the way matters.
        EXPECT_EQ(errorOf([&] { tokens(std::string(r)); }), std::string(r) + " is a keyword reserved for future use.");
        EXPECT_TRUE(isLanguageWord(r));
    }
    // The code for "is" lies among the operators, so it is checked apart from the keyword loop.
    // "int" has a meaning only after "is" and is otherwise an ordinary name.
    EXPECT_TRUE(isLanguageWord("is"));
    EXPECT_FALSE(isLanguageWord("int"));
}

}  // namespace
}  // namespace tarvek::qzp
