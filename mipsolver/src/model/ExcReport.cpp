/*
 * Writes an error to the environment's log. ReportExc picks the form by return code: nothing for
 * reached limits, one sentence for numerical trouble or a user stop, and otherwise the code, name,
 * wrapped description and back-trace. Each line fetches its stream through env.Log.
 */
#include "model/ExcReport.h"

#include <cstring>
#include <iomanip>
#include <string_view>

namespace mipsolver {
namespace {

constexpr size_t kDescriptionWidth = 55;

// Writes text left-aligned in a field of width characters.
void writeField(std::ostream& stream, std::string_view text, size_t width) {
    // Counts characters, not bytes: UTF-8 continuation bytes have the top bits 10 and are skipped,
    // so a two-byte letter fills one column. Longer text is not cut.
    size_t characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    stream << text;
    for (; characters < width; ++characters) stream.put(' ');
}

void endLine(std::ostream& stream) { stream << '\n' << std::flush; }

// The description in lines of 55 characters, each extended to the end of its
// word; a space opening a line is dropped.
void writeDescription(EnvBase& env, std::string_view d) {
    const size_t length = d.size();
    size_t p = 0;
    while (length - p > kDescriptionWidth) {
        std::ostream& stream = env.Log(VnlStrError, 0);
        stream << (p == 0 ? "Desc : " : "     : ");
        stream << (d[p] == ' ' ? d.substr(p + 1, kDescriptionWidth - 1) : d.substr(p, kDescriptionWidth));
        // Each extra character moves p along, so p + 55 stays the next unwritten position. With a
        // space at index 58, characters 55 to 57 are added, p becomes 3 and then 58, and the next
        // line starts by dropping that space. The loop also stops at the end of the text, so p
        // never passes length and the unsigned difference above cannot wrap.
        while (p + kDescriptionWidth < length) {
            const char c = d[p + kDescriptionWidth];
            if (c == ' ' || c == '.' || c == ',') break;
            stream << c;
            ++p;
        }
        endLine(stream);
        p += kDescriptionWidth;
    }
    // Writes the last 55 characters or fewer. An empty description, or one that ended inside the
    // loop, adds no line.
    if (p < length) {
        std::ostream& stream = env.Log(VnlStrError, 0);
        stream << (p == 0 ? "Desc : " : "     : ");
        stream << (d[p] == ' ' ? d.substr(p + 1) : d.substr(p));
        endLine(stream);
    }
}

void writeStop(EnvBase& env, std::ostream& plain, const char* text) {
    endLine(plain);
    std::ostream& stream = env.Log(VnlStrInfo, 0);
    stream << text;
    endLine(stream);
}

}  // namespace

void ExcTraceRecord::Print(EnvBase& env) const {
    std::ostream& fileLine = env.Log(VnlStrError, 0);
    fileLine << "File     : ";
    writeField(fileLine, file, 60);
    endLine(fileLine);
    std::ostream& functionLine = env.Log(VnlStrError, 0);
    functionLine << "Function : ";
    // Records whose file is "model" show their function name; the rest get a general text.
    writeField(functionLine, file == "model" ? function : std::string("MIPSolver internal function"), 60);
    endLine(functionLine);
    std::ostream& lineLine = env.Log(VnlStrError, 0);
    lineLine << "Line     : " << std::left << std::setw(10) << line;
    endLine(lineLine);
}

void PrintExcTrace(const ExcVnlData& trace, EnvBase& env) {
    for (const ExcTraceRecord& record : trace.Records()) {
        record.Print(env);
        endLine(env.Log(VnlStrError, 0));
    }
}

void ReportExc(const Exc* error, EnvBase& env) {
    const int32_t level = env.GetLogLevel();
    std::ostream& plain = env.LogStream(VnlStrError);
    // A missing error and an error without a trace take the same path, which cannot name a code.
    const ExcVnlData* trace = error ? error->GetTraceRecords() : nullptr;
    if (!trace) {
        endLine(env.Log(VnlStrError, 0) << "An error occurred");
        endLine(env.Log(VnlStrError, 0) << "No back-trace available, please constact MIPSolver support");
    } else {
        switch (error->code) {
            // Reaching a limit is an ordinary way for a solve to end, so these codes print
            // nothing.
            case VnlRetTimeLimit:
            case VnlRetObjLimit:
            case VnlRetSimIterLimit:
            case VnlRetMaxNodes:
            case VnlRetMipGap:
            case VnlRetMipMaxNumSol:
                break;
            case VnlRetNumerical:
                writeStop(env, plain, "MIPSolver was stopped due to numerical problems detected in the optimizer");
                break;
            case VnlRetUserTerm:
                writeStop(env, plain, "MIPSolver was stopped by user request");
                break;
            default: {
                const char* name = VnlRetName(error->code);
                const char* description = VnlRetDescription(error->code);
                endLine(plain);
                endLine(env.Log(VnlStrError, 0) << "MIPSolver returned : " << error->code);
                endLine(env.Log(VnlStrError, 0));
                endLine(env.Log(VnlStrError, 0) << "Name : " << (name ? name : "unknown"));
                writeDescription(env, description ? description : "An unknown return code.");
                if (trace->Size() > 0) {
                    endLine(env.Log(VnlStrError, 0) << "Back-trace : ");
                    endLine(env.Log(VnlStrError, 0));
                    PrintExcTrace(*trace, env);
                } else {
                    endLine(env.Log(VnlStrError, 0) << "No detailed back-trace available");
                }
            }
        }
    }
    // Puts back the level read on entry, whichever branch ran.
    env.SetLogLevel(level);
}

}  // namespace mipsolver
