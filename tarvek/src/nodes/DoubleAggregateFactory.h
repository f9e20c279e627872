#pragma once

#include <cstdint>
#include <new>

#include "nodes/Dag.h"
#include "nodes/Subset.h"

namespace tarvek {

// The ten subset kinds, smallest first.
#define TARVEK_FOR_EACH_SUBSET_KIND(X)                                                              \
    X(SubsetMask<unsigned char>) X(SubsetMask<unsigned short>) X(SubsetMask<unsigned int>)         \
    X(SubsetMask<unsigned long long>) X(SubsetBits<2>) X(SubsetBits<4>) X(SubsetBits<8>)           \
    X(SubsetBits<16>) X(Subset<unsigned short>) X(Subset<unsigned int>)

// Calls f.template operator()<S>() with the subset kind S that holds n
// operand positions: one machine word up to 64 operands, a fixed array of
// words inside the node up to 1024, an allocated array beyond (16-bit entries
// while n + 1 fits in 16 bits).
template <typename F>
decltype(auto) withOperandSubsetKind(uint32_t n, F&& f) {
    if (n <= 8) return f.template operator()<SubsetMask<unsigned char>>();
    if (n <= 16) return f.template operator()<SubsetMask<unsigned short>>();
    if (n <= 32) return f.template operator()<SubsetMask<unsigned int>>();
    if (n <= 64) return f.template operator()<SubsetMask<unsigned long long>>();
    if (n <= 128) return f.template operator()<SubsetBits<2>>();
    if (n <= 256) return f.template operator()<SubsetBits<4>>();
    if (n <= 512) return f.template operator()<SubsetBits<8>>();
    if (n <= 1024) return f.template operator()<SubsetBits<16>>();
    if (n <= 65534) return f.template operator()<Subset<unsigned short>>();
    return f.template operator()<Subset<unsigned int>>();
}

// Constructs a node of class T for node i in memory of the Dag's pools.
template <typename T>
Node* makePooledNode(Dag& dag, uint32_t i) {
    void* memory = dag.allocateNode(sizeof(T));
    return new (memory) T(dag.graph(), i);
}

// The node object of a double sum, minimum or maximum (kinds "double_max",
// "double_min", "double_scalar_max", "double_scalar_min",
// "double_scalar_sum", "double_sum"); null for any other kind.
Node* createDoubleAggregate(Dag& dag, uint32_t i);

}  // namespace tarvek
