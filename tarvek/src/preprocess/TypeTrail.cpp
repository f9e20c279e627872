/*
 * Brackets temporary type edits between a savepoint taken at construction and a rollback.
 */
#include "preprocess/TypeTrail.h"

#include "kernel/BModel.h"
#include "kernel/TypePass.h"

namespace tarvek {

TypeTrail::TypeTrail(BModel& model) : context_(model) { context_.savepoint(); }

TypeTrail::~TypeTrail() { restore(); }

void TypeTrail::setType(uint32_t expr, uint8_t type) {
    context_.setType(expr, type);
    context_.setElementType(expr, type);
}

void TypeTrail::inferTypes(uint32_t root) {
    TypePass pass(context_);
    pass.push(root);
    pass.run();
}

void TypeTrail::restore() {
    if (!open_) return;
    // Cleared before the rollback, so that the destructor does not roll back a second time after
    // an explicit restore().
    open_ = false;
    context_.rollback();
}

}  // namespace tarvek
