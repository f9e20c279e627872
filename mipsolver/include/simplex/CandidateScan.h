#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/Env.h"
#include "vector/ChunkOrder.h"

namespace mipsolver {

// The randomised partial scan by which the dual pricing objects pick the
// leaving row from their candidate list of (basis position, score) pairs.
// A draw chooses the traversal: list order for fewer than 10 candidates,
// else a ChunkOrder of 4, 10, 50 or 200 shuffled chunks walked forwards or
// backwards, so that successive scans start in different parts of the list
// without a full permutation. The walk perturbs each value by a small random
// factor and stops once the budget is spent or a threshold is passed. Random
// draws, in order: the traversal draw, 2 x chunks for the shuffle (Start),
// then those of the caller (threshold), then one per examined entry (Walk).
// No allocation: the four chunk orders are members.
class CandidateScan {
public:
    // What a walk found: the best perturbed value (0 when none was
    // positive) and its position (-1 then).
    struct Best {
        double value = 0.0;
        int32_t position = -1;
    };

    // Scan budget while the basis factor holds g nonzeros per row (steepest
    // edge and mixed pricing). A negative result means: do not scan, take the
    // heap top. g exactly 10, or not a number, gives max(2000, b / 8).
    static int64_t BudgetWithHeap(double g, int32_t b) {
        if (g < 3.0) return -1;
        if (g < 10.0) return std::max<int64_t>(500, b / 20);
        if (g > 10.0) return budgetFromFill(g, b, 500);
        return std::max<int64_t>(2000, b / 8);
    }
    // Scan budget for the pricing without a heap (approximate steepest edge).
    static int64_t BudgetWithoutHeap(double g, int32_t b) {
        if (g < 1.0) return std::max<int64_t>(2000, b / 10);
        if (g > 10.0) return budgetFromFill(g, b, 4000);
        return std::max<int64_t>(4000, b / 6);
    }

    // Draws the traversal of the b entries at items and, for a chunked one,
    // its shuffle. The entries must stay in place until the walk is over.
    void Start(Env& env, IdxPair<double>* items, int32_t b) {
        env_ = &env;
        items_ = items;
        count_ = b;
        const bool backward = env.GetRandom().NextDouble() < 0.5;
        if (b < 10)
            chunks_ = 0;
        else if (b < 100)
            chunks_ = bind(four_, backward);
        else if (b < 500)
            chunks_ = bind(ten_, backward);
        else if (b < 1000)
            chunks_ = bind(fifty_, backward);
        else
            chunks_ = bind(twoHundred_, backward);
    }

    // The number of chunks of the drawn traversal; 0 for list order.
    int32_t Chunks() const { return chunks_; }

    // Walks the drawn traversal. value(entry, isLast) gives the value of an
    // entry, isLast telling that its position is lastChoice (that entry
    // stands in with a small value and does not count against the budget).
    // Each value is multiplied by 1 + noise * u; the walk stops, once some
    // value was positive, when more than budget + 1 counted entries were
    // examined or the best value exceeds threshold. Ties keep the earlier.
    template <class Value>
    Best Walk(int64_t budget, double threshold, int32_t lastChoice, double noise, Value&& value) {
        switch (chunks_) {
            case 4: return walk(four_, budget, threshold, lastChoice, noise, value);
            case 10: return walk(ten_, budget, threshold, lastChoice, noise, value);
            case 50: return walk(fifty_, budget, threshold, lastChoice, noise, value);
            case 200: return walk(twoHundred_, budget, threshold, lastChoice, noise, value);
            default: break;
        }
        ListOrder order{items_, items_ + count_};
        return walk(order, budget, threshold, lastChoice, noise, value);
    }

    // No threshold: the walk ends on the budget alone.
    static constexpr double kNoThreshold = std::numeric_limits<double>::infinity();

    // The whole choice of a pricing whose candidates also sit in a max-heap
    // (top: its position and score; b = 0 when it is empty): -1 for an empty
    // heap; the heap top, without touching lastChoice, while the factor is
    // sparse (g < 3); else the walk's best when it beats the threshold
    // top (1 + 0.02 u1)(c + 0.05 u2), the heap top otherwise. The result of
    // a walk, like -1, is stored in lastChoice.
    template <class Value>
    int32_t ChooseWithHeap(Env& env, IdxPair<double>* items, int32_t b, int32_t topPosition, double topScore, double g,
                           double c, double noise, int32_t& lastChoice, Value&& value) {
        Start(env, items, b);
        if (b == 0) return lastChoice = -1;
        const int64_t budget = BudgetWithHeap(g, b);
        if (budget < 0) return topPosition;
        LcgRandom& random = env.GetRandom();
        const double r1 = random.NextDouble();
        const double r2 = random.NextDouble();
        const double threshold = topScore * (1.0 + 0.02 * r1) * (c + 0.05 * r2);
        const Best best = Walk(budget, threshold, lastChoice, noise, value);
        return lastChoice = best.position >= 0 && best.value > threshold ? best.position : topPosition;
    }

    // The choice of a pricing without a heap: the walk's best position (-1
    // when no value was positive), always stored in lastChoice.
    template <class Value>
    int32_t ChooseWithoutHeap(Env& env, IdxPair<double>* items, int32_t b, double g, double noise,
                              int32_t& lastChoice, Value&& value) {
        Start(env, items, b);
        return lastChoice = Walk(BudgetWithoutHeap(g, b), kNoThreshold, lastChoice, noise, value).position;
    }

private:
    struct ListOrder {
        IdxPair<double>* cursor;
        IdxPair<double>* end;
        IdxPair<double>* Next() { return cursor < end ? cursor++ : nullptr; }
    };

    static int64_t budgetFromFill(double g, int32_t b, int64_t least) {
        const double t = g / 80.0 * b;
        if (t > b) return static_cast<int64_t>(b) + 1;
        return std::max<int64_t>(least, static_cast<int64_t>(t));
    }

    template <int K>
    int32_t bind(ChunkOrder<K>& order, bool backward) {
        order.env = env_;
        order.n = count_;
        order.base = items_;
        order.limit = items_ + count_;
        backward ? order.Backward() : order.Forward();
        return K;
    }

    template <class Order, class Value>
    Best walk(Order& order, int64_t budget, double threshold, int32_t lastChoice, double noise, Value& value) {
        LcgRandom& random = env_->GetRandom();
        Best best;
        int64_t counter = 0;
        for (IdxPair<double>* e = order.Next(); e; e = order.Next()) {
            const bool last = e->index == lastChoice;
            if (last) --counter;
            const double v = value(*e, last) * (1.0 + noise * random.NextDouble());
            if (v > best.value) {
                best.value = v;
                best.position = e->index;
            }
            if ((counter > budget || best.value > threshold) && best.position >= 0) break;
            ++counter;
        }
        return best;
    }

    Env* env_ = nullptr;
    IdxPair<double>* items_ = nullptr;
    int32_t count_ = 0;
    int32_t chunks_ = 0;
    ChunkOrder<4> four_;
    ChunkOrder<10> ten_;
    ChunkOrder<50> fifty_;
    ChunkOrder<200> twoHundred_;
};

}  // namespace mipsolver
