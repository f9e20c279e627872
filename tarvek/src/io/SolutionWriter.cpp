/*
 * Prints the status, objective values and decision values of a closed model as text. The sections
 * come in a fixed order, and an expression is computed just before its line is printed. Each line
 * ends with a flush and a stream check, so a failure throws at that line, with the earlier lines
 * already passed on.
 */
#include "io/SolutionWriter.h"

#include <bit>
#include <string>

#include "io/IoText.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"

namespace tarvek {

// Shares the caller's buffer but not its state: a failed write marks this stream, and the caller
// learns of it by the exception.
SolutionWriter::SolutionWriter(BSolver& solver, std::ostream& out) : solver_(solver), out_(out.rdbuf()) {}

void SolutionWriter::line(const char* text) {
    out_ << text << '\n';
    endLine();
}

void SolutionWriter::endLine() {
    out_.flush();
    if (!out_) throwStreamRefused();
}

void SolutionWriter::writeName(const std::string& name) {
    size_t start = 0;
    // Unescaped bytes go out in runs, with start at the first byte not yet written: a, tab, b is
    // written as "a", the escape, then "b".
    for (size_t i = 0; i < name.size(); ++i) {
        const char* escape = textEscape(name[i], false);
        if (escape == nullptr) continue;
        out_.write(name.data() + start, static_cast<std::streamsize>(i - start));
        out_ << escape;
        start = i + 1;
    }
    out_.write(name.data() + start, static_cast<std::streamsize>(name.size() - start));
}

void SolutionWriter::write() {
    BSolution& solution = solver_.solution();
    const BModel& model = solver_.model();
    // The solution store exists only between a close and the next reopening.
    if (!model.isClosed()) throw KernelError(QZ_ERROR_FILE, "A solution file can only be written once the model is closed.");
    solution.computeStatus();
    line("status");
    out_ << "  ";
    const char* status = statusWord(solution.status());
    line(status != nullptr ? status : "unknown");
    line("objectives");
    for (uint32_t e : model.objectives()) writeValueLine(e);
    line("decisions");
    for (uint32_t e : model.decisions()) writeValueLine(e);
    line("end");
}

void SolutionWriter::writeValueLine(uint32_t expr) {
    BSolution& solution = solver_.solution();
    const BModel& model = solver_.model();
    solution.computeValue(expr);
    out_ << "  ";
    if (model.isNamed(expr)) {
        writeName(model.getName(expr));
        out_ << "\t\t";
    }
    const uint8_t type = model.record(expr).type;
    if (type == kTypeBool || type == kTypeInt) {
        // The word holds raw bits: integers and booleans print as a signed number, while a double
        // has its bits reinterpreted, not converted.
        out_ << static_cast<int64_t>(solution.word(expr));
    } else if (type == kTypeDouble) {
        std::string text;
        appendRoundTripDouble(text, std::bit_cast<double>(solution.word(expr)));
        out_ << text;
    }
    out_ << '\n';
    endLine();
}

void writeSolutionFile(BSolver* solver, std::ostream& out) { SolutionWriter(*solver, out).write(); }

}  // namespace tarvek
