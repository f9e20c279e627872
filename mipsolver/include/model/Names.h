#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memmanager/MemStl.h"

namespace mipsolver {

class Env;

// The slots of NamesVector: one entry per slot, each with its slot number and
// name (UTF-16), found through entryOfSlot.
class NamesVector {
public:
    explicit NamesVector(Env* env);

    int32_t GetCount() const { return count_; }
    // The slot's name, zero-terminated, valid until the store next changes;
    // null for an empty name. A slot outside the store is VnlRetPosBug.
    const char16_t* GetName(int32_t slot) const;
    // The length of the name in UTF-16 units, or with utf8 in UTF-8 bytes; 0
    // for an unset name. A slot outside, or a name that does not convert, is
    // VnlRetPosBug.
    int32_t GetNameLength(int32_t slot, bool utf8);
    // Gives the slot a name of length units (an empty name unsets it).
    void SetName(int32_t slot, const char16_t* name, int32_t length);
    void Clear();
    void AddSlots(int32_t n);

private:
    struct Entry {
        int32_t slot;
        std::u16string name;
    };
    const Entry& entry(int32_t slot) const;

    Env* env_;
    MemVector<int32_t> entryOfSlot_;
    std::vector<Entry> slotEntries_;
    int32_t count_ = 0;
    std::vector<char> nameUtf8Buffer_;
};

// The optional names of the rows or of the columns of a model, one slot per
// row or column. A slot is added with an empty name, which reads as unset.
// Every operation runs under the solver's error convention.
class Names {
public:
    explicit Names(Env* env);
    ~Names();
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;

    int32_t GetCount() const;
    const char16_t* GetName(int32_t slot) const;
    int32_t GetNameLength(int32_t slot, bool utf8);
    void SetName(int32_t slot, const char16_t* name, int32_t length);
    // Removes every slot and releases the storage.
    void Clear();
    // Appends n slots with empty names.
    void AddSlots(int32_t n);

private:
    Env* env_;
    std::unique_ptr<NamesVector> store_;
};

}  // namespace mipsolver
