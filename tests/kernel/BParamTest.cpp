/*
 * Pins down the parameter object that a BSolver hands out by reference: defaults, ranges, typed
 * access by name, exact refusal texts and printed listings. Refusals go through errorOf, which
 * turns a KernelError into its message, so a table row can hold the expected text and an empty
 * text means acceptance. The expected code depends on the kind of refusal: QZ_ERROR_API for run
 * parameters, QZ_ERROR_MODEL for advanced names, types and ranges, QZ_ERROR_FILE for dump file
 * names. Rows of one table share one parameter object, so an accepted write stays in place for the
 * rows after it.
 */
#include "kernel/BParam.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kernel/BSolver.h"
#include "kernel/KernelError.h"

namespace tarvek {
namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxLong = std::numeric_limits<int64_t>::max();

// GoogleTest builds a new fixture object for each test, so a value written in one test does not
// reach the next.
class BParamTest : public ::testing::Test {
protected:
    BSolver solver_;
    // Refers into solver_ and must stay declared after it, because members are initialised in
    // declaration order.
    BParam& param_ = solver_.param();
};

// Returns the message of the KernelError that the operation throws, or an empty string when it
// returns normally. The code is compared only on a throw, so an accepted case may pass whichever
// code its table uses. Another exception type is not caught here and fails the test in the
// framework.
template <typename F>
std::string errorOf(F&& operation, int expectedCode) {
    try {
        operation();
    } catch (const KernelError& e) {
        // A wrong code is recorded without leaving the function, so the caller still gets the
        // message to compare.
        EXPECT_EQ(e.code(), expectedCode) << e.what();
        return e.what();
    }
    return "";
}

TEST_F(BParamTest, Defaults) {
    EXPECT_EQ(param_.seed(), 0);
    EXPECT_EQ(param_.nbThreads(), 2);
    EXPECT_EQ(param_.annealingLevel(), 1);
    EXPECT_EQ(param_.verbosity(), 1);
    EXPECT_EQ(param_.timeBetweenDisplays(), 1);
    EXPECT_EQ(param_.timeBetweenTicks(), 1);
    EXPECT_EQ(param_.iterationBetweenTicks(), 10000);
    EXPECT_EQ(param_.getLogFile(), "");
    // The full listing test counts the same 110 entries in the printed text, so adding or removing
    // an advanced parameter changes both tests.
    EXPECT_EQ(param_.advancedParams().size(), 110u);
}

// Each row writes one value and reads it back through the matching getter. A refused write must
// leave what the earlier rows stored: once 1024 threads are set, the rows with 0, 1025 and -5 must
// still read 1024.
TEST_F(BParamTest, RunParameterRanges) {
    struct Case {
        const char* what;
        // Setters and getters work on 64 bits here, so one table can hold both the 32-bit
        // parameters and iterationBetweenTicks, which reaches kMaxLong.
        std::function<void(BParam&, int64_t)> set;
        std::function<int64_t(const BParam&)> get;
        int64_t value;
        const char* error;  // empty when accepted
    };
    // The cast loses nothing for the values in the table. A row beyond the 32-bit range would
    // reach the setter as a different number, so such values belong only with the iteration
    // setter, which takes all 64 bits.
    auto seed = [](BParam& p, int64_t v) { p.setSeed(static_cast<int32_t>(v)); };
    auto threads = [](BParam& p, int64_t v) { p.setNbThreads(static_cast<int32_t>(v)); };
    auto annealing = [](BParam& p, int64_t v) { p.setAnnealingLevel(static_cast<int32_t>(v)); };
    auto displays = [](BParam& p, int64_t v) { p.setTimeBetweenDisplays(static_cast<int32_t>(v)); };
    auto ticks = [](BParam& p, int64_t v) { p.setTimeBetweenTicks(static_cast<int32_t>(v)); };
    auto iterationTicks = [](BParam& p, int64_t v) { p.setIterationBetweenTicks(v); };
    auto getSeed = [](const BParam& p) -> int64_t { return p.seed(); };
    auto getThreads = [](const BParam& p) -> int64_t { return p.nbThreads(); };
    auto getAnnealing = [](const BParam& p) -> int64_t { return p.annealingLevel(); };
    auto getDisplays = [](const BParam& p) -> int64_t { return p.timeBetweenDisplays(); };
    auto getTicks = [](const BParam& p) -> int64_t { return p.timeBetweenTicks(); };
    auto getIterationTicks = [](const BParam& p) -> int64_t { return p.iterationBetweenTicks(); };

    const char* threadsError = "Number of threads must be an integer between 1 and 1024.";
    const char* annealingError = "Annealing level must be an integer between 0 and 9.";
    const char* displaysError = "TimeBetweenDisplays must be an integer between 1 and 65535.";
    const char* ticksError = "TimeBetweenTicks must be an integer between 1 and 2147483647.";
    const char* iterationError = "IterationBetweenTicks must be an integer between 1 and 9223372036854775807.";
    const std::vector<Case> cases = {
        {"seed", seed, getSeed, 0, ""},
        {"seed", seed, getSeed, kMaxInt, ""},
        {"seed", seed, getSeed, -1, "Argument seed must be positive."},
        {"threads", threads, getThreads, 1, ""},
        {"threads", threads, getThreads, 1024, ""},
        {"threads", threads, getThreads, 0, threadsError},
        {"threads", threads, getThreads, 1025, threadsError},
        {"threads", threads, getThreads, -5, threadsError},
        {"annealing", annealing, getAnnealing, 0, ""},
        {"annealing", annealing, getAnnealing, 9, ""},
        {"annealing", annealing, getAnnealing, 10, annealingError},
        {"annealing", annealing, getAnnealing, -1, annealingError},
        {"displays", displays, getDisplays, 65535, ""},
        {"displays", displays, getDisplays, 0, displaysError},
        {"displays", displays, getDisplays, 65536, displaysError},
        {"ticks", ticks, getTicks, kMaxInt, ""},
        {"ticks", ticks, getTicks, 0, ticksError},
        {"iterationTicks", iterationTicks, getIterationTicks, kMaxLong, ""},
        {"iterationTicks", iterationTicks, getIterationTicks, 1, ""},
        {"iterationTicks", iterationTicks, getIterationTicks, 0, iterationError},
        {"iterationTicks", iterationTicks, getIterationTicks, -1, iterationError},
    };
    for (const Case& c : cases) {
        // The rows share the same assertions, so only this trace tells which one failed.
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
        // Read just before the write, because the value may come from an earlier row and not be
        // the default.
        const int64_t before = c.get(param_);
        const std::string error = errorOf([&] { c.set(param_, c.value); }, QZ_ERROR_API);
        EXPECT_EQ(error, c.error);
        // Follows what the setter did, not what the row expected. A value accepted by mistake
        // therefore fails on the message alone, while a setter that both throws and stores fails
        // here.
        EXPECT_EQ(c.get(param_), error.empty() ? c.value : before);
    }
}

// The checks are static and need no parameter object, yet raise the same code and text as the
// setters.
TEST_F(BParamTest, CheckRoutinesMatchTheSetters) {
    EXPECT_EQ(errorOf([] { BParam::checkNbThreads(0); }, QZ_ERROR_API),
              "Number of threads must be an integer between 1 and 1024.");
    EXPECT_EQ(errorOf([] { BParam::checkVerbosity(3); }, QZ_ERROR_API), "Verbosity must be 0, 1 or 2.");
    // Pins 17 as an accepted level, so narrowing the check to the range 0 to 2 would break this
    // line.
    EXPECT_EQ(errorOf([] { BParam::checkVerbosity(17); }, QZ_ERROR_API), "");
    EXPECT_EQ(errorOf([this] { param_.setVerbosity(-7); }, QZ_ERROR_API), "Verbosity must be 0, 1 or 2.");
    // 1 is the default, which shows that the refused -7 was not stored.
    EXPECT_EQ(param_.verbosity(), 1);
}

// Shows which accessor may touch which stored type. Integers and booleans are read through wider
// or boolean getters, but a 64-bit parameter is refused by getInt, and a 32-bit one by setLong
// even for 5, which would fit: the type decides, not the value. In these rows strings and lists
// are reached only through their own accessors.
TEST_F(BParamTest, TypedAdvancedAccess) {
    // The refusal names the parameter and what it holds.
    const auto incompatible = [](const std::string& name, const std::string& holds) {
        return "Incompatible advanced parameter type. (advanced parameter '" + name + "' is " + holds + ")";
    };
    struct Case {
        const char* what;
        // Getter results are dropped, since only the throw matters here. The values themselves are
        // compared in ValuesReadBackThroughEachType.
        std::function<void(BParam&)> operation;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"getInt long", [](BParam& p) { p.getIntAdvancedParam("syncIterations"); }, incompatible("syncIterations", "a 64-bit integer")},
        {"getInt string", [](BParam& p) { p.getIntAdvancedParam("dumpFile"); }, incompatible("dumpFile", "a string")},
        {"getInt list", [](BParam& p) { p.getIntAdvancedParam("moveSwapWeights"); }, incompatible("moveSwapWeights", "a list of integers")},
        {"getInt bool", [](BParam& p) { p.getIntAdvancedParam("iis"); }, ""},
        {"getBool long", [](BParam& p) { p.getBoolAdvancedParam("syncIterations"); }, ""},
        {"getBool string", [](BParam& p) { p.getBoolAdvancedParam("dumpFile"); }, incompatible("dumpFile", "a string")},
        {"getLong integer", [](BParam& p) { p.getLongAdvancedParam("restartingLevel"); }, ""},
        {"getLong list", [](BParam& p) { p.getLongAdvancedParam("moveSwapWeights"); }, incompatible("moveSwapWeights", "a list of integers")},
        {"getStr bool", [](BParam& p) { p.getStrAdvancedParam("iis"); }, incompatible("iis", "a boolean: 0 or 1")},
        {"getList string", [](BParam& p) { p.getIntListAdvancedParam("dumpFile"); }, incompatible("dumpFile", "a string")},
        {"setBool integer", [](BParam& p) { p.setBoolAdvancedParam("restartingLevel", true); }, ""},
        {"setBool string", [](BParam& p) { p.setBoolAdvancedParam("dumpFile", true); }, incompatible("dumpFile", "a string")},
        {"set long", [](BParam& p) { p.setAdvancedParam("syncIterations", 5); }, ""},
        {"set string", [](BParam& p) { p.setAdvancedParam("dumpFile", 5); }, incompatible("dumpFile", "a string")},
        {"set list", [](BParam& p) { p.setAdvancedParam("moveSwapWeights", 5); }, incompatible("moveSwapWeights", "a list of integers")},
        {"setLong integer", [](BParam& p) { p.setLongAdvancedParam("restartingLevel", 5); }, incompatible("restartingLevel", "a 32-bit integer")},
        {"setLong bool", [](BParam& p) { p.setLongAdvancedParam("iis", 1); }, ""},
        {"setStr integer", [](BParam& p) { p.setAdvancedStrParam("restartingLevel", "5"); }, incompatible("restartingLevel", "a 32-bit integer")},
        {"setList integer", [](BParam& p) { p.setIntListAdvancedParam("restartingLevel", {5}); }, incompatible("restartingLevel", "a 32-bit integer")},
        {"setList list", [](BParam& p) { p.setIntListAdvancedParam("moveSwapWeights", {5}); }, ""},
    };
    // A write through another type does not change the type a parameter holds. The setBool row
    // stores true in restartingLevel, and the later setLong, setStr and setList rows still expect
    // it to be a 32-bit integer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { c.operation(param_); }, QZ_ERROR_MODEL), c.error);
    }
}

// The advanced parameters with a range, at its boundaries: the check refuses
// a value outside with MODEL and the range, as the solver would refuse it
// later (at close, or when it builds the moves); the setters themselves
// store any value.
TEST_F(BParamTest, AdvancedParameterRangesAtTheirBoundaries) {
    struct Case {
        const char* name;
        int64_t value;
        const char* range;  // empty when accepted
    };
    // Each of these texts is the end of the refusal, after "must be", so a row checks the limit
    // and its wording together.
    const char* positive = "strictly positive";
    const char* rules = "0 or strictly larger than 1";
    const char* targeting = "between 0 and 10";
    // Rows stand on a limit and next to it. The range of rulesSize has a hole: 0 and 2 pass, while
    // 1 between them is refused.
    const std::vector<Case> cases = {
        {"maxPriority", 1, ""},
        {"maxPriority", kMaxInt, ""},
        {"maxPriority", 0, positive},
        {"maxPriority", -1, positive},
        {"maxPriority", -2147483648LL, positive},
        {"rulesSize", 0, ""},
        {"rulesSize", 2, ""},
        {"rulesSize", kMaxInt, ""},
        {"rulesSize", 1, rules},
        {"rulesSize", -1, rules},
        {"rulesSize", -5, rules},
        {"targetingLevel", 0, ""},
        {"targetingLevel", 10, ""},
        {"targetingLevel", 11, targeting},
        {"targetingLevel", -1, targeting},
        {"targetingLevel", 1000000, targeting},
        {"targetingLevel", 429496730, targeting},
        // Parameters without a range take any value, unknown names are the setters' to report.
        {"restartingLevel", -7, ""},
        {"neighborhoodSize", 0, ""},
        {"syncIterations", -kMaxLong, ""},
        {"noSuchParam", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        const std::string error = errorOf([&] { param_.checkAdvancedParamValue(c.name, c.value); }, QZ_ERROR_MODEL);
        // For maxPriority and 0 this gives "Invalid value (0) for advanced parameter maxPriority :
        // must be strictly positive.", with a space on both sides of the colon.
        const std::string expected = std::string(c.range).empty()
                                         ? std::string()
                                         : "Invalid value (" + std::to_string(c.value) + ") for advanced parameter " +
                                               c.name + " : must be " + c.range + ".";
        EXPECT_EQ(error, expected);
    }
    // The listing holds only parameters that differ from their default, so an empty one shows that
    // no check stored its value.
    EXPECT_EQ(param_.modifiedAdvancedParamsToString(), "");
    // The parameter object stores what it is given; the flat setter and the
    // model file reader check first.
    param_.setAdvancedParam("maxPriority", 0);
    EXPECT_EQ(param_.getIntAdvancedParam("maxPriority"), 0);
}

// Each call uses a setter that does not suit the type held, and the reads afterwards must give the
// defaults.
TEST_F(BParamTest, RefusedWritesChangeNothing) {
    // Were the value cut to 32 bits and stored, 1 << 40 would leave 0, which the comparison with 3
    // below would catch.
    EXPECT_THROW(param_.setLongAdvancedParam("restartingLevel", int64_t{1} << 40), KernelError);
    EXPECT_THROW(param_.setAdvancedStrParam("moveSwapWeights", "x"), KernelError);
    EXPECT_THROW(param_.setIntListAdvancedParam("dumpFile", {1, 2}), KernelError);
    EXPECT_EQ(param_.getIntAdvancedParam("restartingLevel"), 3);
    EXPECT_EQ(param_.getStrAdvancedParam("dumpFile"), "dump.qzm.gz");
    EXPECT_EQ(param_.getIntListAdvancedParam("moveSwapWeights"), (std::vector<int32_t>{0, 4, 2, 1, 1}));
    // Covers the parameters not read above as well: one changed by mistake would be listed here.
    EXPECT_EQ(param_.modifiedAdvancedParamsToString(), "");
}

// Getters and setters of different types refuse an unknown name with the same text and code, while
// hasAdvancedParam answers without throwing.
TEST_F(BParamTest, UnknownNameIsReported) {
    EXPECT_FALSE(param_.hasAdvancedParam("noSuchParam"));
    EXPECT_FALSE(param_.hasAdvancedParam("IIS"));  // names are case-sensitive
    EXPECT_TRUE(param_.hasAdvancedParam("iis"));
    // The text stops here because noSuchParam is not close to an existing name; otherwise a
    // suggestion would follow.
    const std::string missing = "The advanced parameter 'noSuchParam' does not exist";
    EXPECT_EQ(errorOf([this] { param_.getBoolAdvancedParam("noSuchParam"); }, QZ_ERROR_MODEL), missing);
    EXPECT_EQ(errorOf([this] { param_.setAdvancedParam("noSuchParam", 1); }, QZ_ERROR_MODEL), missing);
    EXPECT_EQ(errorOf([this] { param_.setAdvancedStrParam("noSuchParam", "a"); }, QZ_ERROR_MODEL), missing);
    // An empty name is looked up like another one and shows as empty quotes, without a suggestion.
    EXPECT_EQ(errorOf([this] { param_.getIntListAdvancedParam(""); }, QZ_ERROR_MODEL),
              "The advanced parameter '' does not exist");
}

// A name a few letters (or only capitals) away from an advanced parameter is
// a typo of it: the refusal says which one was meant; a name far from every
// one gets the plain refusal.
TEST_F(BParamTest, AnUnknownNameCloseToOneNamesIt) {
    // The second text is the name to suggest, empty when none is due. The rows drop a letter
    // (globl), change capitals (IIS) or add a letter (dumpGlobalLpFiles). The row with x guards
    // against counting edits alone: three edits turn it into iis, but that replaces the whole
    // name, so nothing is suggested.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"globl", "global"},
        {"Global", "global"},
        {"IIS", "iis"},
        {"dumpfile", "dumpFile"},
        {"dumpGlobalLpFiles", "dumpGlobalLpFile"},
        {"prepocessingEnabled", "preprocessingEnabled"},
        {"x", ""},
        {"noSuchParam", ""},
    };
    for (const auto& [name, meant] : cases) {
        const std::string refusal = "The advanced parameter '" + name + "' does not exist";
        // The integer setter serves for each row, even for dumpfile, whose close match holds a
        // string. The name is refused before a type can matter, so no row gets the incompatible
        // type message.
        EXPECT_EQ(errorOf([&] { param_.setAdvancedParam(name, 1); }, QZ_ERROR_MODEL),
                  meant.empty() ? refusal : refusal + "; did you mean '" + meant + "'?")
            << name;
    }
}

// A dump file that no writer takes would fail every solve: refused when set,
// naming the parameter and what it takes.
TEST_F(BParamTest, DumpFileNamesNoWriterTakesAreRefused) {
    // The two parameters take different endings, and each message lists only its own. That is why
    // x.lp is refused for dumpFile and x.qzm for dumpGlobalLpFile.
    const std::string model = "(advanced parameter 'dumpFile' takes a name ending in .qzm, .qzb, .sol, .qzp or .dot, "
                              "optionally followed by .gz)";
    const std::string lp =
        "(advanced parameter 'dumpGlobalLpFile' takes a name ending in .lp or .mps, optionally followed by .gz)";
    // x.gz is refused because nothing names a format once the compression ending is taken off, and
    // x.lp.txt because only the last ending counts. x.LP pins that this parameter tells capitals
    // apart, whereas dumpFile accepts b.QZB in the table below.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"dumpFile", ""}, {"dumpFile", "x.txt"}, {"dumpFile", "x.gz"}, {"dumpFile", "x.lp"},
        {"dumpGlobalLpFile", ""}, {"dumpGlobalLpFile", "x.qzm"}, {"dumpGlobalLpFile", "x.lp.txt"},
        {"dumpGlobalLpFile", "x.LP"},
    };
    for (const auto& [name, value] : refused) {
        // The value stands between square brackets, so an empty name still shows up in the
        // message, as [].
        EXPECT_EQ(errorOf([&] { BParam::checkAdvancedStrParamValue(name, value); }, QZ_ERROR_FILE),
                  "The output file format is not recognized for [" + value + "] " + (name == "dumpFile" ? model : lp))
            << name << " " << value;
    }
    // r.pre.lp shows that further dots in a name do no harm. The last two rows pass because this
    // check knows only the two dump parameters: an empty logFile is allowed, and an unknown name
    // is left for the setters to refuse.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"dumpFile", "a.qzm.gz"}, {"dumpFile", "dir/b.QZB"}, {"dumpFile", "c.dot"}, {"dumpFile", "d.sol"},
        {"dumpGlobalLpFile", "r.lp"}, {"dumpGlobalLpFile", "r.mps.gz"}, {"dumpGlobalLpFile", "r.pre.lp"},
        {"logFile", ""}, {"noSuchParam", "x.txt"},
    };
    for (const auto& [name, value] : accepted) {
        EXPECT_NO_THROW(BParam::checkAdvancedStrParamValue(name, value)) << name << " " << value;
    }
}

TEST_F(BParamTest, ValuesReadBackThroughEachType) {
    EXPECT_EQ(param_.getLongAdvancedParam("syncIterations"), 40000);
    EXPECT_EQ(param_.getStrAdvancedParam("dumpFile"), "dump.qzm.gz");

    // A boolean set through the integer setter keeps the integer and reads true.
    param_.setAdvancedParam("preprocessingEnabled", 5);
    EXPECT_TRUE(param_.getBoolAdvancedParam("preprocessingEnabled"));
    EXPECT_EQ(param_.getIntAdvancedParam("preprocessingEnabled"), 5);
    // The comparison with the default uses the stored integer, not its truth value. 5 is listed
    // although it prints as true, and writing true below brings the default back and empties the
    // listing.
    EXPECT_EQ(param_.modifiedAdvancedParamsToString(), "\nAdvanced params:\n  preprocessingEnabled = true\n");
    param_.setBoolAdvancedParam("preprocessingEnabled", true);
    EXPECT_EQ(param_.modifiedAdvancedParamsToString(), "");

    // Filling the upper half with zeros would make the 64-bit read return 4294967292 instead of
    // -4. The boolean read after it shows that a negative number counts as true.
    param_.setAdvancedParam("restartingLevel", -4);
    EXPECT_EQ(param_.getLongAdvancedParam("restartingLevel"), -4);  // sign-extended
    EXPECT_TRUE(param_.getBoolAdvancedParam("restartingLevel"));

    // Needs more than 32 bits, so a store or a read of the lower half alone would return 0.
    param_.setLongAdvancedParam("syncIterations", int64_t{1} << 40);
    EXPECT_EQ(param_.getLongAdvancedParam("syncIterations"), int64_t{1} << 40);
    param_.setLongAdvancedParam("iis", 1);
    EXPECT_TRUE(param_.getBoolAdvancedParam("iis"));

    param_.setAdvancedStrParam("dumpFile", "my dump.qzm");
    EXPECT_EQ(param_.getStrAdvancedParam("dumpFile"), "my dump.qzm");
    param_.setIntListAdvancedParam("moveCycleWeights", {});
    EXPECT_TRUE(param_.getIntListAdvancedParam("moveCycleWeights").empty());
}

// The writes are made out of name order, so a listing that merely followed the order of the calls
// would fail. They also cover the print form of a boolean, a string, a list in braces and a 64-bit
// integer.
TEST_F(BParamTest, ModifiedListingInNameOrder) {
    param_.setIntListAdvancedParam("moveSwapWeights", {1, 2});
    param_.setBoolAdvancedParam("amplifierEnabled", false);
    param_.setAdvancedStrParam("dumpFile", "x.qzm");
    param_.setLongAdvancedParam("syncIterations", 7);
    EXPECT_EQ(param_.modifiedAdvancedParamsToString(),
              "\nAdvanced params:\n"
              "  amplifierEnabled = false\n"
              "  dumpFile = x.qzm\n"
              "  moveSwapWeights = {1, 2}\n"
              "  syncIterations = 7\n");
}

// The text is long, so it is checked at chosen places: its start, the passages around Other and at
// the end of a group, the order of the groups, and the number of lines.
TEST_F(BParamTest, FullListingGroupsEveryEntry) {
    // The only change from the defaults, so exactly one line may carry the M mark.
    param_.setBoolAdvancedParam("iis", true);
    const std::string text = param_.allAdvancedParamsToString();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of how the text begins.
    EXPECT_EQ(text.rfind("\nAdvanced params:\n  Heuristic\n      amplifierEnabled = true\n"
                         "      firstCheckedIteration = 0\n      restartingLevel = 3\n"
                         "      syncIterations = 40000\n\n  Io\n      dumpEnabled = false\n",
                         0),
              0u)
        << text;
    // The mark uses up part of the indentation: four spaces, M and a space are as wide as the six
    // spaces of an unmarked entry, so the names stay aligned.
    EXPECT_NE(text.find("\n  Other\n      finalCheckEnabled = false\n      global = false\n    M iis = true\n"),
              std::string::npos);
    EXPECT_NE(text.find("      stockPatternEnabled = true\n\n"), std::string::npos);
    // Groups in name order, each closed by an empty line; 110 entry lines.
    size_t heuristic = text.find("  Heuristic\n"), io = text.find("  Io\n"), moves = text.find("  Moves\n"),
           other = text.find("  Other\n"), preprocessing = text.find("  Preprocessing\n");
    // A header that is not found gives npos, the largest size_t. The rising chain together with
    // the npos check on the last group therefore also proves that all five headers exist.
    EXPECT_LT(heuristic, io);
    EXPECT_LT(io, moves);
    EXPECT_LT(moves, other);
    EXPECT_LT(other, preprocessing);
    EXPECT_NE(preprocessing, std::string::npos);
    size_t entries = 0, marked = 0;
    // Entry lines are indented by at least four spaces and group headers by two, so this pattern
    // skips the headers. Going on from pos + 1 keeps the same match from being found again.
    for (size_t pos = text.find("\n    "); pos != std::string::npos; pos = text.find("\n    ", pos + 1)) {
        ++entries;
        // 7 is the length of the pattern: the line break, four spaces, M and one space.
        if (text.compare(pos, 7, "\n    M ") == 0) ++marked;
    }
    EXPECT_EQ(entries, 110u);
    EXPECT_EQ(marked, 1u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

// The text shows the sum of the limits of the enabled phases, and a sum that reaches the largest
// value of its type counts as no limit. Time is summed in 32 bits and iterations in 64, so each
// has its own maximum.
TEST_F(BParamTest, RunParameterTextSumsEnabledPhaseLimits) {
    struct PhaseSetting {
        int32_t time;
        int64_t iterations;
        bool enabled;
    };
    struct Case {
        const char* what;
        std::vector<PhaseSetting> phases;
        const char* limits;
    };
    const int32_t noTime = BPhase::kNoTimeLimit;
    const int64_t noIterations = BPhase::kNoIterationLimit;
    // Two unlimited phases would wrap around to -2 if added plainly, so the sum has to stop at the
    // maximum. 2147483644 + 3 gives exactly 2147483647 and prints as no limit, while 2147483644 +
    // 2 is still printed as a number. An empty list means no limit, but a list with only disabled
    // phases adds up to 0.
    const std::vector<Case> cases = {
        {"no phase", {}, "  no time limit, no iteration limit"},
        {"default phase", {{noTime, noIterations, true}}, "  no time limit, no iteration limit"},
        {"limited", {{10, 100, true}, {5, 50, true}}, "  time limit = 15 sec, iteration limit = 150"},
        {"disabled skipped", {{10, 100, true}, {5, 50, false}}, "  time limit = 10 sec, iteration limit = 100"},
        {"all disabled", {{10, 100, false}}, "  time limit = 0 sec, iteration limit = 0"},
        {"overflow", {{noTime, noIterations, true}, {noTime, noIterations, true}},
         "  no time limit, no iteration limit"},
        {"overflow by one", {{1, 1, true}, {noTime, noIterations, true}}, "  no time limit, no iteration limit"},
        {"sum reaches max", {{noTime - 3, noIterations - 3, true}, {3, 3, true}},
         "  no time limit, no iteration limit"},
        {"just below max", {{noTime - 3, noIterations - 3, true}, {2, 2, true}},
         "  time limit = 2147483646 sec, iteration limit = 9223372036854775806"},
    };
    // All three values differ from the defaults 0, 2 and 1, so the last line of the text cannot
    // match by printing defaults.
    param_.setSeed(4);
    param_.setNbThreads(8);
    param_.setAnnealingLevel(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaseList phases;
        for (const PhaseSetting& s : c.phases) {
            // The size is taken before the new phase is added, so the indexes run 0, 1 and so on.
            // The list owns its phases and is built anew for each row.
            phases.push_back(std::make_unique<BPhase>(nullptr, static_cast<int32_t>(phases.size()), 0));
            phases.back()->timeLimit = s.time;
            phases.back()->iterationLimit = s.iterations;
            phases.back()->enabled = s.enabled;
        }
        EXPECT_EQ(param_.runParamsToString(phases),
                  std::string("Param: \n") + c.limits + "\n  seed = 4, nb threads = 8, annealing level = 0\n");
    }
}

}  // namespace
}  // namespace tarvek
