// Moves per second and heap allocations per move on three collection
// workloads, after a warm-up that lets every scratch vector reach its size:
// - lists: 10 list decisions over the domain 0 .. 999 forming a partition,
//   read by shared at-nodes of positions 0 .. 49, index_of nodes of elements
//   0 .. 49 and their counts; a move swaps two elements inside a list or
//   moves an element from one list to the end of another;
// - knapsack: 1,000 boolean items of random weight and profit; a move flips
//   the exclusion of two items;
// - stock: a chain of 1,000 integer flows with bounds on every level; a move
//   changes one to three flows.
// One move in ten is committed, the others rolled back; now and then the
// transaction is committed as an improving heuristic would.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "nodes/NodeListStructure.h"
#include "nodes/NodeListVar.h"
#include "preprocess/NodeKnapsackStructure.h"
#include "preprocess/NodeStockStructure.h"
#include "search/Random.h"

namespace {

using namespace tarvek;

void close(DagFixedFields& g) {
    g.closeGraph(8);
    g.closeSearchData();
}

uint32_t addList(DagFixedFields& g, uint32_t n) {
    auto* s = new NodeListStructure();
    std::vector<int64_t> coefficients;
    g.addStructure(s, coefficients);
    const uint32_t node = g.addNode(kindList, std::span<const uint32_t>(), coefficients);
    s->setCollectionIndex(static_cast<int32_t>(g.collectionNodes.size()));
    g.collectionNodes.push_back(node);
    s->init(static_cast<int32_t>(n), node);
    return node;
}

struct World {
    DagFixedFields graph;
    std::optional<bench::ThreadDags> dags;  // one, once the graph is closed
    void start() { dags.emplace(graph, 1); }
    Dag& dag() { return (*dags)[0]; }
};

// The columns of the rows that report() prints.
const bench::Table kTable{{"workload", bench::Table::kText},
                          {"moves/s"},
                          {"allocations/move", 4},
                          {"state", bench::Table::kText}};

// Makes a tenth of `moves` moves as a warm-up, then measures `moves` moves
// and prints their row: moves per second, allocations per move and whether
// the Dag is still correctly committed.
template <class Change>
void report(const char* name, World& w, uint64_t moves, const Change& change) {
    Dag& dag = w.dag();
    uint32_t seed = 2024;
    bench::runMoves(dag, moves / 10, seed, false, change);
    const bench::MoveFigures figures =
        bench::measureHere(moves, [&] { bench::runMoves(dag, moves, seed, false, change); });
    kTable.printRow({name, figures.movesPerSecond, figures.allocationsPerMove,
                     dag.isCorrectlyCommitted() ? "consistent" : "INCONSISTENT"});
}

void listWorkload(uint64_t moves) {
    constexpr uint32_t kLists = 10;
    constexpr uint32_t kDomain = 1000;
    World w;
    DagFixedFields& g = w.graph;
    std::vector<uint32_t> lists;
    for (uint32_t k = 0; k < kLists; ++k) lists.push_back(addList(g, kDomain));
    std::vector<uint32_t> readers;
    for (uint32_t list : lists) {
        auto& s = static_cast<NodeListStructure&>(*g.structureOf(list));
        for (int64_t p = 0; p < 50; ++p) {
            const uint32_t at = g.addNode(kindListAt, {list, g.addIntConstant(p)});
            s.setAtNode(p, static_cast<int32_t>(at));
            readers.push_back(at);
            const uint32_t index = g.addNode(kindIndexOf, {list, g.addIntConstant(p)});
            s.setIndexOfNode(p, static_cast<int32_t>(index));
            readers.push_back(index);
        }
        const uint32_t count = g.addNode(kindCount, {list});
        s.setCountNode(static_cast<int32_t>(count));
        readers.push_back(count);
    }
    g.constraints.push_back(g.addNode(kindPartition, std::span<const uint32_t>(lists), std::span<const int64_t>()));
    std::vector<int64_t> zero = {0};
    g.addObjective(g.addNode(kindSum, readers, zero), 0);
    close(g);
    w.start();
    Dag& dag = w.dag();
    // Deal the elements round robin.
    for (uint32_t e = 0; e < kDomain; ++e) {
        auto& l = static_cast<NodeListVar&>(asList<long long>(dag.node(lists[e % kLists])));
        l.pushBack(e);
    }
    for (uint32_t list : lists) dag.propagation().markChanged(dag, list);
    dag.propagate(-1);
    dag.commit();
    dag.transaction().commit();
    report("lists", w, moves, [&](Dag& d, uint32_t& seed) {
        const uint32_t a = randomBelow(seed, kLists);
        auto& la = static_cast<NodeListVar&>(asList<long long>(d.node(lists[a])));
        const uint32_t na = la.tentativeSize();
        if (na == 0) return;
        if (randomCoin(seed)) {
            const uint32_t p = randomBelow(seed, na);
            const uint32_t q = randomBelow(seed, na);
            const long long x = la.tentativeAt(p);
            la.setTElement(p, la.tentativeAt(q));
            la.setTElement(q, x);
            d.propagation().markChanged(d, lists[a]);
            return;
        }
        const uint32_t b = (a + 1 + randomBelow(seed, kLists - 1)) % kLists;
        auto& lb = static_cast<NodeListVar&>(asList<long long>(d.node(lists[b])));
        const uint32_t p = randomBelow(seed, na);
        const long long x = la.tentativeAt(p);
        // Remove at p by moving the last element there, append to b.
        la.setTElement(p, la.tentativeAt(na - 1));
        la.setTSize(na - 1);
        lb.pushBack(x);
        d.propagation().markChanged(d, lists[a]);
        d.propagation().markChanged(d, lists[b]);
    });
}

void knapsackWorkload(uint64_t moves) {
    constexpr uint32_t kItems = 1000;
    World w;
    DagFixedFields& g = w.graph;
    auto* s = new NodeKnapsackStructure<long long>();
    uint32_t seed = 99;
    long long total = 0;
    for (uint32_t k = 0; k < kItems; ++k) {
        KnapsackItem<long long> item;
        item.weight = 1 + randomBelow(seed, 50);
        item.objectiveCoefficient = 1.0 + randomBelow(seed, 100);
        item.lower = 0;
        item.upper = 1;
        item.isInteger = true;
        item.hasOwnSwitch = true;
        total += item.weight;
        s->items.push_back(item);
    }
    s->lower = 0;
    s->upper = total / 3;
    std::vector<int64_t> coefficients;
    g.addStructure(s, coefficients);
    const uint32_t knapsack = g.addNode(kindKnapsack, std::span<const uint32_t>(), coefficients);
    std::vector<uint32_t> items;
    for (uint32_t k = 0; k < kItems; ++k) {
        items.push_back(g.addNode(kindKnapsackBool, {knapsack}, {static_cast<int64_t>(k)}));
        s->items[k].itemNode = static_cast<int32_t>(items.back());
    }
    s->finalize(0);
    s->setCollectionIndex(0);
    g.collectionNodes.push_back(knapsack);
    g.constraints.push_back(knapsack);
    std::vector<int64_t> zero = {0};
    g.addObjective(g.addNode(kindSum, items, zero), 1);
    close(g);
    w.start();
    report("knapsack", w, moves, [&](Dag& d, uint32_t& seed2) {
        auto& k = static_cast<NodeKnapsack<long long>&>(d.node(knapsack));
        for (int flip = 0; flip < 2; ++flip) {
            const uint32_t p = static_cast<uint32_t>(s->freeItems[randomBelow(seed2, static_cast<uint32_t>(s->freeItems.size()))]);
            k.setExcluded(p, !k.tExcluded(p));
        }
        d.propagation().markChanged(d, knapsack);
    });
}

void stockWorkload(uint64_t moves) {
    constexpr uint32_t kFlows = 1000;
    World w;
    DagFixedFields& g = w.graph;
    const uint32_t lo = g.addIntConstant(-5);
    const uint32_t hi = g.addIntConstant(5);
    std::vector<uint32_t> flows;
    for (uint32_t k = 0; k < kFlows; ++k) flows.push_back(g.addNode(kindInteger, {lo, hi}));
    auto* s = new NodeStockStructure<long long>();
    s->lowerBounds.assign(kFlows, -20);
    s->upperBounds.assign(kFlows, 20);
    s->shapeTree(kFlows);
    std::vector<int64_t> coefficients;
    g.addStructure(s, coefficients);
    const uint32_t stock = g.addNode(kindStock, flows, coefficients);
    const uint32_t total = g.addNode(kindStockInt, {stock});
    s->valueNode = static_cast<int32_t>(total);
    g.constraints.push_back(stock);
    g.addObjective(total, 0);
    g.closeGraph(8);
    for (uint32_t f : flows) {
        g.lowerBound[f] = -5;
        g.upperBound[f] = 5;
    }
    g.closeSearchData();
    w.start();
    report("stock", w, moves, [&](Dag& d, uint32_t& seed) {
        const uint32_t changes = 1 + randomBelow(seed, 3);
        for (uint32_t c = 0; c < changes; ++c) d.setDecisionValue(flows[randomBelow(seed, kFlows)], randomInRange(seed, -5, 5));
    });
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    const uint64_t moves = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 200000;
    std::printf("%llu measured moves per workload\n", static_cast<unsigned long long>(moves));
    kTable.printHeader();
    listWorkload(moves);
    knapsackWorkload(moves);
    stockWorkload(moves);
    return 0;
}
