#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

// The argument list of one call of a native function: one (tag, value word)
// pair per argument, in argument order. A boolean or integer argument holds
// its 64-bit integer, a double argument the bits of the double. The native
// function reads it through the qz_buffer_* functions, during the call only.
class ExternalBuffer {
public:
    static constexpr int32_t kTagBool = 0;
    static constexpr int32_t kTagInt = 1;
    static constexpr int32_t kTagDouble = 2;

    // Empties both sequences; their capacity stays for the next call.
    void clear() {
        values_.clear();
        tags_.clear();
    }

    // Appends one argument.
    void add(int32_t tag, uint64_t word) {
        values_.push_back(word);
        tags_.push_back(tag);
    }

    uint32_t size() const { return static_cast<uint32_t>(values_.size()); }
    uint64_t value(uint32_t position) const { return values_[position]; }
    int32_t tag(uint32_t position) const { return tags_[position]; }

    // --- Batches of evaluations ---
    // A search turn evaluates the thread's native functions in one batch. A
    // host whose calls each take a resource that is costly to take (an
    // interpreter lock, contended by every search thread) may keep it from
    // one call to the next: keep registers the function that gives it back,
    // which the thread calls at each checkpoint of the turn (final 0; it
    // returns nonzero once it gave the resource back) and at the end of the
    // batch (final 1). The turn never waits for another thread between two
    // of these calls.
    using Release = int (*)(void* data, int final);

    // Registers release; false (nothing registered) outside a batch, where
    // the host gives the resource back after the call itself.
    bool keep(Release release, void* data) {
        if (!batching_) return false;
        release_ = release;
        releaseData_ = data;
        return true;
    }
    void beginBatch() { batching_ = true; }
    // At a checkpoint of the turn: the host may give its resource back.
    void checkpoint() {
        if (release_ != nullptr && release_(releaseData_, 0) != 0) release_ = nullptr;
    }
    // The batch is over: whatever the host kept is given back.
    void endBatch() {
        batching_ = false;
        if (release_ != nullptr) {
            const Release release = release_;
            release_ = nullptr;
            release(releaseData_, 1);
        }
    }

private:
    std::vector<uint64_t> values_;
    std::vector<int32_t> tags_;
    Release release_ = nullptr;
    void* releaseData_ = nullptr;
    bool batching_ = false;
};

}  // namespace tarvek
