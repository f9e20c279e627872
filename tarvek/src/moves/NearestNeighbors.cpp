#include "moves/NearestNeighbors.h"

#include <algorithm>
#include <exception>
#include <type_traits>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "search/Random.h"
#include "structures/ListStructureInfo.h"

namespace tarvek {

template <typename T>
NearestNeighbors<T>::NearestNeighbors(const DistanceGroup& group, Dag& dag)
    : fixed_(&dag.graph()), dag_(&dag), group_(&group), limit_(group.neighborLimit), domainSize_(group.domainSize) {
    width_ = std::min(limit_, domainSize_ == 0 ? 0 : domainSize_ - 1);
    const size_t slots = static_cast<size_t>(width_) * domainSize_;
    successors_.resize(slots);
    predecessors_.resize(slots);
    successorHeads_.assign(domainSize_, Head{});
    predecessorHeads_.assign(domainSize_, Head{});
    for (uint32_t f : group.functions) {
        std::span<const uint32_t> body = fixed_->functionBody(static_cast<uint32_t>(fixed_->functions.indexOf(f)));
        // Equivalent functions have their reads at the same body positions;
        // a function where they are not list reads teaches nothing.
        if (group.firstAtPosition >= body.size() || group.secondAtPosition >= body.size()) continue;
        const uint32_t a = body[group.firstAtPosition];
        const uint32_t b = body[group.secondAtPosition];
        if (fixed_->kind[a] != kindListAt || fixed_->kind[b] != kindListAt) continue;
        reads_.push_back({f, a, b});
        dag.addFunctionListener(f, this);
    }
}

template <typename T>
NearestNeighbors<T>::~NearestNeighbors() {
    for (const Reads& r : reads_) dag_->removeFunctionListener(r.function, this);
}

template <typename T>
T NearestNeighbors<T>::cost(uint32_t f) const {
    const int64_t word = dag_->tValue(f);
    if constexpr (std::is_same_v<T, double>) {
        return fixed_->valueType[f] == valueDouble ? wordToDouble(word) : int64ToDouble(word);
    } else {
        return word;
    }
}

template <typename T>
void NearestNeighbors<T>::functionCalled(uint32_t f) {
    const Reads* reads = nullptr;
    for (const Reads& r : reads_) {
        if (r.function == f) {
            reads = &r;
            break;
        }
    }
    if (reads == nullptr) return;
    const T c = cost(f);
    int64_t x = dag_->tValue(reads->first);
    int64_t y = dag_->tValue(reads->second);
    const int64_t i = dag_->tValue(dag_->operand(reads->first, 1));
    const int64_t j = dag_->tValue(dag_->operand(reads->second, 1));
    if (i == kIntUndefined || j == kIntUndefined) return;
    if (j == wrappingAdd(i, 1)) {
        // x precedes y
    } else if (i == wrappingAdd(j, 1)) {
        std::swap(x, y);
    } else {
        return;
    }
    recordSuccessor(x, y, c);
    recordPredecessor(y, x, c);
}

template <typename T>
T NearestNeighbors<T>::probe(const Reads& reads, uint32_t x, uint32_t y) {
    const auto position = static_cast<uint32_t>(fixed_->functions.indexOf(reads.function));
    for (uint32_t node : fixed_->functionBody(position)) {
        if (node == reads.first) dag_->setTValue(node, x);
        else if (node == reads.second) dag_->setTValue(node, y);
        else dag_->node(node).evaluate(*dag_, node);
    }
    return cost(reads.function);
}

template <typename T>
void NearestNeighbors<T>::learnLink(const Reads& reads, uint32_t x, uint32_t y) {
    if (x == y) return;
    const T c = probe(reads, x, y);
    recordSuccessor(x, y, c);
    recordPredecessor(y, x, c);
}

template <typename T>
void NearestNeighbors<T>::warmUp() {
    if (warmedUp_) return;
    warmedUp_ = true;
    // A pair the walk never links may be one the function cannot evaluate
    // (an index out of a table, a rounding out of range): the probes are
    // only guidance, so such a failure ends them and the search goes on.
    try {
        probeCandidates();
    } catch (const std::exception&) {
    }
}

template <typename T>
void NearestNeighbors<T>::probeCandidates() {
    if (reads_.empty() || width_ == 0 || domainSize_ < 2) return;
    const Reads& reads = reads_.front();
    // A host function is the user's code, of unknown cost and maybe counted
    // by its caller: its calls are not spent on probes.
    const auto position = static_cast<uint32_t>(fixed_->functions.indexOf(reads.function));
    for (uint32_t node : fixed_->functionBody(position)) {
        if (fixed_->kind[node] == kindExternalEval) return;
    }
    const uint32_t n = domainSize_;
    uint64_t budget = uint64_t{kWarmUpProbes} * width_ * n;
    // A fixed generator: the warm-up does not move the thread's random state.
    uint32_t seed = 0x9e3779b9u;
    for (uint32_t a = 0; a < n; ++a) {
        for (uint32_t k = 0; k < width_; ++k) {
            learnLink(reads, a, randomChoice(seed, n));
            --budget;
        }
    }
    // Each round joins every element with the successors and predecessors of
    // its successors, and with the predecessors and successors of its
    // predecessors: near neighbours of near neighbours are likely near.
    std::vector<uint32_t> candidates;
    while (budget > 0) {
        for (uint32_t a = 0; a < n && budget > 0; ++a) {
            for (bool forward : {true, false}) {
                candidates.clear();
                const std::vector<Entry>& table = forward ? successors_ : predecessors_;
                const std::vector<Head>& heads = forward ? successorHeads_ : predecessorHeads_;
                const Entry* first = table.data() + static_cast<size_t>(a) * width_;
                for (uint32_t k = 0; k < heads[a].count; ++k) {
                    const uint32_t b = first[k].element;
                    for (const std::vector<Entry>* other : {&successors_, &predecessors_}) {
                        const std::vector<Head>& otherHeads = other == &successors_ ? successorHeads_ : predecessorHeads_;
                        const Entry* row = other->data() + static_cast<size_t>(b) * width_;
                        for (uint32_t j = 0; j < otherHeads[b].count; ++j) candidates.push_back(row[j].element);
                    }
                }
                for (uint32_t c : candidates) {
                    if (budget == 0) break;
                    if (forward) learnLink(reads, a, c);
                    else learnLink(reads, c, a);
                    --budget;
                }
            }
        }
    }
}

template <typename T>
void NearestNeighbors<T>::refreshWorst(const Entry* row, Head& head) const {
    head.anyOrdered = false;
    for (uint32_t k = 0; k < head.count; ++k) {
        const T c = row[k].cost;
        if (c != c) continue;  // NaN
        if (!head.anyOrdered || c > head.worst) head.worst = c;
        head.anyOrdered = true;
    }
}

template <typename T>
void NearestNeighbors<T>::record(std::vector<Entry>& table, std::vector<Head>& heads, int64_t a, int64_t b, T c) {
    // Elements outside the domain (an undefined read, a value past n) have
    // no row and are never a neighbour.
    if (a < 0 || b < 0 || a == b || a >= domainSize_ || b >= domainSize_ || width_ == 0) return;
    Head& head = heads[static_cast<size_t>(a)];
    // A full row changes only for a cost below one of its entries': a known
    // neighbour's stored cost is at most the worst, and a new one replaces
    // an entry that costs more than c. NaN compares below nothing.
    if (head.count == width_ && !(head.anyOrdered && c < head.worst)) return;
    Entry* row = table.data() + static_cast<size_t>(a) * width_;
    const auto element = static_cast<uint32_t>(b);
    for (uint32_t k = 0; k < head.count; ++k) {
        if (row[k].element == element) {
            if (c < row[k].cost) {
                row[k].cost = c;
                if (head.count == width_) refreshWorst(row, head);
            }
            return;
        }
    }
    if (head.count < width_) {
        row[head.count++] = {element, c};
        if (head.count == width_) refreshWorst(row, head);
        return;
    }
    uint32_t worst = width_;
    for (uint32_t k = 0; k < head.count; ++k) {
        if (row[k].cost > c && (worst == width_ || row[k].cost > row[worst].cost)) worst = k;
    }
    if (worst != width_) {
        row[worst] = {element, c};
        refreshWorst(row, head);
    }
}

template <typename T>
int64_t NearestNeighbors<T>::draw(const std::vector<Entry>& table, const std::vector<Head>& heads, uint32_t& seed,
                                  int64_t e) const {
    if (e < 0 || e >= domainSize_) return -1;
    const uint32_t count = heads[static_cast<size_t>(e)].count;
    if (count == 0) return -1;
    return table[static_cast<size_t>(e) * width_ + randomChoice(seed, count)].element;
}

template <typename T>
int64_t NearestNeighbors<T>::randomPredecessor(uint32_t& seed, int64_t y) {
    return draw(predecessors_, predecessorHeads_, seed, y);
}

template <typename T>
int64_t NearestNeighbors<T>::randomSuccessor(uint32_t& seed, int64_t x) {
    return draw(successors_, successorHeads_, seed, x);
}

template <typename T>
std::vector<typename NearestNeighbors<T>::Entry> NearestNeighbors<T>::row(const std::vector<Entry>& table,
                                                                          const std::vector<Head>& heads,
                                                                          uint32_t e) const {
    if (e >= domainSize_) return {};
    const Entry* first = table.data() + static_cast<size_t>(e) * width_;
    return std::vector<Entry>(first, first + heads[e].count);
}

template class NearestNeighbors<long long>;
template class NearestNeighbors<double>;

}  // namespace tarvek
