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

private:
    std::vector<uint64_t> values_;
    std::vector<int32_t> tags_;
};

}  // namespace tarvek
