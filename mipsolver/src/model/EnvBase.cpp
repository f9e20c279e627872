/*
 * Buffers log text and delivers it in pieces to callbacks, the console and a log file. Text
 * inserted into the stream gathers in the LogChannel buffer until a flush, a full buffer, a change
 * of settings or destruction passes it to LogSink. The setters deliver pending text first, so it
 * goes out under the settings it was written with. The phase clocks that time solver stages are
 * also looked up and copied here.
 */
#include "model/EnvBase.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>

#include "model/Exc.h"
#include "model/Utf.h"

namespace mipsolver {
namespace {

constexpr const char* kPrefixes[5] = {"<Error>", "<Info>", "<Log>", "<Warning>", "<Debug>"};

// The number of bytes from the start of text that end on a whole UTF-8
// character: a trailing sequence that its lead byte says is incomplete is cut.
size_t wholeCharacters(const char* text, size_t count) {
    // Looks back for the last lead byte. If the text ends in E2 82, back = 2 finds E2, which
    // announces three bytes, so both are cut. At most three bytes are ever cut.
    for (size_t back = 1; back <= 3 && back <= count; ++back) {
        const auto byte = static_cast<unsigned char>(text[count - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        return length > back ? count - back : count;
    }
    // Reached for empty text or when no lead byte lies within the last three bytes, as after a
    // complete four-byte character.
    return count;
}

// Writes text left-aligned in a field of at least width characters (not
// bytes), filled with the stream's fill character.
void writePadded(std::ostream& stream, const char* text, size_t width) {
    size_t characters = 0;
    for (const char* p = text; *p; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++characters;
    stream << text;
    for (; characters < width; ++characters) stream.put(stream.fill());
}

// The identifier of the calling operating-system thread in lowercase
// hexadecimal.
std::string threadIdentifier() {
    const long id = static_cast<long>(gettid());
    if (id == 0) return "{Not-any-thread}";
    char text[32];
    std::snprintf(text, sizeof text, "%lx", id);
    return text;
}

}  // namespace

// A piece of kPieceBytes bytes becomes at most that many UTF-16 units, which leaves one for the
// terminator.
LogSink::LogSink() : wideText_(kPieceBytes + 1, u'\0') {}

// The callbacks receive no length, so text[count] must be zero; Deliver and overflow both write
// that terminator. A level of zero or below silences every destination, the log file included.
void LogSink::Write(const char* text, size_t count) {
    Guarded([&] {
        if (!text || logLevel <= 0) return;
        // The console is used only while no callback is set. The log file is written in either
        // case.
        if (!wideCallback && !utf8Callback) {
            if (consoleOn) std::fwrite(text, 1, count, stdout);
        } else {
            if (wideCallback) {
                const char* source = text;
                char16_t* target = wideText_.data();
                // A failed conversion throws before either callback or the log file gets the
                // piece.
                if (Utf8ToUtf16(&source, text + count, &target, target + count, UtfStrict) != UtfOk)
                    ThrowExc(VnlRetUtf8Conversion);
                *target = u'\0';
                wideCallback(messageLevel, wideText_.data(), wideUserData);
            }
            if (utf8Callback) {
                if (!IsValidUtf8(text, text + count)) ThrowExc(VnlRetUtf8Conversion);
                utf8Callback(messageLevel, text, utf8UserData);
            }
        }
        if (fileStream) fileStream->write(text, static_cast<std::streamsize>(count)).flush();
    });
}

LogChannel::LogChannel(LogSink& sink) : sink_(sink) { resetPutArea(); }

void LogChannel::Deliver() {
    const size_t count = static_cast<size_t>(pptr() - pbase());
    if (count == 0) return;
    // Emptying the put area before the write means that a piece whose delivery throws is dropped,
    // not sent again by the next flush.
    resetPutArea();
    buffer_[count] = '\0';
    sink_.Write(buffer_, count);
}

int LogChannel::sync() {
    Deliver();
    return 0;
}

LogChannel::int_type LogChannel::overflow(int_type c) {
    // A full buffer goes out up to its last whole character; the start of a
    // character cut there opens the next piece.
    const size_t count = static_cast<size_t>(pptr() - pbase());
    const size_t cut = wholeCharacters(buffer_, count);
    char tail[3];
    const size_t tailBytes = count - cut;
    // The tail is saved because the terminator written at cut overwrites its first byte.
    std::memcpy(tail, buffer_ + cut, tailBytes);
    resetPutArea();
    if (cut > 0) {
        buffer_[cut] = '\0';
        sink_.Write(buffer_, cut);
    }
    std::memcpy(buffer_, tail, tailBytes);
    pbump(static_cast<int>(tailBytes));
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

EnvBase::EnvBase() : channel_(sink_), stream_(&channel_) {}

// Delegating to the default constructor ties the channel to this object's own sink. Text still
// buffered in the source is not taken over, and neither are its phase clocks; FollowClock copies
// those one at a time.
EnvBase::EnvBase(const EnvBase& source) : EnvBase() {
    std::copy(std::begin(source.phaseStartTimes), std::end(source.phaseStartTimes), phaseStartTimes);
    logLevel_ = sink_.logLevel = source.logLevel_;
    sink_.consoleOn = source.sink_.consoleOn;
    prefixOn_ = source.prefixOn_;
    // Computes the tag afresh, so it names the thread that makes the copy.
    SetThreadTag(source.sink_.threadTagOn);
    sink_.utf8Callback = source.sink_.utf8Callback;
    sink_.utf8UserData = source.sink_.utf8UserData;
    sink_.wideCallback = source.sink_.wideCallback;
    sink_.wideUserData = source.sink_.wideUserData;
    // The copy appends to its source's log file: opening it again with
    // truncation would wipe the text the source has written.
    if (!source.logFileName_.empty()) {
        logFileName_ = source.logFileName_;
        // Opening comes last so that a failure is reported through the callbacks and level copied
        // above.
        openLogFile(logFileName_.c_str(), false);
    }
}

EnvBase::~EnvBase() {
    try {
        channel_.Deliver();
    } catch (...) {
        // A destructor drops what it cannot deliver.
    }
    sink_.fileStream = nullptr;
    if (logFile_.is_open()) logFile_.close();
}

// Applies a change even if delivering the pending text fails, then rethrows that failure. A
// callback that throws can therefore still be replaced or removed.
template <class Change>
void EnvBase::reconfigure(Change&& change) {
    Guarded([&] {
        std::exception_ptr failure;
        try {
            channel_.Deliver();
        } catch (...) {
            failure = std::current_exception();
        }
        change();
        if (failure) std::rethrow_exception(failure);
    });
}

void EnvBase::SetLogLevel(int32_t level) {
    reconfigure([&] { logLevel_ = sink_.logLevel = level; });
}

void EnvBase::SetConsoleOutput(bool on) {
    reconfigure([&] { sink_.consoleOn = on; });
}

void EnvBase::SetThreadTag(bool on) {
    reconfigure([&] {
        sink_.threadTagOn = on;
        threadTag_ = on ? threadIdentifier() : std::string();
    });
}

void EnvBase::SetWideLogCallback(WideLogCallback callback, void* userData) {
    reconfigure([&] {
        sink_.wideCallback = callback;
        sink_.wideUserData = userData;
    });
}

void EnvBase::SetUtf8LogCallback(Utf8LogCallback callback, void* userData) {
    reconfigure([&] {
        sink_.utf8Callback = callback;
        sink_.utf8UserData = userData;
    });
}

void EnvBase::SetLogFile(const char* name) {
    reconfigure([&] {
        // The sink is detached before the file is closed, and openLogFile attaches it again only
        // after a successful open. An error message about the open itself thus never goes to a
        // closed stream. A null name just ends file logging.
        sink_.fileStream = nullptr;
        if (logFile_.is_open()) logFile_.close();
        if (name) {
            logFileName_ = name;
            openLogFile(name, true);
        } else {
            logFileName_.clear();
        }
    });
}

void EnvBase::openLogFile(const char* name, bool empty) {
    // Always written in append mode, so that the environments copied from
    // this one, which append to the same file, never overwrite each other.
    if (empty) {
        OpenOutputFile(*this, name, logFile_, 0);
        logFile_.close();
    }
    OpenOutputFile(*this, name, logFile_, 0, true);
    sink_.fileStream = &logFile_;
}

std::ostream& EnvBase::lineStart(int32_t level) {
    // The level later serves as a subscript of kPrefixes.
    if (level < VnlStrError || level > VnlStrDebug) ThrowExc(VnlRetPosBug);
    // An ostream whose buffer throws sets its bad bit and ignores later output; clearing the state
    // lets logging resume after a failed delivery.
    stream_.clear();
    // The sink reads this level at delivery, not at insertion, so a line should be flushed before
    // the next one starts.
    sink_.messageLevel = level;
    return stream_;
}

std::ostream& EnvBase::Log(int32_t level, int32_t kind) { return LogAt(level, kind, nullptr, 0); }

// A null file leaves out the location. The kind argument is ignored.
std::ostream& EnvBase::LogAt(int32_t level, int32_t, const char* file, int32_t line) {
    return Guarded([&]() -> std::ostream& {
        std::ostream& stream = lineStart(level);
        WritePrefix(stream, level, file != nullptr, file, line);
        // Event output may have left the shared stream in fixed notation with three digits, so the
        // format is set again for each line: 1.5 prints as 1.5000000e+00.
        stream.precision(7);
        stream.setf(std::ios::scientific, std::ios::floatfield);
        return stream;
    });
}

std::ostream& EnvBase::LogStream(int32_t level) {
    return Guarded([&]() -> std::ostream& {
        std::ostream& stream = lineStart(level);
        stream.precision(7);
        stream.setf(std::ios::scientific, std::ios::floatfield);
        return stream;
    });
}

void EnvBase::WritePrefix(std::ostream& stream, int32_t level, bool withLocation, const char* file, int32_t line) {
    if (!prefixOn_) return;
    if (sink_.threadTagOn) stream << '<' << threadTag_ << '>';
    stream.setf(std::ios::left, std::ios::adjustfield);
    stream << kPrefixes[level];
    if (!withLocation) {
        stream << ' ';
        return;
    }
    stream << '<';
    // The name is padded by characters so that names with multi-byte characters still line up. A
    // six-character name gets nine fill characters, and a longer one than 15 is written in full.
    writePadded(stream, file ? file : "", 15);
    stream << "::" << std::setw(4) << line << "> ";
}

namespace {

// The time items of the double information table and their phase clocks.
struct ItemClock {
    int32_t item;
    int32_t clock;
};
constexpr ItemClock kItemClocks[] = {{0, 0}, {1, 4}, {2, 5}, {3, 6},  {4, 9},
                                     {5, 10}, {6, 7}, {7, 8}, {16, 2}, {24, 3}};

}  // namespace

// Item numbers and clock numbers differ: item 1 reads clock 4. An item without a clock gives 0.
double EnvBase::ElapsedSeconds(int32_t timeItem) const {
    for (const ItemClock& entry : kItemClocks)
        if (entry.item == timeItem) return phaseClocks[entry.clock].Elapsed();
    return 0.0;
}

// Copies the clock behind one time item; an item that has no clock changes nothing.
void EnvBase::FollowClock(int32_t timeItem, const EnvBase& source) {
    for (const ItemClock& entry : kItemClocks)
        if (entry.item == timeItem) phaseClocks[entry.clock] = source.phaseClocks[entry.clock];
}

void OpenOutputFile(EnvBase& env, const char* name, std::ofstream& stream, int32_t binary, bool append) {
    Guarded([&] {
        std::ios::openmode mode = std::ios::out | (append ? std::ios::app : std::ios::trunc);
        // Only the value 1 selects binary mode.
        if (binary == 1) mode |= std::ios::binary;
        stream.open(name, mode);
        if (stream.fail() || stream.bad()) {
            // The flush sends the message out before the exception leaves the function.
            env.Log(VnlStrError, 0) << "MIPSolver could not open the file : " << name << '\n' << std::flush;
            ThrowExc(VnlRetOpenFile);
        }
    });
}

}  // namespace mipsolver
