#pragma once

// Large set-covering and set-partitioning models of the shape crew-scheduling
// and fleet-assignment instances have: few rows, tens of thousands of binary
// columns that each cover a handful of rows, integral costs. Generated from a
// seed as plain data, which the LP/MIP solver's tests take as it is and
// SetModelsFlat.h writes through the flat interface, and written as an MPS
// file for a peer solver. Shared by the stop tests and the stop benchmark.
// Nothing here depends on either library.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>


namespace tarvek::testing {

// A fixed linear congruential generator: the same models on every machine.
struct SetRandom {
    uint32_t state;
    explicit SetRandom(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Uniform in [lo, hi].
    long long between(long long lo, long long hi) {
        return lo + static_cast<long long>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    double unit() { return static_cast<double>(next()) / 16777216.0; }
};

struct SetSystem {
    // Every row "covered at least once" (covering) or "exactly once"
    // (partitioning); costs minimised.
    bool partitioning = false;
    int32_t rows = 0;
    // The rows of column j are rowIndex[start[j]] .. rowIndex[start[j + 1] - 1].
    std::vector<int32_t> start{0};
    std::vector<int32_t> rowIndex;
    std::vector<long long> cost;

    int32_t columns() const { return static_cast<int32_t>(cost.size()); }
    void addColumn(const int32_t* first, const int32_t* last, long long c) {
        rowIndex.insert(rowIndex.end(), first, last);
        std::sort(rowIndex.end() - (last - first), rowIndex.end());
        start.push_back(static_cast<int32_t>(rowIndex.size()));
        cost.push_back(c);
    }
};

// m rows, n columns of 2 to 11 rows each (6.5 on average), costs 1 to 3 plus
// a quarter of the column's size; a row no column covers gets a column of
// its own at cost 10.
inline SetSystem setCovering(int32_t m, int32_t n, uint32_t seed) {
    SetSystem s;
    s.rows = m;
    SetRandom random(seed);
    std::vector<int32_t> order(static_cast<size_t>(m));
    std::iota(order.begin(), order.end(), 0);
    std::vector<char> covered(static_cast<size_t>(m), 0);
    while (s.columns() < n) {
        const int32_t k = static_cast<int32_t>(random.between(2, 11));
        for (int32_t t = 0; t < k; ++t)
            std::swap(order[static_cast<size_t>(t)], order[static_cast<size_t>(random.between(t, m - 1))]);
        for (int32_t t = 0; t < k; ++t) covered[static_cast<size_t>(order[static_cast<size_t>(t)])] = 1;
        s.addColumn(order.data(), order.data() + k, random.between(1, 3) + k / 4);
    }
    for (int32_t i = 0; i < m; ++i)
        if (!covered[static_cast<size_t>(i)]) s.addColumn(&i, &i + 1, 10);
    return s;
}

// m rows, n columns. `planted` partitions of the rows into blocks of 3 to 9
// rows come first, so that the model has solutions; every other column covers
// 3 to 10 random rows. Each row has a weight of 100 to 400; a column costs 50
// plus its rows' weights times 0.7 to 1.3, rounded, so that no planted
// partition is the optimum by construction.
inline SetSystem setPartitioning(int32_t m, int32_t n, int32_t planted, uint32_t seed) {
    SetSystem s;
    s.partitioning = true;
    s.rows = m;
    SetRandom random(seed);
    std::vector<long long> weight(static_cast<size_t>(m));
    for (long long& w : weight) w = random.between(100, 400);
    const auto costOf = [&](const int32_t* first, const int32_t* last) {
        long long sum = 0;
        for (const int32_t* r = first; r != last; ++r) sum += weight[static_cast<size_t>(*r)];
        return 50 + static_cast<long long>(static_cast<double>(sum) * (0.7 + 0.6 * random.unit()) + 0.5);
    };
    std::vector<int32_t> order(static_cast<size_t>(m));
    std::iota(order.begin(), order.end(), 0);
    const auto shuffleFirst = [&](int32_t k) {
        for (int32_t t = 0; t < k; ++t)
            std::swap(order[static_cast<size_t>(t)], order[static_cast<size_t>(random.between(t, m - 1))]);
    };
    for (int32_t p = 0; p < planted && s.columns() < n; ++p) {
        shuffleFirst(m);
        for (int32_t at = 0; at < m && s.columns() < n;) {
            const int32_t k = std::min(static_cast<int32_t>(random.between(3, 9)), m - at);
            s.addColumn(order.data() + at, order.data() + at + k, costOf(order.data() + at, order.data() + at + k));
            at += k;
        }
    }
    while (s.columns() < n) {
        const int32_t k = std::min(static_cast<int32_t>(random.between(3, 10)), m);
        shuffleFirst(k);
        s.addColumn(order.data(), order.data() + k, costOf(order.data(), order.data() + k));
    }
    return s;
}

// The model as a fixed-format MPS file (binary columns between integer
// markers, every field in its columns), for a peer solver; false when the
// file cannot be written.
inline bool writeMps(const SetSystem& s, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    // Type in columns 2-3, names in 5-12 and 15-22, the number from 25.
    const auto line = [&](const char* type, const char* a, const char* b, const char* v) {
        std::fprintf(f, " %-2s %-8s  %-8s  %s\n", type, a, b, v);
    };
    char row[16], column[16], number[32];
    const auto nameRow = [&](int32_t i) { std::snprintf(row, sizeof row, "R%d", static_cast<int>(i)); };
    const auto nameColumn = [&](int32_t j) { std::snprintf(column, sizeof column, "C%d", static_cast<int>(j)); };
    std::fprintf(f, "NAME          SETMODEL\nROWS\n N  COST\n");
    for (int32_t i = 0; i < s.rows; ++i) {
        nameRow(i);
        std::fprintf(f, " %c  %s\n", s.partitioning ? 'E' : 'G', row);
    }
    std::fprintf(f, "COLUMNS\n");
    line("", "MARKER", "'MARKER'", "'INTORG'");
    for (int32_t j = 0; j < s.columns(); ++j) {
        nameColumn(j);
        std::snprintf(number, sizeof number, "%lld", s.cost[static_cast<size_t>(j)]);
        line("", column, "COST", number);
        for (int32_t p = s.start[static_cast<size_t>(j)]; p < s.start[static_cast<size_t>(j) + 1]; ++p) {
            nameRow(s.rowIndex[static_cast<size_t>(p)]);
            line("", column, row, "1");
        }
    }
    line("", "MARKER", "'MARKER'", "'INTEND'");
    std::fprintf(f, "RHS\n");
    for (int32_t i = 0; i < s.rows; ++i) {
        nameRow(i);
        line("", "RHS", row, "1");
    }
    std::fprintf(f, "BOUNDS\n");
    for (int32_t j = 0; j < s.columns(); ++j) {
        nameColumn(j);
        line("BV", "BND", column, "");
    }
    std::fprintf(f, "ENDATA\n");
    return std::fclose(f) == 0;
}

}  // namespace tarvek::testing
