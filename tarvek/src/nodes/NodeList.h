#pragma once

#include <cstdint>
#include <vector>

#include "nodes/Node.h"

namespace tarvek {

// Count and change interface of the list-valued and array-valued nodes. A
// node that knows an operand to be a list or an array (its kind says so)
// reaches it by casting the operand's Node to NodeList<T>.
class NodeCountable {
public:
    virtual ~NodeCountable() = default;
    // Committed number of elements.
    virtual int64_t size(Dag& dag, uint32_t i) = 0;
    // Tentative number of elements.
    virtual int64_t tSize(Dag& dag, uint32_t i) = 0;
    // Positions changed by the current move, null when the node keeps none.
    virtual const std::vector<uint32_t>* modifiedIndices(Dag& dag, uint32_t i) = 0;
};

// A node whose tentative elements can be iterated, one iteration at a time
// per node object (each thread has its own).
template <typename T>
class NodeIterable : public Node {
public:
    // Starts an iteration over the tentative elements.
    virtual void begin(Dag& dag, uint32_t i) = 0;
    // True while an element remains.
    virtual bool hasNext(Dag& dag, uint32_t i) = 0;
    // The current element; advances.
    virtual T next(Dag& dag, uint32_t i) = 0;
};

// Lists and arrays: elements addressed by position. Reads outside the
// sequence answer -1 (-1.0 for doubles), an undefined position the
// undefined value of T.
template <typename T>
class NodeList : public NodeCountable, public NodeIterable<T> {
public:
    // Committed element at position p.
    virtual T value(Dag& dag, uint32_t i, int64_t p) = 0;
    // Tentative element at position p.
    virtual T tValue(Dag& dag, uint32_t i, int64_t p) = 0;

    // Iteration over the tentative elements at positions 0 .. tSize - 1.
    void begin(Dag&, uint32_t) override { cursor = 0; }
    bool hasNext(Dag& dag, uint32_t i) override { return static_cast<int64_t>(cursor) < this->tSize(dag, i); }
    T next(Dag& dag, uint32_t i) override { return tValue(dag, i, cursor++); }

    uint32_t cursor = 0;
};

// The list node behind a node object known to hold a list or an array of
// element type T.
template <typename T>
NodeList<T>& asList(Node& node) {
    return static_cast<NodeList<T>&>(static_cast<NodeIterable<T>&>(node));
}

}  // namespace tarvek
