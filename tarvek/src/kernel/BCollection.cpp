/*
 * Keeps distinct integers in insertion order beside a bit set that answers membership in constant
 * time. add and clear update both, so that a bit is set exactly while its value is in the list;
 * contains reads the bits, while get and toString read the list. check leaves the bits aside and
 * verifies the list against a set of its own.
 */
#include "kernel/BCollection.h"

#include <sstream>

#include "kernel/KernelError.h"

namespace tarvek {

BCollection::BCollection(int64_t bound) : bound_(bound) {}

void BCollection::add(int64_t v) {
    if (v < 0 || v >= bound_) {
        throw kernelError(QZ_ERROR_MODEL, "Value ", v, " cannot be added to collection (must be in [0..",
                          bound_ - 1, "]).");
    }
    // Rounds up to whole 64-bit words: a bound of 65 gives (65 + 63) / 64 = 2. marked needs these
    // words to exist.
    if (marks_.empty()) marks_.assign((static_cast<uint64_t>(bound_) + 63) / 64, 0);
    if (marked(v)) {
        throw kernelError(QZ_ERROR_MODEL, "Value ", v, " cannot be added to collection (already included).");
    }
    values_.push_back(v);
    // For v = 70 this is word 70 >> 6 = 1, bit 70 & 63 = 6.
    marks_[static_cast<uint64_t>(v) >> 6] |= uint64_t{1} << (static_cast<uint64_t>(v) & 63);
}

void BCollection::clear() {
    // Clearing the marks of the elements only keeps clear proportional to the
    // size of the collection rather than to its bound.
    for (int64_t v : values_) {
        marks_[static_cast<uint64_t>(v) >> 6] &= ~(uint64_t{1} << (static_cast<uint64_t>(v) & 63));
    }
    values_.clear();
}

int64_t BCollection::get(uint32_t position) const {
    if (position >= values_.size()) {
        throw kernelError(QZ_ERROR_MODEL, "Index ", position, " is out of bound for this collection.");
    }
    return values_[position];
}

bool BCollection::contains(int64_t v) const {
    // The tests come first because marked indexes the words unchecked.
    return v >= 0 && v < bound_ && !marks_.empty() && marked(v);
}

std::string BCollection::toString() const {
    std::ostringstream out;
    out << "{ ";
    for (size_t k = 0; k < values_.size(); ++k) {
        if (k > 0) out << ", ";
        out << values_[k];
    }
    out << " }";
    return out.str();
}

void BCollection::check() const {
    std::vector<uint64_t> seen(bound_ > 0 ? (static_cast<uint64_t>(bound_) + 63) / 64 : 0, 0);
    for (int64_t v : values_) {
        if (v < 0 || v >= bound_) {
            throw kernelError(QZ_ERROR_MODEL, "Value ", v, " is out of range (must be in [0..", bound_ - 1, "]).");
        }
        uint64_t word = static_cast<uint64_t>(v) >> 6;
        uint64_t bit = uint64_t{1} << (static_cast<uint64_t>(v) & 63);
        if (seen[word] & bit) throw kernelError(QZ_ERROR_MODEL, "Value ", v, " is already included.");
        seen[word] |= bit;
    }
}

}  // namespace tarvek
