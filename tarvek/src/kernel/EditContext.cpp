/*
 * Writes types, values and computed flags straight into the model and solution, and keeps the
 * replaced ones in four logs while a savepoint is open. A savepoint is just the four log lengths,
 * so rollback pops each log back to its length and writes the old entries as it goes. Savepoints
 * therefore nest, and each rollback undoes the innermost one. The reading methods fetch a raw word
 * and interpret it by the expression's type.
 */
#include "kernel/EditContext.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"

namespace tarvek {

int64_t truncateToInt64(double x) {
    // NaN has to be caught before the cast below, whose result would be undefined for it.
    if (std::isnan(x)) return kIntUndefined;
    const double t = std::trunc(x);
    // -2^63 itself is the undefined code; every double strictly inside
    // (-2^63, 2^63) converts exactly.
    if (!(t > -9223372036854775808.0 && t < 9223372036854775808.0)) return kIntUndefined;
    return static_cast<int64_t>(t);
}

double plainIntToDouble(int64_t v) {
    if (v == kIntUndefined) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(v);
}

EditContext::EditContext(BModel& model) : model_(model), solution_(model.solver().solution()) {}

EditContext::EditContext(BModel& model, BSolution& solution) : model_(model), solution_(solution) {}

bool EditContext::records(uint32_t e) const {
    if (savepoints_.empty()) return false;
    const ExpressionRecord& r = model_.record(e);
    return r.op != QZ_OP_FUNCTION && r.isInFunction();
}

void EditContext::savepoint() {
    savepoints_.push_back({valueLog_.size(), typeLog_.size(), elementTypeLog_.size(), computedLog_.size()});
}

void EditContext::rollback() {
    assert(!savepoints_.empty());
    const Savepoint s = savepoints_.back();
    while (typeLog_.size() > s.types) {
        model_.record(typeLog_.back().expr).type = typeLog_.back().previous;
        typeLog_.pop_back();
    }
    while (elementTypeLog_.size() > s.elementTypes) {
        model_.record(elementTypeLog_.back().expr).elementType = elementTypeLog_.back().previous;
        elementTypeLog_.pop_back();
    }
    // One expression may be logged several times. Popping from the back writes its oldest word
    // last, which is the one it had at the savepoint.
    while (valueLog_.size() > s.values) {
        solution_.setWord(valueLog_.back().expr, valueLog_.back().previous);
        valueLog_.pop_back();
    }
    while (computedLog_.size() > s.computed) {
        solution_.setComputed(computedLog_.back().expr, computedLog_.back().previous != 0);
        computedLog_.pop_back();
    }
    savepoints_.pop_back();
}

void EditContext::setType(uint32_t e, uint8_t type) {
    ExpressionRecord& r = model_.record(e);
    if (r.type == type) return;
    // The log entry must be taken before the write, while the record still holds the old type.
    if (records(e)) typeLog_.push_back({e, r.type});
    r.type = type;
}

void EditContext::setElementType(uint32_t e, uint8_t type) {
    ExpressionRecord& r = model_.record(e);
    if (r.elementType == type) return;
    if (records(e)) elementTypeLog_.push_back({e, r.elementType});
    r.elementType = type;
}

void EditContext::setValue(uint32_t e, uint64_t word) {
    assert(e < solution_.size());
    // Logged even if the word is unchanged, unlike the type setters, which return early.
    if (records(e)) valueLog_.push_back({e, solution_.word(e)});
    solution_.setWord(e, word);
}

void EditContext::markComputed(uint32_t e) {
    assert(e < solution_.size());
    if (solution_.isComputed(e)) return;
    // The old bit is known to be 0, since a set one returned above.
    if (records(e)) computedLog_.push_back({e, 0});
    solution_.setComputed(e, true);
}


uint8_t EditContext::type(uint32_t e) const { return model_.record(e).type; }

uint64_t EditContext::valueWord(uint32_t e) const {
    const ExpressionRecord& r = model_.record(e);
    // A constant's word lives in its record, so the solution is not consulted.
    if (r.op == QZ_OP_CONST) return r.payload.bits;
    // Cheap when the value is computed and no decision changed: a flag test
    // and a bit test.
    solution_.computeValue(e);
    return solution_.word(e);
}

int64_t EditContext::asInt(uint32_t e) const {
    const uint8_t t = type(e);
    const uint64_t w = valueWord(e);
    if ((t & kTypeBoolOrInt) != 0) return static_cast<int64_t>(w);
    // Here the word holds the bits of a double, so -2.7 reads as -2.
    return truncateToInt64(std::bit_cast<double>(w));
}

double EditContext::asDouble(uint32_t e) const {
    const uint8_t t = type(e);
    const uint64_t w = valueWord(e);
    if (t == kTypeDouble) return std::bit_cast<double>(w);
    // The undefined code becomes NaN, so isUndefined and the double reading agree on such a value.
    return plainIntToDouble(static_cast<int64_t>(w));
}

bool EditContext::isUndefined(uint32_t e) const {
    const uint8_t t = type(e);
    if ((t & kTypeBoolOrInt) != 0) return static_cast<int64_t>(valueWord(e)) == kIntUndefined;
    if (t == kTypeDouble) return std::isnan(std::bit_cast<double>(valueWord(e)));
    return false;
}

}  // namespace tarvek
