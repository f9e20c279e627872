// The choice of the candidates of a full-probing pass, and the type a
// column keeps when both directions of a probe retype it. Full probes are
// expensive: a pass probes every candidate it knows little about or whose
// probes always concluded, and a few promising others, fewer the deeper the
// node.
#include <algorithm>
#include <cmath>

#include "heuristic/Probing.h"
#include "model/BoundKey.h"

namespace mipsolver {

namespace {

// A candidate this close to an integer has nothing to probe.
constexpr double kMinFraction = 0.0001;
// Averages below this are no yardstick.
constexpr double kNoAverage = 1e-6;
// The weights of the four inference statistics and of the seven probing
// statistics in a candidate's score: what made probes pay off before
// (infeasibilities, fixings, integer fixings, implications) weighs most.
constexpr double kInferenceWeight[4] = {0.09, 0.15, 0.06, 0.3};
constexpr double kProbeWeight[ProbeStatCount] = {2.0, 1.5, 0.3, 0.5, 0.2, 1.0, 1.0};

// One statistic s against its average a: its share of the score, and
// whether it lies above.
double term(double s, double a, double weight, int32_t& above) {
    if (s > a) ++above;
    return weight * (1.0 - 1.0 / (s / a + 1.0));
}

}  // namespace

int32_t SelectProbeCandidates(const ProbeCandidate* candidates, int32_t n, const ProbeSelection& selection,
                              IdxPair<double>* work) {
    int32_t sure = 0;
    int32_t back = n;  // the promising group fills work[back, n)
    for (int32_t i = 0; i < n; ++i) {
        const ProbeCandidate& c = candidates[i];
        if (std::min(c.fraction, 1.0 - c.fraction) <= kMinFraction || c.probedHere) continue;
        double score = 1.0;
        int32_t above = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const double a = selection.inferenceAverage[k];
            if (std::fabs(a) > kNoAverage) score += term(c.inference[k], a, kInferenceWeight[k], above);
        }
        if (c.probes > 0) {
            for (int32_t k = 0; k < ProbeStatCount; ++k) {
                const double g = selection.probeAverage[k];
                const double s = static_cast<double>(c.counts[k]) / static_cast<double>(c.probes);
                if (std::fabs(g) > kNoAverage) score += term(s, g, kProbeWeight[k], above);
            }
        }
        if (c.ranged) score *= 2.0;
        const bool promising = c.inferenceCount == 0 || c.probes == 0 || above > 0 || selection.firstRootPass;
        const double probes = static_cast<double>(c.probes);
        const double infeasible = c.probes > 0 ? static_cast<double>(c.counts[ProbeStatInfeasible]) / probes : 0.0;
        const double fixing = c.probes > 0 ? static_cast<double>(c.counts[ProbeStatFixing]) / probes : 0.0;
        if (infeasible >= probes - 1.0 || fixing >= probes - 1.0)
            work[sure++] = {i, score};
        else if (promising)
            work[--back] = {i, score};
    }
    const auto byScore = [](const IdxPair<double>& a, const IdxPair<double>& b) { return a.value > b.value; };
    std::stable_sort(work, work + sure, byScore);
    std::stable_sort(work + back, work + n, byScore);
    const int32_t promising = n - back;
    const int32_t total = sure + promising;
    int32_t m = total;
    if (!selection.firstRootPass && total > 1) {
        int32_t k = std::clamp(static_cast<int32_t>(std::floor(0.1 * total)), 2, 10);
        const double r =
            static_cast<double>(selection.depth) / (static_cast<double>(selection.maxDepth) + 1.0);
        if (r > 0.7)
            k = 1;
        else if (r > 0.4)
            k = std::min(k, 3);
        else if (r > 0.05)
            k = std::min(k, 5);
        m = std::min(std::max(k, sure), total);
    }
    // The chosen promising candidates follow the sure group; they lie at or
    // after it, so copying forward overwrites nothing still needed.
    for (int32_t q = 0; q < m - sure; ++q) work[sure + q] = work[back + q];
    return m;
}

uint8_t MergeProbedType(uint8_t t, uint8_t down, uint8_t up) {
    const bool bothBinary = down == VnlVarTypeBin && up == VnlVarTypeBin;
    if (t == VnlVarTypeBin) return t;
    if (t == VnlVarTypeInt || t == VnlVarTypeSemiInt) return bothBinary ? static_cast<uint8_t>(VnlVarTypeBin) : t;
    if (bothBinary) return VnlVarTypeBin;
    if (IsIntegerType(down) && IsIntegerType(up)) return VnlVarTypeInt;
    return t;
}

}  // namespace mipsolver
