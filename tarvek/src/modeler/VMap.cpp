/*
 * Stores key-value maps in one of two layouts and connects them to the language's operators. A map
 * begins as an array indexed by non-negative int keys, and store moves it to the MapTree hash
 * table once a key does not fit or would leave the array too sparse. The table finds a key by hash
 * first and by comparison second, so keyHash and compareKeys must agree. VMap owns the reference
 * counts of keys and values, while MapTree just moves entries about. Storing and removing change a
 * stamp that VMapIterator checks at each step, and TMap turns index and member operations into get
 * and set.
 */
#include "modeler/VMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VString.h"
#include "modules/MapModule.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

// 2^63 is exact as a double, while INT64_MAX is not and would round up to this same number.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Exact order of an int and a double; NaN is above every number.
int compareIntDouble(int64_t i, double d) {
    // Both range tests must come before the cast below, which is undefined for NaN and for values
    // outside int64_t. The lower one uses < because -2^63 is itself a valid int64_t.
    if (std::isnan(d) || d >= kTwoTo63) return -1;
    if (d < -kTwoTo63) return 1;
    auto t = static_cast<int64_t>(d);  // truncation, exact in this range
    // Comparing as ints keeps digits that a double would lose: for i = 2^53 + 1 and d = 2^53 the
    // result is 1, while i converted to double would round to d.
    if (i != t) return i < t ? -1 : 1;
    // The whole parts are equal, so the fraction decides. For i = -2 and d = -2.5, t is -2 and the
    // fraction -0.5, so the int is the greater.
    double fraction = d - static_cast<double>(t);
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

int compareDoubles(double a, double b) {
    bool nanA = std::isnan(a);
    bool nanB = std::isnan(b);
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Carries the high bits of x into the low ones, because the table picks a slot by the low bits
// alone.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

// A hash that agrees with compareKeys: equal keys hash alike (an integral
// double hashes as the int of its value).
uint64_t keyHash(const Value& key) {
    switch (key.kind()) {
        case kIntKind:
            return mix(static_cast<uint64_t>(key.i));
        case kDoubleKind: {
            double d = key.d;
            // compareDoubles takes NaNs as equal whatever their bits, so they must share one hash;
            // any fixed number would serve.
            if (std::isnan(d)) return 0x7ff8dead;
            // 3.0 gives mix(3), as the int 3 does. This also brings -0.0 and 0.0, which are equal
            // but differ in their bits, to one hash.
            if (d >= -kTwoTo63 && d < kTwoTo63 && d == std::trunc(d)) {
                return mix(static_cast<uint64_t>(static_cast<int64_t>(d)));
            }
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits);
        }
        default:
            if (key.type() == key.type()->runtime().stringType()) {
                return mix(static_cast<uint64_t>(key.as<VString>()->hash()));
            }
            return mix(reinterpret_cast<uint64_t>(key.ref));
    }
}

}  // namespace

int compareKeys(const Value& a, const Value& b) {
    bool refA = a.isReference();
    bool refB = b.isReference();
    if (refA || refB) {
        if (!refB) return -1;
        if (!refA) return 1;
        if (a.ref == b.ref) return 0;  // interned names: no need to read the strings
        Type* stringType = a.type()->runtime().stringType();
        if (a.type() == stringType && b.type() == stringType) {
            int c = a.as<VString>()->compare(*b.as<VString>());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return a.ref < b.ref ? -1 : (a.ref > b.ref ? 1 : 0);
    }
    if (a.isInt()) {
        if (b.isInt()) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        return compareIntDouble(a.i, b.d);
    }
    // The operands are swapped, so the sign is turned back. For a = NaN and b = 7 the call returns
    // -1, and the result 1 keeps NaN above the int.
    if (b.isInt()) return -compareIntDouble(b.i, a.d);
    return compareDoubles(a.d, b.d);
}

// ---------------------------------------------------------------------------
// MapTree

size_t MapTree::probe(const Value& key, uint64_t hash) const {
    // The mask needs a power-of-two size, which grow keeps. The loop ends only at a match or a
    // free slot, so the table must be neither empty nor full when this is called.
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Entry& slot = slots_[i];
        if (slot.key.isNil() || (slot.hash == hash && compareKeys(slot.key, key) == 0)) return i;
    }
}

void MapTree::grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Entry{});
    size_t mask = slots_.size() - 1;
    for (const Entry& e : old) {
        if (e.key.isNil()) continue;
        // The stored hash places the entry without reading its key. The keys are already distinct,
        // so the first free slot is right and no comparison is needed.
        size_t i = e.hash & mask;
        while (!slots_[i].key.isNil()) i = (i + 1) & mask;
        slots_[i] = e;
    }
}

MapTree::Entry* MapTree::find(const Value& key) {
    // Before the first insert there are no slots, and probe would compute its mask from size 0.
    if (count_ == 0) return nullptr;
    Entry& slot = slots_[probe(key, keyHash(key))];
    return slot.key.isNil() ? nullptr : &slot;
}

std::pair<MapTree::Entry*, bool> MapTree::insert(const Value& key) {
    // Keeps at least half of the slots free, so that searches stay short and end. A ninth key in
    // 16 slots gives 2 * 9 = 18 > 16, and 32 slots are made first.
    if (2 * (count_ + 1) > slots_.size()) grow();
    uint64_t hash = keyHash(key);
    Entry& slot = slots_[probe(key, hash)];
    if (!slot.key.isNil()) return {&slot, false};
    slot = {key, Value(), hash};
    ++count_;
    ordered_ = false;
    // The maximum is raised only while it is known. Once erase has removed it, maxInt_ is stale,
    // and greatestInt has to scan the entries again.
    if (key.isInt() && maxKnown_ && (!anyInt_ || key.i > maxInt_)) {
        anyInt_ = true;
        maxInt_ = key.i;
    }
    return {&slot, true};
}

bool MapTree::erase(const Value& key, Entry& removed) {
    if (count_ == 0) return false;
    size_t mask = slots_.size() - 1;
    size_t hole = probe(key, keyHash(key));
    if (slots_[hole].key.isNil()) return false;
    // Copied out before the slot is overwritten, because the caller still has to release the key
    // and the value.
    removed = slots_[hole];
    if (anyInt_ && removed.key.isInt() && removed.key.i == maxInt_) maxKnown_ = false;
    // Backward-shift deletion keeps every probe sequence unbroken.
    for (size_t j = (hole + 1) & mask; !slots_[j].key.isNil(); j = (j + 1) & mask) {
        size_t home = slots_[j].hash & mask;
        // An entry stays when its home slot lies after the hole and no later than j, counted round
        // the end of the table. With hole 3 and j 5, home 4 stays and home 2 moves into slot 3.
        // With 16 slots, hole 15 and j 1, home 0 stays and home 14 moves.
        bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Entry{};
    --count_;
    ordered_ = false;
    return true;
}

const std::vector<uint32_t>& MapTree::order() {
    if (!ordered_) {
        order_.clear();
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].key.isNil()) order_.push_back(i);
        }
        std::sort(order_.begin(), order_.end(),
                  [this](uint32_t a, uint32_t b) { return compareKeys(slots_[a].key, slots_[b].key) < 0; });
        ordered_ = true;
    }
    return order_;
}

std::optional<int64_t> MapTree::greatestInt() {
    if (!maxKnown_) {
        anyInt_ = false;
        forEach([this](const Entry& e) {
            if (e.key.isInt() && (!anyInt_ || e.key.i > maxInt_)) {
                anyInt_ = true;
                maxInt_ = e.key.i;
            }
        });
        maxKnown_ = true;
    }
    return anyInt_ ? std::optional<int64_t>(maxInt_) : std::nullopt;
}

// ---------------------------------------------------------------------------
// VMap

VMap::VMap(Type* mapType) : Reference(mapType), slots_(8) {}

namespace {

// Maps that a map's destructor is the last owner of, destroyed by the
// outermost destructor one after another: a map nested a million deep then
// costs a million destructor calls in a row, not a million nested ones.
thread_local std::vector<VMap*>* dyingMaps = nullptr;

void dropValue(const Value& v) {
    if (v.isReference() && v.ref->refCount() == 1) {
        if (auto* map = dynamic_cast<VMap*>(v.ref)) {
            try {
                // The map is listed before its last count is given up. If push_back throws, the
                // count is still intact and the release below frees the map.
                dyingMaps->push_back(map);
                map->disown();
                return;
            } catch (...) {
                // No room to defer it: released at once, nested as before.
            }
        }
    }
    v.release();
}

}  // namespace

VMap::~VMap() {
    std::vector<VMap*> dying;
    const bool outermost = dyingMaps == nullptr;
    if (outermost) dyingMaps = &dying;
    for (const Value& v : slots_) dropValue(v);
    tree_.forEach([](const MapTree::Entry& entry) {
        dropValue(entry.key);
        dropValue(entry.value);
    });
    if (!outermost) return;
    // Each delete runs this destructor again, which finds dyingMaps set, adds its own nested maps
    // to the list and returns. The pointer may be reset only when the list is empty.
    while (!dying.empty()) {
        VMap* map = dying.back();
        dying.pop_back();
        delete map;
    }
    dyingMaps = nullptr;
}

void VMap::throwNilKey() {
    throw KernelError(QZ_ERROR_MODELER, "Values of type 'nil' are not allowed as keys in maps.");
}

Value VMap::get(const Value& key) {
    if (key.isNil()) throwNilKey();
    if (mode_ == kTreeMode) {
        const MapTree::Entry* entry = tree_.find(key);
        return entry ? entry->value : Value();
    }
    // The cast makes a negative key a huge number, so this one test rejects it too.
    if (key.isInt() && static_cast<uint64_t>(key.i) < slots_.size()) return slots_[key.i];
    return Value();
}

void VMap::switchToTree() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].isNil()) continue;
        tree_.insert(Value::integer(static_cast<int64_t>(i))).first->value = slots_[i];  // the count moves
    }
    // Frees the memory without releasing the values, whose counts now belong to the tree entries.
    slots_.releaseMemory();
    elementCount_ = 0;
    mode_ = kTreeMode;
}

void VMap::setInTree(const Value& key, const Value& value) {
    if (value.isNil()) {
        MapTree::Entry removed;
        if (!tree_.erase(key, removed)) return;
        removed.key.release();
        removed.value.release();
        return;
    }
    auto [entry, inserted] = tree_.insert(key);
    // Retained before the old value is released, since storing the value that the entry already
    // holds could otherwise destroy it in between.
    value.retain();
    Value& slot = entry->value;
    if (inserted) {
        // Counted only when added: if an equal key is present, the table keeps its own key object.
        key.retain();
    } else {
        slot.release();
    }
    slot = value;
}

void VMap::set(const Value& key, const Value& value) {
    if (key.isNil()) throwNilKey();
    ++stamp_;
    store(key, value);
}

void VMap::store(const Value& key, const Value& value) {
    if (mode_ == kTreeMode) {
        setInTree(key, value);
        return;
    }
    bool intKey = key.isInt() && key.i >= 0;
    // Removal comes before the choice of layout, so removing key 1000000 from a small array does
    // nothing instead of turning it into a tree.
    if (value.isNil()) {
        if (intKey && static_cast<uint64_t>(key.i) < slots_.size() && !slots_[key.i].isNil()) {
            slots_[key.i].release();
            slots_[key.i] = Value();
            --elementCount_;
        }
        return;
    }
    if (!intKey) {
        switchToTree();
        setInTree(key, value);
        return;
    }
    auto k = static_cast<uint64_t>(key.i);
    if (k >= slots_.size()) {
        // The array grows only if it holds at least k / 2 elements. For key 20, ten elements
        // extend it to 21 slots, while nine turn the map into a tree.
        if (static_cast<uint64_t>(elementCount_) < k / 2) {
            switchToTree();
            setInTree(key, value);
            return;
        }
        slots_.resize(k + 1);
    }
    Value& slot = slots_[k];
    value.retain();
    if (slot.isNil()) {
        ++elementCount_;
    } else {
        slot.release();
    }
    slot = value;
}

void VMap::unset(const Value& key) {
    if (key.isNil()) throwNilKey();
    ++stamp_;
    store(key, Value());
}

int64_t VMap::count() const {
    return mode_ == kTreeMode ? static_cast<int64_t>(tree_.size()) : elementCount_;
}

int64_t VMap::nextIndex() {
    if (mode_ == kArrayMode) {
        // Slots at the end may be nil, so the size is not the answer: with values at 0 and 2 in
        // eight slots, the next index is 3.
        for (size_t i = slots_.size(); i > 0; --i) {
            if (!slots_[i - 1].isNil()) return static_cast<int64_t>(i);
        }
        return 0;
    }
    std::optional<int64_t> greatest = tree_.greatestInt();
    // Negative keys count as well: if -5 is the greatest int key, the next index is -4.
    return greatest ? wrappingAdd(*greatest, 1) : 0;
}

void VMap::add(const Value& value) {
    int64_t index = nextIndex();
    ++stamp_;
    store(Value::integer(index), value);
}

VMap* VMap::keys() {
    AutoRef<VMap> result(new VMap(type()));
    ValueSlots& out = result->slots_;
    out.clear();
    if (mode_ == kArrayMode) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].isNil()) out.push_back(Value::integer(static_cast<int64_t>(i)));
        }
    } else {
        for (uint32_t e : tree_.order()) {
            tree_.entryAt(e).key.retain();
            out.push_back(tree_.entryAt(e).key);
        }
    }
    result->elementCount_ = static_cast<int32_t>(out.size());
    // Gives the result the eight slots a new map starts with. Left without slots, an empty result
    // would become a tree at key 2, since 0 < 2 / 2.
    if (out.size() < 8) out.resize(8);
    return result.detach();
}

VMap* VMap::values() {
    AutoRef<VMap> result(new VMap(type()));
    ValueSlots& out = result->slots_;
    out.clear();
    auto append = [&out](const Value& v) {
        v.retain();
        out.push_back(v);
    };
    if (mode_ == kArrayMode) {
        for (const Value& v : slots_) {
            if (!v.isNil()) append(v);
        }
    } else {
        for (uint32_t e : tree_.order()) append(tree_.entryAt(e).value);
    }
    result->elementCount_ = static_cast<int32_t>(out.size());
    if (out.size() < 8) out.resize(8);
    return result.detach();
}

VString* VMap::toString() {
    ModuleRegistry& runtime = type()->runtime();
    std::string text = "{";
    bool first = true;
    auto entry = [&](const Value& key, const Value& value) {
        if (!first) text += ", ";
        first = false;
        AutoRef<VString> k(key.toString(runtime));
        text += k->view();
        text += " : ";
        // Not expanding nested maps also stops a map that holds itself as a value from recursing
        // without end.
        if (value.hasType(type())) {
            text += "(map)";
        } else {
            AutoRef<VString> v(value.toString(runtime));
            text += v->view();
        }
    };
    if (mode_ == kArrayMode) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].isNil()) entry(Value::integer(static_cast<int64_t>(i)), slots_[i]);
        }
    } else {
        for (uint32_t e : tree_.order()) entry(tree_.entryAt(e).key, tree_.entryAt(e).value);
    }
    text += "}";
    return VString::make(runtime, text);
}

// ---------------------------------------------------------------------------
// VMapIterator

VMapIterator::VMapIterator(Type* type, VMap* map)
    : VIterator(type), map_(map), stamp_(map->stamp_), mode_(map->mode_) {}

bool VMapIterator::next() {
    VMap& map = *map_;
    // A change of layout happens inside store, whose callers move the stamp first, so mode_ still
    // matches the map once this test has passed.
    if (map.stamp_ != stamp_) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot iterate on a modified map ", stamp_, " : ", map.stamp_);
    }
    if (mode_ == VMap::kArrayMode) {
        while (position_ < map.slots_.size() && map.slots_[position_].isNil()) ++position_;
        if (position_ == map.slots_.size()) return false;
        key_ = Value::integer(static_cast<int64_t>(position_));
        value_ = map.slots_[position_++];
        return true;
    }
    const std::vector<uint32_t>& order = map.tree_.order();
    if (position_ == order.size()) return false;
    const MapTree::Entry& entry = map.tree_.entryAt(order[position_++]);
    key_ = entry.key;
    value_ = entry.value;
    return true;
}

// ---------------------------------------------------------------------------
// TMap

bool TMap::makeIterator(const Value& value, Value& out) {
    if (!value.hasType(this)) return false;
    out = Value::object(new VMapIterator(runtime().map().mapIteratorType(), value.as<VMap>()));
    return true;
}

bool TMap::link(const Value& value, Value& out) {
    VModule* solver = runtime().solver();
    return value.hasType(this) && solver && solver->toModelExpression(value, out);
}

bool TMap::indexGet(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this)) return false;
    if (key.isReference() && key.hasType(qzModule(runtime()).nodeType())) {
        // A map indexed by a model expression: AT over the map's array.
        Value array;
        if (!qzModule(runtime()).toModelExpression(container, array)) return false;
        AutoValue hold(array);
        return array.type()->indexGet(array, key, out);
    }
    out = container.as<VMap>()->get(key);
    return true;
}

bool TMap::memberGet(const Value& object, const Value& name, Value& out) {
    if (!object.hasType(this)) return false;
    Value v = object.as<VMap>()->get(name);
    // Elements come before the members of the type, so a key with the name of a member hides it.
    // The base class is asked only when the map has no such key.
    if (!v.isNil()) {
        out = v;
        return true;
    }
    return Type::memberGet(object, name, out);
}

bool TMap::getOrCreate(const Value& container, const Value& key, Value& out) {
    if (!container.hasType(this)) return false;
    VMap* map = container.as<VMap>();
    Value v = map->get(key);
    if (v.isNil()) {
        v = Value::object(new VMap(this));
        // Storing counts the new map and moves the stamp, so an iteration running over the outer
        // map fails at its next step. An existing element is returned whatever its type.
        map->set(key, v);
    }
    out = v;
    return true;
}

bool TMap::memberGetForUpdate(const Value& object, const Value& name, Value& out) {
    return getOrCreate(object, name, out);
}

bool TMap::indexGetForUpdate(const Value& container, const Value& key, Value& out) {
    return getOrCreate(container, key, out);
}

bool TMap::memberSet(const Value& object, const Value& name, const Value& value) {
    if (!object.hasType(this)) return false;
    object.as<VMap>()->set(name, value);
    return true;
}

bool TMap::indexSet(const Value& container, const Value& key, const Value& value) {
    return memberSet(container, key, value);
}

}  // namespace tarvek::qzp
