/*
 * Gives an environment its own memory pools and, on demand, an LP solve store.
 */
#include "model/Env.h"

#include "memmanager/MemPools.h"
#include "simplex/LpSolveStore.h"

namespace mipsolver {

Env::Env(RootEnv* root, const SystemHeap& heap) : memory_(std::make_unique<MemPools>(this, heap)), root_(root) {}

Env::Env(RootEnv* root, const EnvBase& logFrom)
    : EnvBase(logFrom), memory_(std::make_unique<MemPools>(this)), root_(root) {}

Env::Env(RootEnv* root, const EnvBase& logFrom, int32_t rows, int32_t columns) : Env(root, logFrom) {
    // Both counts are widened before the addition, so the sum cannot overflow 32 bits.
    memory_->Resize(static_cast<uint64_t>(rows), static_cast<uint64_t>(columns),
                    static_cast<uint64_t>(rows) + static_cast<uint64_t>(columns));
}

Env::~Env() = default;

// The first call builds the store for this environment; later calls reuse it.
LpSolveStore& Env::GetLpSolveStore() {
    if (!lpSolveStore_) lpSolveStore_ = std::make_unique<LpSolveStore>(this);
    return *lpSolveStore_;
}

}  // namespace mipsolver
