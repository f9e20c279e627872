#pragma once

// Small helpers of the cover and clique graph tests: literals written as
// (variable, sign) pairs, covers built from them, a reference cover key and
// a reading of a graph's stored covers in plain containers.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "memmanager/MemPools.h"
#include "mip/logics/CoverGraph.h"
#include "model/Env.h"

namespace mipsolver::test {

struct Lit {
    int32_t v;
    bool positive;
    friend bool operator<(const Lit& a, const Lit& b) { return std::tie(a.v, a.positive) < std::tie(b.v, b.positive); }
    friend bool operator==(const Lit& a, const Lit& b) { return a.v == b.v && a.positive == b.positive; }
};

inline Lit pos(int32_t v) { return {v, true}; }
inline Lit neg(int32_t v) { return {v, false}; }

// An environment whose work arrays cover the given number of variables.
struct LogicsWorld {
    explicit LogicsWorld(int32_t variables) : env(&root) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(static_cast<uint64_t>(variables), static_cast<uint64_t>(variables),
                                2 * static_cast<uint64_t>(variables));
    }
    RootEnv root;
    Env env;
};

// Fills the cover with the literals (sign 1 positive, 0 complemented).
inline void fill(Cover& c, std::vector<Lit> lits, int32_t capacity, int32_t row = -1) {
    std::vector<int32_t> indices, signs;
    for (const Lit& l : lits) {
        indices.push_back(l.v);
        signs.push_back(l.positive ? 1 : 0);
    }
    c.Clear();
    c.SetMembers(static_cast<int32_t>(lits.size()), indices.data(), signs.data(), capacity, row);
}

inline std::unique_ptr<Cover> makeCover(Env& env, int32_t variables, std::vector<Lit> lits, int32_t capacity,
                                        int32_t row = -1) {
    auto c = std::make_unique<Cover>(&env, variables);
    fill(*c, std::move(lits), capacity, row);
    return c;
}

inline bool addCover(CoverGraph& graph, std::vector<Lit> lits, int32_t capacity, int32_t row = -1) {
    Cover c(graph.GetEnv(), graph.GetNumVariables());
    fill(c, std::move(lits), capacity, row);
    return graph.AddCover(c);
}

// The key by its formula, written out here: members ascending (complemented
// before positive on one variable), each folding in the index, then the sign.
inline uint64_t referenceKey(std::vector<Lit> lits) {
    std::sort(lits.begin(), lits.end());
    uint64_t key = 0;
    const auto fold = [&](uint64_t value) { key ^= value + 0x9e3779b9ULL + (key << 6) + (key >> 2); };
    for (const Lit& l : lits) {
        fold(static_cast<uint64_t>(static_cast<int64_t>(l.v)));
        fold(l.positive ? 1 : 0);
    }
    return key;
}

// The literals of a cover, in member order.
inline std::vector<Lit> literalsOf(const Cover& c) {
    std::vector<Lit> lits;
    for (int32_t i = 0; i < c.GetNumMembers(); ++i) lits.push_back({c.GetMemberIndices()[i], c.IsPositive(i)});
    return lits;
}

// What a stored cover says, in plain terms.
struct StoredCover {
    std::vector<Lit> lits;
    int32_t capacity;
    int32_t row;
    friend bool operator==(const StoredCover& a, const StoredCover& b) {
        return a.lits == b.lits && a.capacity == b.capacity && a.row == b.row;
    }
};

// The stored covers by literal set.
inline std::map<std::vector<Lit>, StoredCover> storedCovers(const CoverGraph& graph) {
    std::map<std::vector<Lit>, StoredCover> out;
    for (const Cover* c : graph.GetCovers())
        if (c) out[literalsOf(*c)] = {literalsOf(*c), c->GetCapacity(), c->GetSourceRow()};
    return out;
}

inline std::set<CoverKey> setOf(const CoverKeySet& set) { return {set.begin(), set.end()}; }

// A random graph over few variables, with capacities 0 to 3 and some covers
// holding both literals of a variable.
inline void fillRandom(CoverGraph& graph, std::mt19937& random, int32_t variables, int32_t covers) {
    for (int32_t k = 0; k < covers; ++k) {
        std::vector<Lit> lits;
        std::set<Lit> used;
        const int32_t n = 2 + static_cast<int32_t>(random() % 5);
        for (int32_t i = 0; i < n; ++i) {
            const Lit l{static_cast<int32_t>(random() % variables), random() % 2 == 0};
            if (used.insert(l).second) lits.push_back(l);
        }
        addCover(graph, lits, static_cast<int32_t>(random() % 4), static_cast<int32_t>(random() % variables) - 1);
    }
}

// Counts, tight set and violated set recomputed from the fixed values.
inline void expectRecount(const CoverGraph& graph, const std::map<int32_t, double>& fixed, const std::string& where) {
    std::set<CoverKey> tight, violated;
    for (const Cover* c : graph.GetCovers()) {
        if (!c) continue;
        int32_t zeros = 0, ones = 0;
        for (const Lit& l : literalsOf(*c)) {
            const auto it = fixed.find(l.v);
            if (it == fixed.end()) continue;
            const bool one = l.positive ? it->second == 1.0 : it->second == 0.0;
            ++(one ? ones : zeros);
        }
        EXPECT_EQ(c->GetNumFixedZero(), zeros) << where;
        EXPECT_EQ(c->GetNumFixedOne(), ones) << where;
        if (zeros + ones < c->GetNumMembers() && ones == c->GetCapacity()) tight.insert(CoverGraph::EntryOf(*c));
        if (ones > c->GetCapacity()) violated.insert(CoverGraph::EntryOf(*c));
    }
    EXPECT_EQ(setOf(graph.GetTightCovers()), tight) << where;
    EXPECT_EQ(setOf(graph.GetViolatedCovers()), violated) << where;
}

}  // namespace mipsolver::test
