#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "modeler/Type.h"

namespace tarvek::qzp {

// Base of every iterator: a for loop calls next, then reads key and value.
class VIterator : public Reference {
public:
    using Reference::Reference;
    // Advances; false when there is no further element.
    virtual bool next() = 0;
    virtual Value key() = 0;
    virtual Value value() = 0;
};

// The slots of a map in array mode: a growable array of values kept with
// realloc (values are plain words, counted by their owner), so that a large
// map grows without copying its slots where the allocator can move its pages.
class ValueSlots {
public:
    explicit ValueSlots(size_t n = 0) { resize(n); }
    ValueSlots(const ValueSlots&) = delete;
    ValueSlots& operator=(const ValueSlots&) = delete;
    ~ValueSlots() { std::free(data_); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Value& operator[](size_t k) { return data_[k]; }
    const Value& operator[](size_t k) const { return data_[k]; }
    Value* begin() { return data_; }
    Value* end() { return data_ + size_; }
    const Value* begin() const { return data_; }
    const Value* end() const { return data_ + size_; }

    void push_back(const Value& v) {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = v;
    }
    // New slots hold nil.
    void resize(size_t n) {
        if (n > capacity_) grow(n);
        for (size_t k = size_; k < n; ++k) data_[k] = Value();
        size_ = n;
    }
    void clear() { size_ = 0; }
    // Empties the array and gives its memory back.
    void releaseMemory() {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    void grow(size_t least) {
        size_t capacity = std::max<size_t>({least, 2 * capacity_, 8});
        void* p = std::realloc(data_, capacity * sizeof(Value));
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<Value*>(p);
        capacity_ = capacity;
    }

    Value* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Strict weak order of map keys: references before numbers; two strings by
// content, other references by address; numbers by exact value (an int and a
// double of equal value are one key, even beyond 2^53), NaN after every other
// number. Returns <0, 0 or >0.
int compareKeys(const Value& a, const Value& b);

// The entries of a map in tree mode: an open-addressing hash table (linear
// probing, a nil key marks a free slot) for lookups, and the key order
// computed when an iteration asks for it after a change. Keys and values are
// counted by the owning VMap.
class MapTree {
public:
    struct Entry {
        Value key;
        Value value;
        uint64_t hash;
    };

    MapTree() = default;
    MapTree(const MapTree&) = delete;
    MapTree& operator=(const MapTree&) = delete;

    size_t size() const { return count_; }
    // The entry holding the key, or null; valid until the next insert or erase.
    Entry* find(const Value& key);
    // The entry of the key, added with a nil value (key not counted here)
    // when absent; the flag tells whether it was added.
    std::pair<Entry*, bool> insert(const Value& key);
    // Removes the entry of the key into `removed`; false when absent.
    bool erase(const Value& key, Entry& removed);
    // Positions of the entries in key order; entryAt reads them.
    const std::vector<uint32_t>& order();
    Entry& entryAt(uint32_t position) { return slots_[position]; }
    // The greatest key that is an int, if any.
    std::optional<int64_t> greatestInt();
    template <class F>
    void forEach(F f) {
        for (Entry& e : slots_) {
            if (!e.key.isNil()) f(e);
        }
    }

private:
    // The slot of the key, or the free slot where it would go.
    size_t probe(const Value& key, uint64_t hash) const;
    void grow();

    std::vector<Entry> slots_;
    size_t count_ = 0;
    std::vector<uint32_t> order_;
    bool ordered_ = true;
    // The greatest int key while known; recomputed after it is removed.
    bool maxKnown_ = true;
    bool anyInt_ = false;
    int64_t maxInt_ = 0;
};

// The QZP map: array mode (slot i holds the value of key i) until a key does
// not fit, then tree mode for good. Every store, removal and append increments
// the stamp, which running iterators check.
class VMap : public Reference {
public:
    explicit VMap(Type* mapType);
    ~VMap() override;

    // "{k : v, ...}", a nested map value printed as "(map)".
    VString* toString() override;

    // The value of the key or nil; fails for a nil key.
    Value get(const Value& key);
    // Array-mode fast path of get for an int key.
    Value at(int64_t index) {
        if (mode_ == kArrayMode) {
            return static_cast<uint64_t>(index) < slots_.size() ? slots_[index] : Value();
        }
        return get(Value::integer(index));
    }
    // Stores (counting key and value); a nil value removes the key.
    void set(const Value& key, const Value& value);
    // set for an int key and a number (neither nil nor a reference) where
    // array mode takes it as a slot write or an append, inline: the store of
    // a loop filling a map. False, having done nothing, where set must decide.
    bool setNumberInArray(int64_t index, const Value& number) {
        if (mode_ != kArrayMode || index < 0) return false;
        const auto k = static_cast<uint64_t>(index);
        if (k < slots_.size()) {
            Value& slot = slots_[k];
            if (slot.isReference()) return false;
            if (slot.isNil()) ++elementCount_;
            slot = number;
        } else if (k == slots_.size() && static_cast<uint64_t>(elementCount_) >= k / 2) {
            // (a sparser map turns to tree mode in set)
            slots_.push_back(number);
            ++elementCount_;
        } else {
            return false;
        }
        ++stamp_;
        return true;
    }
    void unset(const Value& key);
    int64_t count() const;
    // Stores under one above the greatest int key (0 without one).
    void add(const Value& value);
    VMap* keys();
    VMap* values();

    bool isTreeMode() const { return mode_ == kTreeMode; }
    uint32_t stamp() const { return stamp_; }
    // Raised for a nil key: "Values of type 'nil' are not allowed as keys in maps."
    [[noreturn]] static void throwNilKey();

    enum Mode : int32_t { kArrayMode = 0, kTreeMode = 1 };

private:
    friend class VMapIterator;
    void switchToTree();
    // set without the key check and the stamp.
    void store(const Value& key, const Value& value);
    void setInTree(const Value& key, const Value& value);
    int64_t nextIndex();

    MapTree tree_;
    ValueSlots slots_;
    int32_t mode_ = kArrayMode;
    uint32_t stamp_ = 0;
    int32_t elementCount_ = 0;
};

// The type "map".
class TMap : public Type {
public:
    explicit TMap(VModule& module) : Type(module, "map") {}

    bool makeIterator(const Value& value, Value& out) override;
    bool link(const Value& value, Value& out) override;
    bool indexGet(const Value& container, const Value& key, Value& out) override;
    bool memberGet(const Value& object, const Value& name, Value& out) override;
    bool memberGetForUpdate(const Value& object, const Value& name, Value& out) override;
    bool indexGetForUpdate(const Value& container, const Value& key, Value& out) override;
    bool memberSet(const Value& object, const Value& name, const Value& value) override;
    bool indexSet(const Value& container, const Value& key, const Value& value) override;

private:
    // The element of the key, or a new empty map stored under it.
    bool getOrCreate(const Value& container, const Value& key, Value& out);
};

// Walks a map in index order (array mode) or key order (tree mode); fails
// with "Cannot iterate on a modified map " once the map has changed.
class VMapIterator : public VIterator {
public:
    VMapIterator(Type* type, VMap* map);
    bool next() override;
    Value key() override { return key_; }
    Value value() override { return value_; }

private:
    AutoRef<VMap> map_;
    size_t position_ = 0;
    Value key_;
    Value value_;
    uint32_t stamp_;
    int32_t mode_;
};

}  // namespace tarvek::qzp
