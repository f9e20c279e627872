#include "presolve/PresolveColumnDoubletons.h"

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

PresolveColumnDoubletons::PresolveColumnDoubletons(Env* e)
    : PresolveAction(PresolveTypeColumnDoubletons),
      env(e),
      pivotRows(presolveVector<int32_t>(e)),
      columns(presolveVector<int32_t>(e)),
      touchedRows(presolveVector<int32_t>(e)),
      rightHandSides(presolveVector<double>(e)),
      targetRows(presolveVector<int32_t>(e)),
      multipliers(presolveVector<double>(e)) {}

PresolveColumnDoubletons::~PresolveColumnDoubletons() { delete savedRows; }

void PresolveColumnDoubletons::Apply(PresolveColumnDoubletons*, int32_t, const int32_t*, int32_t, const int32_t*,
                                     PresolveStatistics*, PresolveWorkWrapper&, bool) {}
void PresolveColumnDoubletons::Postsolve(PresolveStatistics*, PostsolveContext&) {}

}  // namespace mipsolver
