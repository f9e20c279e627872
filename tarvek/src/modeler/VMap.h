#pragma once

#include <cstdint>
#include <map>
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

// Strict weak order of map keys: references before numbers; two strings by
// content, other references by address; numbers by exact value (an int and a
// double of equal value are one key, even beyond 2^53), NaN after every other
// number. Returns <0, 0 or >0.
int compareKeys(const Value& a, const Value& b);

struct KeyLess {
    bool operator()(const Value& a, const Value& b) const { return compareKeys(a, b) < 0; }
};

// The ordered entries of a map in tree mode, with a hash index over the keys
// once the map is large, so that lookups do not walk the tree. Keys and values
// are counted by the owning VMap.
class MapTree {
public:
    using Entries = std::map<Value, Value, KeyLess>;
    using Iterator = Entries::iterator;

    MapTree() = default;
    MapTree(const MapTree&) = delete;
    MapTree& operator=(const MapTree&) = delete;

    size_t size() const { return entries_.size(); }
    Iterator begin() { return entries_.begin(); }
    Iterator end() { return entries_.end(); }
    Entries& entries() { return entries_; }

    Iterator find(const Value& key);
    // The entry of the key, inserted with a nil value when absent (key not
    // counted here); the flag tells whether it was inserted.
    std::pair<Iterator, bool> insert(const Value& key);
    void erase(Iterator it);

private:
    static constexpr size_t kIndexThreshold = 16;
    void rebuildIndex(size_t capacity);
    // The index slot of the key's entry, or the free slot where it would go.
    size_t probe(const Value& key);

    Entries entries_;
    // Linear-probing index from key hash to entry (end() marks a free slot),
    // built once the map holds kIndexThreshold entries.
    std::vector<Iterator> index_;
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
    std::vector<Value> slots_;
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
    size_t slot_ = 0;
    MapTree::Iterator cursor_;
    Value key_;
    Value value_;
    uint32_t stamp_;
    int32_t mode_;
};

}  // namespace tarvek::qzp
