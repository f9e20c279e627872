// The candidate and history scores of the branching selection, and the
// limits of strong branching. Every score is a weighted sum of relative terms
// (a statistic against its reference) plus a fractionality term, times a
// small random factor so that ties are broken differently across workers.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "branchselect/BranchSelector.h"
#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "numeric/LcgRandom.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// The weight of a down-side term in candidateScore; an up-side term gets kUp, half as much, so the
// same relative statistic counts twice as much on the down side.
constexpr double kDown = 1.0;
constexpr double kUp = 0.5;
// The share of the pseudo-cost weight W that goes to the central gain term and its smoothed and
// peak companions. The remaining 0.15 is split evenly over the two one-sided gain terms, 0.075 for
// each before kDown and kUp.
constexpr double kCentral = 0.85;

// Tests the magnitude, so a clearly negative reference passes as well. A NaN reference fails the
// comparison and its term is left out.
bool gated(double r, double gate) { return std::fabs(r) > gate; }

// An ungated relative term whose reference may be 0: a zero statistic against
// a zero reference tells nothing and contributes nothing.
double relativeOrZero(double x, double r) {
    // With a zero reference a positive statistic gets the full term of 1, while a zero or negative
    // one gets 0; the test is for exact zero, so a tiny reference still goes to Relative.
    if (r == 0.0) return x > 0.0 ? 1.0 : 0.0;
    return BranchSelector::Relative(x, r);
}

// Keeps a zero gain from wiping out a product of two gains: with 0 and 14 the product becomes
// 1.4e-6, so such candidates can still be ranked by their other side. A NaN also becomes 1e-7.
double floored(double v) { return v > 1e-7 ? v : 1e-7; }

// Maps a ratio from 0 upwards into [0, 1): 0 gives 0, 1 gives 0.5, 3 gives 0.75. It relies on
// SignedRatio returning positive values, which keeps the divisor above 1.
double fromRatio(double q) { return 1.0 - 1.0 / (q + 1.0); }

// What the history score of a variable at unit distance, width,
// fractionality score and locks (the branch-weight blend's score) shares with
// every other variable in one direction: the references, their gates and the
// terms that take no statistic of the variable, each computed as
// BranchSelector::historyBase computes it.
struct UnitTerms {
    // Picks the references of one direction once, so a blend over many columns pays for them a
    // single time. Any change to a term of historyBase has to be repeated here or in
    // unitHistoryBase, or the two scores drift apart.
    UnitTerms(const HistoryWeights& w, const HistoryReferences& refs, bool down, double locksRef) {
        head = 0.5 * w.branchPriority;
        pseudoCostRef = down ? refs.pseudoCostDown : refs.pseudoCostUp;
        secondaryRef = down ? refs.secondaryDown : refs.secondaryUp;
        for (int k = 0; k < 4; ++k) {
            inferenceRef[k] = down ? refs.inferenceDown[k] : refs.inferenceUp[k];
            branchLogRef[k] = down ? refs.branchLogDown[k] : refs.branchLogUp[k];
            inferenceGate[k] = gated(inferenceRef[k], 1e-10);
            branchLogGate[k] = gated(branchLogRef[k], 1e-10);
        }
        // No gate is needed for width and fractionality score: their gated value is 1 here, which
        // passes. The locks reference is a real input and therefore keeps its gate.
        width = BranchSelector::Relative(1.0, 1.0) * w.width;
        fracScore = BranchSelector::Relative(1.0, 1.0) * w.fracScore;
        locksGate = gated(locksRef, 1e-10);
        locks = BranchSelector::Relative(1.0, locksRef) * w.locks;
        // The distance term of historyBase with a distance of 1, which comes to half the weight.
        fractionality = w.fractionality * (1.0 - 1.0 / (1.0 + 1.0));
    }
    double head, pseudoCostRef, secondaryRef;
    double inferenceRef[4], branchLogRef[4];
    bool inferenceGate[4], branchLogGate[4];
    double width, fracScore;
    bool locksGate;
    double locks, fractionality;
};

// historyBase at unit distance, width, fractionality score and locks: the
// same operations in the same order, the shared terms taken ready.
double unitHistoryBase(const HistoryWeights& w, const UnitTerms& t, const double* inference,
                       const double* branchLog, double pseudoCost, double secondary) {
    // The order of the additions is part of the result: floating-point sums are not associative,
    // so regrouping them would change the last bits against historyBase. The factor 1.0 stands
    // where historyBase has the distance.
    double S = t.head - relativeOrZero(1.0 * pseudoCost, t.pseudoCostRef) * w.estimate +
               fromRatio(BranchSelector::SignedRatio(secondary, t.secondaryRef)) * w.pseudoCostRatio;
    for (int k = 0; k < 4; ++k)
        if (t.inferenceGate[k]) S += BranchSelector::Relative(inference[k], t.inferenceRef[k]) * w.inference[k];
    for (int k = 0; k < 4; ++k)
        if (t.branchLogGate[k]) S -= BranchSelector::Relative(branchLog[k], t.branchLogRef[k]) * w.branchLog[k];
    S += t.width;
    S += t.fracScore;
    if (t.locksGate) S -= t.locks;
    S += t.fractionality;
    return S;
}

// The statistics unitHistoryBase reads for one variable and direction.
struct UnitInputs {
    // All ten values have to be filled before Score is called, because both the comparison and the
    // score read every one of them.
    double pseudoCost, secondary, inference[4], branchLog[4];

    // Bit for bit, so that a NaN matches itself and -0 does not match 0.
    bool SameAs(const UnitInputs& o) const {
        // Members are compared one by one as integers. An ordinary == would make an input with a
        // NaN miss its own entry each time, and would treat 0 and -0 as one input.
        const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
        if (bits(pseudoCost) != bits(o.pseudoCost) || bits(secondary) != bits(o.secondary)) return false;
        for (int k = 0; k < 4; ++k)
            if (bits(inference[k]) != bits(o.inference[k]) || bits(branchLog[k]) != bits(o.branchLog[k]))
                return false;
        return true;
    }
};

// unitHistoryBase for the variables of one blend and one direction. The
// variables with no observation of their own read the same averages and so
// the same inputs; a score is a pure function of its inputs, so inputs equal
// bit for bit to those of a score taken before give that score back. Two
// entries: the one that has matched more often stays, the other follows the
// latest miss, so runs of observed variables do not push out the common one.
class UnitScoreMemo {
public:
    // Keeps references, not copies: the weights and terms must outlive the memo and must not
    // change while it is in use, since stored scores are not tied to them by any key.
    UnitScoreMemo(const HistoryWeights& w, const UnitTerms& t) : w_(w), t_(t) {}

    // Example with inputs A, B, A, C, C, C: A takes entry 0, B entry 1, the second A is a hit, C
    // replaces B, the next C draws level with A at one hit, and the last C has two and moves to
    // the front.
    double Score(const UnitInputs& in) {
        // The bound used_ matters: entries_ starts uninitialised, so an entry beyond it must not
        // be compared.
        for (int e = 0; e < used_; ++e) {
            if (!entries_[e].in.SameAs(in)) continue;
            ++entries_[e].hits;
            if (e == 1 && entries_[1].hits > entries_[0].hits) {
                std::swap(entries_[0], entries_[1]);
                // After the swap the matching entry is at index 0, so its score has to be read
                // from there and not from e.
                return entries_[0].score;
            }
            return entries_[e].score;
        }
        const double score = unitHistoryBase(w_, t_, in.inference, in.branchLog, in.pseudoCost, in.secondary);
        // The first miss fills entry 0 and the second entry 1; from then on each miss overwrites
        // entry 1. Entry 0 changes just through the swap above.
        Entry& slot = entries_[used_ < 2 ? used_++ : 1];
        slot.in = in;
        slot.score = score;
        // The miss that creates an entry is no hit, so a newcomer has to beat the front entry's
        // count from zero.
        slot.hits = 0;
        return score;
    }

private:
    struct Entry {
        UnitInputs in;
        double score;
        int64_t hits;
    };
    const HistoryWeights& w_;
    const UnitTerms& t_;
    Entry entries_[2];
    int used_ = 0;
};

}  // namespace

// Compares b with a across signs and returns a positive value that falls as a grows. For (a, b):
// (2, 4) gives 2, (4, 2) gives 0.5, (2, -2) gives 2 / 4 = 0.5, (-2, 2) gives 4 / 2 = 2, and (-4,
// -2) gives 2. Callers pass the statistic as a and its reference as b, so a statistic below its
// reference scores higher.
double BranchSelector::SignedRatio(double a, double b) {
    // Moves values within 0.001 of zero out to 0.001 on their own side, zero itself to the
    // positive one. The divisions below then have no zero divisor, and the sign cases cover every
    // pair of numbers.
    const auto away = [](double v) {
        if (v >= 0.0 && v < 0.001) return 0.001;
        if (v < 0.0 && v > -0.001) return -0.001;
        return v;
    };
    a = away(a);
    b = away(b);
    if (b > 0.0 && a > 0.0) return b / a;
    if (b < 0.0 && a > 0.0) return -b / (a - b);
    if (b > 0.0 && a < 0.0) return (b - a) / b;
    return a / b;
}

// Scores from estimated gains, fractional distance times pseudo-cost, whereas StrongBranchScore
// takes the gains supplied in the input and adds the terms of the dual and Farkas bounds.
double BranchSelector::HybridScore(const BranchScoreInputs& in, LcgRandom& random) const {
    return candidateScore(in, random, false);
}

double BranchSelector::StrongBranchScore(const BranchScoreInputs& in, LcgRandom& random) const {
    return candidateScore(in, random, true);
}

// Adds up the terms of one candidate, each skipped or set to a fixed value when its reference
// carries no information. It draws either one or five random numbers, depending on the references,
// so the gates also influence what later users of the same generator see.
double BranchSelector::candidateScore(const BranchScoreInputs& in, LcgRandom& random, bool strong) const {
    const BranchWeights& w = weights_;
    const double f = in.frac;
    const double m = std::min(f, 1.0 - f);
    const bool pseudoCostRule = rule_ == VnlMipBranchPseudoCost;
    // The down child moves the variable by f and the up child by 1 - f. With f = 0.3 and
    // pseudo-costs 10 and 20 the estimates are 3 and 14. The references below assume the middle
    // distance of 0.5.
    const double eDown = strong ? in.gainDown : f * in.pseudoCostDown;
    const double eUp = strong ? in.gainUp : (1.0 - f) * in.pseudoCostUp;
    const double rDown = 0.5 * in.pseudoCostDownRef;
    const double rUp = 0.5 * in.pseudoCostUpRef;
    double cand, ref;
    // The pseudo-cost rule averages the two gains, the others multiply them. Gains of 3 and 14
    // give 8.5 or 42; gains of 0 and 14 give about 7 or 1.4e-6, so the product strongly prefers
    // candidates that gain on both sides.
    if (pseudoCostRule && !strong) {
        cand = 0.5 * floored(eDown) + 0.5 * floored(eUp);
        ref = 0.5 * floored(rDown) + 0.5 * floored(rUp);
    } else {
        cand = floored(eDown) * floored(eUp);
        ref = floored(rDown) * floored(rUp);
    }
    // The weight shared by all gain terms. Strong scores keep it as configured unless the rule is
    // pseudo-cost, which takes it tenfold with either kind of gain.
    double W = w.pseudoCost;
    if (pseudoCostRule) {
        W = 10.0 * w.pseudoCost;
    } else if (!strong) {
        // When both estimates beat their half-distance references, 1.1 replaces the configured
        // weight instead of scaling it. Otherwise each side with a noticeable gain adds half a
        // percent.
        if (eDown > rDown && eUp > rUp) {
            W = 1.1;
        } else {
            if (eDown > 1e-6) W *= 1.005;
            if (eUp > 1e-6) W *= 1.005;
        }
    }
    const double P = Relative(cand, ref);
    double T;
    // All four references must be usable, since these terms take over half of the central weight.
    // If one is missing, the gain term P receives the whole of it in the other branch.
    if (gated(in.smoothedDownRef, 1e-6) && gated(in.smoothedUpRef, 1e-6) && gated(in.peakDownRef, 1e-6) &&
        gated(in.peakUpRef, 1e-6)) {
        // Drawn into named values first because the operands of a sum may be evaluated in any
        // order; drawing inside the expression could assign the numbers to different terms from
        // one build to another.
        const double r1 = random.NextDouble();
        const double r2 = random.NextDouble();
        const double r3 = random.NextDouble();
        const double r4 = random.NextDouble();
        const double A = kDown * 0.15 * kCentral * W;
        const double B = kUp * 0.15 * kCentral * W;
        T = (0.99 + 0.01 * r1) * Relative(in.smoothedDown, in.smoothedDownRef) * A +
            (0.99 + 0.01 * r2) * Relative(in.smoothedUp, in.smoothedUpRef) * B +
            (0.99 + 0.01 * r3) * Relative(in.peakDown, in.peakDownRef) * A +
            (0.99 + 0.01 * r4) * Relative(in.peakUp, in.peakUpRef) * B + 0.5 * kCentral * W * P;
    } else {
        T = kCentral * W * P;
    }
    // Comes to 0.075, so the one-sided gain terms weigh 0.075 W for down and 0.0375 W for up. They
    // compare with the full references, not with the halved ones used for P.
    const double c = 0.5 * (1.0 - kCentral);
    double S = T + relativeOrZero(eDown, in.pseudoCostDownRef) * kDown * c * W +
               relativeOrZero(eUp, in.pseudoCostUpRef) * kUp * c * W +
               fromRatio(SignedRatio(in.secondaryDown, in.secondaryDownRef)) * w.pseudoCostRatio * kDown +
               fromRatio(SignedRatio(in.secondaryUp, in.secondaryUpRef)) * w.pseudoCostRatio * kUp +
               relativeOrZero(in.branchPriority, in.branchPriorityRef) * w.branchPriority;
    if (strong) {
        if (gated(in.farkasBoundDownRef, 1e-6))
            S += Relative(in.farkasBoundDown, in.farkasBoundDownRef) * w.farkasBound * kDown;
        if (gated(in.dualBoundDownRef, 1e-6))
            S += Relative(in.dualBoundDown, in.dualBoundDownRef) * w.dualBound * kDown;
        if (gated(in.farkasBoundUpRef, 1e-6))
            S += Relative(in.farkasBoundUp, in.farkasBoundUpRef) * w.farkasBound * kUp;
        if (gated(in.dualBoundUpRef, 1e-6)) S += Relative(in.dualBoundUp, in.dualBoundUpRef) * w.dualBound * kUp;
    }
    // Both directions share one reference here, so a single gate decides for the pair.
    if (gated(in.implicationsARef, 1e-10)) {
        S += Relative(in.implicationsADown, in.implicationsARef) * w.implicationsA * kDown;
        S += Relative(in.implicationsAUp, in.implicationsARef) * w.implicationsA * kUp;
    }
    if (gated(in.implicationsBRef, 1e-10)) {
        S += Relative(in.implicationsBDown, in.implicationsBRef) * w.implicationsB * kDown;
        S += Relative(in.implicationsBUp, in.implicationsBRef) * w.implicationsB * kUp;
    }
    for (int k = 0; k < 4; ++k) {
        if (gated(in.inferenceDownRef[k], 1e-10))
            S += Relative(in.inferenceDown[k], in.inferenceDownRef[k]) * w.inference[k] * kDown;
        if (gated(in.inferenceUpRef[k], 1e-10))
            S += Relative(in.inferenceUp[k], in.inferenceUpRef[k]) * w.inference[k] * kUp;
    }
    for (int k = 0; k < 4; ++k) {
        // Failures and the depth of the last change count against the
        // candidate; its successes count for it.
        const double sign = (k == 0 || k == 3) ? -1.0 : 1.0;
        if (gated(in.branchLogDownRef[k], 1e-10))
            S += sign * Relative(in.branchLogDown[k], in.branchLogDownRef[k]) * w.branchLog[k] * kDown;
        if (gated(in.branchLogUpRef[k], 1e-10))
            S += sign * Relative(in.branchLogUp[k], in.branchLogUpRef[k]) * w.branchLog[k] * kUp;
    }
    // The arguments are swapped against the other terms: the candidate's own width is the second
    // one, and is therefore the value that has to pass the gate.
    if (gated(in.width, 1e-10)) S += Relative(in.widthRef, in.width) * w.width;
    if (gated(in.fracScoreRef, 1e-10)) S += Relative(in.fracScore, in.fracScoreRef) * w.fracScore;
    if (gated(in.locksDownRef, 1e-10)) S += Relative(in.locksDown, in.locksDownRef) * w.locks;
    if (gated(in.locksUpRef, 1e-10)) S += Relative(in.locksUp, in.locksUpRef) * w.locks;
    double fracTerm;
    // With m the distance to the nearest integer, the first rule gives 3.33 at m = 0.5 and 0.91 at
    // m = 0.1, so it favours the middle. The second gives 0 at 0.1 and -6.67 at 0.5 and favours
    // small distances; its divisor stays at 0.6 or more because m is at most 0.5.
    if (rule_ == VnlMipBranchMaxInfeasible)
        fracTerm = 10.0 * (1.0 - 1.0 / (m + 1.0));
    else if (rule_ == VnlMipBranchMinInfeasible)
        fracTerm = 10.0 * (1.0 - 1.0 / (1.1 - m));
    else
        fracTerm = w.fractionality * (1.0 - 1.0 / (m + 1.0));
    S = S + fracTerm - in.rootDistance * w.rootDistance;
    // Scales the whole sum, not just the last term, so a nearly integral candidate with a score of
    // 3 drops to 0.00003 and falls behind ordinary positive scores.
    if (m < in.nearIntegralThreshold) S *= 1e-5;
    const double r = random.NextDouble();
    return (1.0 + 0.01 * r) * S;
}

double BranchSelector::historyScore(const HistoryScoreInputs& in, LcgRandom& random) const {
    return withRandomFactor(historyBase(in), random);
}

// Kept apart from historyBase so that BlendHistoryScores can reuse stored base scores and still
// draw a fresh factor on each call. With r = 0.5 a score of 2 becomes 2.01.
double BranchSelector::withRandomFactor(double score, LcgRandom& random) {
    const double r = random.NextDouble();
    return (1.0 + 0.01 * r) * score;
}

// The part of the history score without randomness, a pure function of the inputs and the weights.
// UnitTerms and unitHistoryBase repeat it for distance 1, and the two versions must be changed
// together.
double BranchSelector::historyBase(const HistoryScoreInputs& in) const {
    const HistoryWeights& w = historyWeights_;
    const double a = in.distance;
    double S = 0.5 * w.branchPriority - relativeOrZero(a * in.pseudoCost, in.pseudoCostRef) * w.estimate +
               fromRatio(SignedRatio(in.secondary, in.secondaryRef)) * w.pseudoCostRatio;
    for (int k = 0; k < 4; ++k)
        if (gated(in.inferenceRef[k], 1e-10)) S += Relative(in.inference[k], in.inferenceRef[k]) * w.inference[k];
    for (int k = 0; k < 4; ++k)
        if (gated(in.branchLogRef[k], 1e-10)) S -= Relative(in.branchLog[k], in.branchLogRef[k]) * w.branchLog[k];
    if (gated(in.width, 1e-10)) S += Relative(in.widthRef, in.width) * w.width;
    if (gated(in.fracScoreRef, 1e-10)) S += Relative(in.fracScore, in.fracScoreRef) * w.fracScore;
    if (gated(in.locksRef, 1e-10)) S -= Relative(in.locks, in.locksRef) * w.locks;
    // Grows with the distance but stays below the weight: a distance of 1 gives half of it, 3
    // gives three quarters.
    S += w.fractionality * (1.0 - 1.0 / (a + 1.0));
    return S;
}

StrongBranchLimits BranchSelector::ComputeLimits(const StrongBranchLimitInputs& in) {
    StrongBranchLimits out;
    const bool strongRule = in.rule == VnlMipBranchStrongBranching;
    // Repeated passes shrink both candidate limits: 80 and 25 with no pass behind, 32 and 10 after
    // one, 20 and 7 after two.
    const double c = 1.0 + 1.5 * in.passes;
    int32_t Lmax = static_cast<int32_t>(std::ceil(80.0 / c));
    int32_t L = static_cast<int32_t>(std::ceil(25.0 / c));
    int32_t minTake = 2;
    int32_t maxNoImprove = in.atRoot ? 20 : 6;
    double s = 6.0;
    if (strongRule) {
        Lmax *= 5;
        L *= 5;
        minTake = 20;
        maxNoImprove *= 5;
        s = 24.0;
    }
    const int64_t K72 = in.solvedNodes, K42 = in.strongIterations, K39 = in.treeIterations;
    // Stays infinite except under the strong-branching rule or at every hundredth node (99 solved,
    // 199 solved and so on). Then it is 5% of the solved and alive nodes, held between 100 and
    // 800: 4000 nodes give 200.
    double cp = HUGE_VAL;
    if (strongRule || (K72 + 1) % 100 == 0)
        cp = std::clamp(0.05 * static_cast<double>(K72 + in.aliveNodes), 100.0, 800.0);
    int64_t budget = static_cast<int64_t>(
        std::trunc(5.0 * static_cast<double>(in.rootStrongIterations) + 2.0 * static_cast<double>(K39 - K42) + 10000.0));
    // After 20 nodes the budget is also tied to the average node. With K39 = 50000, K42 = 10000
    // and K72 = 100 a node costs 400 iterations on average, so four nodes' worth on top of K42
    // allows 11600; while diving it is 1.3 nodes' worth, 10520.
    if (K72 > 20) {
        const double t = static_cast<double>(K39 - K42) * (in.diving ? 1.3 : 4.0) / static_cast<double>(K72);
        budget = std::max<int64_t>(std::min(static_cast<int64_t>(std::ceil(t)) + K42, budget), 50);
    }
    const bool cheapRule = in.rule == VnlMipBranchMinInfeasible || in.rule == VnlMipBranchMaxInfeasible ||
                           in.rule == VnlMipBranchPseudoCost;
    // Decides whether strong branching is cut back. The two infeasibility rules do so each time,
    // the pseudo-cost rule unless it initialises at the root within the budget, and the automatic
    // and hybrid rules once the iterations spent exceed the budget. The strong-branching rule is
    // not cut back.
    bool reduce = false;
    if (in.rule == VnlMipBranchMinInfeasible || in.rule == VnlMipBranchMaxInfeasible) reduce = true;
    if (in.rule == VnlMipBranchPseudoCost) reduce = !(in.atRoot && in.strongInit && budget >= K42);
    if (in.rule == VnlMipBranchAuto || in.rule == VnlMipBranchPseudoHybrid) reduce = budget < K42;
    if (reduce) {
        if (K72 % 4 == 0) L = minTake;
        if (cheapRule) {
            L = 0;
            minTake = 0;
        }
    }
    const double K1 = static_cast<double>(in.rootIterations), K38 = static_cast<double>(in.nodeFirstIterations);
    double iterLimit;
    // Early nodes share the iterations since the root relaxation by node count alone; later ones
    // divide by the candidates too. The + 1 in each divisor keeps it above zero, also when L was
    // cut to 0.
    if (!in.atRoot) {
        if (K72 < 10)
            iterLimit = std::ceil(std::max(K38 - K1, 100.0) / static_cast<double>(K72 + 1) * 2.0);
        else
            iterLimit = std::ceil((K38 - K1) * 4.0 / static_cast<double>(K72 + 1) /
                                  static_cast<double>(std::min(in.candidates, L) + 1));
    } else if (in.rule != VnlMipBranchPseudoCost || in.strongInit) {
        // At the root this overrides a reduction of L made above, but leaves minTake as it was
        // reduced.
        L = Lmax;
        iterLimit = std::ceil(K1 * 6.0 / static_cast<double>(std::min(in.candidates, Lmax) + 1));
    } else {
        iterLimit = 0.0;
    }
    // Deeper nodes get fewer iterations: depth 10 with maxDepth 19 gives a factor of 0.7. The
    // clamp that follows lifts even a limit of 0 to 20.
    if (in.depth > 5)
        iterLimit = std::ceil((1.0 - static_cast<double>(in.depth) / static_cast<double>(in.maxDepth + 1) + 0.2) *
                              iterLimit);
    iterLimit = std::clamp(iterLimit, 20.0, 500.0);
    const double a1 =
        strongRule ? 100.0
                   : std::min(static_cast<double>(budget - K42) / static_cast<double>(K42 + 1), 1.0);
    const double a2 = (0.5 * static_cast<double>(K39) - static_cast<double>(K42)) / static_cast<double>(K42 + 1);
    // The larger of two measures of the strong-branching effort still affordable, cut to [0, 1].
    // It moves the reliability from 1 at a = 0 to s at a = 1; a = 0.5 with s = 6 gives 3.5,
    // rounded down to 3. Under the strong-branching rule a is 1, which makes 24 and then 240.
    const double a = std::clamp(std::max(a1, a2), 0.0, 1.0);
    int32_t eta = static_cast<int32_t>(std::floor(1.0 - a + a * s));
    if (strongRule) eta *= 10;
    // Comes after all rules above, so with fewer than ten candidates this replaces even the 20 of
    // the strong-branching rule or the 0 of a cheap one.
    if (in.candidates < 10) minTake = in.candidates;
    out.maxCandidatesRoot = Lmax;
    out.candidates = L;
    out.minTake = minTake;
    out.maxNoImprove = maxNoImprove;
    out.iterLimit = static_cast<int32_t>(iterLimit);
    out.budget = budget;
    out.reliability = eta;
    // A child's propagation may walk the LP's entries a few times over.
    out.workLimit = 3 * in.lpNonzeros + in.columns;
    out.recheckAge = cp;
    return out;
}

// On entry weights[i] holds a score for columns[i]; on return it holds the mean of that score and
// the two history scores. With 0.9 on entry and final scores of 2.4 and 1.2 the result is 1.5.
void BranchSelector::BlendHistoryScores(int32_t rowOffset, const int32_t* columns, int32_t count, double* weights) {
    TreeWorker& w = *worker_;
    const Inference& inference = w.GetInferences();
    const PseudoCost& pseudoCosts = w.GetPseudoCosts();
    const BranchLog& logs = w.GetBranchLogs();
    HistoryBaseCache& c = baseCache_;
    const auto n = static_cast<size_t>(count);
    // The base scores are reused while tables, revisions, weights, lock references and columns are
    // all unchanged. Bytes are compared, so a NaN does not force a refill each time. The size test
    // must precede std::equal, which would otherwise read past the stored columns.
    const bool same = c.valid && c.tables[0] == &inference && c.tables[1] == &pseudoCosts &&
                      c.tables[2] == &logs && c.revisions[0] == inference.GetRevision() &&
                      c.revisions[1] == pseudoCosts.GetRevision() && c.revisions[2] == logs.GetRevision() &&
                      std::memcmp(&c.weights, &historyWeights_, sizeof(HistoryWeights)) == 0 &&
                      std::memcmp(&c.lockDown, &lockReferenceDown_, sizeof(double)) == 0 &&
                      std::memcmp(&c.lockUp, &lockReferenceUp_, sizeof(double)) == 0 && c.positions.size() == n &&
                      c.rowOffset == rowOffset &&
                      std::equal(columns, columns + count, c.columns.begin());
    if (!same) {
        // Cleared before anything is overwritten and set again as the last step, so an exception
        // during the refill cannot leave a half-filled cache marked valid.
        c.valid = false;
        c.columns.assign(columns, columns + count);
        c.positions.resize(n);
        c.down.resize(n);
        c.up.resize(n);
        const HistoryReferences refs = VariableScoreReferences();
        const UnitTerms downTerms(historyWeights_, refs, true, lockReferenceDown_);
        const UnitTerms upTerms(historyWeights_, refs, false, lockReferenceUp_);
        // One memo per direction, because the stored scores depend on the terms of that direction.
        UnitScoreMemo downScores(historyWeights_, downTerms), upScores(historyWeights_, upTerms);
        for (size_t i = 0; i < n; ++i) {
            const int32_t p = rowOffset + columns[i];
            c.positions[i] = p;
            UnitInputs in;
            double* v = in.inference;
            double* b = in.branchLog;
            // This count hides the parameter of the same name inside the loop; it, strong and
            // stamp just receive values the score does not use.
            int64_t count, strong, stamp;
            inference.GetDown(p, count, v[0], v[1], v[2], v[3], 1);
            pseudoCosts.GetDown(p, count, strong, in.pseudoCost, in.secondary, stamp, 1);
            logs.GetDown(p, count, b[0], b[1], b[2], b[3]);
            c.down[i] = downScores.Score(in);
            inference.GetUp(p, count, v[0], v[1], v[2], v[3], 1);
            pseudoCosts.GetUp(p, count, strong, in.pseudoCost, in.secondary, stamp, 1);
            logs.GetUp(p, count, b[0], b[1], b[2], b[3]);
            c.up[i] = upScores.Score(in);
        }
        c.tables[0] = &inference;
        c.tables[1] = &pseudoCosts;
        c.tables[2] = &logs;
        c.revisions[0] = inference.GetRevision();
        c.revisions[1] = pseudoCosts.GetRevision();
        c.revisions[2] = logs.GetRevision();
        c.weights = historyWeights_;
        c.lockDown = lockReferenceDown_;
        c.lockUp = lockReferenceUp_;
        c.rowOffset = rowOffset;
        c.valid = true;
    }
    // Two numbers are drawn per column, down before up, whether or not the base scores came from
    // the cache. Changing this order changes which factor each score gets.
    LcgRandom& random = w.GetEnv()->GetRandom();
    for (size_t i = 0; i < n; ++i) {
        const bool binary = isBinary(c.positions[i]);
        double down = withRandomFactor(c.down[i], random);
        if (binary) down *= 1.2;
        double up = withRandomFactor(c.up[i], random);
        if (binary) up *= 1.2;
        weights[i] = (down + weights[i] + up) / 3.0;
    }
}

}  // namespace mipsolver
