#pragma once

#include <cstdint>

#include "modeler/VMap.h"

namespace tarvek::qzp {

// The integer range start..end, both included; made by int ".." int.
class VRange : public Reference {
public:
    VRange(Type* rangeType, int64_t start, int64_t end) : Reference(rangeType), start_(start), end_(end) {}
    int64_t start() const { return start_; }
    int64_t end() const { return end_; }

private:
    int64_t start_;
    int64_t end_;
};

// The type "range": two ranges are equal when their bounds are.
class TRange : public Type {
public:
    explicit TRange(VModule& module) : Type(module, "range") {}
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;
    bool makeIterator(const Value& value, Value& out) override;
};

// Yields start, start + 1, ..., end as both key and value.
class VRangeIterator : public VIterator {
public:
    VRangeIterator(Type* type, int64_t start, int64_t end)
        : VIterator(type), end_(end), current_(start), started_(false) {}
    // Written so that a range ending at the greatest int stops there.
    bool next() override {
        if (!started_) {
            started_ = true;
            return current_ <= end_;
        }
        if (current_ >= end_) return false;
        ++current_;
        return true;
    }
    Value key() override { return Value::integer(current_); }
    Value value() override { return Value::integer(current_); }
    int64_t current() const { return current_; }

private:
    int64_t end_;
    int64_t current_;
    bool started_;
};

}  // namespace tarvek::qzp
