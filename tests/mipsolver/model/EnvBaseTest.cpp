/*
 * Checks the logging, clocks and copying of an EnvBase. Most tests attach a LogCapture, write
 * through Log, LogAt or LogStream, and compare the captured pieces with the exact text; the file
 * tests read the log file back instead. Text waits in the stream's buffer until a flush, a full
 * buffer or a setter pushes it to the callback, console or file, so nearly every write here ends
 * in a flush. File names come from a fixture that owns a temporary folder and clears it after the
 * test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "model/EnvBase.h"
#include "model/Exc.h"

namespace mipsolver {
namespace {

using test::LogCapture;

// Binary mode keeps the bytes as written, so UTF-8 text can be compared directly. A file that
// cannot be opened reads as an empty string.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file name in a fresh temporary folder, removed with the fixture.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/mipsolver-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The files go first because rmdir only removes an empty folder. A file created there
        // without going through file() would keep the folder from being removed.
        for (const std::string& name : made_) std::remove(name.c_str());
        rmdir(folder_.c_str());
    }
    // Only records the name for the clean-up and creates nothing; removing a name that was never
    // written fails without effect.
    std::string file(const char* name) {
        made_.push_back(folder_ + "/" + name);
        return made_.back();
    }
    std::string folder_;
    std::vector<std::string> made_;
};

using test::CodeOf;

void writeLine(EnvBase& env, int32_t level, const std::string& text) {
    // The flush is what delivers the line; without it the text would stay pending in the
    // environment's buffer.
    env.Log(level, 0) << text << '\n' << std::flush;
}

TEST(EnvBaseTest, ANewEnvironmentPrintsPrefixedLinesOnStandardOutput) {
    EnvBase env;
    testing::internal::CaptureStdout();
    writeLine(env, VnlStrInfo, "hello");
    env.SetLogPrefix(false);
    writeLine(env, VnlStrInfo, "plain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<Info> hello\nplain\n");
}

TEST(EnvBaseTest, EveryLevelHasItsPrefix) {
    EnvBase env;
    LogCapture capture(env);
    const char* prefixes[] = {"<Error> ", "<Info> ", "<Log> ", "<Warning> ", "<Debug> "};
    // Relies on the levels being consecutive from 0 in the order of the table above. Each flushed
    // line arrives as one piece, so after level 2 there are three pieces.
    for (int32_t level = VnlStrError; level <= VnlStrDebug; ++level) {
        writeLine(env, level, "x");
        ASSERT_EQ(capture.pieces.size(), static_cast<size_t>(level + 1));
        EXPECT_EQ(capture.pieces.back().text, std::string(prefixes[level]) + "x\n");
        EXPECT_EQ(capture.pieces.back().level, level);
    }
}

TEST(EnvBaseTest, ALevelOutsideTheTableIsAnInternalErrorAndWritesNothing) {
    EnvBase env;
    LogCapture capture(env);
    // The valid levels run from 0 to 4, so these are the nearest values on either side.
    for (int32_t level : {-1, 5}) {
        EXPECT_EQ(CodeOf([&] { env.Log(level, 0); }), VnlRetPosBug);
        EXPECT_EQ(CodeOf([&] { env.LogStream(level); }), VnlRetPosBug);
    }
    // The flush would bring out any prefix or text that the refused calls had left in the buffer.
    env.LogStream(VnlStrInfo).flush();
    EXPECT_TRUE(capture.pieces.empty());
}

TEST(EnvBaseTest, TheStreamWritesSevenDigitsInScientificNotation) {
    EnvBase env;
    LogCapture capture(env);
    // Seven digits follow the decimal point, so 123456789 is rounded to 1.2345679e+08.
    env.Log(VnlStrLog, 0) << 1.5 << ' ' << 123456789.0 << std::endl;
    EXPECT_EQ(capture.Text(), "<Log> 1.5000000e+00 1.2345679e+08\n");
}

TEST(EnvBaseTest, LogLevelZeroFormatsAndDropsEverything) {
    EnvBase env;
    LogCapture capture(env);
    // Level 0 drops even errors, and raising the level later does not bring the dropped line back.
    env.SetLogLevel(0);
    writeLine(env, VnlStrError, "dropped");
    EXPECT_TRUE(capture.pieces.empty());
    env.SetLogLevel(5);
    writeLine(env, VnlStrError, "kept");
    EXPECT_EQ(capture.Text(), "<Error> kept\n");
}

TEST_F(LogFileTest, CallbacksReplaceTheConsoleAndTheFileGetsEveryLine) {
    EnvBase env;
    const std::string name = file("log.txt");
    env.SetLogFile(name.c_str());
    struct Received {
        std::vector<std::pair<int32_t, std::u16string>> lines;
    } received;
    // The lambda captures nothing and reaches its state through the void pointer. received is
    // destroyed before env, so the callback is taken out again further down.
    env.SetWideLogCallback(
        [](int32_t level, const char16_t* text, void* self) {
            static_cast<Received*>(self)->lines.emplace_back(level, text);
        },
        &received);
    testing::internal::CaptureStdout();
    // The two bytes C3 A9 reach the wide callback as the single unit U+00E9, while the file keeps
    // the UTF-8 bytes.
    writeLine(env, VnlStrWarning, "caf\xC3\xA9");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(received.lines.size(), 1u);
    EXPECT_EQ(received.lines[0].first, VnlStrWarning);
    EXPECT_EQ(received.lines[0].second, u"<Warning> caf\u00E9\n");
    EXPECT_EQ(readFile(name), "<Warning> caf\xC3\xA9\n");

    // Without a callback the console takes over again; consoleOn false
    // silences it, and the file still gets the line.
    env.SetWideLogCallback(nullptr, nullptr);
    env.SetConsoleOutput(false);
    testing::internal::CaptureStdout();
    writeLine(env, VnlStrInfo, "second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readFile(name), "<Warning> caf\xC3\xA9\n<Info> second\n");

    // A null name ends the file output: the stored name becomes empty and the third line leaves
    // the file as it was.
    env.SetLogFile(nullptr);
    EXPECT_EQ(env.GetLogFileName(), "");
    writeLine(env, VnlStrInfo, "third");
    EXPECT_EQ(readFile(name), "<Warning> caf\xC3\xA9\n<Info> second\n");
}

TEST(EnvBaseTest, PrefixesWithLocationPadByCharacters) {
    EnvBase env;
    LogCapture capture(env);
    env.LogAt(VnlStrDebug, 0, "abc", 12) << "x" << std::endl;
    env.LogAt(VnlStrDebug, 0, "abcdefghijklmnopqrst", 12345) << "y" << std::endl;
    // Three characters in five bytes: they need the same padding as "abc". Counting bytes would
    // leave this column two spaces short.
    env.LogAt(VnlStrInfo, 0, "\xC3\xA9t\xC3\xA9", 7) << "z" << std::endl;
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "<Debug><abc            ::12  > x");
    // A name of 20 letters and a number of five digits are longer than their columns and are
    // printed whole, not cut. Shorter numbers are filled to four places, as with 12 and 7.
    EXPECT_EQ(lines[1], "<Debug><abcdefghijklmnopqrst::12345> y");
    EXPECT_EQ(lines[2], "<Info><\xC3\xA9t\xC3\xA9            ::7   > z");
}

TEST(EnvBaseTest, TheThreadTagNamesTheCallingThread) {
    EnvBase env;
    LogCapture capture(env);
    env.SetThreadTag(true);
    char tag[32];
    // The expected tag is the Linux thread id in plain lowercase hexadecimal, taken on the same
    // thread that writes the line.
    std::snprintf(tag, sizeof tag, "%lx", static_cast<long>(gettid()));
    EXPECT_EQ(env.GetThreadTag(), tag);
    writeLine(env, VnlStrInfo, "x");
    EXPECT_EQ(capture.Text(), std::string("<") + tag + "><Info> x\n");
    env.SetThreadTag(false);
    EXPECT_EQ(env.GetThreadTag(), "");
}

TEST(EnvBaseTest, LongTextReachesTheCallbacksInPiecesOfTheBuffer) {
    EnvBase env;
    LogCapture capture(env);
    // A prefix would take up room in the buffer and shift the piece sizes checked below.
    env.SetLogPrefix(false);
    const std::string line(12000, 'x');
    // 12000 characters fill the buffer of 5000 twice; the remaining 2000 arrive only through the
    // flush.
    env.LogStream(VnlStrInfo) << line << std::flush;
    ASSERT_EQ(capture.pieces.size(), 3u);
    EXPECT_EQ(capture.pieces[0].text.size(), 5000u);
    EXPECT_EQ(capture.pieces[1].text.size(), 5000u);
    EXPECT_EQ(capture.pieces[2].text.size(), 2000u);
    EXPECT_EQ(capture.Text(), line);
}

TEST(EnvBaseTest, PiecesEndOnAWholeCharacter) {
    // Characters of 2, 3 and 4 bytes straddling the end of the buffer: each
    // piece stays valid UTF-8 (a UTF-8 callback refuses anything else), and
    // the text arrives whole.
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        // With a lead of 4998 a two-byte character ends exactly at byte 5000. With 4999 it would
        // be split, so its first byte has to wait for the next piece. For four bytes the same step
        // lies between 4996 and 4997.
        for (size_t lead = 4995; lead <= 5000; ++lead) {
            // A new environment starts with an empty buffer, so lead is the true offset of the
            // character in it.
            EnvBase env;
            LogCapture capture(env);
            env.SetLogPrefix(false);
            const std::string text = std::string(lead, 'a') + character + "z\n";
            env.LogStream(VnlStrInfo) << text << std::flush;
            EXPECT_EQ(capture.Text(), text) << lead;
            for (const auto& piece : capture.pieces) EXPECT_LE(piece.text.size(), 5000u);
        }
    }
}

TEST(EnvBaseTest, ASinkErrorDoesNotSilenceTheLog) {
    EnvBase env;
    struct State {
        int calls = 0;
        std::vector<std::string> delivered;
    } state;
    env.SetUtf8LogCallback(
        [](int32_t, const char* text, void* self) {
            State& s = *static_cast<State*>(self);
            // The count goes up before the throw, so only the first delivery fails.
            if (s.calls++ == 0) throw std::runtime_error("callback failed");
            s.delivered.push_back(text);
        },
        &state);
    writeLine(env, VnlStrInfo, "lost");  // the callback throws: the line is lost
    writeLine(env, VnlStrInfo, "next");
    writeLine(env, VnlStrInfo, "\xFF invalid");  // cannot be given to a callback
    writeLine(env, VnlStrInfo, "after");
    // Four lines were written and two arrived: neither the throwing callback nor the invalid text
    // leaves the stream in a failed state that would block later lines.
    ASSERT_EQ(state.delivered.size(), 2u);
    EXPECT_EQ(state.delivered[0], "<Info> next\n");
    EXPECT_EQ(state.delivered[1], "<Info> after\n");
}

TEST(EnvBaseTest, ASetterDeliversPendingTextUnderTheOldSettingsAndPassesItsErrorOn) {
    EnvBase env;
    LogCapture first(env);
    // Left without a flush, so the text is still pending when the next capture installs itself.
    // That setter must first hand it to the callback it replaces.
    env.Log(VnlStrInfo, 0) << "pending";
    LogCapture second(env);  // installs another callback
    EXPECT_EQ(first.Text(), "<Info> pending");
    EXPECT_TRUE(second.pieces.empty());

    env.SetUtf8LogCallback([](int32_t, const char*, void*) { throw std::runtime_error("x"); }, nullptr);
    // This pending text makes the throwing callback run inside the next setter, whose caller then
    // gets the error.
    env.Log(VnlStrInfo, 0) << "pending";
    LogCapture* replacement = nullptr;
    size_t records = 0;
    EXPECT_EQ(CodeOf([&] { replacement = new LogCapture(env); }, &records), VnlRetPosBug);
    EXPECT_EQ(records, 2u);
    // The throwing callback was replaced all the same.
    LogCapture third(env);
    writeLine(env, VnlStrInfo, "x");
    EXPECT_EQ(third.Text(), "<Info> x\n");
    // Still null when the constructor threw as expected, and deleting null does nothing.
    delete replacement;
}

TEST_F(LogFileTest, ACopyAppendsToItsSourcesLogFile) {
    const std::string name = file("shared.log");
    EnvBase source;
    source.SetConsoleOutput(false);
    source.SetLogFile(name.c_str());
    writeLine(source, VnlStrInfo, "one");
    {
        // The writes alternate to show that each one lands at the end of the shared file and
        // overwrites nothing. The block ends the copy before "five", so the source must still be
        // able to write after that.
        EnvBase copy(source);
        EXPECT_EQ(copy.GetLogFileName(), name);
        writeLine(copy, VnlStrInfo, "two");
        writeLine(source, VnlStrInfo, "three");
        writeLine(copy, VnlStrInfo, "four");
    }
    writeLine(source, VnlStrInfo, "five");
    EXPECT_EQ(readFile(name), "<Info> one\n<Info> two\n<Info> three\n<Info> four\n<Info> five\n");
    // Setting the file again empties it.
    source.SetLogFile(name.c_str());
    writeLine(source, VnlStrInfo, "six");
    EXPECT_EQ(readFile(name), "<Info> six\n");
}

TEST(EnvBaseTest, ACopyTakesTheSettingsAndStartsItsOwnClocks) {
    EnvBase source;
    LogCapture capture(source);
    source.SetLogLevel(3);
    source.SetLogPrefix(false);
    source.SetThreadTag(true);
    source.phaseStartTimes[4] = 2.5;
    source.iterationLogCount = 7;
    source.lastLoggedIncumbent = 1.0;
    // Gives the source's clock a head start, so that the strict comparison of elapsed times inside
    // the thread holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::string copyTag;
    // The copy is made on another thread because the tag depends on the calling thread. The join
    // comes before copyTag and the capture are read.
    std::thread([&] {
        EnvBase copy(source);
        copyTag = copy.GetThreadTag();
        EXPECT_EQ(copy.GetLogLevel(), 3);
        EXPECT_FALSE(copy.GetLogPrefix());
        EXPECT_EQ(copy.phaseStartTimes[4], 2.5);
        // The iteration count and the last incumbent start afresh, while the phase start times
        // above are carried over.
        EXPECT_EQ(copy.iterationLogCount, 0);
        EXPECT_EQ(copy.lastLoggedIncumbent, DBL_MAX);
        EXPECT_LT(copy.ElapsedSeconds(0), source.ElapsedSeconds(0));
        writeLine(copy, VnlStrInfo, "from the copy");
    }).join();
    EXPECT_NE(copyTag, "");
    EXPECT_NE(copyTag, source.GetThreadTag());
    // The copy writes to the source's callback. With the prefix off, the thread tag is left out of
    // the line as well.
    EXPECT_EQ(capture.Text(), "from the copy\n");
}

TEST(EnvBaseTest, ElapsedSecondsReadsTheClocksOfTheTimeItems) {
    EnvBase env;
    for (int32_t item : {0, 1, 2, 3, 4, 5, 6, 7, 16, 24}) EXPECT_GE(env.ElapsedSeconds(item), 0.0) << item;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(env.ElapsedSeconds(3), 0.0);
    // Item 3 reads this clock. After the restart it lies behind item 0, which has kept running
    // through the sleep above.
    env.phaseClocks[6].Restart();
    EXPECT_LT(env.ElapsedSeconds(3), env.ElapsedSeconds(0));
    // Numbers without a clock, negative ones included, give exactly 0 and raise no error.
    for (int32_t item : {-1, 8, 15, 17, 23, 25, 46}) EXPECT_EQ(env.ElapsedSeconds(item), 0.0) << item;
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsReported) {
    EnvBase env;
    LogCapture capture(env);
    // Opening a file does not create its folder, so this name fails. Nothing is created, so it
    // need not be recorded for the clean-up.
    const std::string name = folder_ + "/missing/log.txt";
    size_t records = 0;
    EXPECT_EQ(CodeOf([&] { env.SetLogFile(name.c_str()); }, &records), VnlRetOpenFile);
    // One record more than for the direct call of OpenOutputFile below. The name is kept although
    // the opening failed.
    EXPECT_EQ(records, 3u);
    EXPECT_EQ(env.GetLogFileName(), name);
    EXPECT_EQ(capture.Text(), "<Error> MIPSolver could not open the file : " + name + "\n");

    std::ofstream stream;
    // Drops the first message so that the second one is compared on its own.
    capture.pieces.clear();
    EXPECT_EQ(CodeOf([&] { OpenOutputFile(env, name.c_str(), stream, 0); }, &records), VnlRetOpenFile);
    EXPECT_EQ(records, 2u);
    EXPECT_TRUE(stream.fail());
    EXPECT_FALSE(stream.is_open());
    EXPECT_EQ(capture.Text(), "<Error> MIPSolver could not open the file : " + name + "\n");

    // A later file that opens brings the file output back.
    const std::string good = file("good.log");
    env.SetLogFile(good.c_str());
    writeLine(env, VnlStrInfo, "x");
    EXPECT_EQ(readFile(good), "<Info> x\n");
}

}  // namespace
}  // namespace mipsolver
