// Machinery shared by the benchmark programs: a count of every heap
// allocation of the process, the walk of moves on a Dag with its commit
// schedule, runners that time a walk on this thread or on several threads,
// and the printing of figure tables.
//
// It replaces the global operator new and operator delete, so each program
// (one source file) includes it exactly once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "ExitOnError.h"
#include "api/qzapi.h"
#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "search/Transaction.h"

namespace bench {

inline std::atomic<uint64_t> gAllocations{0};

// Heap allocations made by the whole process so far.
inline uint64_t allocationCount() { return gAllocations.load(); }

}  // namespace bench

// --- Allocation counting: every operator new of the process goes through here.
// The replacements pair malloc with free, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    bench::gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace bench {

// Peak resident memory of the process in MiB (VmHWM), 0 when unknown.
inline double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// One evaluation state per thread over a closed graph, each with its own
// solution under a shared root.
class ThreadDags {
public:
    ThreadDags(const tarvek::DagFixedFields& graph, uint32_t count) : root_(graph) {
        for (uint32_t k = 0; k < count; ++k) {
            // The root owns the solution.
            dags_.push_back(std::make_unique<tarvek::Dag>(graph, new tarvek::IncrementalSolution(root_)));
        }
    }
    // The Dags go before the root that owns their solutions.
    ~ThreadDags() { dags_.clear(); }
    ThreadDags(const ThreadDags&) = delete;
    ThreadDags& operator=(const ThreadDags&) = delete;

    tarvek::Dag& operator[](uint32_t k) { return *dags_[k]; }
    uint32_t size() const { return static_cast<uint32_t>(dags_.size()); }

    // Whether every Dag is correctly committed (stops at the first that is not).
    bool allCorrectlyCommitted() {
        for (auto& dag : dags_)
            if (!dag->isCorrectlyCommitted()) return false;
        return true;
    }

private:
    tarvek::RootSolution root_;
    std::vector<std::unique_ptr<tarvek::Dag>> dags_;
};

// Makes `moves` moves on the Dag. A move applies change(dag, seed), then
// propagates to the last level; one move in ten (m % 10 == 0) is committed
// unless rollbackOnly, the others are rolled back. Every thousandth move the
// commit also commits the transaction, making the walk the thread's solution
// as an improving heuristic would.
template <class Change>
void runMoves(tarvek::Dag& dag, uint64_t moves, uint32_t& seed, bool rollbackOnly, const Change& change) {
    for (uint64_t m = 0; m < moves; ++m) {
        change(dag, seed);
        dag.propagate(-1);
        if (!rollbackOnly && m % 10 == 0) {
            dag.commit();
            if (m % 1000 == 0) dag.transaction().commit();
        } else {
            dag.rollback();
        }
    }
}

struct MoveFigures {
    double movesPerSecond;  // per thread: the mean over the threads
    double allocationsPerMove;
};

// Times walk(), which makes `moves` moves, on this thread.
template <class Walk>
MoveFigures measureHere(uint64_t moves, const Walk& walk) {
    const uint64_t before = allocationCount();
    const auto start = std::chrono::steady_clock::now();
    walk();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t allocations = allocationCount() - before;
    return {static_cast<double>(moves) / seconds, static_cast<double>(allocations) / static_cast<double>(moves)};
}

// Runs walk(k) for k in [0, count) on threads of their own, each making
// `moves` moves and timed on its thread.
template <class Walk>
MoveFigures measureThreads(uint32_t count, uint64_t moves, const Walk& walk) {
    std::vector<double> seconds(count);
    std::vector<std::thread> workers;
    workers.reserve(count);
    const uint64_t before = allocationCount();
    for (uint32_t k = 0; k < count; ++k) {
        workers.emplace_back([&walk, &seconds, k] {
            const auto start = std::chrono::steady_clock::now();
            walk(k);
            seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    }
    for (std::thread& worker : workers) worker.join();
    // std::thread itself allocates its state once per thread.
    const double allocations = static_cast<double>(allocationCount() - before) - count;
    double rate = 0;
    for (double s : seconds) rate += static_cast<double>(moves) / s;
    return {rate / count, std::max(0.0, allocations) / static_cast<double>(moves * count)};
}

// A table printed row by row under a header of column titles. Numbers are
// right-aligned with a fixed count of decimals; text is left-aligned.
class Table {
public:
    static constexpr int kText = -1;
    struct Column {
        const char* title;
        int decimals = 0;  // digits after the point, or kText
    };
    struct Cell {
        template <class Number>
            requires std::is_arithmetic_v<Number>
        Cell(Number value) : number(static_cast<double>(value)) {}
        Cell(const char* value) : text(value) {}
        double number = 0;
        const char* text = nullptr;
    };

    Table(std::initializer_list<Column> columns) : columns_(columns) {}

    void printHeader() const {
        for (size_t c = 0; c < columns_.size(); ++c)
            std::printf(columns_[c].decimals == kText ? "%s%-*s" : "%s%*s", c == 0 ? "" : "  ", width(c),
                        columns_[c].title);
        std::printf("\n");
    }

    // Prints one cell a column, in the order of the columns.
    void printRow(std::initializer_list<Cell> cells) const {
        size_t c = 0;
        for (const Cell& cell : cells) {
            const char* gap = c == 0 ? "" : "  ";
            if (cell.text)
                std::printf("%s%-*s", gap, width(c), cell.text);
            else
                std::printf("%s%*.*f", gap, width(c), std::max(columns_[c].decimals, 0), cell.number);
            ++c;
        }
        std::printf("\n");
    }

private:
    // At least as wide as the title, with room for 8-digit figures; a text
    // column at the end of the line is not padded.
    int width(size_t c) const {
        if (columns_[c].decimals == kText && c + 1 == columns_.size()) return 0;
        return std::max(static_cast<int>(std::strlen(columns_[c].title)), 10);
    }

    std::vector<Column> columns_;
};

// Measures the walk made of `change` on 1, 2, 4 and 8 of the Dags (each
// thread on its own Dag, with the seed 7919 * (k + 1)), first with one move
// in ten committed, then with every move rolled back, and prints a row per
// thread count: the mean moves per second per thread of each, and the larger
// of their allocations per move.
template <class Change>
void printThreadTable(ThreadDags& dags, uint64_t moves, const Change& change) {
    const Table table{{"threads"},
                      {"moves/s/thread (1 in 10 committed)"},
                      {"rolled-back moves/s/thread"},
                      {"allocations/move", 4}};
    table.printHeader();
    for (uint32_t count : {1u, 2u, 4u, 8u}) {
        if (count > dags.size()) break;
        MoveFigures figures[2];
        for (bool rollbackOnly : {false, true}) {
            figures[rollbackOnly] = measureThreads(count, moves, [&](uint32_t k) {
                uint32_t seed = 7919u * (k + 1);
                runMoves(dags[k], moves, seed, rollbackOnly, change);
            });
        }
        table.printRow({count, figures[0].movesPerSecond, figures[1].movesPerSecond,
                        std::max(figures[0].allocationsPerMove, figures[1].allocationsPerMove)});
    }
}

}  // namespace bench
