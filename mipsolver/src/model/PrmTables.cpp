/*
 * Builds the parameter tables and information tables from macro lists that yield one row per item.
 * Parameter entries are stored at their own index, so a lookup by index needs no search, while the
 * name functions scan the default rows. SetDefaults sizes a parameter table and must come before
 * values are copied into it, since copying never makes a table grow.
 */
#include "model/PrmTables.h"

#include <algorithm>
#include <cfloat>

namespace mipsolver {
namespace {

struct IntDefault {
    int32_t index;
    const char* name;
    int32_t domain;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
};

struct DbDefault {
    int32_t index;
    const char* name;
    double defaultValue;
    double minimum;
    double maximum;
};

// The name is pasted behind the prefix, so a row called LogLevel is named "VnlPrmIntLogLevel".
#define MIP_PRM_INT_ROW(index, name, domain, def, lo, hi) {index, "VnlPrmInt" #name, domain, def, lo, hi},
constexpr IntDefault kIntDefaults[] = {MIP_PRM_INT_TABLE(MIP_PRM_INT_ROW)};
#undef MIP_PRM_INT_ROW
#define MIP_PRM_DB_ROW(index, name, def, lo, hi) {index, "VnlPrmDb" #name, def, lo, hi},
constexpr DbDefault kDbDefaults[] = {MIP_PRM_DB_TABLE(MIP_PRM_DB_ROW, DBL_MAX)};
#undef MIP_PRM_DB_ROW

#define MIP_INFO_NAME(index, name) "VnlInfoInt" #name,
// Names are placed by order and the row's index is ignored, so the list must run in index order
// without gaps. The closing nullptr leaves a slot without a name.
const char* const kInfoIntNames[kInfoIntCount] = {MIP_INFO_INT_TABLE(MIP_INFO_NAME) nullptr};
#undef MIP_INFO_NAME
#define MIP_INFO_NAME(index, name) "VnlInfoDb" #name,
const char* const kInfoDbNames[kInfoDbCount] = {MIP_INFO_DB_TABLE(MIP_INFO_NAME)};
#undef MIP_INFO_NAME

// Every field of the common entries but the domain, which stays the
// table's own. The copies run at every Optimize, a move's small LP
// included: field by field, the four values of an entry move as one block.
template <class Entries>
void copyValues(Entries& to, const Entries& from) {
    // Entries beyond the shorter table keep what they had.
    const size_t n = std::min(to.size(), from.size());
    for (size_t k = 0; k < n; ++k) {
        to[k].defaultValue = from[k].defaultValue;
        to[k].value = from[k].value;
        to[k].minimum = from[k].minimum;
        to[k].maximum = from[k].maximum;
    }
}

}  // namespace

// Returns null for an index that has no row.
const char* VnlPrmIntName(int32_t k) {
    for (const IntDefault& d : kIntDefaults)
        if (d.index == k) return d.name;
    return nullptr;
}

const char* VnlPrmDbName(int32_t k) {
    for (const DbDefault& d : kDbDefaults)
        if (d.index == k) return d.name;
    return nullptr;
}

// Returns a reference, so callers can write through it. Any kind other than 1, 2 or 3 means the
// default value.
int32_t& PrmIntEntry::Field(int32_t kind) {
    switch (kind) {
        case 1: return value;
        case 2: return minimum;
        case 3: return maximum;
        default: return defaultValue;
    }
}

double& PrmDbEntry::Field(int32_t kind) {
    switch (kind) {
        case 1: return value;
        case 2: return minimum;
        case 3: return maximum;
        default: return defaultValue;
    }
}

void PrmIntTable::SetDefaults() {
    kind = VnlEnumParamInt;
    // Slots without a row keep domain -1 and zeros. The rows then overwrite theirs, with the
    // default also serving as the current value; each index must be below kPrmIntSlots, as nothing
    // checks it here.
    entries.assign(kPrmIntSlots, PrmIntEntry{-1, 0, 0, 0, 0});
    for (const IntDefault& d : kIntDefaults)
        entries[static_cast<size_t>(d.index)] = {d.domain, d.defaultValue, d.defaultValue, d.minimum, d.maximum};
}

void PrmIntTable::CopyValuesFrom(const PrmIntTable& other) { copyValues(entries, other.entries); }

// Makes the current settings the new defaults; values and limits stay.
void PrmIntTable::ValuesToDefaults() {
    for (PrmIntEntry& e : entries) e.defaultValue = e.value;
}

void PrmDbTable::SetDefaults() {
    kind = VnlEnumParamDb;
    entries.assign(kPrmDbSlots, PrmDbEntry{-1, 0, 0, 0, 0});
    // Rows of this table carry no domain, so it is -1 throughout.
    for (const DbDefault& d : kDbDefaults)
        entries[static_cast<size_t>(d.index)] = {-1, d.defaultValue, d.defaultValue, d.minimum, d.maximum};
}

void PrmDbTable::CopyValuesFrom(const PrmDbTable& other) { copyValues(entries, other.entries); }

void PrmDbTable::ValuesToDefaults() {
    for (PrmDbEntry& e : entries) e.defaultValue = e.value;
}

template <>
void InfoTable<int64_t>::Init() {
    // Init may be called again: it replaces all entries with fresh ones.
    names = kInfoIntNames;
    entries.assign(kInfoIntCount, InfoEntry<int64_t>{});
}

template <>
void InfoTable<double>::Init() {
    names = kInfoDbNames;
    entries.assign(kInfoDbCount, InfoEntry<double>{});
}

}  // namespace mipsolver
