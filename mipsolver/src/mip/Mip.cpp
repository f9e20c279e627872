#include "mip/Mip.h"

#include "model/ReturnCode.h"

namespace mipsolver {

Mip::Mip(Env*, int32_t, int32_t, PrmIntTable*, PrmDbTable*, RowColData*, RowColData*, double, Matrix*, int32_t,
         MemVector<int32_t>*, Matrix*, FlagHistory<30>*, MipSolution*, MipSolutionPool*, MipSolutionPool*,
         MipSolutionPool*, InfoIntTable*, InfoDbTable*, void*, MipSolution*, MipCallback, void*, void*) {}

void Mip::Optimize() { returnCode_ = VnlRetUnSupport; }

}  // namespace mipsolver
