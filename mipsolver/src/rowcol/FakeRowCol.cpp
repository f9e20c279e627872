/*
 * Lays private copies of bound keys, costs, lower bounds and upper bounds over a RowColData store,
 * field by field, while the store itself is only read. Making a field private fills its own array
 * and the matching member of a packed element copy; dropping it returns the array to the pool and
 * restores that member from the store. The element copy is taken with the first private field and
 * goes back with the last, so the drop code relies on the private flags being current.
 */
#include "rowcol/FakeRowCol.h"

#include <iomanip>
#include <ostream>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/rowcol/fakerowcol";

// The byte pool is the char pool; bound keys are bytes.
uint8_t* takeKeys(Env* env, int32_t category) {
    return reinterpret_cast<uint8_t*>(env->GetMemory()->Get<char>(category, kFile, 61));
}

void putKeys(Env* env, uint8_t* keys, int32_t category) {
    env->GetMemory()->Put<char>(reinterpret_cast<char*>(keys), category, kFile, 0);
}

const char* boundKeyName(uint8_t key) {
    switch (key) {
        case VnlBndLo: return "VnlBndLo";
        case VnlBndUp: return "VnlBndUp";
        case VnlBndRa: return "VnlBndRa";
        case VnlBndFx: return "VnlBndFx";
        case VnlBndFr: return "VnlBndFr";
        default: return "?";
    }
}

}  // namespace

// The store must not be null and has to outlive this object, since later calls read it again.
FakeRowCol::FakeRowCol(const RowColData* store, int32_t category)
    : env_(store->GetEnv()), category_(category), source_(store) {}

// An existing copy is left alone, because it may already hold other private fields that a fresh
// copy from the store would overwrite.
void FakeRowCol::ensureElems() {
    if (elems_) return;
    elems_ = env_->GetMemory()->Get<RowColElem>(category_, kFile, 88);
    const RowColElem* from = source_->GetElems();
    for (int32_t i = 0; i < source_->GetCount(); ++i) elems_[i] = from[i];
}

// Null values stand for the store's own. A repeated call reuses the array and overwrites its
// contents, so calling again with null resets the private field to what the store holds.
template <class T, class Field>
void FakeRowCol::makePrivate(T*& array, bool& flag, const T* values, const T* storeValues, Field field) {
    Guarded([&] {
        if (!array) {
            if constexpr (std::is_same_v<T, uint8_t>)
                array = takeKeys(env_, category_);
            else
                array = env_->GetMemory()->Get<T>(category_, kFile, 71);
        }
        ensureElems();
        const T* from = values ? values : storeValues;
        for (int32_t i = 0; i < source_->GetCount(); ++i) {
            array[i] = from[i];
            elems_[i].*field = from[i];
        }
        // Raised last, so the field counts as private only once the array and the elements are
        // both filled.
        flag = true;
    });
}

template <class T, class Field>
void FakeRowCol::dropPrivate(T*& array, bool& flag, const T* storeValues, Field field) {
    Guarded([&] {
        if (array) {
            if constexpr (std::is_same_v<T, uint8_t>)
                putKeys(env_, array, category_);
            else
                env_->GetMemory()->Put<T>(array, category_, kFile, 0);
        }
        array = nullptr;
        // Cleared before anyPrivate is asked, or this field would count itself and the elements
        // would never go back.
        flag = false;
        if (!elems_) return;
        // With keys and costs private, dropping the keys writes the store's keys into the elements
        // and keeps the private costs there; dropping the costs next leaves no private field, and
        // the elements return to the pool.
        if (anyPrivate()) {
            for (int32_t i = 0; i < source_->GetCount(); ++i) elems_[i].*field = storeValues[i];
        } else {
            env_->GetMemory()->Put<RowColElem>(elems_, category_, kFile, 0);
            elems_ = nullptr;
        }
    });
}

void FakeRowCol::MakePrivateBoundKeys(const uint8_t* keys) {
    makePrivate(keys_, keysPrivate_, keys, source_->GetBoundKeys(), &RowColElem::key);
}
void FakeRowCol::MakePrivateCosts(const double* values) {
    makePrivate(costs_, costsPrivate_, values, source_->GetCosts(), &RowColElem::cost);
}
void FakeRowCol::MakePrivateLowerBounds(const double* values) {
    makePrivate(lower_, lowerPrivate_, values, source_->GetLowerBounds(), &RowColElem::lower);
}
void FakeRowCol::MakePrivateUpperBounds(const double* values) {
    makePrivate(upper_, upperPrivate_, values, source_->GetUpperBounds(), &RowColElem::upper);
}

void FakeRowCol::DropPrivateBoundKeys() {
    dropPrivate(keys_, keysPrivate_, source_->GetBoundKeys(), &RowColElem::key);
}
void FakeRowCol::DropPrivateCosts() { dropPrivate(costs_, costsPrivate_, source_->GetCosts(), &RowColElem::cost); }
void FakeRowCol::DropPrivateLowerBounds() {
    dropPrivate(lower_, lowerPrivate_, source_->GetLowerBounds(), &RowColElem::lower);
}
void FakeRowCol::DropPrivateUpperBounds() {
    dropPrivate(upper_, upperPrivate_, source_->GetUpperBounds(), &RowColElem::upper);
}

// A field that is not private may be dropped too: no array goes back, and the elements, if still
// held, take the store's values.
void FakeRowCol::DropAllPrivate() {
    DropPrivateBoundKeys();
    DropPrivateCosts();
    DropPrivateLowerBounds();
    DropPrivateUpperBounds();
}

// Rebuilds whole elements from what the four getters return, so values written into those arrays
// later on reach the packed copy as well.
void FakeRowCol::SyncElems() {
    if (!anyPrivate()) return;
    const uint8_t* keys = GetBoundKeys();
    const double* costs = GetCosts();
    const double* lower = GetLowerBounds();
    const double* upper = GetUpperBounds();
    for (int32_t i = 0; i < source_->GetCount(); ++i) elems_[i] = RowColElem{keys[i], costs[i], lower[i], upper[i]};
}

// Each buffer goes back under the category it was taken with. The pointers become null, so a
// second call puts nothing back twice.
void FakeRowCol::Release() {
    MemPools& pools = *env_->GetMemory();
    if (keys_) putKeys(env_, keys_, category_);
    if (costs_) pools.Put<double>(costs_, category_, kFile, 0);
    if (lower_) pools.Put<double>(lower_, category_, kFile, 0);
    if (upper_) pools.Put<double>(upper_, category_, kFile, 0);
    if (elems_) pools.Put<RowColElem>(elems_, category_, kFile, 0);
    keys_ = nullptr;
    costs_ = lower_ = upper_ = nullptr;
    elems_ = nullptr;
}

void FakeRowCol::Print(int32_t level, int32_t i) const {
    Guarded([&] {
        const uint8_t key = GetBoundKeys()[i];
        const auto line = [&](const char* label) -> std::ostream& {
            return env_->Log(level, 0) << std::left << std::setw(30) << label;
        };
        line(" Bound number   : ") << i << '\n' << std::flush;
        line(" --Key          : ") << boundKeyName(key) << '\n' << std::flush;
        line(" --C            : ") << GetCosts()[i] << '\n' << std::flush;
        if (HasLowerBound(key)) line(" --Lo           : ") << GetLowerBounds()[i] << '\n' << std::flush;
        if (HasUpperBound(key)) line(" --Up           : ") << GetUpperBounds()[i] << '\n' << std::flush;
    });
}

}  // namespace mipsolver
