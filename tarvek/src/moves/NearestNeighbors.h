#pragma once

#include <cstdint>
#include <vector>

#include "nodes/FunctionListener.h"

namespace tarvek {

class Dag;
class DagFixedFields;
struct DistanceGroup;

// The read side of a nearest-neighbour learner: a remembered neighbour of an
// element, drawn from the thread's generator.
class NearestNeighborsPicker {
public:
    virtual ~NearestNeighborsPicker() = default;
    // An element seen right before y, -1 when none is known (or y lies
    // outside the domain).
    virtual int64_t randomPredecessor(uint32_t& seed, int64_t y) = 0;
    // An element seen right after x, -1 when none is known.
    virtual int64_t randomSuccessor(uint32_t& seed, int64_t x) = 0;
};

// Learns, from every evaluation of a group of cost functions that read a
// list at two consecutive positions, the few elements seen right after
// (successors) and right before (predecessors) each element at the smallest
// cost. Tentative evaluations teach too, so rejected moves also feed it.
// The rows live in one flat table of limit slots per element, so learning
// never allocates; beside the table, each row's count and, once full, its
// costliest entry, so that a link costlier than every remembered one (most
// links, once the rows have filled) is turned away without reading the row.
// T is the cost type (long long or double).
template <typename T>
class NearestNeighbors final : public FunctionListener, public NearestNeighborsPicker {
public:
    struct Entry {
        uint32_t element;
        T cost;
    };

    // Sizes the tables and registers with the Dag as a listener of every
    // function of the group; the learner must not move afterwards.
    NearestNeighbors(const DistanceGroup& group, Dag& dag);
    ~NearestNeighbors() override;
    NearestNeighbors(const NearestNeighbors&) = delete;
    NearestNeighbors& operator=(const NearestNeighbors&) = delete;

    void functionCalled(uint32_t functionNode) override;
    int64_t randomPredecessor(uint32_t& seed, int64_t y) override;
    int64_t randomSuccessor(uint32_t& seed, int64_t x) override;

    // Keeps neighbour b of a at cost c in a's row of the table: a smaller
    // cost for a known neighbour, a new entry while the row has room, else
    // in place of the costliest entry that costs more than c.
    void recordSuccessor(int64_t a, int64_t b, T c) { record(successors_, successorHeads_, a, b, c); }
    void recordPredecessor(int64_t a, int64_t b, T c) { record(predecessors_, predecessorHeads_, a, b, c); }

    // Fills the tables before their first use by probing the group's cost
    // function on candidate pairs (NN-descent: random pairs, then the
    // neighbours of each element's neighbours), at most kWarmUpProbes per
    // table slot; later calls do nothing, and so does a function that calls
    // the host. Guided moves then draw near neighbours from the start
    // instead of the links a random tour shows.
    void warmUp();
    bool warmedUp() const { return warmedUp_; }
    static constexpr uint32_t kWarmUpProbes = 48;

    // The remembered neighbours of element e, in row order.
    std::vector<Entry> successorsOf(uint32_t e) const { return row(successors_, successorHeads_, e); }
    std::vector<Entry> predecessorsOf(uint32_t e) const { return row(predecessors_, predecessorHeads_, e); }

    const DistanceGroup& group() const { return *group_; }
    uint32_t limit() const { return limit_; }

private:
    // The two list reads of one function of the group.
    struct Reads {
        uint32_t function;
        uint32_t first;
        uint32_t second;
    };

    // A row's entry count and, when the row is full, the largest cost of its
    // entries that compare (a NaN cost is never replaced, so never counts).
    struct Head {
        uint32_t count = 0;
        bool anyOrdered = false;
        T worst{};
    };

    void record(std::vector<Entry>& table, std::vector<Head>& heads, int64_t a, int64_t b, T c);
    void refreshWorst(const Entry* row, Head& head) const;
    int64_t draw(const std::vector<Entry>& table, const std::vector<Head>& heads, uint32_t& seed, int64_t e) const;
    std::vector<Entry> row(const std::vector<Entry>& table, const std::vector<Head>& heads, uint32_t e) const;
    T cost(uint32_t f) const;
    // The cost the function gives the link x to y: its body evaluated with
    // the two list reads set to x and y (tentative values of the body only).
    T probe(const Reads& reads, uint32_t x, uint32_t y);
    // The warm-up's probes: random pairs, then rounds of neighbours of
    // neighbours, within the budget.
    void probeCandidates();
    // Probes the link x to y and records it both ways.
    void learnLink(const Reads& reads, uint32_t x, uint32_t y);

    const DagFixedFields* fixed_;
    Dag* dag_;
    const DistanceGroup* group_;
    uint32_t limit_;
    // Slots per element: the limit, but never more than the n - 1 other
    // elements a row can hold.
    uint32_t width_;
    uint32_t domainSize_;
    std::vector<Reads> reads_;
    std::vector<Entry> successors_;
    std::vector<Head> successorHeads_;
    std::vector<Entry> predecessors_;
    std::vector<Head> predecessorHeads_;
    bool warmedUp_ = false;
};

extern template class NearestNeighbors<long long>;
extern template class NearestNeighbors<double>;

}  // namespace tarvek
