#include "search/MoveFilterStrategy.h"

#include <cmath>
#include <ostream>

#include "moves/Move.h"
#include "search/Heuristic.h"
#include "search/Random.h"

namespace tarvek {

namespace {

bool isLight(Move& move) { return move.weight() < 0.99; }

// The share of a move's attempts that were not infeasible (1 before any).
double feasibleShare(const Move& move) {
    if (move.nbAttempted == 0) return 1.0;
    if (move.nbInfeasibles >= move.nbAttempted) return 0.0;
    return static_cast<double>(move.nbAttempted - move.nbInfeasibles) / static_cast<double>(move.nbAttempted);
}

double discountedAccepted(Move& move) { return move.weight() * move.nbAccepted * feasibleShare(move); }

double discountedImprovements(Move& move) { return move.weight() * move.nbImprovements * feasibleShare(move); }

// The drawn entry of a list, or the next one with a non-zero weight in cyclic
// order (the drawn one when there is none).
Move* nonEmptyFrom(std::vector<Move*>& list, uint32_t k) {
    const auto n = static_cast<uint32_t>(list.size());
    for (uint32_t step = 0; step < n; ++step) {
        Move* m = list[(k + step) % n];
        if (m->rate != 0) return m;
    }
    return list[k];
}

}  // namespace

void GenericMoveFilterStrategy::reset() {
    lastFilterIteration = 0;
    scores.resize(heuristic->movePool->size());
}

void GenericMoveFilterStrategy::refresh() {
    if (heuristic->nbIterations >= lastFilterIteration + period) {
        refilter();
        if (exploration) explore();
        heuristic->movePool->rebuildActive();
        lastFilterIteration = heuristic->nbIterations;
    }
}

void GenericMoveFilterStrategy::explore() {
    std::vector<Move*> zero;
    double w = 0;
    Move* heaviest = nullptr;
    for (const auto& move : heuristic->movePool->moves()) {
        if (move->rate == 0) {
            zero.push_back(move.get());
            w += move->weight();
        } else if (heaviest == nullptr || move->rate > heaviest->rate) {
            heaviest = move.get();
        }
    }
    // Every weight at 0 leaves nobody to take the unit from: nothing to do.
    if (zero.empty() || heaviest == nullptr) return;
    const auto r = static_cast<float>(randomUnit(*heuristic->seed));
    double c = 0;
    for (Move* z : zero) {
        c += z->weight() / w;
        if (c >= r) {
            z->rate = 1;
            heaviest->rate -= 1;
            return;
        }
    }
}

void GenericMoveFilterStrategy::print(std::ostream& out) const {
    out << "move filter exploration enabled: " << (exploration ? "yes" : "no") << std::endl;
    out << "move filter period: " << period << std::endl;
}

void MoveFilterStrategy::refilter() {
    normalReceivers.clear();
    normalDonors.clear();
    lightReceivers.clear();
    lightDonors.clear();
    const auto& moves = heuristic->movePool->moves();
    scores.resize(moves.size());
    // Each move's accepted and improving attempts, weighted by the share of
    // its attempts that were feasible, and their totals; a move's score takes
    // its share of these totals. Raw counts over totals discounted by the
    // failures would let a move's own failures shrink the totals and not its
    // counts: a move that improved early and then keeps failing (a gradient
    // move at a local minimum) would gain weight with each failure.
    double improved = 0;
    double accepted = 0;
    for (const auto& move : moves) {
        improved += discountedImprovements(*move);
        accepted += discountedAccepted(*move);
    }
    double total = 0;
    uint64_t totalRate = 0;
    uint64_t lightRate = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        Move& move = *moves[i];
        const double weight = move.weight();
        double score;
        if (move.nbAttempted != 0 &&
            static_cast<double>(move.nbInfeasibles) / move.nbAttempted > maxInfeasibleRatio) {
            score = 0;
        } else if (accepted * improved == 0) {
            score = weight;
        } else {
            score = weight + 10 * discountedAccepted(move) / accepted + 30 * discountedImprovements(move) / improved;
        }
        scores[i] = score;
        total += score;
        totalRate += move.rate;
        if (isLight(move)) lightRate += move.rate;
    }
    // Every score 0 (every move almost always infeasible) says nothing about
    // which move is better: the weights stay as they are.
    if (!(total > 0)) return;
    for (size_t i = 0; i < moves.size(); ++i) {
        Move& move = *moves[i];
        uint64_t target = static_cast<uint64_t>(scores[i] / total * static_cast<double>(totalRate));
        if (target == 0 && move.nbAccepted > 0) target = 1;
        const bool light = isLight(move);
        if (target > move.rate) (light ? lightReceivers : normalReceivers).push_back(&move);
        if (target < move.rate) (light ? lightDonors : normalDonors).push_back(&move);
    }
    int64_t budget = static_cast<int64_t>(std::floor((1 - minNormalShare) * static_cast<double>(totalRate) + 1e-6)) -
                     static_cast<int64_t>(lightRate);
    if (budget > 10) budget = 10;
    transfer(budget);
}

void MoveFilterStrategy::transfer(int64_t budget) {
    uint32_t& seed = *heuristic->seed;
    size_t transfers = normalDonors.size() + lightDonors.size();
    if (transfers == 0 || (normalReceivers.empty() && lightReceivers.empty()) ||
        (budget <= 0 && normalReceivers.empty())) {
        return;
    }
    while (transfers > 0) {
        Move* donor;
        if (normalReceivers.empty() && budget <= 0) {
            if (lightDonors.empty()) return;
            donor = nonEmptyFrom(lightDonors, randomChoice(seed, static_cast<uint32_t>(lightDonors.size())));
        } else {
            const auto k = randomChoice(seed, static_cast<uint32_t>(normalDonors.size() + lightDonors.size()));
            donor = k < normalDonors.size()
                        ? nonEmptyFrom(normalDonors, k)
                        : nonEmptyFrom(lightDonors, static_cast<uint32_t>(k - normalDonors.size()));
        }
        if (donor->rate == 0) return;
        const bool donorLight = isLight(*donor);
        Move* receiver;
        if (budget == 0 && !donorLight) {
            if (normalReceivers.empty()) return;
            receiver = normalReceivers[randomChoice(seed, static_cast<uint32_t>(normalReceivers.size()))];
        } else {
            const auto k = randomChoice(seed, static_cast<uint32_t>(normalReceivers.size() + lightReceivers.size()));
            receiver = k < normalReceivers.size() ? normalReceivers[k] : lightReceivers[k - normalReceivers.size()];
        }
        donor->rate -= 1;
        receiver->rate += 1;
        --transfers;
        const bool receiverLight = isLight(*receiver);
        if (receiverLight && !donorLight) --budget;
        if (!receiverLight && donorLight) ++budget;
    }
}

}  // namespace tarvek
