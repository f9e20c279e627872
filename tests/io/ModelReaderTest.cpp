// The environment read back from a model file: what each section builds, what
// is skipped, and every refusal with its code and message.
#include "io/ModelReader.h"
#include "io/ModelWriter.h"

#include "io/BinaryWriter.h"
#include "io/TextReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "IoModels.h"
#include "IoTestSupport.h"
#include "io/LpReader.h"
#include "io/MpsReader.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"

namespace tarvek {
namespace {

using iotest::Solver;

// Loads the text file "<QZM01>\n" + body into the solver; the error, or "".
struct Loaded {
    // Stays -1 when nothing was thrown, so a refusal that a case expects but does not get shows up
    // as -1 against a QZ_ERROR_ value.
    int code = -1;
    // Copied from the KernelError with its "At line N: " prefix. Empty after a load that threw
    // nothing, which is how the tests below check for success.
    std::string message;
};

// Only a KernelError is turned into a result; another exception escapes and fails the calling
// test. The solver belongs to the caller, who can go on to inspect what the load built in it.
Loaded load(BSolver* s, const std::string& body) {
    Loaded result;
    try {
        std::istringstream in("<QZM01>\n" + body);
        readTextModel(s, in);
    } catch (const KernelError& e) {
        result.code = e.code();
        result.message = e.message();
    }
    return result;
}

// bool #0, float #1 over the double constants #2 = 0 and #3 = 2; objectives
// minimise #1 and maximise #0. The file is closed by its caller's sections.
const std::string kModel =
    "{\"expressions\"={{\"type\"=\"bool\"},{\"type\"=\"float\"},{\"type\"=\"const\",\"value\"=0.0},"
    "{\"type\"=\"const\",\"value\"=2.0}},\"operands\"={{},{2,3},{},{}},"
    "\"objectives\"={{\"idx\"=1},{\"idx\"=0,\"dir\"=\"maximize\"}}";

// One body and the exact refusal it must meet. The message includes the "At line N: " prefix,
// because it is compared as a whole and not by its beginning.
struct Case {
    std::string body;
    int code;
    std::string message;
};

// Each refusal is pinned by both its code and its whole text, so rewording a message in the
// reader, or moving it between QZ_ERROR_FILE and QZ_ERROR_MODEL, has to be matched here.
TEST(ModelReaderTest, RefusalsOfMalformedFiles) {
    const std::string cycle = "A cycle of length 2 was detected in the model : ";
    const std::vector<Case> cases = {
        {"{\"operands\"={}}", QZ_ERROR_FILE, "At line 2: unexpected property 'operands', expecting 'expressions'"},
        {"{\"expressions\"={{\"name\"=\"a\"}}}", QZ_ERROR_FILE, "At line 2: Property 'type' is required to define an expression"},
        {"{\"expressions\"={{\"type\"=\"foo\"}}}", QZ_ERROR_MODEL, "At line 2: The operator with name 'foo' does not exist"},
        {"{\"expressions\"={{\"type\"=\"bool\",\"name\"=\"a\"},{\"type\"=\"bool\",\"name\"=\"a\"}}}", QZ_ERROR_MODEL,
         "At line 2: An expression with name \"a\" already exists."},
        {"{\"expressions\"={{\"type\"=\"const\",\"value\"=\"one\"}}}", QZ_ERROR_FILE,
         "At line 2: unexpected token, expecting 'long long'"},
        {"{\"expressions\"={{\"type\"=\"nativeFunction\"}}}", QZ_ERROR_FILE,
         "At line 2: The input file format cannot handle native functions"},
        {"{\"expressions\"={{\"type\"=\"not\"}},\"operands\"={{1}}}", QZ_ERROR_FILE,
         "At line 2: Trying to get an expression with index out of bounds"},
        {"{\"expressions\"={{\"type\"=\"not\"}},\"operands\"={{-1}}}", QZ_ERROR_FILE,
         "At line 2: Trying to get an expression with index out of bounds"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"constraints\"={{\"idx\"=1}}}", QZ_ERROR_FILE,
         "At line 2: Trying to get an expression with index out of bounds"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=-2}}}", QZ_ERROR_FILE,
         "At line 2: Trying to get an expression with index out of bounds"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"operands\"={{},{}}}", QZ_ERROR_FILE,
         "At line 2: The section 'operands' has more entries than the section 'expressions'"},
        {"{\"expressions\"={{\"type\"=\"const\",\"value\"=1},{\"type\"=\"bool\"}},\"operands\"={{1},{}}}", QZ_ERROR_FILE,
         "At line 2: A constant expression cannot have operands"},
        {kModel + ",\"phases\"={},\"operands\"={}}", QZ_ERROR_FILE,
         "At line 2: The section 'operands' must come before the sections 'phases', 'parameters' and 'solution'"},
        {kModel + ",\"solution\"={},\"objectives\"={}}", QZ_ERROR_FILE,
         "At line 2: The section 'objectives' must come before the sections 'phases', 'parameters' and 'solution'"},
        {kModel + ",\"parameters\"={},\"constraints\"={}}", QZ_ERROR_FILE,
         "At line 2: The section 'constraints' must come before the sections 'phases', 'parameters' and 'solution'"},
        {kModel + ",\"parameters\"={\"objectiveBounds\"={1.5,1,2}}}", QZ_ERROR_FILE,
         "At line 2: The section 'objectiveBounds' has more values than the model has objectives"},
        {kModel + ",\"parameters\"={\"objectiveBounds\"={1}}}", QZ_ERROR_FILE,
         "At line 2: unexpected token, expecting 'double'"},
        {kModel + ",\"parameters\"={\"seed\"=-1}}", QZ_ERROR_FILE, "At line 2: Argument seed must be positive."},
        {kModel + ",\"parameters\"={\"nbThreads\"=0}}", QZ_ERROR_FILE,
         "At line 2: Number of threads must be an integer between 1 and 1024."},
        {kModel + ",\"parameters\"={\"annealingLevel\"=10}}", QZ_ERROR_FILE,
         "At line 2: Annealing level must be an integer between 0 and 9."},
        {kModel + ",\"parameters\"={\"verbosity\"=3}}", QZ_ERROR_FILE, "At line 2: Verbosity must be 0, 1 or 2."},
        {kModel + ",\"parameters\"={\"timeBetweenDisplays\"=0}}", QZ_ERROR_FILE,
         "At line 2: TimeBetweenDisplays must be an integer between 1 and 65535."},
        {kModel + ",\"parameters\"={\"seed\"=4294967296}}", QZ_ERROR_FILE, "At line 2: unexpected token, expecting 'int'"},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"iis\"=\"text\"}}}", QZ_ERROR_MODEL,
         "At line 2: Incompatible advanced parameter type. (advanced parameter 'iis' is a boolean: 0 or 1)"},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"qzpExpansionLimit\"=5000000000}}}", QZ_ERROR_MODEL,
         "At line 2: Incompatible advanced parameter type. (advanced parameter 'qzpExpansionLimit' is a 32-bit integer)"},
        // A value the solver cannot run with is refused at the load, not at the next close or solve.
        {kModel + ",\"parameters\"={\"advancedParams\"={\"maxPriority\"=0}}}", QZ_ERROR_FILE,
         "At line 2: Invalid value (0) for advanced parameter maxPriority : must be strictly positive."},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"targetingLevel\"=1000000}}}", QZ_ERROR_FILE,
         "At line 2: Invalid value (1000000) for advanced parameter targetingLevel : must be between 0 and 10."},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"rulesSize\"=true}}}", QZ_ERROR_FILE,
         "At line 2: Invalid value (1) for advanced parameter rulesSize : must be 0 or strictly larger than 1."},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"noSuchParam\"={1}}}}", QZ_ERROR_FILE,
         "At line 2: The advanced parameter 'noSuchParam' does not exist"},
        {kModel + ",\"parameters\"={\"advancedParams\"={\"moveSwapWeights\"={1,2,\n", QZ_ERROR_FILE,
         "At line 3: unexpected token, expecting '}'"},
        {kModel + ",\"solution\"={\"decisions\"={0,0.5,1}}}", QZ_ERROR_FILE,
         "At line 2: The section 'decisions' has more values than the model has decisions"},
        {kModel + ",\"solution\"={\"decisions\"={0,3.0}}}", QZ_ERROR_MODEL, "At line 2: Cannot set a decision outside of its bounds"},
        {kModel + ",\"solution\"={\"decisions\"={0.5}}}", QZ_ERROR_FILE,
         "At line 2: unexpected token, expecting 'long long'"},
        {kModel + ",\"solution\"={\"decisions\"={1,1}}}", QZ_ERROR_FILE, "At line 2: unexpected token, expecting 'double'"},
        {kModel + ",\"info\"={\"unclosed\"={1,2}", QZ_ERROR_FILE, "At line 2: unexpected token, expecting '}'"},
    };
    for (const Case& c : cases) {
        // A fresh solver for each case: a refused load may already have added expressions or
        // sections, and the next body's indices must start from an empty model.
        Solver s;
        const Loaded loaded = load(s, c.body);
        // The body is printed with a mismatch, since the cases have no names of their own.
        EXPECT_EQ(loaded.code, c.code) << c.body;
        EXPECT_EQ(loaded.message, c.message) << c.body;
    }
}

// The text file's tokens written again in the binary form, with, for each
// token, its byte offset in the binary file and its line in the text file.
struct BinaryCopy {
    // Taken from the stream only once the writer is gone; the offsets in lineAt are positions in
    // this string.
    std::string bytes;
    std::map<uint64_t, uint64_t> lineAt;  // offset -> line (1 the first)
};

// Copies token by token without interpreting sections, so a body that the model reader refuses can
// still be converted as long as its tokens can be read. The caller passes the text with its header
// line, which keeps the line numbers equal to those load() reports.
BinaryCopy binaryCopy(const std::string& text) {
    BinaryCopy copy;
    std::istringstream in(text);
    TextReader reader(in);
    std::ostringstream out;
    {
        BinaryWriter writer(out);
        auto mark = [&] { copy.lineAt[static_cast<uint64_t>(out.tellp())] = reader.position() + 1; };
        // The pending token is tested kind by kind, and each branch consumes exactly one token,
        // which is what moves the loop on.
        while (reader.hasToken()) {
            if (reader.isOpenMap()) {
                mark();
                reader.readOpenMap();
                writer.openMap();
            } else if (reader.isEndMap()) {
                mark();
                reader.readEndMap();
                writer.closeMap();
            } else if (reader.isProperty()) {
                // The name is cached before the mark, so that any bytes written for the cache lie
                // ahead of the recorded offset and the mark points at the use of the property
                // itself. The text is copied into a string while the property is still the pending
                // token.
                const uint32_t index = writer.cacheProperty(std::string(reader.text()));
                out.flush();
                mark();
                reader.readProperty();
                writer.pushProperty(index);
            } else {
                mark();
                // A value is written back with the type it was read as, so an integer does not
                // become a double on the way. This matters because the refusals under test depend
                // on the type of the value.
                if (reader.isString()) {
                    writer.writeString(reader.readString());
                } else if (reader.isDouble()) {
                    writer.writeDouble(reader.readDouble());
                } else if (reader.isLongLong()) {
                    writer.writeLongLong(reader.readLongLong());
                } else if (reader.isBool()) {
                    writer.writeBool(reader.readBool());
                } else {
                    // Whatever is none of the kinds above is read as nil.
                    reader.readNil();
                    writer.writeNil();
                }
            }
        }
    }
    // The block above ends before this line so that the writer is destroyed first, and anything it
    // still writes at its end is part of the bytes.
    copy.bytes = out.str();
    return copy;
}

// Every refusal of the content names where the file holds its culprit: the
// line in the text form, and in the binary form the offset of the same token.
TEST(ModelReaderTest, EveryRefusalNamesTheLineOrTheOffsetOfItsCulprit) {
    // bool #0 and #1, sum #2 of both, maximised; "decisions" holds the two values.
    auto model = [](const std::string& expressions, const std::string& operands, const std::string& rest) {
        return "{\"expressions\"={\n"       // 2
               "{\"type\"=\"bool\"},\n"     // 3
               "{\"type\"=\"bool\"},\n"     // 4
               "{\"type\"=\"sum\"}" +       // 5
               expressions + "},\n"
               "\"operands\"={{},{},{0,\n"  // 6 (8 with two more expressions)
               "1}" + operands + "},\n\"objectives\"={{\"idx\"=2,\"dir\"=\"maximize\"}}" + rest + "}";
    };
    // The message is kept without any position, because the same text is expected in both forms:
    // behind "At line N: " in the text form and before " (at byte " in the binary one.
    struct Located {
        std::string body;
        // Counted in the whole text file, header included, so the first line of the body is 2.
        uint64_t line;
        int code;
        std::string message;
    };
    std::vector<Located> cases = {
        {"{\"expressions\"={\n{\"type\"=\"bool\"},\n{\"name\"=\"y\"}}}", 4, QZ_ERROR_FILE,
         "Property 'type' is required to define an expression"},
        {"{\"expressions\"={\n{\"type\"=\"bool\"},\n{\"name\"=\"y\",\n\"type\"=\"\xff" "ool\"}}}", 5, QZ_ERROR_MODEL,
         "The operator with name '\xff" "ool' does not exist"},
        {"{\"expressions\"={\n{\"type\"=\"bool\",\"name\"=\"a\"},\n{\"type\"=\"bool\",\n\"name\"=\"a\"}}}", 5,
         QZ_ERROR_MODEL, "An expression with name \"a\" already exists."},
        {"{\"expressions\"={{\"type\"=\"native\x46unction\"}}}", 2, QZ_ERROR_FILE,
         "The input file format cannot handle native functions"},
        {"{\"expressions\"={\n{\"type\"=\"not\"}},\"operands\"={{\n\n1}}}", 5, QZ_ERROR_FILE,
         "Trying to get an expression with index out of bounds"},
        {"{\"expressions\"={\n{\"type\"=\"const\",\"value\"=1},\n{\"type\"=\"bool\"}},\n\"operands\"={{\n1},{}}}", 6,
         QZ_ERROR_FILE, "A constant expression cannot have operands"},
        {"{\"expressions\"={\n{\"type\"=\"bool\"}},\n\"constraints\"={{\n\"idx\"=3}}}", 5, QZ_ERROR_FILE,
         "Trying to get an expression with index out of bounds"},
        {model("", "", ",\n\"solution\"={\"decisions\"={0,\n\n2}}"), 11, QZ_ERROR_MODEL,
         "Cannot set a decision outside of its bounds"},
        {model("", "", ",\n\"solution\"={\"decisions\"={0,1,\n1}}"), 10, QZ_ERROR_FILE,
         "The section 'decisions' has more values than the model has decisions"},
        {model("", "", ",\n\"phases\"={},\n\"operands\"={}"), 10, QZ_ERROR_FILE,
         "The section 'operands' must come before the sections 'phases', 'parameters' and 'solution'"},
        // The close's check of one expression: the line of that expression.
        {model(",\n{\"type\"=\"array\"},\n{\"type\"=\"array\"}", ",{1},{0,3}", ",\"phases\"={}"), 7, QZ_ERROR_MODEL,
         "Operand 1 of expression array must be a numeric expression."},
        {model("", "", ",\n\"phases\"={{\"timeLimit\"=5,\n\"iterationLimit\"=-1}}"), 10, QZ_ERROR_FILE,
         "Argument iterationLimit must be positive."},
        {model("", "", ",\n\"phases\"={{\n\"timeLimit\"=-5}}"), 10, QZ_ERROR_FILE,
         "Argument timeLimit must be positive."},
        {model("", "", ",\n\"phases\"={{\"isEnabled\"=true},{\n\"optimizedObjective\"=1}}"), 10, QZ_ERROR_FILE,
         "Objective with index 1 does not exist. Only indices from 0 to 0 are currently allowed."},
        {model("", "", ",\n\"parameters\"={\n\"nbThreads\"=0}"), 10, QZ_ERROR_FILE,
         "Number of threads must be an integer between 1 and 1024."},
        {model("", "", ",\"parameters\"={\"advancedParams\"={\n\"useAdvancedFormats\"=\n-2147483649}}"), 10,
         QZ_ERROR_FILE,
         "Invalid value (-2147483649) for advanced parameter useAdvancedFormats : must be between -2147483648 and "
         "2147483647."},
        {model("", "", ",\"parameters\"={\"advancedParams\"={\n\"moveSwapWeights\"={1,\n4294967296}}}"), 10,
         QZ_ERROR_FILE,
         "Invalid value (4294967296) in the list of advanced parameter moveSwapWeights : must be between "
         "-2147483648 and 2147483647."},
        {model("", "", ",\"parameters\"={\"advancedParams\"={\n\"qzpExpansionLimit\"=5000000000}}"), 9, QZ_ERROR_MODEL,
         "Incompatible advanced parameter type. (advanced parameter 'qzpExpansionLimit' is a 32-bit integer)"},
        {model("", "", ",\"parameters\"={\"objectiveBounds\"={1,\n2}}"), 9, QZ_ERROR_FILE,
         "The section 'objectiveBounds' has more values than the model has objectives"},
        // What the reader cannot use, in either form.
        {"{\"expressions\"={\n{\"type\"=\"const\",\n\"type\"=\"bool\"}}}", 4, QZ_ERROR_FILE,
         "Property 'type' is given twice in an expression"},
        {"{\"expressions\"={\n{\"type\"=\"bool\",\n\"colour\"=1}}}", 4, QZ_ERROR_FILE,
         "Unknown property 'colour' in an expression"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\n\n\"expressions\"={}}", 4, QZ_ERROR_FILE,
         "The section 'expressions' is given twice"},
        {model("", "", ",\n\"extra\"={}"), 9, QZ_ERROR_FILE, "Unknown section 'extra'"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\n\"dir\"=\n\"sideways\"}}}", 4,
         QZ_ERROR_FILE, "The direction 'sideways' of an objective is neither 'maximize' nor 'minimize'"},
        {model("", "", ",\"solution\"={\n\"status\"=\n\"wonderful\"}"), 10, QZ_ERROR_FILE,
         "The solution status 'wonderful' is none of 'inconsistent', 'infeasible', 'feasible' and 'optimal'"},
        {model("", "", ",\"parameters\"={\"advancedParams\"={\n\"noSuchParam\"=1}}"), 9, QZ_ERROR_FILE,
         "The advanced parameter 'noSuchParam' does not exist"},
    };
    // A double objective's bound.
    const std::string floats =
        "{\"expressions\"={{\"type\"=\"const\",\"value\"=0.0},{\"type\"=\"const\",\"value\"=1.0},\n"
        "{\"type\"=\"float\"}},\"operands\"={{},{},{0,1}},\"objectives\"={{\"idx\"=2}},\n"
        "\"parameters\"={\"objectiveBounds\"={\n";
    cases.push_back({floats + "nan}}}", 5, QZ_ERROR_MODEL, "Cannot use NaN (Not a Number) as objective bound."});
    // Each body is loaded twice, as text and as its binary copy, into two separate solvers. Both
    // loads must end in the same code and the same message, and differ only in how they name the
    // place.
    for (const Located& c : cases) {
        SCOPED_TRACE(c.body);
        Solver text;
        const Loaded loaded = load(text, c.body);
        EXPECT_EQ(loaded.code, c.code);
        EXPECT_EQ(loaded.message, "At line " + std::to_string(c.line) + ": " + c.message);
        // The binary form names the offset of the token on that line.
        const BinaryCopy copy = binaryCopy("<QZM01>\n" + c.body);
        Solver binary;
        std::string message;
        int code = -1;
        // The binary load does not go through load(), which takes text only. The code stays -1 and
        // the message empty if nothing is thrown, and the comparisons below then fail.
        try {
            std::istringstream in(copy.bytes);
            readBinaryModel(binary, in);
        } catch (const KernelError& e) {
            message = e.message();
            code = e.code();
        }
        EXPECT_EQ(code, c.code);
        const std::string lead = c.message + " (at byte ";
        // An assertion that stops the test here: without this beginning there would be no number
        // to parse below, and substr or stoull would throw instead of reporting a mismatch.
        ASSERT_EQ(message.substr(0, lead.size()), lead);
        // The parse stops at the first character that is not a digit, so the rest of the message
        // does not matter.
        const uint64_t offset = std::stoull(message.substr(lead.size()));
        // The offset must be the first byte of some token; one that falls inside a token has no
        // entry in the map. Asserted before at(), which would throw for an unknown key.
        ASSERT_EQ(copy.lineAt.count(offset), 1u) << offset;
        // The comparison goes through the line, so another token on the culprit's line would pass
        // too. That is why the bodies are broken into lines so finely.
        EXPECT_EQ(copy.lineAt.at(offset), c.line) << offset;
    }
}

// The first tail ends the file with the model still open, the second has a "phases" section, which
// closes it. The cycle must be found either way, so its detection cannot be left to the close
// alone.
TEST(ModelReaderTest, OperandsFormingACycleAreRefusedWhetherTheFileClosesTheModelOrNot) {
    for (const std::string& tail : {std::string("}"), std::string(",\"objectives\"={{\"idx\"=0}},\"phases\"={}}")}) {
        Solver s;
        const Loaded loaded =
            load(s, "{\"expressions\"={{\"type\"=\"not\"},{\"type\"=\"not\"}},\"operands\"={{1},{0}}" + tail);
        EXPECT_EQ(loaded.code, QZ_ERROR_MODEL);
        // rfind with start 0 finds the text only at the very beginning, so this is a prefix test.
        // What follows the colon is left open.
        EXPECT_EQ(loaded.message.rfind("At line 2: A cycle of length 2 was detected in the model : ", 0), 0u) << loaded.message;
    }
    // The shortest cycle: an expression that is its own operand counts as length 1.
    Solver self;
    EXPECT_EQ(load(self, "{\"expressions\"={{\"type\"=\"not\"}},\"operands\"={{0}}}").message.rfind(
                  "At line 2: A cycle of length 1 was detected", 0),
              0u);
}

// The list #0 ranges over the constant 3, so it takes the values 0 to 2, and #2 counts its
// elements. The body breaks off after "decisions"=, and each load supplies the elements and the
// closing braces.
TEST(ModelReaderTest, ListElementsAreAddedThroughTheCollection) {
    const std::string list =
        "{\"expressions\"={{\"type\"=\"list\"},{\"type\"=\"const\",\"value\"=3},{\"type\"=\"count\"}},"
        "\"operands\"={{1},{},{0}},\"objectives\"={{\"idx\"=2}},\"solution\"={\"decisions\"=";
    // The value 2 is in range but comes twice, and a list holds a value once.
    Solver repeated;
    EXPECT_EQ(load(repeated, list + "{{2,2}}}}").message, "At line 2: Value 2 cannot be added to collection (already included).");
    // With the constant 3 as operand the largest value is 2, so 3 is the first one beyond the
    // range. The test stops at "[0.." and does not fix how the upper end is printed.
    Solver outside;
    EXPECT_EQ(load(outside, list + "{{3}}}}").message.rfind("At line 2: Value 3 cannot be added to collection (must be in [0..", 0),
              0u);
    Solver fine;
    ASSERT_EQ(load(fine, list + "{{2,0}}}}").message, "");
    // Both elements must be in the collection, and the count expression must agree, which shows
    // that the values were propagated to the expressions that depend on the list.
    EXPECT_EQ(qz_collection_count(fine, 0), 2);
    EXPECT_EQ(qz_expr_get_int_value(fine, 2), 2);
}

// Without a "phases", "parameters" or "solution" section nothing asks for a closed model, so the
// load ends with it open. In the first file the "not" has no operand at all; that is accepted here
// because the checks of the close are not run.
TEST(ModelReaderTest, AFileOfAnOpenModelLeavesTheModelOpen) {
    Solver s;
    ASSERT_EQ(load(s, "{\"info\"={\"version\"=\"x\"},\"expressions\"={{\"type\"=\"bool\"},{\"type\"=\"not\"}}}").message, "");
    EXPECT_EQ(qz_nb_expressions(s), 2);
    EXPECT_EQ(qz_nb_operands(s), 0);
    EXPECT_FALSE(qz_is_closed(s));
    Solver full;
    ASSERT_EQ(load(full, "{\"expressions\"={{\"type\"=\"bool\"},{\"type\"=\"not\"}},\"operands\"={{},{0}},"
                         "\"constraints\"={{\"idx\"=1}},\"objectives\"={{\"idx\"=0}}}")
                  .message,
              "");
    // Operands, constraints and objectives belong to the open model, so even a file with all three
    // leaves it open for further building.
    EXPECT_FALSE(qz_is_closed(full));
    EXPECT_EQ(qz_nb_constraints(full), 1);
    EXPECT_EQ(qz_get_constraint(full, 0), 1);
    EXPECT_EQ(qz_expr_get_operand(full, 1, 0), 0);
}

// Indices in a file are positions in its "expressions" section and not indices of the model. They
// part as soon as a constant is repeated: here the positions 0, 1, 2, 3 become the expressions 0,
// 1, 0, 2. The reader has to translate each operand and objective through this mapping.
TEST(ModelReaderTest, EqualConstantsBecomeOneExpression) {
    Solver s;
    ASSERT_EQ(load(s, "{\"expressions\"={{\"type\"=\"const\",\"value\"=5},{\"type\"=\"int\"},"
                      "{\"type\"=\"const\",\"value\"=5},{\"type\"=\"const\",\"value\"=0}},"
                      "\"operands\"={{},{3,2},{},{}},\"objectives\"={{\"idx\"=1}},\"phases\"={}}")
                  .message,
              "");
    EXPECT_EQ(qz_nb_expressions(s), 3);
    // File positions 0 and 2 are the one constant 5, model expression 0.
    EXPECT_EQ(qz_expr_get_operand(s, 1, 1), 0);
    // The file writes the int's operands as {3,2}: position 3, the constant 0, has become
    // expression 2 because the repeated 5 took no index of its own.
    EXPECT_EQ(qz_expr_get_operand(s, 1, 0), 2);
    // The empty "phases" section is enough to close the model.
    EXPECT_TRUE(qz_is_closed(s));
}

// An explicit 0 and a constant without value are not merged, although both are 0: the model keeps
// three expressions, and the sum #2 of the two constants evaluates to 0. Merging them would shift
// the sum to index 1.
TEST(ModelReaderTest, AConstantWithoutValueIsANewConstantZero) {
    Solver s;
    ASSERT_EQ(load(s, "{\"expressions\"={{\"type\"=\"const\",\"value\"=0},{\"type\"=\"const\"},{\"type\"=\"sum\"}},"
                      "\"operands\"={{},{},{0,1}},\"objectives\"={{\"idx\"=2}},\"phases\"={}}")
                  .message,
              "");
    EXPECT_EQ(qz_nb_expressions(s), 3);
    EXPECT_TRUE(qz_expr_is_constant(s, 1));
    EXPECT_EQ(qz_expr_get_int_value(s, 1), 0);
    EXPECT_EQ(qz_expr_get_int_value(s, 2), 0);
}

TEST(ModelReaderTest, ANaNConstantIsRefused) {
    // As qz_create_double_constant refuses it (the fuzz input
    // qzb_binary/nan_float_bound closed a float decision with a NaN bound).
    Solver s;
    const Loaded loaded = load(s, "{\"expressions\"={{\"type\"=\"const\",\"value\"=nan}}}");
    // A NaN constant is a QZ_ERROR_FILE, whereas a NaN objective bound, tested above, is a
    // QZ_ERROR_MODEL.
    EXPECT_EQ(loaded.code, QZ_ERROR_FILE);
    EXPECT_EQ(loaded.message, "At line 2: Cannot use NaN (Not a Number) as a double constant.");
    // Infinity is a legal constant, since float decisions use it for open bounds; only NaN is
    // turned away.
    Solver infinite;
    EXPECT_EQ(load(infinite, "{\"expressions\"={{\"type\"=\"const\",\"value\"=-inf}}}").message, "");
}

// What the reader cannot use is refused where the file holds it, not skipped
// (the load would be another environment than the file's): an unknown
// section, property, advanced parameter, direction or status, a property
// given twice in one map (which value?), a second "expressions" section, a
// value of a kind no advanced parameter takes.
TEST(ModelReaderTest, WhatTheReaderCannotUseIsRefusedWithItsLine) {
    // kModel then, on line 3 on, the section under test.
    auto closed = [](const std::string& sections) { return kModel + ",\"phases\"={},\n" + sections + "}"; };
    const std::vector<Case> cases = {
        {"{\"expressions\"={{\"type\"=\"const\",\n\"type\"=\"bool\"}}}", QZ_ERROR_FILE,
         "At line 3: Property 'type' is given twice in an expression"},
        {"{\"expressions\"={{\"type\"=\"bool\",\"name\"=\"a\",\n\"name\"=\"b\"}}}", QZ_ERROR_FILE,
         "At line 3: Property 'name' is given twice in an expression"},
        {"{\"expressions\"={{\"type\"=\"const\",\"value\"=1,\n\"value\"=2.5}}}", QZ_ERROR_FILE,
         "At line 3: Property 'value' is given twice in an expression"},
        {"{\"expressions\"={{\"type\"=\"bool\",\n\"colour\"=\"red\"}}}", QZ_ERROR_FILE,
         "At line 3: Unknown property 'colour' in an expression"},
        {"{\"expressions\"={{\"type\"=\"sum\",\n\"value\"=3}}}", QZ_ERROR_FILE,
         "At line 3: Property 'value' is given to an expression of type 'sum': only constants have a value"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\n\"expressions\"={{\"type\"=\"bool\"}}}", QZ_ERROR_FILE,
         "At line 3: The section 'expressions' is given twice"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\n\"constraint\"={{\"idx\"=0}}}", QZ_ERROR_FILE,
         "At line 3: Unknown section 'constraint'"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"constraints\"={{\"idx\"=0,\n\"idx\"=0}}}", QZ_ERROR_FILE,
         "At line 3: Property 'idx' is given twice in a constraint"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"constraints\"={{\"idx\"=0,\n\"weight\"=2}}}", QZ_ERROR_FILE,
         "At line 3: Unknown property 'weight' in a constraint"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"constraints\"={\n{}}}", QZ_ERROR_FILE,
         "At line 3: Property 'idx' is required to define a constraint"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\"dir\"=\n\"sideways\"}}}",
         QZ_ERROR_FILE, "At line 3: The direction 'sideways' of an objective is neither 'maximize' nor 'minimize'"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\"dir\"=\"Maximize\"}}}",
         QZ_ERROR_FILE, "At line 2: The direction 'Maximize' of an objective is neither 'maximize' nor 'minimize'"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\"dir\"=\"minimize\",\n"
         "\"dir\"=\"maximize\"}}}",
         QZ_ERROR_FILE, "At line 3: Property 'dir' is given twice in an objective"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\n\"sense\"=\"maximize\"}}}",
         QZ_ERROR_FILE, "At line 3: Unknown property 'sense' in an objective"},
        {"{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={\n{\"dir\"=\"maximize\"}}}", QZ_ERROR_FILE,
         "At line 3: Property 'idx' is required to define an objective"},
        {kModel + ",\"phases\"={{\"timeLimit\"=3,\n\"timeLimit\"=4}}}", QZ_ERROR_FILE,
         "At line 3: Property 'timeLimit' is given twice in a phase"},
        {kModel + ",\"phases\"={{\"timeLimit\"=3,\n\"colour\"={1}}}}", QZ_ERROR_FILE,
         "At line 3: Unknown property 'colour' in a phase"},
        {closed("\"parameters\"={\"seed\"=4,\"seed\"=5}"), QZ_ERROR_FILE,
         "At line 3: Property 'seed' is given twice in the parameters"},
        {closed("\"parameters\"={\"seed\"=4,\"other\"={\"a\"=1}}"), QZ_ERROR_FILE,
         "At line 3: Unknown property 'other' in the parameters"},
        {closed("\"parameters\"={\"advancedParams\"={\"rulesSize\"=6,\"rulesSize\"=7}}"), QZ_ERROR_FILE,
         "At line 3: Property 'rulesSize' is given twice in the advanced parameters"},
        {closed("\"parameters\"={\"advancedParams\"={\"noSuchParam\"=1}}"), QZ_ERROR_FILE,
         "At line 3: The advanced parameter 'noSuchParam' does not exist"},
        {closed("\"parameters\"={\"advancedParams\"={\"global\"=2.5}}"), QZ_ERROR_MODEL,
         "At line 3: Incompatible advanced parameter type. (advanced parameter 'global' takes no double)"},
        {closed("\"parameters\"={\"advancedParams\"={\"printGap\"=nil}}"), QZ_ERROR_MODEL,
         "At line 3: Incompatible advanced parameter type. (advanced parameter 'printGap' takes no nil)"},
        {closed("\"parameters\"={\"advancedParams\"={\"moveSwapWeights\"={3,\"skipped\",4}}}"), QZ_ERROR_FILE,
         "At line 3: Invalid value in the list of advanced parameter moveSwapWeights : must be an integer."},
        {closed("\"solution\"={\"status\"=\"wonderful\"}"), QZ_ERROR_FILE,
         "At line 3: The solution status 'wonderful' is none of 'inconsistent', 'infeasible', 'feasible' and "
         "'optimal'"},
        {closed("\"solution\"={\"status\"=\"optimal\",\"status\"=\"feasible\"}"), QZ_ERROR_FILE,
         "At line 3: Property 'status' is given twice in the solution"},
        {closed("\"solution\"={\"decisions\"={1,1.5},\"decisions\"={0,0.5}}"), QZ_ERROR_FILE,
         "At line 3: Property 'decisions' is given twice in the solution"},
        {closed("\"solution\"={\"decisions\"={1,1.5},\"more\"={}}"), QZ_ERROR_FILE,
         "At line 3: Unknown property 'more' in the solution"},
        // The smallest integer is the undefined value: no bound of an int
        // decision, as the flat interface refuses it too. A double constant
        // of -0.0 (whose bits are those of that integer) is no such bound.
        {"{\"expressions\"={{\"type\"=\"const\",\"value\"=-9223372036854775808},{\"type\"=\"const\",\"value\"=0},"
         "{\"type\"=\"int\"}},\"operands\"={{},{},\n{0,1}}}",
         QZ_ERROR_MODEL,
         "At line 3: Int boundaries cannot be -9223372036854775808, the undefined value (the smallest bound is "
         "-9223372036854775807)."},
    };
    for (const Case& c : cases) {
        // A fresh solver again, so that no name, phase or parameter from an earlier case takes
        // part in this one.
        Solver s;
        const Loaded loaded = load(s, c.body);
        EXPECT_EQ(loaded.code, c.code) << c.body;
        EXPECT_EQ(loaded.message, c.message) << c.body;
    }
    // The "info" section is skipped wherever it stands; each known status
    // reads; the values of the file are the solver's after the load.
    for (const char* status : {"inconsistent", "infeasible", "feasible", "optimal"}) {
        Solver s;
        const std::string body = kModel + ",\"phases\"={{\"timeLimit\"=3,\"isEnabled\"=false}},\"info\"={\"x\"=1},"
                                 "\"parameters\"={\"seed\"=4,\"advancedParams\"={\"rulesSize\"=6,\"printGap\"=true,"
                                 "\"moveSwapWeights\"={3,4}}},\"solution\"={\"status\"=\"" +
                                 status + "\",\"decisions\"={1,1.5}}}";
        ASSERT_EQ(load(s, body).message, "") << status;
        // Asserted and not just expected, because the lines below index the first phase.
        ASSERT_EQ(s->phases().size(), 1u);
        EXPECT_EQ(s->phases()[0]->timeLimit, 3);
        EXPECT_FALSE(s->phases()[0]->enabled);
        // The phase keeps its defaults where the file says nothing.
        EXPECT_EQ(s->phases()[0]->iterationLimit, BPhase::kNoIterationLimit);
        EXPECT_EQ(s->param().seed(), 4);
        EXPECT_EQ(s->param().getIntAdvancedParam("rulesSize"), 6);
        EXPECT_TRUE(s->param().getBoolAdvancedParam("printGap"));
        EXPECT_EQ(s->param().getIntListAdvancedParam("moveSwapWeights"), (std::vector<int32_t>{3, 4}));
        // The decision values follow the order of the decisions: 1 goes to the bool #0 and 1.5 to
        // the float #1, whose bounds are 0 and 2. They are written as an integer and a double to
        // fit those types.
        EXPECT_EQ(qz_expr_get_int_value(s, 0), 1);
        EXPECT_EQ(qz_expr_get_double_value(s, 1), 1.5);
    }
}

// One expression serves as three objectives, which the reader allows, so only the direction tells
// them apart. The third has no "dir" and must come out as minimised.
TEST(ModelReaderTest, TheDirectionIsMaximizeOrMinimizeAndMinimizeWithout) {
    Solver s;
    ASSERT_EQ(load(s, "{\"expressions\"={{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=0,\"dir\"=\"minimize\"},"
                      "{\"idx\"=0,\"dir\"=\"maximize\"},{\"idx\"=0}}}")
                  .message,
              "");
    EXPECT_EQ(qz_nb_objectives(s), 3);
    EXPECT_EQ(qz_get_objective_direction(s, 0), QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(qz_get_objective_direction(s, 1), QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(qz_get_objective_direction(s, 2), QZ_OBJECTIVE_MINIMIZE);
}

// The models the LP and MPS readers build hold the infinite constants (a
// float's upper bound, an integer's +infinity): saved, they load back and
// save to the same bytes.
TEST(ModelReaderTest, ModelsReadFromLpAndMpsFilesLoadBack) {
    // In the LP text z has an infinite upper bound and w an infinite lower one; y is made an
    // integer by the "general" section and has no upper bound given.
    Solver lp;
    std::istringstream lpText("maximize\n obj: 2 x + 3 y - z\nst\n c: x + y + z <= 4\nbounds\n z <= inf\n"
                              " -inf <= w <= 5\ngeneral\n y\nend\n");
    readLpFile(lp, lpText);
    // In the MPS text k stands between the INTORG and INTEND markers and so is an integer, and PL
    // makes its upper bound infinite. MI makes the lower bound of x minus infinity.
    Solver mps;
    std::istringstream mpsText("NAME t\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\n MARKER 'MARKER' 'INTORG'\n"
                               " k obj 2 c 1\n MARKER 'MARKER' 'INTEND'\nRHS\n R obj 3 c 4\nBOUNDS\n PL B k\n MI B x\n"
                               "ENDATA\n");
    readMpsFile(mps, mpsText);
    // Both models are saved, loaded into a new solver and saved again. Comparing the two texts
    // covers each section the writer puts out without naming its parts.
    for (BSolver* read : {lp.s, mps.s}) {
        std::ostringstream first;
        writeTextModel(read, first);
        // Makes sure that the models do hold a positive infinity, without which the round trip
        // would prove nothing about it. A "-inf" alone would not match, as the sign stands between
        // "=" and "inf".
        ASSERT_NE(first.str().find("=inf"), std::string::npos);
        Solver again;
        // load() puts the header in front itself, so the saved one is cut off first; otherwise the
        // text would hold it twice.
        ASSERT_EQ(load(again, first.str().substr(std::string("<QZM01>\n").size())).message, "");
        std::ostringstream second;
        writeTextModel(again, second);
        // Equal bytes require that the expressions keep their order and indices through the load,
        // not only that the models mean the same.
        EXPECT_EQ(second.str(), first.str());
    }
}

// "phases" may be given more than once, unlike "expressions": the second section adds to the
// phases of the first and does not replace them. The order in the file is the order in the solver.
TEST(ModelReaderTest, PhasesAreAppendedAfterThoseTheSolverHas) {
    Solver s;
    ASSERT_EQ(load(s, kModel + ",\"phases\"={{\"optimizedObjective\"=0}},\"phases\"={{\"iterationLimit\"=9}}}").message,
              "");
    ASSERT_EQ(s->phases().size(), 2u);
    EXPECT_EQ(s->phases()[0]->optimizedObjective, 0);
    EXPECT_EQ(s->phases()[1]->iterationLimit, 9);
    // A phase made without the property optimises the last objective.
    EXPECT_EQ(s->phases()[1]->optimizedObjective, 1);
}

// A model file may come from anywhere, and the paths in it must not make a load touch the disk.
// The reader accepts the log and dump settings without complaint but leaves the solver's own
// values in place.
TEST(ModelReaderTest, LoadingOpensCreatesAndTruncatesNoFile) {
    iotest::TempDir dir;
    const std::string log = dir / "loaded.log";
    const std::string dump = dir / "dump.qzm";
    const std::string lp = dir / "global.lp";
    Solver s;
    // The iteration limit of 100 is there for the solve at the end, which would otherwise have no
    // limit set by this file.
    const std::string body = kModel + ",\"phases\"={{\"iterationLimit\"=100}},\"parameters\"={\"logFile\"=\"" + log +
                             "\",\"advancedParams\"={\"dumpEnabled\"=1,\"dumpFile\"=\"" + dump +
                             "\",\"dumpGlobalLpEnabled\"=1,\"dumpGlobalLpFile\"=\"" + lp + "\"}}}";
    ASSERT_EQ(load(s, body).message, "");
    // Looked at right after the load, because taking over the log file name could already create
    // the file.
    EXPECT_FALSE(std::filesystem::exists(log));
    // The settings still read as if the file had not mentioned them: no log file, both dumps off
    // and the default dump names. So a later save or solve cannot pick up the paths either.
    EXPECT_EQ(s->param().getLogFile(), "");
    EXPECT_FALSE(s->param().getBoolAdvancedParam("dumpEnabled"));
    EXPECT_EQ(s->param().getStrAdvancedParam("dumpFile"), "dump.qzm.gz");
    EXPECT_FALSE(s->param().getBoolAdvancedParam("dumpGlobalLpEnabled"));
    EXPECT_EQ(s->param().getStrAdvancedParam("dumpGlobalLpFile"), "dumpGlobal.lp");
    // So a solve of the loaded environment writes no dump either.
    qz_solve(s);
    // Checks the whole directory and not only the three names, so a file under some other name
    // would be noticed too. The log file is covered once more, now after a solve.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The type of each objective decides how its bound is read: objective 0 is the float and takes
// 1.25 as a double, objective 1 is the bool and takes 0 as an integer.
TEST(ModelReaderTest, ObjectiveBoundsAreReadByTheObjectiveType) {
    Solver s;
    ASSERT_EQ(load(s, kModel + ",\"parameters\"={\"objectiveBounds\"={1.25,0}}}").message, "");
    // A slot is a raw 64-bit word. For a double objective it holds the bits of the double, so it
    // is read with bit_cast; a numeric conversion would give a meaningless large number.
    EXPECT_EQ(std::bit_cast<double>(s->model().objectiveBoundSlot(0)), 1.25);
    // For an integer objective the same word is the integer itself, and a plain cast recovers it.
    EXPECT_EQ(static_cast<int64_t>(s->model().objectiveBoundSlot(1)), 0);
}

// The text of a double as a writer that keeps every bit writes it: the
// shortest text that reads back to the same double, with ".0" after an
// integral one so that it stays a double.
std::string exactText(double x) {
    // Infinity is handled first because its text has neither a "." nor an "e": the last line would
    // turn it into "inf.0".
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the start and the returned
    // end. The shortest form of a double takes far fewer than the 64 characters of the buffer, so
    // the call's error code is not looked at.
    const std::string t(text, std::to_chars(text, text + sizeof text, x).ptr);
    // 2.0 comes out of to_chars as "2", which the reader would take for an integer, and so becomes
    // "2.0". A text such as "1e-310" already reads as a double and is left as it is.
    return t.find_first_of(".e") == std::string::npos ? t + ".0" : t;
}

// Every double a model file can hold, the extremes first: the constants
// come back as double constants with the same bits, as the value of a float
// decision in the saved solution and as the bound of a double objective.
TEST(ModelReaderTest, ExtremeDoublesLoadBackWithTheirBitsAndType) {
    // The subnormals and the neighbours of the smallest normal number catch a parser that flushes
    // tiny values to zero. The integral values catch one that goes through a 64-bit integer:
    // 9007199254740994 is 2^53 + 2, and -9223372036854777856 is the first double below -2^63.
    const double cases[] = {std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            1e-310,
                            2.5e-320,
                            std::numeric_limits<double>::min(),
                            -std::numeric_limits<double>::min(),
                            std::nextafter(std::numeric_limits<double>::min(), 0.0),
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9007199254740994.0,   // an integer above 2^53
                            9223372036854775808.0,  // 2^63: beyond every 64-bit integer
                            -9223372036854777856.0,
                            1.8446744073709552e19,
                            123456.789,
                            0.1,
                            1.0 / 3,
                            2.0,
                            -1234567890123.5};
    for (double x : cases) {
        const std::string text = exactText(x);
        SCOPED_TRACE(text);
        // #0 the constant, #1 a float decision over [-inf, inf] (#2, #3), #4 the objective.
        const std::string body = "{\"expressions\"={{\"type\"=\"const\",\"value\"=" + text +
                                 "},{\"type\"=\"float\"},{\"type\"=\"const\",\"value\"=-inf},"
                                 "{\"type\"=\"const\",\"value\"=inf},{\"type\"=\"sum\"}},"
                                 "\"operands\"={{},{2,3},{},{},{1,0}},\"objectives\"={{\"idx\"=4}},\"phases\"={},"
                                 "\"parameters\"={\"objectiveBounds\"={" + text + "}}" +
                                 (std::isfinite(x) ? ",\"solution\"={\"decisions\"={" + text + "}}" : std::string()) + "}";
        // The text of x stands in up to three places of the body: as the constant, as the
        // objective's bound and, if x is finite, as the value of the float decision. Each place is
        // read by its own rule for the expected type, so all three are checked.
        Solver s;
        ASSERT_EQ(load(s, body).message, "");
        // For an infinite x the constant equals one of the two bounds and is merged with it, which
        // changes later indices. Position 0 stays expression 0 and the float stays expression 1
        // even then, and the checks use only these two.
        EXPECT_TRUE(qz_expr_is_double(s, 0));
        // Compared as bits, because the claim is that nothing is lost; an equality of doubles
        // would not tell 0.0 from -0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(s, 0)), std::bit_cast<uint64_t>(x));
        EXPECT_EQ(s->model().objectiveBoundSlot(0), std::bit_cast<uint64_t>(x));
        // The body has a "solution" section only for a finite x, so there is no decision value to
        // look at otherwise.
        if (std::isfinite(x)) {
            EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(s, 1)), std::bit_cast<uint64_t>(x));
        }
    }
}

// Texts of doubles written by other hands: any number of digits and any
// exponent read as the nearest double; a finite text beyond the largest
// double is no number.
TEST(ModelReaderTest, DoubleTextsReadAsTheNearestDouble) {
    // The largest double written out in full: 17976931348623157 and 292 zeros.
    const std::string kLargestText = "17976931348623157" + std::string(292, '0') + ".0";
    // 1e-400 is below half of the smallest subnormal and rounds to zero, while
    // 2.4703282292062328e-324 is just above that half and rounds up to it. The table keeps a
    // pointer into kLargestText, so that string has to live as long as the table. The last lines
    // cover a plus sign, a capital E and a point with no digit before or after it.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1e-400", 0.0},
                 {"-1e-400", -0.0},
                 {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
                 {"0.000000000000000000000000000000000000000000000000000000000000000000000000000001e-300", 0.0},
                 {kLargestText.c_str(), std::numeric_limits<double>::max()},
                 {"+1.5E+2", 150.0},
                 {".5", 0.5},
                 {"3.", 3.0},
                 {"0.30000000000000004", 0.30000000000000004}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Solver s;
        // The constant is not used by the model; the bool is there so that the file has an
        // objective.
        ASSERT_EQ(load(s, std::string("{\"expressions\"={{\"type\"=\"const\",\"value\"=") + c.text +
                              "},{\"type\"=\"bool\"}},\"objectives\"={{\"idx\"=1}},\"phases\"={}}")
                      .message,
                  "");
        // "3." has an integral value and must still come back as a double: the point decides, not
        // the value.
        EXPECT_TRUE(qz_expr_is_double(s, 0));
        // -0.0 == 0, so the texts that underflow with either sign take this branch. The bit
        // comparison in the other one would tell the two zeros apart.
        if (c.value == 0) {
            EXPECT_EQ(qz_expr_get_double_value(s, 0), 0.0);  // the sign of a zero constant is the model's
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(qz_expr_get_double_value(s, 0)), std::bit_cast<uint64_t>(c.value));
        }
    }
    // Beyond the largest double the word is no number: the reader meets the
    // end of the input inside the expression.
    Solver s;
    // 1e309 exceeds the largest double, about 1.8e308. It must be refused and not read as
    // infinity; which message it gets is left open here.
    EXPECT_NE(load(s, "{\"expressions\"={{\"type\"=\"const\",\"value\"=1e309}}}").message, "");
}

// Files damaged at random (bytes changed, cut, inserted; operator names and
// numbers replaced) either load or are refused with a KernelError: never a
// crash, a hang or another exception.
TEST(ModelReaderTest, DamagedFilesLoadOrAreRefused) {
    // One model with many kinds of content, saved once in each form; each round damages its own
    // copy of one of the two texts.
    Solver model;
    iotest::buildRichModel(model);
    std::ostringstream text;
    std::ostringstream binary;
    writeTextModel(model, text);
    writeBinaryModel(model, binary);
    // Index 0 is the text form and 1 the binary form; the variable form below uses the same
    // numbers to pick the reader.
    const std::string originals[2] = {text.str(), binary.str()};
    // Sixteen names, the number passed to draw() where one is picked. Adding a name means changing
    // that number as well.
    const char* const operators[] = {"bool", "float", "const", "sum", "not", "array", "at", "list", "count",
                                     "partition", "function", "argument", "range", "call", "piecewise", "int"};
    // A fixed start gives the same damage on each run, so the round number printed with a failure
    // is enough to reproduce it.
    uint32_t seed = 2024;
    auto draw = [&seed](uint32_t n) {
        // Relies on the wrap of unsigned 32-bit arithmetic, and the result carries over as the
        // state for the next draw.
        seed = seed * 1664525u + 1013904223u;
        // Scales the state to 0 .. n - 1 through its high bits, without a modulo: for a state of
        // 2^31 and n = 5 the product shifted by 32 is 2. The 64-bit cast keeps the product from
        // wrapping first.
        return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
    };
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        // Even rounds damage the text, odd ones the binary, 1000 of each.
        const int form = round % 2;
        std::string data = originals[form];
        // One to three damages on top of each other. The size is tested again before each, since a
        // cut may have left too little to work on.
        for (uint32_t k = 0, n = 1 + draw(3); k < n && data.size() > 8; ++k) {
            // The position is at least 7 and always inside the data. The seven characters of
            // "<QZM01>" therefore survive in the text form, and the damage reaches the parser
            // behind the header instead of failing at the header each time.
            const size_t at = 7 + draw(static_cast<uint32_t>(data.size() - 7));
            // The next operator name at or after the position. The binary form is not searched, so
            // there the default case below changes nothing and the file may stay whole.
            const size_t type = form == 0 ? data.find("\"type\"=\"", at) : std::string::npos;
            switch (draw(5)) {
                case 0: data[at] = static_cast<char>(draw(256)); break;
                // Removes one to four bytes; erase stops at the end of the string by itself.
                case 1: data.erase(at, 1 + draw(4)); break;
                // The string has 18 characters, all of them part of the text form's syntax, so an
                // insertion often yields a file that is nearly well formed and gets deep into the
                // reader.
                case 2: data.insert(at, 1, "{}\",=-0123456789.e"[draw(18)]); break;
                // Cuts the file at the position, as an interrupted write would.
                case 3: data.resize(at); break;
                default:
                    if (type != std::string::npos) {
                        // type + 8 skips the eight characters of "type"=" and is the first of the
                        // operator name. If earlier damage took the closing quote, end is npos,
                        // the length becomes huge and replace() goes to the end of the data.
                        const size_t end = data.find('"', type + 8);
                        data.replace(type + 8, end - type - 8, operators[draw(16)]);
                    }
            }
        }
        Solver s;
        try {
            std::istringstream in(data);
            // The two readers throw on a refusal, so the count after this line only sees files
            // that loaded.
            form == 0 ? readTextModel(s, in) : readBinaryModel(s, in);
            ++loaded;
            // Asks a closed model for its status, so that a file which loaded is also shown to
            // leave an environment that can be queried. An open model is not asked.
            if (s->model().isClosed()) qz_get_solution_status(s);
        } catch (const KernelError&) {
        } catch (const std::exception& e) {
            // Reached by standard exceptions other than KernelError, which the handler before it
            // takes as a proper refusal. The loop goes on, so one run reports each failing round.
            ADD_FAILURE() << "round " << round << ": " << e.what();
        }
    }
    // If no damaged file loaded at all, the test would only have exercised refusals and the status
    // query would never have run.
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace tarvek
