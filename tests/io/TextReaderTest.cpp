// The text form of the model-file token stream: tokenising, the reader's
// tests and reads, and every reader error with its line.
#include "io/TextReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/TextWriter.h"

namespace tarvek {
namespace {

using iotest::errorOf;

// A reader over a text held by the fixture.
struct Text {
    // The stream is declared before the reader built over it: members are constructed in this
    // order and destroyed in reverse, so the stream outlives the reader.
    std::istringstream in;
    std::unique_ptr<TextReader> reader;
    explicit Text(const std::string& text) : in(text) { reader = std::make_unique<TextReader>(in); }
    TextReader& operator*() { return *reader; }
    TextReader* operator->() { return reader.get(); }
};

// Consumes every token of the text, maps entered and left, names and values
// skipped; the message of the first error, or "" when the text reads through.
std::string firstError(const std::string& text) {
    // The Text is built inside the lambda, so an error raised while the reader is constructed is
    // caught as well. Each branch consumes one token or throws, which is what brings the loop to
    // its end.
    return errorOf([&] {
        Text t(text);
        while (t->hasToken()) {
            if (t->isOpenMap()) {
                t->readOpenMap();
            } else if (t->isEndMap()) {
                t->readEndMap();
            } else if (t->isProperty()) {
                t->readProperty();
            } else {
                // Whatever is neither a brace nor a property has to be a value; skipValue throws
                // if it is not.
                t->skipValue();
            }
        }
    });
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(TextReaderTest, EveryTokenErrorNamesItsLine) {
    const std::vector<ErrorCase> cases = {
        {"<QZM01>\n{@}", "At line 2: unexpected character '@'"},
        {"<QZM01>\n{\"a\"=1 \"b\"=2}", "At line 2: unexpected character '\"'"},
        {"<QZM01>\n{\"a\"=1", "At line 2: unexpected end-of-file"},
        {"<QZM01>\n{\"a\"=1\n", "At line 3: unexpected end-of-file"},
        {"<QZM01>\n{\"abc", "At line 2: unexpected end-of-file, expecting '\"'"},
        {"<QZM01>\n{\"abc\"", "At line 2: unexpected end-of-file, expecting '=', '}' or ','"},
        {"<QZM01>\n{\"abc\"x}", "At line 2: unexpected character '120', expecting '=', '}' or ','"},
        {"<QZM01>\n{\"a\\qb\"}", "At line 2: '\\113' is not a valid escape sequence"},
        {"<QZM01>\n{\"a\\", "At line 2: unexpected end-of-file"},
        {"<QZM01>\n\n\n{\"a\"=#}", "At line 4: unexpected character '#'"},
        // A word that starts as a number must be one, on the line it starts.
        {"<QZM01>\n{\"a\"=1e+}", "At line 2: '1e+' is not a valid number"},
        {"<QZM01>\n{\"a\"=\n\n1.2.3\n}", "At line 4: '1.2.3' is not a valid number"},
        {"<QZM01>\n{1,-}", "At line 2: '-' is not a valid number"},
        {"<QZM01>\n{1,+x}", "At line 2: '+x' is not a valid number"},
        {"<QZM01>\n{.}", "At line 2: '.' is not a valid number"},
        {"<QZM01>\n{\n-nan}", "At line 3: '-nan' is not a valid number"},
        {"<QZM01>\n{12abc}", "At line 2: '12abc' is not a valid number"},
        {"<QZM01>\n{1e5e5}", "At line 2: '1e5e5' is not a valid number"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(firstError(c.text), c.message) << c.text;
}

// A different header, a cut one, an empty text and another tag all give the same message. It has
// no "At line" part, unlike the errors of the tokens.
TEST(TextReaderTest, WrongOrShortHeaderIsRefusedWithoutLine) {
    for (const std::string text : {"<QZM02>\n{}", "<QZM", "", "<QZB01>"}) {
        EXPECT_EQ(firstError(text), "The provided file is not recognized (wrong magic number)") << text;
    }
}

// The line feed after the header is optional, and the header alone does not advance the line
// number.
TEST(TextReaderTest, HeaderFollowedByBraceOnTheSameLineIsLineOne) {
    EXPECT_EQ(firstError("<QZM01>{@}"), "At line 1: unexpected character '@'");
    EXPECT_EQ(firstError("<QZM01>{}"), "");
}

// Each refused read leaves the current token in place, so several wrong reads can be tried in a
// row before the right one succeeds. A caller can rely on this to try one type after another.
TEST(TextReaderTest, FailedRequirementsConsumeNothingAndNameTheExpectedToken) {
    Text t("<QZM01>\n{\"a\"=12,\"b\"=\"x\"}");
    EXPECT_EQ(errorOf([&] { t->readEndMap(); }), "At line 2: unexpected token, expecting '}'");
    t->readOpenMap();
    EXPECT_EQ(errorOf([&] { t->readOpenMap(); }), "At line 2: unexpected token, expecting '{'");
    EXPECT_EQ(errorOf([&] { t->readProperty("b"); }), "At line 2: unexpected property 'a', expecting 'b'");
    // The text "a"= is one property token, so reading it as a string is refused although it starts
    // with a quote.
    EXPECT_EQ(errorOf([&] { t->readString(); }), "At line 2: unexpected token, expecting 'string'");
    t->readProperty("a");
    // A word of digits is an integer: the writer gives integral doubles a fraction.
    EXPECT_EQ(errorOf([&] { t->readDouble(); }), "At line 2: unexpected token, expecting 'double'");
    EXPECT_EQ(errorOf([&] { t->readBool(); }), "At line 2: unexpected token, expecting 'bool'");
    EXPECT_EQ(errorOf([&] { t->readNil(); }), "At line 2: unexpected token, expecting 'nil'");
    EXPECT_EQ(errorOf([&] { t->readProperty(); }), "At line 2: unexpected token, expecting 'property'");
    // The 12 is still there after the four refused reads above.
    EXPECT_EQ(t->readLongLong(), 12);
    // The current token is now the property "b", which is not a value. The next line shows that it
    // was not skipped.
    EXPECT_EQ(errorOf([&] { t->skipValue(); }), "At line 2: unexpected token, expecting 'value'");
    t->readProperty("b");
}

TEST(TextReaderTest, CommasAreSeparatorsOnly) {
    // Leading, doubled and trailing commas produce no tokens, and the two inner maps need no comma
    // between them. The reads below therefore see 1, 2, two empty maps and the closing brace.
    Text t("<QZM01>\n{,,1,,2,,{}{},}");
    t->readOpenMap();
    EXPECT_EQ(t->readLongLong(), 1);
    EXPECT_EQ(t->readLongLong(), 2);
    t->readOpenMap();
    t->readEndMap();
    t->readOpenMap();
    t->readEndMap();
    t->readEndMap();
    EXPECT_FALSE(t->hasToken());
}

TEST(TextReaderTest, WordsAreClassifiedAsIntegersDoublesAndKeywords) {
    // An optional sign and digits make an integer; a point, an exponent, inf or nan make a double,
    // so 1e3 is a double without having a point. A keyword is matched by its beginning: "trueish"
    // reads as true.
    Text t("<QZM01>\n{12,-7,+3,1.5,1e3,inf,-inf,nan,99999999999999999999,trueish,false,nil}");
    t->readOpenMap();
    EXPECT_EQ(t->readLongLong(), 12);
    EXPECT_EQ(t->readLongLong(), -7);
    EXPECT_EQ(t->readLongLong(), 3);
    EXPECT_EQ(t->readDouble(), 1.5);
    EXPECT_EQ(t->readDouble(), 1000.0);
    EXPECT_EQ(t->readDouble(), INFINITY);
    EXPECT_EQ(t->readDouble(), -INFINITY);
    // NaN is unequal to itself, so it cannot be checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(t->readDouble()));
    // Beyond the 64-bit range digits read as a double.
    EXPECT_DOUBLE_EQ(t->readDouble(), 1e20);
    EXPECT_TRUE(t->readBool());
    EXPECT_FALSE(t->readBool());
    t->readNil();
    t->readEndMap();
}

TEST(TextReaderTest, SkippingAValueAtTheEndOfInputIsRefused) {
    // The text ends right after the equals sign, so the property is read but has no value to skip.
    Text t("<QZM01>\n{\"a\"=");
    t->readOpenMap();
    t->readProperty("a");
    EXPECT_EQ(errorOf([&] { t->skipValue(); }), "At line 2: unexpected token, expecting 'value'");
    // A word that is no number nor keyword reads as the end of input too.
    Text word("<QZM01>\n{\"a\"=fals}");
    word->readOpenMap();
    word->readProperty("a");
    EXPECT_EQ(errorOf([&] { word->skipValue(); }), "At line 2: unexpected token, expecting 'value'");
    // The complete map is the contrast: its value is skipped and the closing brace becomes the
    // current token.
    Text whole("<QZM01>\n{\"a\"=1}");
    whole->readOpenMap();
    whole->readProperty("a");
    whole->skipValue();
    EXPECT_TRUE(whole->isEndMap());
}

TEST(TextReaderTest, AShortenedKeywordReadsAsTheEndOfInput) {
    Text t("<QZM01>\n{fals}");
    t->readOpenMap();
    EXPECT_FALSE(t->hasToken());
    // isValue answers true even though no token is left, so hasToken has to be asked first to tell
    // a value from the end of the input.
    EXPECT_TRUE(t->isValue());
}

TEST(TextReaderTest, IntegerTestsFollowTheValueRanges) {
    // The numbers sit on both sides of each limit: 127 is the last char, 2147483647 the last int
    // and -2147483648 the first one.
    Text t("<QZM01>\n{127,128,2147483647,2147483648,-2147483648,-2147483649}");
    t->readOpenMap();
    EXPECT_TRUE(t->isChar());
    EXPECT_EQ(t->readChar(), 127);
    EXPECT_FALSE(t->isChar());
    EXPECT_TRUE(t->isInt());
    t->skipValue();
    EXPECT_TRUE(t->isInt());
    EXPECT_TRUE(t->isLong());
    EXPECT_EQ(t->readInt(), 2147483647);
    EXPECT_FALSE(t->isInt());
    EXPECT_TRUE(t->isLongLong());
    // Here long has the same upper limit as int: 2147483648 is refused by readLong and then read
    // by readLongLong, as the refusal left it in place.
    EXPECT_EQ(errorOf([&] { t->readLong(); }), "At line 2: unexpected token, expecting 'long'");
    EXPECT_EQ(t->readLongLong(), 2147483648LL);
    EXPECT_EQ(t->readInt(), INT32_MIN);
    EXPECT_EQ(errorOf([&] { t->readInt(); }), "At line 2: unexpected token, expecting 'int'");
}

TEST(TextReaderTest, LineFeedsBeforeTheSeparatorAreCounted) {
    Text t("<QZM01>\n{1  \n\n ,2 \n}@");
    t->readOpenMap();
    // The current token is 1: the line feeds up to its comma are behind.
    EXPECT_EQ(t->lineCounter(), 3);
    EXPECT_EQ(t->readLongLong(), 1);
    EXPECT_EQ(t->readLongLong(), 2);
    // The closing brace itself is fine. Consuming it makes the reader look for the next token, and
    // the error comes from there, so a read can fail because of what follows it.
    EXPECT_EQ(errorOf([&] { t->readEndMap(); }), "At line 5: unexpected character '@'");
}

TEST(TextReaderTest, StringsKeepEscapesAndDropRawLineFeeds) {
    Text t("<QZM01>\n{\"a\\\"b\\\\c\\'\\b\\f\\n\\r\\t\",\"one\ntwo\"}");
    t->readOpenMap();
    EXPECT_EQ(t->readString(), "a\"b\\c'\b\f\n\r\t");
    EXPECT_EQ(t->readString(), "onetwo");
    // The raw line feed inside the string is left out of the value but still counted: one after
    // the header and one in "one\ntwo" give 2. Without that, later messages would name too small a
    // line.
    EXPECT_EQ(t->lineCounter(), 2);
    t->readEndMap();
}

TEST(TextReaderTest, WrittenStringsAndLongNamesReadBackWhole) {
    const std::string special = "quote \" backslash \\ both \\\" end";
    // 5000 characters make a cut in a long name or string show up. The quote added to the second
    // string puts an escape behind all of them.
    const std::string longText(5000, 'w');
    std::ostringstream out;
    {
        TextWriter writer(out);
        writer.openMap();
        writer.pushProperty(writer.cacheProperty(longText));
        writer.writeString(special);
        writer.writeString(longText + "\"");
        writer.closeMap();
    }
    Text t(out.str());
    t->readOpenMap();
    EXPECT_EQ(t->readProperty(), longText);
    EXPECT_EQ(t->readString(), special);
    EXPECT_EQ(t->readString(), longText + "\"");
    t->readEndMap();
}

TEST(TextReaderTest, TheEndOfInputInsideAMapIsRefusedNotTakenAsItsEnd) {
    Text skipped("<QZM01>\n{\"a\"=\n{1,2}");
    EXPECT_EQ(errorOf([&] { skipped->skipElement(); }), "At line 3: unexpected token, expecting '}'");
    Text items("<QZM01>\n{1,\n");
    items->readOpenMap();
    // moreInMap throws at the end of the input instead of answering false. A false would end this
    // loop normally, and a file cut short would pass for a complete one.
    EXPECT_EQ(errorOf([&] {
                  while (items->moreInMap()) items->skipValue();
              }),
              "At line 3: unexpected token, expecting '}'");
    Text open("<QZM01>\n{1,fals}");
    open->readOpenMap();
    EXPECT_TRUE(open->moreInMap());
    open->skipValue();
    // The unfinished word gives no token, so it is refused in the same way as a text that stops
    // there.
    EXPECT_EQ(errorOf([&] { open->moreInMap(); }), "At line 2: unexpected token, expecting '}'");
}

TEST(TextReaderTest, SkipElementSkipsValuesAndWholeMaps) {
    Text t("<QZM01>\n{\"a\"=\n{\"b\"=\n{1,\"c\"=2},3},4,\"d\"=5}");
    t->readOpenMap();
    t->readProperty("a");
    // Skips from the brace before "b" to its matching one, past the map nested inside and the 3
    // behind it, so that 4 is the next token.
    t->skipElement();
    EXPECT_EQ(t->readLongLong(), 4);
    t->readProperty("d");
    // With a plain value as the current token the same call skips just that value, here the 5.
    t->skipElement();
    t->readEndMap();
    EXPECT_FALSE(t->hasToken());
}

}  // namespace
}  // namespace tarvek
