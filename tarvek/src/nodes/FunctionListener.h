#pragma once

#include <cstdint>

namespace tarvek {

// Told after every evaluation of a user function's body through
// Dag::callFunction (the nearest-neighbour structures of the moves keep
// their tables this way).
class FunctionListener {
public:
    virtual ~FunctionListener() = default;
    // The function node whose body was just evaluated.
    virtual void functionCalled(uint32_t functionNode) = 0;
};

}  // namespace tarvek
