#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvek {

class BModel;
class BSolver;

// The result of the last inconsistency computation: the expressions of the
// inconsistency core, in the order the core search delivered them. Empty
// before any computation and when no core was found.
class BInconsistency {
public:
    BInconsistency(BSolver* solver, BModel* model) : solver_(solver), model_(model) {}

    uint32_t causeCount() const { return static_cast<uint32_t>(causes_.size()); }
    uint32_t cause(uint32_t position) const { return causes_[position]; }
    const std::vector<uint32_t>& causes() const { return causes_; }
    // Replaces the whole core (each computation delivers a new one).
    void setCauses(std::vector<uint32_t> causes) { causes_ = std::move(causes); }
    void clear() { causes_.clear(); }

    // "Empty inconsistency core." or the count, " causes in inconsistency
    // core:" and one tab-indented formula per cause.
    std::string toString() const;

    BSolver* solver() const { return solver_; }

private:
    BSolver* solver_;
    BModel* model_;
    std::vector<uint32_t> causes_;
};

}  // namespace tarvek
