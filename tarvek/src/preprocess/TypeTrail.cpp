#include "preprocess/TypeTrail.h"

#include "kernel/BModel.h"
#include "kernel/KernelError.h"

namespace tarvek {

void TypeTrail::setType(uint32_t expr, uint8_t type) {
    ExpressionRecord& record = model_->record(expr);
    if (record.type == type) return;
    changes_.push_back({expr, record.type, record.elementType});
    record.type = type;
    record.elementType = type;
}

void TypeTrail::inferTypes(uint32_t root) {
    // SEAM (type pass): run the model's type pass over the body below root
    // through an edit context with an open savepoint.
    throw kernelError(QZ_ERROR_INTERNAL, "Typing the body of ", model_->expressionToString(root),
                      " needs the type pass");
}

void TypeTrail::restore() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        ExpressionRecord& record = model_->record(it->expr);
        record.type = it->type;
        record.elementType = it->elementType;
    }
    changes_.clear();
}

}  // namespace tarvek
