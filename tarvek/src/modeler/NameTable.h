#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tarvek::qzp {

// Open-addressing hash table keyed by string content: two keys are the same
// when their stored hash codes are equal and they hold the same bytes (the same
// object matches first). The table holds one count on each key; entries are
// never removed. Used for member tables, module globals, the module table and
// the intern table. `S` is VString (a parameter only so that this header does
// not need its definition).
template <class V, class S = class VString>
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;
    ~NameTable() {
        for (Slot& slot : slots_) {
            if (slot.key) {
                slot.value = V();
                slot.key->release();
            }
        }
    }

    size_t size() const { return count_; }

    V* find(const S* name) { return find(name, name->begin(), name->end(), name->hash()); }
    V* find(const char* begin, const char* end, int64_t hash) {
        return find(nullptr, begin, end, hash);
    }
    // The key object of the entry holding the content, or null.
    S* findKey(const char* begin, const char* end, int64_t hash) {
        Slot* slot = lookup(nullptr, begin, end, hash);
        return slot->key;
    }

    // The value of the entry for `name`, inserted (key counted, value V()) when
    // absent; the flag tells whether it was inserted.
    std::pair<V*, bool> insert(S* name) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        Slot* slot = lookup(name, name->begin(), name->end(), name->hash());
        if (slot->key) return {&slot->value, false};
        name->retain();
        slot->key = name;
        ++count_;
        return {&slot->value, true};
    }

    template <class F>
    void forEach(F f) {
        for (Slot& slot : slots_) {
            if (slot.key) f(slot.key, slot.value);
        }
    }

private:
    struct Slot {
        S* key = nullptr;
        V value{};
    };

    V* find(const S* same, const char* begin, const char* end, int64_t hash) {
        if (count_ == 0) return nullptr;
        Slot* slot = lookup(same, begin, end, hash);
        return slot->key ? &slot->value : nullptr;
    }

    // The slot holding the content, or the empty slot where it would go.
    Slot* lookup(const S* same, const char* begin, const char* end, int64_t hash) {
        if (slots_.empty()) grow();
        size_t mask = slots_.size() - 1;
        size_t i = static_cast<size_t>(static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        size_t length = static_cast<size_t>(end - begin);
        for (;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.key || slot.key == same) return &slot;
            if (slot.key->hash() == hash && slot.key->byteLength() == length &&
                (slot.key->begin() == begin || std::memcmp(slot.key->begin(), begin, length) == 0)) {
                return &slot;
            }
        }
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(old.empty() ? 16 : old.size() * 2);
        for (Slot& slot : old) {
            if (!slot.key) continue;
            Slot* target = lookup(nullptr, slot.key->begin(), slot.key->end(), slot.key->hash());
            target->key = slot.key;
            target->value = std::move(slot.value);
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace tarvek::qzp
