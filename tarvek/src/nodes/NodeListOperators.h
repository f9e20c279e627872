#pragma once

#include <cstdint>

#include "nodes/NodeList.h"
#include "nodes/NodeValue.h"

namespace tarvek {

class NodeListVar;

// at(list, position): the tentative element at a position of a list decision
// or a function array; -1 (-1.0) outside the list, undefined (NaN) for an
// undefined position. Recomputed from the list whenever it is scheduled.
template <typename T>
class NodeListAt final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeList<T>* list_ = nullptr;
};

// count(list): the tentative length of a list decision.
class NodeListCount final : public NodeValue<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeCountable* countable_ = nullptr;
};

// index_of(list, element): the tentative position of an element, -1 when it
// is outside the domain (the undefined value included) or not in the list.
class NodeListIndexOf final : public NodeValue<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeListVar* listVar_ = nullptr;
};

extern template class NodeListAt<long long>;
extern template class NodeListAt<double>;

}  // namespace tarvek
