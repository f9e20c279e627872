/*
 * Owns the moves and flattens their rates into a list of raw pointers, so that a uniform draw over
 * it would favour moves by weight. A changed rate has no effect on the list until rebuildActive
 * runs, as the filter strategy does after each refilter.
 */
#include "search/MovePool.h"

#include <iomanip>
#include <ostream>
#include <string>

#include "kernel/KernelError.h"
#include "moves/Move.h"

namespace tarvek {

MovePool::~MovePool() {
    // Destroys the moves in the order they were added, which the vector's own destructor does not
    // promise.
    for (auto& move : moves_) move.reset();
}

void MovePool::add(std::unique_ptr<Move> move) {
    moves_.push_back(std::move(move));
    active_.clear();
}

Move& MovePool::get(uint32_t index) const {
    if (index >= moves_.size()) {
        throw KernelError(QZ_ERROR_INTERNAL,
                          "The asked move (idx " + std::to_string(index) + ") is not in the pool");
    }
    return *moves_[index];
}

void MovePool::resetStatistics() {
    for (auto& move : moves_) {
        move->rate = move->initialRate;
        move->nbAttempted = 0;
        move->nbAccepted = 0;
        move->nbRejected = 0;
        move->nbImprovements = 0;
        move->nbInfeasibles = 0;
        move->totalCost = 0.0;
    }
    rebuildActive();
}

void MovePool::rebuildActive() {
    active_.clear();
    // Rates 2, 0 and 1 for three moves give the first twice, the second not at all and the third
    // once; the length is the sum of the rates.
    for (auto& move : moves_) active_.insert(active_.end(), move->rate, move.get());
}

void MovePool::printStatistics(std::ostream& out) const {
    out << "  " << std::left << std::setw(25) << "Heur. stats" << std::right << std::setw(10) << "moves"
        << std::setw(10) << "accepted" << std::setw(10) << "improved" << std::setw(10) << "infeas" << std::setw(8)
        << "rate" << std::endl;
    for (const auto& move : moves_) {
        // The widths repeat those of the heading, so change both together; a name over 25
        // characters shifts its row.
        out << "  " << std::left << std::setw(25) << move->name() << std::right << std::setw(10) << move->nbAttempted
            << std::setw(10) << move->nbAccepted << std::setw(10) << move->nbImprovements << std::setw(10)
            << move->nbInfeasibles << std::setw(8) << move->rate << std::endl;
    }
}

}  // namespace tarvek
