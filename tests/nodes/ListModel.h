#pragma once

// List decisions built by hand the way the model close builds them: the list
// node with its structure, registered as a structured node, and the shared
// readers of a fixed position, of a fixed element and of the length.

#include <cstdint>
#include <vector>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeListStructure.h"
#include "nodes/NodeListVar.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

// A list decision over the domain 0 .. n-1.
inline uint32_t addList(ModelBuilder& b, uint32_t n) {
    auto* structure = new NodeListStructure();
    std::vector<int64_t> coefficients;
    b.graph().addStructure(structure, coefficients);
    const uint32_t node = b.node(kindList, {}, coefficients);
    structure->setCollectionIndex(static_cast<int32_t>(b.graph().collectionNodes.size()));
    b.graph().collectionNodes.push_back(node);
    structure->init(static_cast<int32_t>(n), node);
    return node;
}

inline NodeListStructure& listStructure(ModelBuilder& b, uint32_t list) {
    return static_cast<NodeListStructure&>(*b.graph().structureOf(list));
}

// The shared at(list, p) of a fixed position.
inline uint32_t sharedAt(ModelBuilder& b, uint32_t list, int64_t p) {
    NodeListStructure& s = listStructure(b, list);
    if (s.atNode(p) != -1) return static_cast<uint32_t>(s.atNode(p));
    const uint32_t node = b.node(kindListAt, {list, b.constant(p)});
    s.setAtNode(p, static_cast<int32_t>(node));
    return node;
}

// The shared index_of(list, e) of a fixed element.
inline uint32_t sharedIndexOf(ModelBuilder& b, uint32_t list, int64_t e) {
    NodeListStructure& s = listStructure(b, list);
    if (s.indexOfNode(e) != -1) return static_cast<uint32_t>(s.indexOfNode(e));
    const uint32_t node = b.node(kindIndexOf, {list, b.constant(e)});
    s.setIndexOfNode(e, static_cast<int32_t>(node));
    return node;
}

// The shared count(list).
inline uint32_t sharedCount(ModelBuilder& b, uint32_t list) {
    NodeListStructure& s = listStructure(b, list);
    if (s.countNode() == -1) s.setCountNode(static_cast<int32_t>(b.node(kindCount, {list})));
    return static_cast<uint32_t>(s.countNode());
}

inline NodeListVar& listVar(Dag& dag, uint32_t list) {
    return static_cast<NodeListVar&>(asList<long long>(dag.node(list)));
}

// Rewrites the tentative content of a list to the given elements and marks
// it changed (a move of the test, not of the search).
inline void setList(Dag& dag, uint32_t list, const std::vector<long long>& elements) {
    NodeListVar& l = listVar(dag, list);
    l.setTSize(static_cast<uint32_t>(elements.size()));
    for (uint32_t p = 0; p < elements.size(); ++p) l.setTValue(p, elements[p]);
    dag.propagation().markChanged(dag, list);
}

// The committed elements of a list.
inline std::vector<long long> committedList(Dag& dag, uint32_t list) {
    NodeListVar& l = listVar(dag, list);
    return std::vector<long long>(l.committed.begin(), l.committed.end());
}

}  // namespace tarvek::testing
