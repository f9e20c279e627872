#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;

// Temporary types given to the expressions of a user-function body while one
// instantiation of it is compiled: the parameters take the types of the
// arguments of that use, the body is typed under them, and restore() puts
// every changed type back.
class TypeTrail {
public:
    explicit TypeTrail(BModel& model) : model_(&model) {}
    TypeTrail(const TypeTrail&) = delete;
    TypeTrail& operator=(const TypeTrail&) = delete;

    // Sets the type of an expression; a change is remembered for restore().
    void setType(uint32_t expr, uint8_t type);
    // Types every expression below root (root included) whose type is still
    // unknown, remembering each change.
    void inferTypes(uint32_t root);
    // Puts back every type and element type changed since construction.
    void restore();

private:
    struct Change {
        uint32_t expr;
        uint8_t type;
        uint8_t elementType;
    };
    BModel* model_;
    std::vector<Change> changes_;
};

}  // namespace tarvek
