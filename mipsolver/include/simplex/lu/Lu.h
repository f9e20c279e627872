#pragma once

namespace mipsolver {

class Env;
class Matrix;

// The LU factorisation of the simplex basis over a model's coefficient matrix.
// Holds nothing until the basis factorisation is built; the model only owns
// one and resets it.
class Lu {
public:
    Lu(Env* env, Matrix* matrix) : env_(env), matrix_(matrix) {}
    Lu(const Lu&) = delete;
    Lu& operator=(const Lu&) = delete;

    // Discards the factorisation and its statistics.
    void Reset() {}

private:
    [[maybe_unused]] Env* env_;
    [[maybe_unused]] Matrix* matrix_;
};

}  // namespace mipsolver
