#pragma once

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "modeler/Value.h"

namespace tarvek::qzp {

// A contiguous stack of values whose old storage outlives a growth: a native
// function holds a pointer to its arguments on the stack while the QZP code it
// calls back may make the stack grow, so a buffer that is replaced is kept
// (retired) until the machine is idle again and frees it. The values are not
// counted by the stack itself.
class ValueStack {
public:
    explicit ValueStack(size_t capacity) { allocate(capacity); }
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() {
        freeRetired();
        std::free(data_);
    }

    Value* data() const { return data_; }
    Value* top() const { return top_; }
    Value* limit() const { return limit_; }
    size_t size() const { return static_cast<size_t>(top_ - data_); }
    size_t capacity() const { return static_cast<size_t>(limit_ - data_); }
    void setTop(Value* top) { top_ = top; }
    void resize(size_t size) { top_ = data_ + size; }

    // Makes room for n more values above the top (may move the storage).
    void reserve(size_t n) {
        if (static_cast<size_t>(limit_ - top_) < n) grow(size() + n);
    }
    void push(const Value& v) {
        if (top_ == limit_) grow(size() + 1);
        *top_++ = v;
    }

    // Frees the storage left behind by growths; only when no native function
    // can still hold a pointer into it.
    void freeRetired() {
        for (Value* p : retired_) std::free(p);
        retired_.clear();
    }

private:
    void allocate(size_t capacity) {
        data_ = static_cast<Value*>(std::malloc(capacity * sizeof(Value)));
        if (!data_) throw std::bad_alloc();
        top_ = data_;
        limit_ = data_ + capacity;
    }
    void grow(size_t needed) {
        size_t capacity = std::max(needed, 2 * this->capacity());
        Value* fresh = static_cast<Value*>(std::malloc(capacity * sizeof(Value)));
        if (!fresh) throw std::bad_alloc();
        size_t used = size();
        if (used) std::memcpy(static_cast<void*>(fresh), data_, used * sizeof(Value));
        retired_.push_back(data_);
        data_ = fresh;
        top_ = fresh + used;
        limit_ = fresh + capacity;
    }

    Value* data_ = nullptr;
    Value* top_ = nullptr;
    Value* limit_ = nullptr;
    std::vector<Value*> retired_;
};

}  // namespace tarvek::qzp
