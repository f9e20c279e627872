#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tarvek {

class BSolver;

// Writes the plain-text report of a solver's current solution: "status" and
// the status word, "objectives" and one value line per objective, "decisions"
// and one value line per decision, "end". A value line is two spaces, the
// name and two tabs when the expression has a name, then the value (nothing
// for a list). A name's backslash, line feed, carriage return, tab,
// backspace and form feed are written as the escapes of the text model file
// ("\\", "\n", "\r", "\t", "\b", "\f"), so that every value keeps its one
// line and its name reads back unambiguously; other bytes go as they are.
// The first line the stream refuses stops the writer.
class SolutionWriter {
public:
    SolutionWriter(BSolver& solver, std::ostream& out);
    void write();

private:
    void writeValueLine(uint32_t expr);
    void writeName(const std::string& name);
    void line(const char* text);
    // Flushes the line; throws when the stream refused it.
    void endLine();

    BSolver& solver_;
    // Default formatting whatever the caller's stream is set to.
    std::ostream out_;
};

// The writer callback of the "sol" format.
void writeSolutionFile(BSolver* solver, std::ostream& out);

}  // namespace tarvek
