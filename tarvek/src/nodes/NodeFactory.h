#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
class Node;

// The ten subset representations of an aggregate node, by capacity.
enum class SubsetKind : uint8_t {
    Mask8,     // SubsetMask<unsigned char>
    Mask16,    // SubsetMask<unsigned short>
    Mask32,    // SubsetMask<unsigned int>
    Mask64,    // SubsetMask<unsigned long long>
    Bits2,     // SubsetBits<2>
    Bits4,     // SubsetBits<4>
    Bits8,     // SubsetBits<8>
    Bits16,    // SubsetBits<16>
    Array16,   // Subset<unsigned short>
    Array32,   // Subset<unsigned int>
};

// The smallest representation that holds n operand positions (up to 64 in one
// word, up to 1024 in fixed words, then arrays with 16-bit entries while
// n + 1 fits in 16 bits).
SubsetKind subsetKindFor(uint32_t n);
const char* subsetKindName(SubsetKind kind);

// The node class of a kind, as the factory instantiates it ("S" stands for
// the subset representation of an aggregate). Throws like the kind names for
// bytes that name no kind.
const char* nodeKindClassName(uint32_t kind);
// Whether the factory can build nodes of this kind yet.
bool isNodeKindAvailable(uint32_t kind);

// The node object of node i of the Dag's graph, allocated from the Dag's
// pools. Throws KernelError INTERNAL for a byte that names no kind
// ("Unknown type (k) for node i") and for a kind whose class is not
// available.
Node* nodeFactory(Dag& dag, uint32_t i);

}  // namespace tarvek
