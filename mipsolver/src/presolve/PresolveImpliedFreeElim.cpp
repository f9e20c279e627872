#include "presolve/PresolveImpliedFreeElim.h"

namespace mipsolver {

void PresolveImpliedFreeElim::Apply(PresolveImpliedFreeElim*, int32_t, int32_t, double, int32_t*, MemVector<int32_t>&,
                                    MemVector<double>&, PresolveStatistics*, PresolveWorkWrapper&) {}
void PresolveImpliedFreeElim::Postsolve(PresolveStatistics*, PostsolveContext&) {}

}  // namespace mipsolver
