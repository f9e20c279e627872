#pragma once

// A knapsack constraint built by hand the way the knapsack rewriting builds
// it: the structure with its items, the knapsack node over the fixed part and
// the shared switches, one item node per item, and a Dag over a root solution
// with one incremental solution.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "preprocess/NodeKnapsackStructure.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

enum class ItemKind { Bool, Int, Double };

template <typename T>
struct ItemSpec {
    T weight;
    double profit;
    T lower = 0;
    T upper = 1;
    ItemKind kind = ItemKind::Bool;
    // An exclusive product: a private knapsack_bool switch over the item.
    bool privateSwitch = false;
    // A shared product: a boolean decision operand of the knapsack switches it.
    bool sharedSwitch = false;
};

template <typename T>
struct KnapsackModel {
    ModelBuilder b;
    NodeKnapsackStructure<T>* structure = nullptr;
    uint32_t knapsack = 0;
    int32_t fixed = -1;
    std::vector<uint32_t> itemNodes;        // by creation index
    std::vector<int32_t> switches;          // by creation index, -1 for none
    std::unique_ptr<RootSolution> root;
    IncrementalSolution* incremental = nullptr;
    std::unique_ptr<Dag> dag;

    // fixedCoefficient is used when withFixed is set: the fixed part is an
    // integer decision in [fixedLo, fixedHi], or a float decision in
    // [floatFixed->first, floatFixed->second].
    KnapsackModel(const std::vector<ItemSpec<T>>& specs, T lower, T upper, bool withFixed = false,
                  T fixedCoefficient = T{}, int64_t fixedLo = 0, int64_t fixedHi = 0,
                  std::optional<std::pair<double, double>> floatFixed = std::nullopt) {
        structure = new NodeKnapsackStructure<T>();
        structure->lower = lower;
        structure->upper = upper;
        std::vector<uint32_t> operands;
        if (withFixed) {
            fixed = static_cast<int32_t>(floatFixed ? b.floatDecision(floatFixed->first, floatFixed->second)
                                                    : b.intDecision(fixedLo, fixedHi));
            structure->fixedNode = fixed;
            structure->fixedCoefficient = fixedCoefficient;
            operands.push_back(static_cast<uint32_t>(fixed));
        }
        switches.assign(specs.size(), -1);
        for (size_t k = 0; k < specs.size(); ++k) {
            const ItemSpec<T>& s = specs[k];
            KnapsackItem<T> item;
            item.weight = s.weight;
            item.objectiveCoefficient = s.profit;
            item.lower = s.lower;
            item.upper = s.upper;
            item.isInteger = s.kind != ItemKind::Double;
            item.hasOwnSwitch = s.kind == ItemKind::Bool || s.privateSwitch;
            if (s.sharedSwitch) {
                uint32_t sw = b.boolDecision();
                item.switchNode = static_cast<int32_t>(sw);
                item.operandPosition = static_cast<int32_t>(operands.size());
                operands.push_back(sw);
                switches[k] = static_cast<int32_t>(sw);
            }
            structure->items.push_back(item);
        }
        std::vector<int64_t> coefficients;
        b.graph().addStructure(structure, coefficients);
        knapsack = b.node(std::is_same_v<T, long long> ? kindKnapsack : kindDoubleKnapsack, operands, coefficients);
        for (size_t k = 0; k < specs.size(); ++k) {
            const uint8_t kind = specs[k].kind == ItemKind::Bool  ? kindKnapsackBool
                                 : specs[k].kind == ItemKind::Int ? kindKnapsackInt
                                                                  : kindKnapsackDouble;
            uint32_t node = b.node(kind, {knapsack}, {static_cast<int64_t>(k)});
            itemNodes.push_back(node);
            structure->items[k].itemNode = static_cast<int32_t>(node);
            if (specs[k].privateSwitch) {
                uint32_t sw = b.node(kindKnapsackBool, {knapsack}, {static_cast<int64_t>(k)});
                structure->items[k].switchNode = static_cast<int32_t>(sw);
                switches[k] = static_cast<int32_t>(sw);
            }
        }
        structure->finalize(static_cast<uint32_t>(operands.size()));
        b.graph().collectionNodes.push_back(knapsack);
        structure->setCollectionIndex(0);
        b.constraint(knapsack);
        // Every item node serves the objective, so that the propagation
        // evaluates them all.
        std::vector<uint32_t> objectiveTerms;
        for (size_t k = 0; k < specs.size(); ++k)
            if (specs[k].kind != ItemKind::Double) objectiveTerms.push_back(itemNodes[k]);
        if (objectiveTerms.empty()) objectiveTerms.push_back(b.constant(0));
        b.objective(b.sum(objectiveTerms, 0));
        for (size_t k = 0; k < specs.size(); ++k)
            if (specs[k].kind == ItemKind::Double) b.constraint(itemNodes[k]);
        b.close();
        root = std::make_unique<RootSolution>(b.graph());
        incremental = new IncrementalSolution(*root);
        dag = std::make_unique<Dag>(b.graph(), incremental);
    }

    ~KnapsackModel() {
        dag.reset();
        root.reset();
    }

    NodeKnapsack<T>& node() { return static_cast<NodeKnapsack<T>&>(dag->node(knapsack)); }
    // Sorted position of the item created at index k.
    uint32_t position(uint32_t k) const { return static_cast<uint32_t>(structure->sortedPositions[k]); }
    // Tentative item value by creation index.
    T item(uint32_t k) { return node().tItemValue(position(k)); }

    // One move flipping the exclusion of the items created at the given
    // indices, propagated to the end.
    void exclude(std::initializer_list<std::pair<uint32_t, bool>> flags) {
        for (auto [k, flag] : flags) node().setExcluded(position(k), flag);
        dag->propagation().markChanged(*dag, knapsack);
        dag->propagate(-1);
    }
};

// The whole state of a knapsack node, committed side.
template <typename T>
struct KnapsackState {
    std::vector<T> values;
    std::vector<bool> flags;
    T sum{};
    int32_t left = 0;
    int32_t right = 0;

    static KnapsackState of(NodeKnapsack<T>& k) {
        KnapsackState s;
        for (uint32_t p = 0; p < k.itemCount(); ++p) {
            s.values.push_back(k.itemValue(p));
            s.flags.push_back(k.excluded(p));
        }
        s.sum = k.sum();
        s.left = k.left();
        s.right = k.right();
        return s;
    }
    bool operator==(const KnapsackState&) const = default;
};

}  // namespace tarvek::testing
