/*
 * Expands the kind list into a name table and a value-type table, both indexed by the kind byte
 * after a range check.
 */
#include "kernel/NodeKind.h"

#include "kernel/KernelError.h"

namespace tarvek {

namespace {

// Entries go by row order, not by code, so a row in the wrong place would give another kind's
// name.
constexpr const char* kKindNames[kNodeKindCount] = {
#define TARVEK_NODE_KIND_NAME(code, id, name, type, facts) name,
    TARVEK_NODE_KINDS(TARVEK_NODE_KIND_NAME)
#undef TARVEK_NODE_KIND_NAME
};

constexpr NodeValueType kKindTypes[kNodeKindCount] = {
#define TARVEK_NODE_KIND_TYPE(code, id, name, type, facts) type,
    TARVEK_NODE_KINDS(TARVEK_NODE_KIND_TYPE)
#undef TARVEK_NODE_KIND_TYPE
};

// The table must list every kind once, in order.
#define TARVEK_NODE_KIND_CHECK(code, id, name, type, facts) static_assert(kind##id == code);
TARVEK_NODE_KINDS(TARVEK_NODE_KIND_CHECK)
#undef TARVEK_NODE_KIND_CHECK
static_assert(kindDoubleFunCall + 1 == kNodeKindCount);

// Takes 32 bits, so the kind is streamed as digits; a uint8_t would print as a character.
[[noreturn]] void unknownKind(uint32_t kind) {
    throw kernelError(QZ_ERROR_INTERNAL, "Unknown node type ", kind);
}

}  // namespace

const char* nodeKindName(uint32_t kind) {
    if (kind >= kNodeKindCount) unknownKind(kind);
    return kKindNames[kind];
}

NodeValueType nodeKindValueType(uint32_t kind) {
    if (kind >= kNodeKindCount) unknownKind(kind);
    return kKindTypes[kind];
}

}  // namespace tarvek
