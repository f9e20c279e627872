#pragma once

#include <cfloat>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include "model/LogEvent.h"
#include "model/Timer.h"

namespace mipsolver {

class PrmIntTable;
class PrmDbTable;
template <class T>
class InfoTable;

// Message levels of log lines; the level selects the prefix and is handed to
// the callbacks, it filters nothing.
enum VnlStream : int32_t {
    VnlStrError = 0,
    VnlStrInfo = 1,
    VnlStrLog = 2,
    VnlStrWarning = 3,
    VnlStrDebug = 4,
    VnlStrAll = 5,  // no prefix; the level before the first line
};

// Text callbacks of the log: the message level, the zero-terminated text of
// one piece (normally one line with its newline) and the user data.
using WideLogCallback = void (*)(int32_t level, const char16_t* text, void* userData);
using Utf8LogCallback = void (*)(int32_t level, const char* text, void* userData);

// Delivers pieces of log text (UTF-8) to the callbacks or to standard output,
// and to the log file.
class LogSink {
public:
    // The largest piece: the log channel's buffer.
    static constexpr size_t kPieceBytes = 5000;

    LogSink();

    // Delivers count bytes at text, which has a 0 byte after them. Nothing is
    // delivered at a log level of 0 or less. With no callback the text goes to
    // standard output when the console is on; with callbacks, to the wide one
    // (converted to UTF-16) and then to the UTF-8 one, and not to the console.
    // Then to the log file, flushed. Text that is not UTF-8 raises
    // VnlRetUtf8Conversion when it is meant for a callback.
    void Write(const char* text, size_t count);

    bool threadTagOn = false;
    bool consoleOn = true;
    int32_t logLevel = 5;
    std::ostream* fileStream = nullptr;  // the environment's log file while one is open
    WideLogCallback wideCallback = nullptr;
    Utf8LogCallback utf8Callback = nullptr;
    void* wideUserData = nullptr;
    void* utf8UserData = nullptr;
    int32_t messageLevel = VnlStrAll;

private:
    std::u16string wideText_;  // room for the UTF-16 form of the largest piece
};

// The stream buffer of an environment's log: it holds up to 5000 bytes and
// hands them to the sink at each flush, or when it is full, then cut after the
// last whole UTF-8 character.
class LogChannel : public std::streambuf {
public:
    explicit LogChannel(LogSink& sink);

    // Hands the pending text to the sink; an error of the sink leaves here, the
    // text is dropped either way.
    void Deliver();

protected:
    int sync() override;
    int_type overflow(int_type c) override;

private:
    void resetPutArea() { setp(buffer_, buffer_ + LogSink::kPieceBytes); }

    LogSink& sink_;
    char buffer_[LogSink::kPieceBytes + 1];  // and room for the terminating 0
};

// The logging base of every LP/MIP environment: the log settings, the log
// stream over its channel and sink, and the clocks and counters of the
// optimizer's event lines. A line is written as: Log (prefix written), text,
// newline, flush. Belongs to one thread at a time.
class EnvBase {
public:
    EnvBase();
    // A new environment with the log settings of another: level, console,
    // prefix flag, callbacks and log file, whose text it appends to the same
    // file; the thread tag names the thread that makes the copy. Clocks start
    // now, counters at 0; the phase start times are the source's.
    EnvBase(const EnvBase& source);
    EnvBase& operator=(const EnvBase&) = delete;
    // Delivers pending text (dropping an error), then closes the log file.
    virtual ~EnvBase();

    // The setters deliver the text pending under the old settings first; an
    // error of that delivery leaves the setter after the new setting is made.

    // 0 or less silences the log: lines are formatted and dropped.
    void SetLogLevel(int32_t level);
    // Opens the named (UTF-8) file for the log, emptying it, or with null
    // stops the file output. A file that cannot be opened writes an error line
    // and raises VnlRetOpenFile; file output then stays off.
    void SetLogFile(const char* name);
    void SetConsoleOutput(bool on);
    // Shows the calling thread's identifier in every prefix.
    void SetThreadTag(bool on);
    void SetWideLogCallback(WideLogCallback callback, void* userData);
    void SetUtf8LogCallback(Utf8LogCallback callback, void* userData);
    void SetLogPrefix(bool on) { prefixOn_ = on; }

    int32_t GetLogLevel() const { return logLevel_; }
    const std::string& GetLogFileName() const { return logFileName_; }
    bool GetLogPrefix() const { return prefixOn_; }
    const std::string& GetThreadTag() const { return threadTag_; }

    // The log stream at a message level 0 to 4 after the line prefix (kind is
    // the caller's module code, which the log does not use), set to 7
    // significant digits in scientific notation. Another level raises
    // VnlRetPosBug and writes nothing. The stream starts every line in a good
    // state, so an earlier delivery error never silences the log for good.
    std::ostream& Log(int32_t level, int32_t kind);
    // The same with the caller's source location (the base name of its file).
    std::ostream& LogAt(int32_t level, int32_t kind, const char* file, int32_t line);
    // The stream at a message level without a prefix, to continue a line.
    std::ostream& LogStream(int32_t level);

    // Writes a line prefix: "<tag>" when the thread tag is on, then the
    // level's text ("<Error>", "<Info>", ...), then " ", or with a location
    // "<file::line> " with the file in at least 15 characters and the line in
    // at least 4, both left-aligned. Nothing while the prefix flag is off.
    void WritePrefix(std::ostream& stream, int32_t level, bool withLocation, const char* file, int32_t line);

    // Seconds of the phase clock of a time item of the double information
    // table (0, 1, 2, 3, 4, 5, 6, 7, 16, 24); 0 for any other item.
    double ElapsedSeconds(int32_t timeItem) const;
    // The phase clock of a time item (as ElapsedSeconds) reads from now on as
    // the same clock of another environment does: an environment made for
    // part of a run (a branch-and-cut driver, a tree worker) measures that
    // run's time against its limit from where the run began, not from its
    // own construction. Another item changes nothing.
    void FollowClock(int32_t timeItem, const EnvBase& source);

    // Reports one optimizer event: the prefix unless quiet, then, at level
    // VnlStrLog only, the line writer of the LogEventKind kind, which writes
    // the event's text unless quiet and keeps the phase times in the
    // information tables either way. The last line stays open: a caller
    // whose event was not quiet ends it. A level outside 0 to 4 or another
    // kind at VnlStrLog raises VnlRetPosBug.
    std::ostream& LogEvent(int32_t level, int32_t kind, int32_t where, PrmIntTable& intPrm, PrmDbTable& dblPrm,
                           InfoTable<int64_t>& intInfo, InfoTable<double>& dblInfo, bool quiet);

    // Kept between the optimizer's event lines and progress tables.
    int64_t iterationLogCount = 0;
    int64_t rootLogRowCount = 0;
    int64_t treeLogRowCount = 0;
    double lastLoggedIncumbent = DBL_MAX;
    // 0 optimizer, 1 node optimizer, 2 MIP, 3 branch and cut, 4 simplex,
    // 5 primal simplex, 6 dual simplex, 7 presolve, 8 postsolve, 9 network,
    // 10 primal network; each started at construction.
    Timer phaseClocks[11];
    // 0 optimizer, 1 MIP, 2 branch and cut, 3 simplex, 4 primal simplex,
    // 5 dual simplex, 6 presolve, 7 postsolve, 8 network, 9 primal network.
    double phaseStartTimes[10] = {};

private:
    // Delivers the pending text, applies change, then passes on a delivery error.
    template <class Change>
    void reconfigure(Change&& change);
    void openLogFile(const char* name, bool empty);
    std::ostream& lineStart(int32_t level);
    // The line writers of LogEvent, one per module.
    struct EventArgs;
    void LogOptimizerEvent(const EventArgs& e);
    void LogNodeOptimizerEvent(const EventArgs& e);
    void LogPresolveEvent(const EventArgs& e);
    void LogPostsolveEvent(const EventArgs& e);
    void LogSimplexEvent(const EventArgs& e);
    void LogPrimalSimplexEvent(const EventArgs&) {}
    void LogDualSimplexEvent(const EventArgs& e);
    void LogNetworkEvent(const EventArgs& e);
    void LogPrimalNetworkEvent(const EventArgs& e);
    void LogMipEvent(const EventArgs& e);
    // The MIP progress tables: titles, the two header lines (72 characters
    // after the prefix), and one row per progress event.
    void WriteTreeLogHeader(const EventArgs& e);
    void WriteRootLogHeader(const EventArgs& e);
    void WriteTreeLogRow(const EventArgs& e);
    void WriteRootLogRow(const EventArgs& e);
    // Ends the open line and starts the next one with its prefix.
    void newEventLine(std::ostream& stream);
    // The MIP blocks: the branch-and-cut summary and the root summary.
    void mipBranchCutBlock(const EventArgs& e);
    void mipRootSummary(const EventArgs& e);
    // Fields 4 to 7 of a progress row, shared by both tables.
    void writeBoundsFields(const EventArgs& e, bool root);
    // Phase time keeping: a start keeps the time item's value in the slot
    // and restarts the clock; an end sets the item to clock plus slot.
    void phaseStart(const EventArgs& e, int32_t clock, int32_t slot, int32_t item);
    void phaseEnd(const EventArgs& e, int32_t clock, int32_t slot, int32_t item);
    // The iteration line's fields 1 to 4, and 5 when numInf >= 0.
    void iterationLine(const EventArgs& e, int64_t iterations, const char* label, double value, int64_t numInf);
    // The time fields on every fifth iteration line since the optimizer
    // started; counts the line, quiet or not.
    void timeFields(const EventArgs& e, double time);

    bool prefixOn_ = true;
    int32_t logLevel_ = 5;
    std::string threadTag_;
    std::string logFileName_;
    std::ofstream logFile_;
    LogSink sink_;
    LogChannel channel_;
    std::ostream stream_;
};

// Opens the stream on the named (UTF-8) file for writing, creating it or, unless
// append, emptying it; binary 1 opens it in binary mode. On failure writes
// "MIPSolver could not open the file : " and the name as an error line of the
// environment and raises VnlRetOpenFile, leaving the stream closed and failed.
void OpenOutputFile(EnvBase& env, const char* name, std::ofstream& stream, int32_t binary, bool append = false);

}  // namespace mipsolver
