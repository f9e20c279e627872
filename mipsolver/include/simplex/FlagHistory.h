#pragma once

namespace mipsolver {

// A ring of the last 1000 run records of an optimizer (Flags flags each); the
// model owns one for the simplex and one for the MIP optimizer and hands them
// to the optimizer, which fills them.
template <int Flags>
class FlagHistory {
public:
    static constexpr int kCapacity = 1000;
    static constexpr int kFlags = Flags;

    FlagHistory() = default;
    FlagHistory(const FlagHistory&) = delete;
    FlagHistory& operator=(const FlagHistory&) = delete;
};

}  // namespace mipsolver
