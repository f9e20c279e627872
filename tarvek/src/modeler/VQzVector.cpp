#include "modeler/VQzVector.h"

#include "kernel/KernelError.h"
#include "modeler/FlatText.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

Value VQzVector::get(int64_t index) {
    if (index < 0 || index >= count()) throw KernelError(QZ_ERROR_MODELER, "Index out of bounds");
    return element(static_cast<int32_t>(index));
}

bool TQzVector::makeIterator(const Value& value, Value& out) {
    if (!value.hasType(this)) return false;
    out = Value::object(new VQzVectorIterator(qzModule(runtime()).vectorIteratorType(), value.as<VQzVector>()));
    return true;
}

bool TQzVector::indexGet(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this) || !key.isInt()) return false;
    out = container.as<VQzVector>()->get(key.i);
    return true;
}

VSolverCollection::VSolverCollection(Type* type, BSolver* solver, int32_t expression)
    : Reference(type), solver_(solver), expression_(expression) {
    qz_check_paused_or_stopped(solver);
    qz_expr_check_index(solver, expression);
}

VString* VSolverCollection::toString() {
    return flatText(type()->runtime(),
                    [&](char* b, int n) { return qz_collection_to_string(solver_, expression_, b, n); });
}

bool TSolverCollection::makeIterator(const Value& value, Value& out) {
    if (!value.hasType(this)) return false;
    out = Value::object(
        new VSolverCollectionIterator(qzModule(runtime()).collectionIteratorType(), value.as<VSolverCollection>()));
    return true;
}

bool TSolverCollection::indexGet(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this) || !key.isInt()) return false;
    out = Value::integer(container.as<VSolverCollection>()->get(static_cast<int32_t>(key.i)));
    return true;
}

}  // namespace tarvek::qzp
