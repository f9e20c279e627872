#pragma once

#include <cstdint>
#include <ostream>

namespace mipsolver {

class EnvBase;
class MipModel;

// Writes the model to the named file (UTF-16): ".lp" writes the LP format,
// ".mps" the MPS format, and either followed by ".gz" compresses the file.
// Another extension is VnlRetExtFile, a file that cannot be created
// VnlRetOpenFile; a write or close that fails is VnlRetWriteLpFile or
// VnlRetWriteMpsFile, both with the errno (Exc::systemError). The file is
// replaced only once written whole (FileReplacement): after a failure an
// existing file is as it was.
void WriteProblemFile(MipModel& model, EnvBase& log, const char16_t* name);

// The LP format: Minimize or Maximize, the objective, Subject To, Bounds,
// Generals, Binaries, End. Ranged rows become equations with a range column,
// the objective constant a column fixed at 1. Logs unless quiet.
void WriteLpFile(MipModel& model, EnvBase& log, std::ostream& out, uint8_t quiet);

// The MPS format for free-format readers: ROWS, COLUMNS with integer markers,
// RHS, RANGES, BOUNDS. A maximisation is written as the minimisation of the
// negated objective, with a comment line saying so; the objective constant is
// a column fixed at 1. Numbers are the shortest text that reads back equal.
void WriteMpsFile(MipModel& model, EnvBase& log, std::ostream& out, uint8_t quiet);

}  // namespace mipsolver
