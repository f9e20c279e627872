#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "memmanager/SystemHeap.h"
#include "model/EnvBase.h"
#include "numeric/LcgRandom.h"

namespace mipsolver {

class LpSolveStore;
class MemPools;

// The facade's top environment: it holds the stop request that another thread
// may raise while an optimize runs.
class RootEnv : public EnvBase {
public:
    RootEnv() = default;

    void SetInterrupt(bool on) { interrupt_.store(on, std::memory_order_release); }
    void ClearInterrupt() { SetInterrupt(false); }
    bool GetInterrupt() const { return interrupt_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> interrupt_{false};
};

// The work environment of the LP/MIP solver: one per model, per tree worker and
// per sub-problem. It owns the memory object from which every container and
// work array of its objects allocates, and the random generator (seed 1234
// unless set), and links to a root environment (or to none) for stop requests.
// Belongs to one thread at a time.
class Env : public EnvBase {
public:
    static constexpr int32_t kDefaultSeed = 1234;

    // Default log settings; the work-array pools are not sized yet.
    explicit Env(RootEnv* root, const SystemHeap& heap = CHeap());
    // The log settings of another environment, so that the new one logs where
    // its creator does.
    Env(RootEnv* root, const EnvBase& logFrom);
    // The same, then the pools sized for rows, columns and their sum.
    Env(RootEnv* root, const EnvBase& logFrom, int32_t rows, int32_t columns);
    // Frees the memory object, and with it everything allocated from it.
    ~Env() override;
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    MemPools* GetMemory() const { return memory_.get(); }
    // The storage the LP solves on this environment reuse, made at the first
    // request and kept until the environment goes.
    LpSolveStore& GetLpSolveStore();
    RootEnv* GetRootEnv() const { return root_; }
    // Whether the root environment was asked to stop; false without a root.
    bool IsInterrupted() const { return root_ && root_->GetInterrupt(); }

    LcgRandom& GetRandom() { return random_; }
    // Restarts the random sequence at the seed.
    void ResetRandom() { random_.SetSeed(static_cast<uint32_t>(randomSeed_)); }
    void SetRandomSeed(int32_t seed) {
        randomSeed_ = seed;
        ResetRandom();
    }
    int32_t GetRandomSeed() const { return randomSeed_; }

    // A uniform integer of [0, n) for n >= 1, from one draw of the generator:
    // floor(u * 0.5 * 2147483647) mod n, so the draw stays below 2^30.
    int32_t RandomInt(int32_t n) {
        const double u = random_.NextDouble();
        return static_cast<int32_t>(u * 0.5 * 2147483647.0) % n;
    }

private:
    std::unique_ptr<MemPools> memory_;
    // After the memory object, so that it goes first.
    std::unique_ptr<LpSolveStore> lpSolveStore_;
    RootEnv* root_;
    int32_t randomSeed_ = kDefaultSeed;
    LcgRandom random_{static_cast<uint32_t>(kDefaultSeed)};
};

}  // namespace mipsolver
