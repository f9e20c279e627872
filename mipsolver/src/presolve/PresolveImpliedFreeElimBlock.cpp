#include "presolve/PresolveImpliedFreeElimBlock.h"

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

namespace {
template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}
}  // namespace

PresolveImpliedFreeElimBlock::PresolveImpliedFreeElimBlock(Env* e)
    : PresolveAction(PresolveTypeImpliedFreeElimBlock),
      env(e),
      rows(presolveVector<int32_t>(e)),
      loggedColumns(presolveVector<int32_t>(e)),
      loggedCosts(presolveVector<double>(e)),
      rowLowers(presolveVector<double>(e)),
      rowUppers(presolveVector<double>(e)) {}

PresolveImpliedFreeElimBlock::~PresolveImpliedFreeElimBlock() { delete rowCopy; }

void PresolveImpliedFreeElimBlock::Apply(PresolveImpliedFreeElimBlock*, int32_t, const int32_t*, int32_t,
                                         PresolveStatistics*, PresolveWorkWrapper&) {}
void PresolveImpliedFreeElimBlock::Postsolve(PresolveStatistics*, PostsolveContext&) {}

}  // namespace mipsolver
