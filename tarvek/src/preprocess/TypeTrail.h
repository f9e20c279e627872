#pragma once

#include <cstdint>

#include "kernel/EditContext.h"

namespace tarvek {

class BModel;

// Temporary types given to the expressions of a user-function body while one
// instantiation of it is compiled: the parameters take the types of the
// arguments of that use, the body is typed under them, and restore() puts
// every changed type back. Only expressions local to a function body are
// changed; a function's own type (function) is permanent.
class TypeTrail {
public:
    // Opens the save point that restore() returns to.
    explicit TypeTrail(BModel& model);
    // Restores when the caller has not.
    ~TypeTrail();
    TypeTrail(const TypeTrail&) = delete;
    TypeTrail& operator=(const TypeTrail&) = delete;

    // Sets the type and element type of an expression.
    void setType(uint32_t expr, uint8_t type);
    // Types every expression below root (root included) whose type is still
    // unknown, with the operand checks of the close.
    void inferTypes(uint32_t root);
    // Puts back every type changed since construction.
    void restore();

private:
    EditContext context_;
    bool open_ = true;
};

}  // namespace tarvek
