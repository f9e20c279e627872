#include "modeler/VRange.h"

#include "modeler/ModuleRegistry.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

bool TRange::equals(const Value& left, const Value& right, Value& out) {
    if (!left.hasType(this) || !right.hasType(this)) return false;
    const VRange* a = left.as<VRange>();
    const VRange* b = right.as<VRange>();
    out = Value::boolean(a->start() == b->start() && a->end() == b->end());
    return true;
}

bool TRange::notEquals(const Value& left, const Value& right, Value& out) {
    if (!equals(left, right, out)) return false;
    out.i = 1 - out.i;
    return true;
}

bool TRange::makeIterator(const Value& value, Value& out) {
    if (!value.hasType(this)) return false;
    const VRange* range = value.as<VRange>();
    out = Value::object(new VRangeIterator(runtime().core().rangeIteratorType(), range->start(), range->end()));
    return true;
}

}  // namespace tarvek::qzp
