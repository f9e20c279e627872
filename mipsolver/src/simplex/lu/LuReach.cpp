// The reach of a sparse right-hand side in the graph of a triangular factor
// (Gilbert and Peierls): the nodes a solve can make nonzero, in an order in
// which to treat them. Iterative depth-first searches with explicit stacks;
// the marks are cleared at once by advancing their stamp.

#include <cmath>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lu";

// A graph whose node j has the neighbours index[start[j] .. start[j] + length[j]).
struct StoreGraph {
    const int64_t* start;
    const int32_t* length;
    const int32_t* index;
    int64_t Begin(int32_t j) const { return start[j]; }
    int64_t End(int32_t j) const { return start[j] + length[j]; }
    int32_t At(int64_t e) const { return index[e]; }
};

// Node j's neighbours are index[start[j] .. start[j + 1]) (the row copy of L).
struct StartGraph {
    const int64_t* start;
    const int32_t* index;
    int64_t Begin(int32_t j) const { return start[j]; }
    int64_t End(int32_t j) const { return start[j + 1]; }
    int32_t At(int64_t e) const { return index[e]; }
};

// Node j's neighbours are the entries of its factorisation eta (none without).
struct EtaGraph {
    const int32_t* etaOf;
    const int64_t* start;
    const int32_t* index;
    int64_t Begin(int32_t j) const { return etaOf[j] < 0 ? 0 : start[etaOf[j]]; }
    int64_t End(int32_t j) const { return etaOf[j] < 0 ? 0 : start[etaOf[j] + 1]; }
    int32_t At(int64_t e) const { return index[e]; }
};

// The work arrays of one search.
struct SearchStacks {
    SearchStacks(Env& env)
        : nodes(env, PoolRows, kFile, 6047), edges(env, PoolRows, kFile, 6052), marks(env, PoolRows, kFile, 6057) {}
    ~SearchStacks() { marks->Advance(1); }
    SmartPtr<int32_t> nodes;
    SmartPtr<int64_t> edges;
    SmartPtr<MarkArray> marks;
};

// Searches depth first from root (unmarked, with neighbours) over unmarked
// nodes. A neighbour without neighbours is marked and handed to leaf when it
// is met; any other node is marked and handed to finish once all its
// neighbours are done. A neighbour for which stop is true is not searched
// (stop marks it itself). Returns the total length of the nodes pushed. A
// node on the stack is not marked yet, which is sound on a graph without
// cycles.
template <class Graph, class Leaf, class Finish, class Stop>
int64_t depthFirst(const Graph& g, int32_t root, SearchStacks& work, Leaf&& leaf, Finish&& finish, Stop&& stop) {
    int32_t* nodes = work.nodes.Get();
    int64_t* edges = work.edges.Get();
    MarkArray& marks = *work.marks.Get();
    int32_t top = 0;
    nodes[0] = root;
    edges[0] = g.Begin(root);
    int64_t touched = g.End(root) - g.Begin(root);
    while (top >= 0) {
        const int32_t node = nodes[top];
        int64_t e = edges[top];
        const int64_t end = g.End(node);
        bool pushed = false;
        while (e < end) {
            const int32_t next = g.At(e++);
            if (marks.IsPresent(next) || stop(next)) continue;
            const int64_t length = g.End(next) - g.Begin(next);
            if (length > 0) {
                edges[top] = e;
                ++top;
                nodes[top] = next;
                edges[top] = g.Begin(next);
                touched += length;
                pushed = true;
                break;
            }
            marks.Mark(next);
            leaf(next);
        }
        if (pushed) continue;
        marks.Mark(node);
        finish(node);
        --top;
    }
    return touched;
}

constexpr auto kNoStop = [](int32_t) { return false; };

}  // namespace

int32_t Lu::reachSearch(const int64_t* starts, const int32_t* lengths, const int32_t* index, int32_t count,
                        const int32_t* input, double* x, double tol, int32_t* result, int32_t& leaves,
                        int64_t& touched) {
    const int32_t n = dim_;
    const StoreGraph g{starts, lengths, index};
    SearchStacks work(*env_);
    MarkArray& marks = *work.marks.Get();
    int32_t ordered = 0;
    leaves = 0;
    touched = 0;
    const auto leaf = [&](int32_t j) { result[n - 1 - leaves++] = j; };
    const auto finish = [&](int32_t j) { result[ordered++] = j; };
    for (int32_t p = 0; p < count; ++p) {
        const int32_t j = input[p];
        if (std::fabs(x[j]) < tol) {
            x[j] = 0.0;
            continue;
        }
        if (marks.IsPresent(j)) continue;
        if (g.End(j) == g.Begin(j)) {
            marks.Mark(j);
            leaf(j);
            continue;
        }
        touched += depthFirst(g, j, work, leaf, finish, kNoStop);
    }
    return ordered;
}

int32_t Lu::reachSearchEarlyOut(int32_t& count, int32_t* input, double* x, int32_t* result, int32_t& leaves,
                                int64_t& touched, IdxPair<double>* out, int32_t& early) {
    const int32_t n = dim_;
    const ULineStore& cs = uMatrix_.ColumnStore();
    const StoreGraph g{cs.Start(), cs.Length(), cs.Index()};
    const int32_t* inverse = rowPerm_.Inverse();
    SearchStacks work(*env_);
    MarkArray& marks = *work.marks.Get();
    int32_t ordered = 0;
    leaves = 0;
    touched = 0;
    const auto leaf = [&](int32_t j) { result[n - 1 - leaves++] = j; };
    const auto finish = [&](int32_t j) { result[ordered++] = j; };
    for (int32_t p = 0; p < count; ++p) {
        const int32_t j = input[p];
        if (inverse[j] < firstNonEmptyRow_) {
            // Nothing reaches this index: its result is final, whatever its size.
            out[early++] = {j, invPivot_[j] * x[j]};
            x[j] = 0.0;
            continue;
        }
        if (marks.IsPresent(j)) continue;
        if (g.End(j) == g.Begin(j)) {
            marks.Mark(j);
            leaf(j);
            continue;
        }
        touched += depthFirst(g, j, work, leaf, finish, kNoStop);
    }
    return ordered;
}

int32_t Lu::reachSearchSplit(int32_t& count, int32_t* input, double* x, double tol, int32_t bound,
                             int32_t* result, int32_t& leaves, int64_t& touched) {
    const int32_t n = dim_;
    const ULineStore& rs = uMatrix_.RowStore();
    const StoreGraph g{rs.Start(), rs.Length(), rs.Index()};
    const int32_t* step = rowPerm_.Inverse();
    SearchStacks work(*env_);
    SmartPtr<int32_t> collected(*env_, PoolRows, kFile, 6259);
    MarkArray& marks = *work.marks.Get();
    int32_t ordered = 0;
    int32_t beyond = 0;
    leaves = 0;
    touched = 0;
    const auto leaf = [&](int32_t j) { result[n - 1 - leaves++] = j; };
    const auto finish = [&](int32_t j) { result[ordered++] = j; };
    // Nodes at or after the bound are not searched: they are what the
    // elimination leaves, listed after the inputs that stay.
    const auto stop = [&](int32_t j) {
        if (step[j] < bound) return false;
        marks.Mark(j);
        collected[beyond++] = j;
        return true;
    };
    int32_t kept = 0;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t j = input[p];
        if (std::fabs(x[j]) < tol) {
            x[j] = 0.0;
            continue;
        }
        if (marks.IsPresent(j)) continue;
        if (step[j] >= bound) {
            marks.Mark(j);
            input[kept++] = j;
            continue;
        }
        if (g.End(j) == g.Begin(j)) {
            marks.Mark(j);
            leaf(j);
            continue;
        }
        touched += depthFirst(g, j, work, leaf, finish, stop);
    }
    for (int32_t c = 0; c < beyond; ++c) input[kept++] = collected[c];
    count = kept;
    return ordered;
}

int32_t Lu::reachSearchPairs(int32_t count, const int32_t* input, double* x, double tol, int32_t* result,
                             IdxPair<double>* out, int32_t& paired, int64_t& touched) {
    const LStorage& l = lStorage_;
    const StartGraph g{l.RowStart(), l.RowPivot()};
    const int32_t* position = l.PositionCopy();
    const int32_t limit = l.FirstFactorPosition();
    SearchStacks work(*env_);
    MarkArray& marks = *work.marks.Get();
    int32_t ordered = 0;
    touched = 0;
    // One list: leaves when met, other nodes when finished.
    const auto list = [&](int32_t j) { result[ordered++] = j; };
    for (int32_t p = 0; p < count; ++p) {
        const int32_t j = input[p];
        if (std::fabs(x[j]) < tol) {
            // The earlier stages leave such cells exactly zero.
            x[j] = 0.0;
            continue;
        }
        if (position[j] < limit) {
            out[paired++] = {j, x[j]};
            x[j] = 0.0;
            continue;
        }
        if (marks.IsPresent(j)) continue;
        if (g.End(j) == g.Begin(j)) {
            marks.Mark(j);
            list(j);
            continue;
        }
        touched += depthFirst(g, j, work, list, list, kNoStop);
    }
    return ordered;
}

int32_t Lu::reachSearchEtas(int32_t& count, int32_t* input, int32_t* result, int32_t& leaves, int64_t& touched) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    const EtaGraph g{l.EtaOfIndex(), l.EtaStart(), l.EntryIndex()};
    const int32_t* position = l.PositionCopy();
    const int32_t limit = l.FirstFactorPosition();
    SearchStacks work(*env_);
    MarkArray& marks = *work.marks.Get();
    int32_t ordered = 0;
    leaves = 0;
    touched = 0;
    const auto leaf = [&](int32_t j) { result[n - 1 - leaves++] = j; };
    const auto finish = [&](int32_t j) { result[ordered++] = j; };
    int32_t kept = 0;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t j = input[p];
        if (position[j] < limit) {
            // Neither changed nor changing anything: it stays listed.
            input[kept++] = j;
            continue;
        }
        if (marks.IsPresent(j)) continue;
        if (g.End(j) == g.Begin(j)) {
            marks.Mark(j);
            leaf(j);
            continue;
        }
        touched += depthFirst(g, j, work, leaf, finish, kNoStop);
    }
    count = kept;
    return ordered;
}

}  // namespace mipsolver
