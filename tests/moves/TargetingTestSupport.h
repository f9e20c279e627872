#pragma once

// Steps and walks of the interval visitor on a SearchState, for the targeting
// tests: where one step hands the target, and what a whole walk finds.

#include <cstdint>
#include <limits>
#include <ostream>
#include <set>
#include <tuple>

#include "kernel/ValueWord.h"
#include "moves/FindBetweenVisitor.h"
#include "MoveTestSupport.h"

namespace tarvek::testing {

inline constexpr int64_t kMinusInf = kIntMinusInfinity;
inline constexpr int64_t kPlusInf = kIntPlusInfinity;
inline const double kDoubleInf = std::numeric_limits<double>::infinity();

// The node a step hands the target to (FindBetweenVisitor::kEnd when the walk
// ended) and that target, as integers or as doubles by the node's type.
struct Handed {
    int32_t cursor = FindBetweenVisitor::kEnd;
    int64_t lo = 0;
    int64_t hi = 0;
    bool found = false;

    double loDouble() const { return wordToDouble(lo); }
    double hiDouble() const { return wordToDouble(hi); }
    bool operator<(const Handed& o) const { return std::tie(cursor, lo, hi, found) < std::tie(o.cursor, o.lo, o.hi, o.found); }
    bool operator==(const Handed& o) const = default;
};

// An ended walk keeps no target.
inline std::ostream& operator<<(std::ostream& out, const Handed& h) {
    if (h.cursor == FindBetweenVisitor::kEnd) return out << (h.found ? "{found}" : "{ended}");
    return out << "{node " << h.cursor << ": [" << h.lo << ", " << h.hi << "] or [" << h.loDouble() << ", "
               << h.hiDouble() << "]}";
}

inline Handed handed(const FindBetweenVisitor& v) {
    if (v.cursor == FindBetweenVisitor::kEnd) return {v.cursor, 0, 0, v.found};
    return {v.cursor, v.lo, v.hi, v.found};
}

// One step of the walk from node n with an integer (a double) target.
inline Handed stepInt(SearchState& s, uint32_t n, int64_t a, int64_t b) {
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.startInt(n, a, b);
    if (!v.done()) v.step();
    return handed(v);
}

inline Handed stepDouble(SearchState& s, uint32_t n, double a, double b) {
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.startDouble(n, a, b);
    if (!v.done()) v.step();
    return handed(v);
}

// Every outcome of a step over many seeds.
template <typename F>
std::set<Handed> outcomes(SearchState& s, F step) {
    std::set<Handed> all;
    for (uint32_t k = 1; k <= 64; ++k) {
        s.seed = k * 2654435761u;
        all.insert(step());
    }
    return all;
}

inline Handed to(uint32_t node, int64_t lo, int64_t hi) { return {static_cast<int32_t>(node), lo, hi, false}; }
inline Handed toDouble(uint32_t node, double lo, double hi) {
    return {static_cast<int32_t>(node), doubleToWord(lo), doubleToWord(hi), false};
}
inline Handed ended() { return {FindBetweenVisitor::kEnd, 0, 0, false}; }

// A whole walk from n with an integer target: whether it found a decision,
// which, and the decision's interval.
struct Found {
    bool found;
    uint32_t decision;
    int64_t dlo;
    int64_t dhi;
};

inline Found walkInt(SearchState& s, uint32_t n, int64_t a, int64_t b) {
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.startInt(n, a, b);
    while (!v.done()) v.step();
    return {v.found, v.decision, v.dlo, v.dhi};
}

inline Found walkDouble(SearchState& s, uint32_t n, double a, double b) {
    FindBetweenVisitor& v = s.targeting->betweenVisitor;
    v.startDouble(n, a, b);
    while (!v.done()) v.step();
    return {v.found, v.decision, v.dlo, v.dhi};
}

}  // namespace tarvek::testing
