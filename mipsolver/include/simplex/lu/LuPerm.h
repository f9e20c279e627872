#pragma once

#include <cstdint>

namespace mipsolver {

class Env;

// A permutation of the indices 0 .. n-1 of an LU factor and its inverse:
// forward[k] is the index at position k, inverse[i] the position of index i;
// -1 marks an unassigned entry. Every user that moves an index writes both.
// The arrays are booked under memory module "LU Factor".
class LuPerm {
public:
    explicit LuPerm(Env* env) : env_(env) {}
    ~LuPerm() { Release(); }
    LuPerm(const LuPerm&) = delete;
    LuPerm& operator=(const LuPerm&) = delete;

    // Nothing when n is the current length; otherwise new arrays of n
    // entries, not initialised (none for 0).
    void Resize(int32_t n);
    // Every entry of both arrays becomes -1.
    void Reset();
    // Resize to other's length, then copy both arrays.
    void CopyFrom(const LuPerm& other);
    // Frees both arrays; length 0.
    void Release();

    int32_t Size() const { return n_; }
    int32_t* Forward() { return forward_; }
    int32_t* Inverse() { return inverse_; }
    const int32_t* Forward() const { return forward_; }
    const int32_t* Inverse() const { return inverse_; }

private:
    Env* env_;
    int32_t n_ = 0;
    int32_t* forward_ = nullptr;
    int32_t* inverse_ = nullptr;
};

}  // namespace mipsolver
