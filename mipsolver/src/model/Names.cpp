/*
 * Keeps UTF-16 names by slot number and reports their length in UTF-16 units or UTF-8 bytes. Names
 * forwards to a NamesVector, which finds a slot's entry through an index array. Slots must be
 * added before they can be named or read, and clearing drops them all.
 */
#include "model/Names.h"

#include "memmanager/MemPools.h"
#include "model/ArgumentChecks.h"
#include "model/Env.h"
#include "model/Exc.h"

namespace mipsolver {

NamesVector::NamesVector(Env* env)
    : env_(env),
      entryOfSlot_(MemStl<int32_t>(&env->GetMemory()->Manager(), MemModuleNames)),
      nameUtf8Buffer_(500) {}

// Valid slots run from 0 to count_ - 1, so every slot is an internal error on an empty store.
const NamesVector::Entry& NamesVector::entry(int32_t slot) const {
    if (slot < 0 || slot >= count_) ThrowInternalError();
    return slotEntries_[static_cast<size_t>(entryOfSlot_[static_cast<size_t>(slot)])];
}

// An unnamed slot gives null. The pointer leads into the stored string and lasts only until that
// name is set again, slots are added or the store is cleared.
const char16_t* NamesVector::GetName(int32_t slot) const {
    return Guarded([&]() -> const char16_t* {
        const Entry& e = entry(slot);
        return e.name.empty() ? nullptr : e.name.c_str();
    });
}

int32_t NamesVector::GetNameLength(int32_t slot, bool utf8) {
    return Guarded([&]() -> int32_t {
        const std::u16string& name = entry(slot).name;
        if (name.empty()) return 0;
        // Keeps three bytes per unit plus one within int32_t.
        if (name.size() > INT32_MAX / 3 - 1) ThrowInternalError();
        const int32_t units = static_cast<int32_t>(name.size());
        if (!utf8) return units;
        // A UTF-16 unit needs at most three UTF-8 bytes, as a surrogate pair takes four for two
        // units. The initial 500 bytes serve names of up to 166 units (3 * 166 + 1 = 499).
        const size_t need = 3 * name.size() + 1;
        if (nameUtf8Buffer_.size() < need) nameUtf8Buffer_.resize(need);
        int32_t bytes = 0;
        try {
            Utf16ToUtf8Checked(name.data(), units, nameUtf8Buffer_.data(), &bytes);
        } catch (const Exc&) {
            ThrowInternalError();
        }
        return bytes;
    });
}

void NamesVector::SetName(int32_t slot, const char16_t* name, int32_t length) {
    Guarded([&] {
        // Called only for its range check.
        entry(slot);
        slotEntries_[static_cast<size_t>(entryOfSlot_[static_cast<size_t>(slot)])].name.assign(name, name + length);
    });
}

void NamesVector::Clear() {
    Guarded([&] {
        // Swapping with an empty vector gives the memory back, which clear() would not; the
        // allocator is handed on because both sides of a swap must use an equal one.
        MemVector<int32_t>(entryOfSlot_.get_allocator()).swap(entryOfSlot_);
        std::vector<Entry>().swap(slotEntries_);
        count_ = 0;
    });
}

void NamesVector::AddSlots(int32_t n) {
    Guarded([&] {
        if (n <= 0) return;
        const size_t total = static_cast<size_t>(count_) + static_cast<size_t>(n);
        // Reserving both first means a failed allocation leaves no slot half added.
        slotEntries_.reserve(total);
        entryOfSlot_.reserve(total);
        for (int32_t s = count_; s < count_ + n; ++s) {
            slotEntries_.push_back(Entry{s, {}});
            entryOfSlot_.push_back(s);
        }
        count_ += n;
    });
}

Names::Names(Env* env) : env_(env), store_(Guarded([&] { return std::make_unique<NamesVector>(env); })) {}

Names::~Names() = default;

int32_t Names::GetCount() const { return store_->GetCount(); }

const char16_t* Names::GetName(int32_t slot) const {
    return Guarded([&] { return store_->GetName(slot); });
}

int32_t Names::GetNameLength(int32_t slot, bool utf8) {
    return Guarded([&] { return store_->GetNameLength(slot, utf8); });
}

void Names::SetName(int32_t slot, const char16_t* name, int32_t length) {
    Guarded([&] { store_->SetName(slot, name, length); });
}

void Names::Clear() {
    Guarded([&] { store_->Clear(); });
}

void Names::AddSlots(int32_t n) {
    Guarded([&] { store_->AddSlots(n); });
}

}  // namespace mipsolver
