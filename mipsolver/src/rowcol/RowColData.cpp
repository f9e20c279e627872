/*
 * Stores type, bound key, cost, bounds and branch weight of model entries as parallel arrays, and
 * repeats key, cost and bounds in a packed element array that the setters keep equal to them.
 * Index lists grouping the entries by key and by type are derived data: changes to keys, types or
 * the entry set drop their valid flag, and CountByType rebuilds them on demand. The per-entry
 * arrays follow count_, so growing, removing and clearing change it together with them. Removal
 * marks entries with a running stamp, which spares resetting the marks each time.
 */
#include "rowcol/RowColData.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Utf.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> emptyArray(Env* env, MemModule module) {
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), module));
}

// Copies the source's elements into the target's own storage.
template <class T>
void copyInto(MemVector<T>& target, const MemVector<T>& source) {
    target.assign(source.begin(), source.end());
}

// Indexed directly by the stored type, so the order must follow the numeric values of the
// constants; print checks the range first.
const char* const kTypeNames[] = {"VnlVarTypeCont", "VnlVarTypeInt", "VnlVarTypeBin", "VnlVarTypeSemiCont",
                                  "VnlVarTypeSemiInt"};
const char* const kKeyNames[] = {"VnlBndLo", "VnlBndUp", "VnlBndRa", "VnlBndFx", "VnlBndFr"};

}  // namespace

RowColData::RowColData(Env* env, MemModule module)
    : env_(env),
      module_(module),
      types_(emptyArray<uint8_t>(env, module)),
      boundKeys_(emptyArray<uint8_t>(env, module)),
      costs_(emptyArray<double>(env, module)),
      lowers_(emptyArray<double>(env, module)),
      uppers_(emptyArray<double>(env, module)),
      branchWeights_(emptyArray<double>(env, module)),
      removalMarks_(emptyArray<int32_t>(env, module)),
      elems_(emptyArray<RowColElem>(env, module)),
      indexLists_(emptyArray<int32_t>(env, module)) {}

// Delegating first gives the new arrays their own allocators; CopyFrom then only has to fill them.
RowColData::RowColData(const RowColData& other) : RowColData(other.env_, other.module_) { CopyFrom(other); }

// The removal stamp comes along with the marks, and the group counts with the index lists, so
// valid lists need no rebuild in the copy. The target keeps its own environment and module.
void RowColData::CopyFrom(const RowColData& source) {
    if (&source == this) return;
    Guarded([&] {
        // Until every array is copied the store reads as empty.
        count_ = 0;
        indexListsValid_ = false;
        copyInto(types_, source.types_);
        copyInto(boundKeys_, source.boundKeys_);
        copyInto(costs_, source.costs_);
        copyInto(lowers_, source.lowers_);
        copyInto(uppers_, source.uppers_);
        copyInto(branchWeights_, source.branchWeights_);
        copyInto(removalMarks_, source.removalMarks_);
        copyInto(elems_, source.elems_);
        copyInto(indexLists_, source.indexLists_);
        count_ = source.count_;
        removalStamp_ = source.removalStamp_;
        indexListsValid_ = source.indexListsValid_;
        std::copy(std::begin(source.keyCounts_), std::end(source.keyCounts_), keyCounts_);
        std::copy(std::begin(source.typeCounts_), std::end(source.typeCounts_), typeCounts_);
    });
}

RowColData::~RowColData() = default;

// indexLists_ is left out because its length is twice count_. A new per-entry array belongs here
// and also in CopyFrom, Assign, Swap and the compaction in Remove, which name the arrays one by
// one.
template <class Op>
void RowColData::forEachArray(Op&& op) {
    op(types_);
    op(boundKeys_);
    op(costs_);
    op(lowers_);
    op(uppers_);
    op(branchWeights_);
    op(removalMarks_);
    op(elems_);
}

// Differs from CopyFrom in starting without removal history: stamp and marks are all 0. The lists
// stay invalid after Clear, so the group counts are recomputed at the next CountByType.
RowColData& RowColData::Assign(const RowColData& source) {
    if (&source == this) return *this;
    Guarded([&] {
        Clear(true);
        count_ = source.count_;
        copyInto(types_, source.types_);
        copyInto(boundKeys_, source.boundKeys_);
        copyInto(costs_, source.costs_);
        copyInto(lowers_, source.lowers_);
        copyInto(uppers_, source.uppers_);
        copyInto(branchWeights_, source.branchWeights_);
        copyInto(elems_, source.elems_);
        copyInto(indexLists_, source.indexLists_);
        removalMarks_.assign(static_cast<size_t>(count_), 0);
    });
    return *this;
}

void RowColData::Swap(RowColData& other) {
    if (&other == this) return;
    Guarded([&] {
        // Through copies, so that every array keeps its own allocator.
        auto exchange = [](auto& a, auto& b) {
            auto copyOfA = a;
            copyInto(a, b);
            copyInto(b, copyOfA);
        };
        std::swap(module_, other.module_);
        std::swap(count_, other.count_);
        exchange(types_, other.types_);
        exchange(boundKeys_, other.boundKeys_);
        exchange(costs_, other.costs_);
        exchange(lowers_, other.lowers_);
        exchange(uppers_, other.uppers_);
        exchange(branchWeights_, other.branchWeights_);
        exchange(removalMarks_, other.removalMarks_);
        // Marks mean something only against their stamp, so the two must change owner together.
        std::swap(removalStamp_, other.removalStamp_);
        exchange(elems_, other.elems_);
        std::swap(indexListsValid_, other.indexListsValid_);
        exchange(indexLists_, other.indexLists_);
        std::swap(keyCounts_, other.keyCounts_);
        std::swap(typeCounts_, other.typeCounts_);
    });
}

void RowColData::Reserve(int32_t n) {
    if (count_ >= n) return;
    Guarded([&] { forEachArray([n](auto& a) { a.reserve(static_cast<size_t>(n)); }); });
}

// New entries are continuous with cost 0, lower bound 0 and branch weight 1. The upper slot also
// holds 0, but the key VnlBndLo says that only the lower bound counts.
void RowColData::Append(int32_t n) {
    if (n <= 0) return;
    Guarded([&] {
        const auto size = static_cast<size_t>(count_) + static_cast<size_t>(n);
        types_.resize(size, VnlVarTypeCont);
        boundKeys_.resize(size, VnlBndLo);
        costs_.resize(size, 0.0);
        lowers_.resize(size, 0.0);
        uppers_.resize(size, 0.0);
        branchWeights_.resize(size, 1.0);
        removalMarks_.resize(size, 0);
        elems_.resize(size, RowColElem{VnlBndLo, 0.0, 0.0, 0.0});
        count_ += n;
        indexListsValid_ = false;
    });
}

// The arrays keys, lowers and uppers are required; null types, costs or weights give continuous
// entries, cost 0 and weight 1.
void RowColData::AppendWithData(int32_t n, const int32_t* types, const int32_t* keys, const double* costs,
                                const double* lowers, const double* uppers, const double* weights) {
    if (n <= 0) return;
    Guarded([&] {
        const int32_t first = count_;
        Append(n);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = first + k;
            types_[i] = static_cast<uint8_t>(types ? types[k] : VnlVarTypeCont);
            boundKeys_[i] = static_cast<uint8_t>(keys[k]);
            costs_[i] = costs ? costs[k] : 0.0;
            lowers_[i] = lowers[k];
            uppers_[i] = uppers[k];
            // A binary gets the bounds 0 and 1 whatever was passed: -3 and 7 are stored as 0 and
            // 1. The element is built afterwards and so carries the same bounds.
            if (types && types[k] == VnlVarTypeBin) {
                lowers_[i] = 0.0;
                uppers_[i] = 1.0;
            }
            branchWeights_[i] = weights ? weights[k] : 1.0;
            elems_[i] = {boundKeys_[i], costs_[i], lowers_[i], uppers_[i]};
        }
    });
}

// Cuts entries off the end. The number is capped at count_, so Shrink(7) on 5 entries leaves none.
void RowColData::Shrink(int32_t n) {
    if (n <= 0) return;
    Guarded([&] {
        count_ -= std::min(n, count_);
        forEachArray([this](auto& a) { a.resize(static_cast<size_t>(count_)); });
        indexListsValid_ = false;
        ShrinkToFit();
    });
}

// The list may be unordered and hold duplicates, but each index must lie within 0 to count_ - 1.
void RowColData::Remove(int32_t n, const int32_t* list) {
    Guarded([&] {
        // The stamp starts over before it could overflow int32_t. The old marks must go to 0 with
        // it, or a reused stamp value would match them and delete entries that are not in the
        // list.
        if (removalStamp_ >= 2147483646) {
            std::fill(removalMarks_.begin(), removalMarks_.end(), 0);
            removalStamp_ = 0;
        }
        ++removalStamp_;
        int32_t removed = 0;
        int32_t first = count_;
        for (int32_t t = 0; t < n; ++t) {
            const int32_t i = list[t];
            // A duplicate already carries the current stamp; counting it again would make Shrink
            // cut off surviving entries.
            if (removalMarks_[i] == removalStamp_) continue;
            removalMarks_[i] = removalStamp_;
            ++removed;
            first = std::min(first, i);
        }
        if (removed == 0) return;
        // The unmarked entries move down over the marked ones, in order.
        int32_t w = first;
        // With 5 entries and the list 3, 1, 3, removed is 2 and first is 1: entry 2 moves to slot
        // 1, entry 4 to slot 2, and Shrink(2) leaves 3 entries. Since w never passes i, nothing is
        // overwritten before it has been read.
        for (int32_t i = first; i < count_; ++i) {
            if (removalMarks_[i] == removalStamp_) continue;
            types_[w] = types_[i];
            boundKeys_[w] = boundKeys_[i];
            costs_[w] = costs_[i];
            lowers_[w] = lowers_[i];
            uppers_[w] = uppers_[i];
            branchWeights_[w] = branchWeights_[i];
            removalMarks_[w] = removalMarks_[i];
            elems_[w] = elems_[i];
            ++w;
        }
        Shrink(removed);
    });
}

// The stamp may restart at 0 because the marks are emptied too: entries appended later get mark 0,
// and the next Remove compares against stamp 1.
void RowColData::Clear(bool release) {
    Guarded([&] {
        count_ = 0;
        removalStamp_ = 0;
        indexListsValid_ = false;
        forEachArray([](auto& a) { a.clear(); });
        indexLists_.clear();
        if (release) ShrinkToFit();
    });
}

void RowColData::ShrinkToFit() {
    Guarded([&] {
        forEachArray([this](auto& a) { shrinkOversizedVector(a, count_, 1.2, 1.05); });
        // The index lists hold two entries per entry; stale ones beyond that go.
        const auto listed = static_cast<size_t>(2) * static_cast<size_t>(count_);
        if (indexLists_.size() > listed) indexLists_.resize(listed);
        shrinkOversizedVector(indexLists_, static_cast<int32_t>(indexLists_.size()), 1.2, 1.05);
    });
}

// Array and packed element are written together, or readers of the two would see different keys.
// The lists group by key, so they become invalid.
void RowColData::SetBoundKey(int32_t i, uint8_t key) {
    boundKeys_[i] = key;
    elems_[i].key = key;
    indexListsValid_ = false;
}

// The lists stay valid, since no group depends on the cost.
void RowColData::SetCost(int32_t i, double cost) {
    costs_[i] = cost;
    elems_[i].cost = cost;
}

void RowColData::SetLowerBound(int32_t i, double lower) {
    lowers_[i] = lower;
    elems_[i].lower = lower;
    indexListsValid_ = false;
}

void RowColData::SetUpperBound(int32_t i, double upper) {
    uppers_[i] = upper;
    elems_[i].upper = upper;
    indexListsValid_ = false;
}

void RowColData::SetType(int32_t i, uint8_t type) {
    types_[i] = type;
    indexListsValid_ = false;
}

void RowColData::SetBranchWeight(int32_t i, double weight) {
    branchWeights_[i] = weight;
    indexListsValid_ = false;
}

// A counting sort: one pass counts the groups, a second writes each index at its group's running
// position, ascending within the group. Keys fill the first count_ slots, types the second. For
// the keys Lo, Fx, Lo, group Fx starts at slot 0 and Lo at slot 1, and the first half reads 1, 0,
// 2.
void RowColData::buildIndexLists() {
    Guarded([&] {
        indexLists_.resize(static_cast<size_t>(2) * static_cast<size_t>(count_));
        std::fill(std::begin(keyCounts_), std::end(keyCounts_), 0);
        std::fill(std::begin(typeCounts_), std::end(typeCounts_), 0);
        // Groups in the order Fx, Fr, Lo, Up, Ra, then Cont, Bin, Int.
        static constexpr uint8_t kKeyOrder[5] = {VnlBndFx, VnlBndFr, VnlBndLo, VnlBndUp, VnlBndRa};
        static constexpr uint8_t kTypeOrder[3] = {VnlVarTypeCont, VnlVarTypeBin, VnlVarTypeInt};
        // With 256 slots any uint8_t value can be looked up; a key or type outside the two orders,
        // such as the semi-continuous type, reads -1 and is left out of the lists.
        int32_t keyGroup[256];
        int32_t typeGroup[256];
        std::fill(std::begin(keyGroup), std::end(keyGroup), -1);
        std::fill(std::begin(typeGroup), std::end(typeGroup), -1);
        for (int g = 0; g < 5; ++g) keyGroup[kKeyOrder[g]] = g;
        for (int g = 0; g < 3; ++g) typeGroup[kTypeOrder[g]] = g;
        for (int32_t i = 0; i < count_; ++i) {
            if (keyGroup[boundKeys_[i]] >= 0) ++keyCounts_[keyGroup[boundKeys_[i]]];
            if (typeGroup[types_[i]] >= 0) ++typeCounts_[typeGroup[types_[i]]];
        }
        int32_t keyNext[5];
        int32_t typeNext[3];
        int32_t position = 0;
        for (int g = 0; g < 5; ++g) keyNext[g] = position, position += keyCounts_[g];
        // The type groups begin at count_ even if entries with an unlisted key left part of the
        // first half unused.
        position = count_;
        for (int g = 0; g < 3; ++g) typeNext[g] = position, position += typeCounts_[g];
        for (int32_t i = 0; i < count_; ++i) {
            if (keyGroup[boundKeys_[i]] >= 0) indexLists_[keyNext[keyGroup[boundKeys_[i]]]++] = i;
            if (typeGroup[types_[i]] >= 0) indexLists_[typeNext[typeGroup[types_[i]]]++] = i;
        }
        indexListsValid_ = true;
    });
}

// The cases return positions in kTypeOrder, where Bin comes before Int, so a change of that order
// must be repeated here. Types without a group give 0.
int32_t RowColData::CountByType(int32_t type) {
    if (!indexListsValid_) buildIndexLists();
    switch (type) {
        case VnlVarTypeCont:
            return typeCounts_[0];
        case VnlVarTypeBin:
            return typeCounts_[1];
        case VnlVarTypeInt:
            return typeCounts_[2];
        default:
            return 0;
    }
}

bool RowColData::HasIntegers() {
    if (indexListsValid_) return CountByType(VnlVarTypeBin) > 0 || CountByType(VnlVarTypeInt) > 0;
    // Asked at every status query and problem-type check, after changes that
    // dropped the lists: a look at the types answers without rebuilding them.
    for (int32_t i = 0; i < count_; ++i)
        if (types_[i] == VnlVarTypeBin || types_[i] == VnlVarTypeInt) return true;
    return false;
}

void RowColData::NegateCosts() {
    for (int32_t i = 0; i < count_; ++i) {
        costs_[i] = -costs_[i];
        elems_[i].cost = costs_[i];
    }
}

// Returns whether x improves the bound; with apply false nothing is written. An existing bound
// must be beaten by more than tol, while a missing one is simply added and the key gains a lower
// side: Up becomes Ra and Fr becomes Lo.
bool RowColData::TightenLowerBound(int32_t pos, double x, bool apply, double tol, double fixTol) {
    // Subtracting tol first keeps rounding noise from costing a whole unit: with tol 1e-6, x =
    // 2.0000001 gives ceil(1.9999991) = 2, not 3.
    if (IsIntegerType(types_[pos])) x = std::ceil(x - tol);
    uint8_t key = boundKeys_[pos];
    double upper = uppers_[pos];
    if (HasLowerBound(key)) {
        if (!(x > lowers_[pos] + tol)) return false;
    } else if (key == VnlBndUp) {
        key = VnlBndRa;
    } else if (key == VnlBndFr) {
        key = VnlBndLo;
    }
    // Tested after the key change, so an entry with only an upper bound of 5 goes through Ra to Fx
    // when x = 5 arrives. The upper bound moves onto x, which makes both bounds of a fixed entry
    // equal.
    if (key == VnlBndRa && std::fabs(x - upper) < fixTol) {
        key = VnlBndFx;
        upper = x;
    }
    if (apply) {
        SetLowerBound(pos, x);
        SetUpperBound(pos, upper);
        SetBoundKey(pos, key);
    }
    return true;
}

// Mirrors TightenLowerBound: integers round down after adding tol, and a missing upper side turns
// Lo into Ra and Fr into Up.
bool RowColData::TightenUpperBound(int32_t pos, double x, bool apply, double tol, double fixTol) {
    if (IsIntegerType(types_[pos])) x = std::floor(x + tol);
    uint8_t key = boundKeys_[pos];
    if (HasUpperBound(key)) {
        if (!(x < uppers_[pos] - tol)) return false;
    } else if (key == VnlBndLo) {
        key = VnlBndRa;
    } else if (key == VnlBndFr) {
        key = VnlBndUp;
    }
    // Here x moves onto the existing lower bound, so only the upper bound and the key need
    // writing.
    if (key == VnlBndRa && std::fabs(lowers_[pos] - x) < fixTol) {
        key = VnlBndFx;
        x = lowers_[pos];
    }
    if (apply) {
        SetUpperBound(pos, x);
        SetBoundKey(pos, key);
    }
    return true;
}

// The result points into nameBuffer_ and lasts until the next call with a name, which overwrites
// it. A null name gives null.
const char* RowColData::nameUtf8(const char16_t* name) const {
    if (!name) return nullptr;
    const char16_t* end = name;
    while (*end) ++end;
    // Three bytes per UTF-16 unit are enough, as a surrogate pair needs four bytes for its two
    // units. The extra byte holds the terminator, so the converter's limit stops one short of the
    // end.
    nameBuffer_.resize(static_cast<size_t>(end - name) * 3 + 1);
    const char16_t* source = name;
    char* target = nameBuffer_.data();
    Utf16ToUtf8(&source, end, &target, nameBuffer_.data() + nameBuffer_.size() - 1, UtfLenient);
    *target = '\0';
    return nameBuffer_.c_str();
}

void RowColData::print(int32_t level, int32_t index, const std::string& label, bool withName,
                       const char* name) const {
    EnvBase& log = *env_;
    // The trailing setw(30) pads the value written next by the caller, because a width lasts for
    // one output item only.
    auto line = [&](const char* item) -> std::ostream& {
        return log.Log(level, 0) << std::left << std::setw(30) << item << " : " << std::setw(30);
    };
    log.Log(level, 0) << std::left << " " << std::setw(29) << label << " : " << index << '\n' << std::flush;
    if (withName) {
        if (name && *name) {
            // Padded by characters, not bytes: a name may hold any character.
            int32_t characters = 0;
            // UTF-8 continuation bytes start with the bits 10 and are skipped, so a two-byte
            // letter counts as one character.
            for (const char* c = name; *c; ++c) characters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
            log.Log(level, 0) << std::left << std::setw(30) << " --name " << " : " << name
                              << std::string(static_cast<size_t>(std::max(0, 30 - characters)), ' ') << '\n'
                              << std::flush;
        } else {
            log.Log(level, 0) << std::left << std::setw(30) << " --name " << " : unset\n" << std::flush;
        }
    }
    const uint8_t type = types_[index];
    const uint8_t key = boundKeys_[index];
    line(" --Type          ") << (type < 5 ? kTypeNames[type] : "") << '\n' << std::flush;
    line(" --Key           ") << (key < 5 ? kKeyNames[key] : "") << '\n' << std::flush;
    line(" --C             ") << costs_[index] << '\n' << std::flush;
    if (HasLowerBound(key)) line(" --Lo            ") << lowers_[index] << '\n' << std::flush;
    if (HasUpperBound(key)) line(" --Up            ") << uppers_[index] << '\n' << std::flush;
    if (IsIntegerType(type)) line(" --Branch weight ") << branchWeights_[index] << '\n' << std::flush;
}

}  // namespace mipsolver
