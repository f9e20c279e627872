#pragma once

#include <cstdint>
#include <type_traits>

#include "nodes/NodeFactory.h"
#include "nodes/Subset.h"

namespace tarvek {

// The ten subset kinds, smallest first; X is applied to each type.
#define TARVEK_SUBSET_KINDS(X)                                                                            \
    X(SubsetMask<unsigned char>) X(SubsetMask<unsigned short>) X(SubsetMask<unsigned int>)                \
    X(SubsetMask<unsigned long long>) X(SubsetBits<2>) X(SubsetBits<4>) X(SubsetBits<8>) X(SubsetBits<16>) \
    X(Subset<unsigned short>) X(Subset<unsigned int>)

// Calls f with std::type_identity<S> for the subset kind S that the node
// factory chooses for n operand positions, and returns what f returns.
template <typename F>
decltype(auto) withSubsetKind(uint32_t n, F&& f) {
    switch (subsetKindFor(n)) {
        case SubsetKind::Mask8: return f(std::type_identity<SubsetMask<unsigned char>>{});
        case SubsetKind::Mask16: return f(std::type_identity<SubsetMask<unsigned short>>{});
        case SubsetKind::Mask32: return f(std::type_identity<SubsetMask<unsigned int>>{});
        case SubsetKind::Mask64: return f(std::type_identity<SubsetMask<unsigned long long>>{});
        case SubsetKind::Bits2: return f(std::type_identity<SubsetBits<2>>{});
        case SubsetKind::Bits4: return f(std::type_identity<SubsetBits<4>>{});
        case SubsetKind::Bits8: return f(std::type_identity<SubsetBits<8>>{});
        case SubsetKind::Bits16: return f(std::type_identity<SubsetBits<16>>{});
        case SubsetKind::Array16: return f(std::type_identity<Subset<unsigned short>>{});
        case SubsetKind::Array32: break;
    }
    return f(std::type_identity<Subset<unsigned int>>{});
}

// Removes every member without giving up the storage of an allocated kind.
template <typename S>
void emptySubset(S& s) {
    if constexpr (requires { s.array; }) s.top = 0;
    else s.init(0);
}

}  // namespace tarvek
