#pragma once

#include "model/EnvBase.h"
#include "model/Exc.h"

namespace mipsolver {

// Writes every record of the trace, each followed by a line holding only its
// prefix.
void PrintExcTrace(const ExcVnlData& trace, EnvBase& env);

// The return-code report of an error, written once by the outermost call of the
// model interface: the code, its name and its description wrapped at 55
// characters, then the trace; a single line for the stops of codes 4 and 32;
// nothing for the limits 30, 31, 35, 38, 41 and 42; two fallback lines for no
// error or an error without a trace. The environment's log level is set again
// at the end, which also delivers what is pending.
void ReportExc(const Exc* error, EnvBase& env);

}  // namespace mipsolver
