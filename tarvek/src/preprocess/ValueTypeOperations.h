#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

class BModel;
class BoundStore;

// Constants and tests of a value type on raw words: an int64 for boolean (1)
// and integer (2), the bits of a double for double (4). Any other type code
// throws KernelError INTERNAL naming the operation.
int64_t valueZero(uint8_t type);
int64_t valueOne(uint8_t type);
// The minus and plus infinities of the type.
int64_t valueMin(uint8_t type);
int64_t valueMax(uint8_t type);
// -0.0 counts as zero, NaN does not.
bool valueIsZero(uint8_t type, int64_t word);
// Number of words equal to one; 0 for an empty list whatever the type.
int64_t countOnes(uint8_t type, std::span<const int64_t> words);

// Recognises a product as a constant times a power (at least 2) of one
// variable: x * x * 3 is 3 * x^2.
class ProductDecomposition {
public:
    explicit ProductDecomposition(const BoundStore& bounds);

    // True when e is c * x^k with k >= 2; the outputs may hold partial values
    // when it is false.
    bool decompose(uint32_t e, double& coefficient, uint32_t& variable, int32_t& exponent);

private:
    const BoundStore* bounds_;
    const BModel* model_;
    std::vector<uint32_t> stack_;
};

}  // namespace tarvek
