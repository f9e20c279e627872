#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/dualsimplex";

// A boxed variable is offered for flipping in one direction this many times;
// then it counts as an ordinary candidate once and its counter restarts.
constexpr int32_t kSlackFlipLimit = 5;
constexpr int32_t kColumnFlipLimit = 50;
// Column step tolerances grow with the column length (0 to 10 and more
// entries): a long column's reduced cost carries more rounding.
constexpr double kLengthWeight[11] = {0.1, 0.4, 0.8, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 4.4, 5.0};
// Free candidates ignore the relaxed bound: any of them beats every bounded one.
constexpr double kFreeBound = 1e20;
constexpr double kMinRelaxedBound = 1e-12;
// Boxed records whose relaxed bound is below this gather at the front.
constexpr double kTinyRelaxedBound = 1e-5;
// Excess over the dual infeasibility tolerance that cost shifting repairs.
constexpr double kRepairableExcess = 0.001;
// More failed ratio tests and pivot checks than this in the run history
// shrink the slack floor, shift target and step tolerance.
constexpr int32_t kTroubleLimit = 5;
constexpr double kTroubleFactor = 0.05;

// One candidate of a randomised final choice; code -1: none.
struct Pick {
    int32_t code = -1;
    double pivot = 0.0;
    double score = 0.0;
    double ratio = 0.0;
    bool Empty() const { return code < 0; }
};

// A pivot of magnitude x may replace the best-scored one of magnitude best
// when it is not too small beside it.
bool Acceptable(double x, double best) {
    return (x > 0.1 * best && x > 0.01) || (x > 0.5 * best && x > 0.1) || (x > 0.01 * best && x > 1.0) ||
           (x > 0.05 * best && x > 1000.0) || (x > 0.005 * best && x > 100000.0);
}

// The three picks of a final choice: a, the largest pivot under a random
// factor that grows with its magnitude; b, the shortest column; c, a
// compromise of both.
struct PickSet {
    Pick a, b, c;

    // Offers a record with stored pivot p (scored by |p|), ratio q and
    // column length len under the draw u.
    void Offer(int32_t code, double p, double q, double len, double u) {
        const double w = std::abs(p);
        const double spread = w > 1e6 ? 1000.0 : w > 1000.0 ? 100.0 : w > 10.0 ? 50.0 : 0.7;
        const double w1 = w * (1.0 + u * spread);
        const double e = -(1.0 + 1.5 * u) * len;
        const double w2 = w1 / ((u + 0.1) * len + 1.0);
        if (a.Empty() || w1 > a.score) a = {code, p, w1, q};
        if (b.Empty() || e > b.score) b = {code, p, e, q};
        if (c.Empty() || w2 > c.score) c = {code, p, w2, q};
    }

    // Mostly b, else c, as long as its pivot is acceptable beside a's; a
    // otherwise. Draws twice, and only when all three picks are held.
    const Pick& Decide(LcgRandom& random) const {
        if (a.Empty() || b.Empty() || c.Empty()) return a;
        const double u1 = random.NextDouble();
        const double u2 = random.NextDouble();
        if (u1 < 0.01) return a;
        if (u2 > 0.01) {
            if (Acceptable(b.pivot, a.pivot)) return b;
            if (Acceptable(c.pivot, a.pivot)) return c;
            return a;
        }
        return Acceptable(c.pivot, a.pivot) ? c : a;
    }
};

// The score by which a flipped record is made to enter instead.
double FlipScore(const DualSimplex::BoxedCandidate& rec) {
    return std::min(rec.value1, 1000.0) * std::min(rec.value3 + 0.5, 1000.0);
}

void EnsurePrivateCosts(FakeRowCol& view) {
    if (!view.HasPrivateCosts()) view.MakePrivateCosts(nullptr);
}

}  // namespace

int32_t DualSimplex::RatioTest(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                               double& infeasibility, char direction, double& rowNormSquared, double stepTolerance,
                               char boundFlip, char firstTry, char shift) {
    return Guarded([&] {
        const auto isSwitch = [](char s) { return s == 0 || s == 1; };
        const bool flip = boundFlip != 0;
        const bool shifting = shift != 0;
        if (!isSwitch(boundFlip) || !isSwitch(firstTry) || !isSwitch(shift) || (flip && shifting))
            return RatioTestImpl<true, true>(r, pivotAtLeaving, pivot, recomputedValue, infeasibility, direction,
                                             rowNormSquared, stepTolerance);
        if (flip)
            return RatioTestImpl<true, false>(r, pivotAtLeaving, pivot, recomputedValue, infeasibility, direction,
                                              rowNormSquared, stepTolerance);
        if (shifting)
            return RatioTestImpl<false, true>(r, pivotAtLeaving, pivot, recomputedValue, infeasibility, direction,
                                              rowNormSquared, stepTolerance);
        return RatioTestImpl<false, false>(r, pivotAtLeaving, pivot, recomputedValue, infeasibility, direction,
                                           rowNormSquared, stepTolerance);
    });
}

template <bool FlipBounds, bool Shift>
int32_t DualSimplex::RatioTestImpl(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                                   double& infeasibility, char direction, double& rowNormSquared,
                                   double stepTolerance) {
    pivotAtLeaving = 0.0;
    pivot = 0.0;
    recomputedValue = 0.0;
    rowNormSquared = 0.0;

    const int32_t m = rows_;
    MipSolution& sol = *solution_;
    const int8_t* ks = sol.GetKsConst();
    const int8_t* kx = sol.GetKxConst();
    double* ys = sol.GetYs();
    double* rc = sol.GetRc();
    const double* xs = sol.GetXsConst();
    const double* xx = sol.GetXxConst();
    const int32_t* head = sol.GetBasisHeadConst();
    static_cast<void>(sol.GetXb());
    static_cast<void>(sol.GetY());

    // Cost repairs and shifts go to private copies, never to the model.
    if constexpr (Shift) {
        EnsurePrivateCosts(*rowView_);
        EnsurePrivateCosts(*colView_);
        SetShifted();
    }
    if (perturbed_) {
        EnsurePrivateCosts(*colView_);
        EnsurePrivateCosts(*rowView_);
    }
    const RowColElem* rowElems = rowView_->GetElems();
    const RowColElem* colElems = colView_->GetElems();
    const int32_t* colLength = colMatrix_->GetLengths();

    // The tolerances of this call, with their random factors.
    LcgRandom& random = env_->GetRandom();
    const double pivotTol = prmDb_->Value(VnlPrmDbSimTolPivot);
    const double dualTol =
        prmDb_->Value(runRecord_.IsPending(SimCmdIsPhaseOne) ? VnlPrmDbSimTolPrim : VnlPrmDbSimTolDual);
    const double infeasTol = Shift ? (perturbed_ ? 5.0 : 10.0) * dualTol : dualTol;
    const double u1 = random.NextDouble();
    const double u2 = random.NextDouble();
    const bool trouble =
        history_->RaisedTotal(SimCmdFailedFeasibility) + history_->RaisedTotal(SimCmdFailedPivotStability) >
        kTroubleLimit;
    const double troubleFactor = trouble ? kTroubleFactor : 1.0;
    const double shiftTarget = (1.0 + 0.5 * u1) * std::min(dualTol, 1e-6) * 0.01 * troubleFactor;
    double slackFloor = (1.0 + 0.5 * u2) * dualTol * 0.0004 * troubleFactor;
    double rowStepTol =
        (stepTolerance >= 0.0 ? stepTolerance : (1.0 + 0.4 * random.NextDouble()) * dualTol * 0.005) * troubleFactor;
    if constexpr (!Shift) {
        slackFloor *= 0.01;
        rowStepTol *= 0.01;
    }
    const bool stepTolNonNegative = rowStepTol >= 0.0;
    const double overshootMargin = 100.0 * dualTol;
    const double objectiveScale = 100.0 * std::max(1.0, std::abs(runRecord_.objective));

    SmartPtr<RatioCandidate> rowsLower(*env_, PoolRows, kFile, 5127);
    SmartPtr<RatioCandidate> rowsUpper(*env_, PoolRows, kFile, 5132);
    SmartPtr<RatioCandidate> freeRows(*env_, PoolRows, kFile, 5137);
    SmartPtr<RatioCandidate> colsLower(*env_, PoolColumns, kFile, 5142);
    SmartPtr<RatioCandidate> colsUpper(*env_, PoolColumns, kFile, 5147);
    SmartPtr<RatioCandidate> freeCols(*env_, PoolColumns, kFile, 5152);
    SmartPtr<BoxedCandidate> boxed(*env_, PoolRowsAndColumns, kFile, 5158);
    int32_t nRowsLower = 0, nRowsUpper = 0, nFreeRows = 0, nColsLower = 0, nColsUpper = 0, nFreeCols = 0;
    int32_t nBoxed = 0;

    int32_t best = -1;
    double relaxedBound = 0.0;
    // The sums build up in locals: through the references every step would
    // wait on a store and a reload.
    double normSquared = 0.0;
    double recomputed = 0.0;
    double minBoxed = std::numeric_limits<double>::max();
    int32_t front = 0;

    // One pass over the slack part (the row of the inverse), then the column
    // part (the pivot row).
    for (int32_t part = 0; part < 2; ++part) {
        const bool slack = part == 0;
        const SparseVector<double>& entries = slack ? rowOfInverse_ : pivotRow_;
        const IdxPair<double>* items = entries.Items();
        const int32_t nnz = entries.Nnz();
        const int32_t offset = slack ? 0 : m;
        for (int32_t e = 0; e < nnz; ++e) {
            const double alpha = items[e].value;
            const int32_t k = items[e].index;
            const int32_t j = k + offset;
            if (slack) normSquared += alpha * alpha;
            const int8_t status = slack ? ks[k] : kx[k];
            if (status == VnlStaBa) {
                if (j == head[r]) pivotAtLeaving = alpha;
                continue;
            }
            const double x = slack ? xs[k] : xx[k];
            recomputed += alpha * x;

            // A positive alpha moves the reduced cost up: candidates at
            // upper (and free ones) whose reduced cost must stay <= 0.
            bool positive;
            if (alpha > pivotTol)
                positive = true;
            else if (alpha < -pivotTol)
                positive = false;
            else
                continue;
            const bool free = status == VnlStaSb;
            if (!free && status != (positive ? VnlStaUp : VnlStaLo)) continue;

            const RowColElem& elem = slack ? rowElems[k] : colElems[k];
            bool isBoxed = false;
            if (!free && elem.key == VnlBndRa) {
                int32_t& flips = positive ? flipsToLower_[j] : flipsToUpper_[j];
                if (flips < (slack ? kSlackFlipLimit : kColumnFlipLimit))
                    isBoxed = true;
                else
                    flips = 0;
            }

            FakeRowCol& view = slack ? *rowView_ : *colView_;
            double& d = slack ? ys[k] : rc[k];
            const double violation = free ? std::abs(d) : (positive ? d : -d);
            if (violation > infeasTol) {
                if (!perturbed_ || std::abs(d) - infeasTol > kRepairableExcess) {
                    rowNormSquared = normSquared;
                    recomputedValue = recomputed;
                    return -2;
                }
                view.SetCost(k, elem.cost - d);
                d = 0.0;
            }

            const double mag = std::abs(alpha);
            if constexpr (Shift) {
                // Small reduced costs move away from zero, the more the
                // smaller the pivot, so that the step does not stall.
                if (positive ? d > -shiftTarget : d < shiftTarget) {
                    double f;
                    if (mag > 1e-5)
                        f = std::abs(x) > objectiveScale ? 0.01 : 0.1;
                    else if (mag > 1e-5 * 0.1)
                        f = 5.0;
                    else if (mag > 1e-5 * 0.05)
                        f = 10.0;
                    else if (mag > 1e-5 * 0.001)
                        f = slack ? 50.0 : 20.0;
                    else
                        f = slack ? 100.0 : 20.0;
                    const double a = (1.0 - 0.3 * random.NextDouble()) * shiftTarget * f;
                    if (positive) {
                        view.SetCost(k, elem.cost - d - a);
                        d = -a;
                    } else {
                        view.SetCost(k, elem.cost - d + a);
                        d = a;
                    }
                }
            }

            double ratio, dd;
            if (positive) {
                dd = std::min(d, -slackFloor);
                ratio = -dd / alpha;
            } else {
                dd = std::max(d, slackFloor);
                ratio = dd / mag;
            }
            // h divides the numerator of ratio plus the step tolerance by the
            // same divisor; with a tolerance of at least zero it is never
            // below ratio, so ratio alone rejects before h is paid for.
            if (best >= 0 && stepTolNonNegative && ratio > relaxedBound) continue;
            double stepTol = rowStepTol;
            if (!slack)
                stepTol = 5.0 * rowStepTol * (weightByColumnLength_ ? kLengthWeight[std::min(colLength[k], 10)] : 1.0);
            const double h = positive ? (stepTol - dd) / alpha : (dd + stepTol) / mag;

            if (best >= 0 && std::min(ratio, h) > relaxedBound) continue;
            const bool better = best < 0 || h < relaxedBound;
            const auto makeBest = [&] {
                best = j;
                pivot = alpha;
                relaxedBound = std::max(h, kMinRelaxedBound);
            };
            if (!isBoxed) {
                if (free && !slack) {
                    if (better) {
                        makeBest();
                        freeCols[nFreeCols++] = {j + 1, ratio, alpha};
                    }
                    continue;
                }
                if (better) makeBest();
                if (free)
                    freeRows[nFreeRows++] = {j + 1, ratio, alpha};
                else if (positive)
                    (slack ? rowsUpper[nRowsUpper++] : colsUpper[nColsUpper++]) = {j + 1, ratio, alpha};
                else
                    (slack ? rowsLower[nRowsLower++] : colsLower[nColsLower++]) = {j + 1, ratio, mag};
                continue;
            }

            if (!slack && colRandom_[k] == 0.0) colRandom_[k] = random.NextDouble();
            const double slope = (elem.upper - elem.lower) * mag;
            boxed[nBoxed] = {positive ? -(j + 1) : j + 1, ratio, slope, mag, h};
            minBoxed = std::min(minBoxed, h);
            if (better) {
                // With bound flipping a boxed candidate is only chosen here
                // when flipping it alone would overshoot the infeasibility.
                if (!FlipBounds || infeasibility - slope < -overshootMargin) makeBest();
            } else if (h < kTinyRelaxedBound) {
                std::swap(boxed[nBoxed], boxed[front]);
                ++front;
            }
            ++nBoxed;
        }
    }

    rowNormSquared = normSquared;
    const bool toLower = direction == 1;
    recomputedValue = toLower ? -recomputed : recomputed;
    const int32_t p = runRecord_.leaving >= 0 ? runRecord_.leaving : head[r];
    if (toLower)
        infeasibility = (p < m ? rowView_->GetLowerBounds()[p] : colView_->GetLowerBounds()[p - m]) - recomputedValue;
    else
        infeasibility = recomputedValue - (p < m ? rowView_->GetUpperBounds()[p] : colView_->GetUpperBounds()[p - m]);

    if (best < 0 && !(FlipBounds && nBoxed > 0)) return -1;
    int32_t code = -1;
    double score = 0.0;
    double ratio = 0.0;
    if (nFreeRows > 0 || nFreeCols > 0) {
        ChooseFromList(freeCols.Get(), nFreeCols, kFreeBound, code, pivot, score, ratio);
        ChooseFromList(freeRows.Get(), nFreeRows, kFreeBound, code, pivot, score, ratio);
    } else {
        ChooseFromList(rowsLower.Get(), nRowsLower, relaxedBound, code, pivot, score, ratio);
        ChooseFromList(rowsUpper.Get(), nRowsUpper, relaxedBound, code, pivot, score, ratio);
        ChooseFromList(colsLower.Get(), nColsLower, relaxedBound, code, pivot, score, ratio);
        ChooseFromList(colsUpper.Get(), nColsUpper, relaxedBound, code, pivot, score, ratio);
        if constexpr (FlipBounds)
            BoundFlipPass(code, pivot, score, relaxedBound, minBoxed, ratio, infeasibility, nBoxed, boxed.Get());
        else
            ChooseBoxed(boxed.Get(), nBoxed, relaxedBound, code, pivot, score);
    }
    return code > 0 ? code - 1 : -1;
}

template int32_t DualSimplex::RatioTestImpl<true, true>(int32_t, double&, double&, double&, double&, char, double&,
                                                        double);
template int32_t DualSimplex::RatioTestImpl<true, false>(int32_t, double&, double&, double&, double&, char, double&,
                                                         double);
template int32_t DualSimplex::RatioTestImpl<false, true>(int32_t, double&, double&, double&, double&, char, double&,
                                                         double);
template int32_t DualSimplex::RatioTestImpl<false, false>(int32_t, double&, double&, double&, double&, char,
                                                          double&, double);

void DualSimplex::ChooseFromList(const RatioCandidate* list, int32_t count, double bound, int32_t& code,
                                 double& pivot, double& score, double& ratio) {
    LcgRandom& random = env_->GetRandom();
    const int32_t m = rows_;
    const int32_t* colLength = colMatrix_->GetLengths();
    PickSet picks;
    picks.a = {code, pivot, score, ratio};
    for (int32_t e = 0; e < count; ++e) {
        const int32_t k = std::abs(list[e].index);
        const double u = random.NextDouble();
        if (list[e].value1 > bound) continue;
        const double len = k - 1 < m ? 1.0 : colLength[k - 1 - m];
        picks.Offer(k, list[e].value2, list[e].value1, len, u);
    }
    const Pick& taken = picks.Decide(random);
    code = taken.code;
    pivot = taken.pivot;
    score = taken.score;
    ratio = taken.ratio;
}

void DualSimplex::ChooseBoxed(const BoxedCandidate* list, int32_t count, double bound, int32_t& code,
                              double& pivot, double& score) {
    LcgRandom& random = env_->GetRandom();
    for (int32_t e = 0; e < count; ++e) {
        const double x = (1.0 + random.NextDouble()) * list[e].value3;
        if (list[e].value1 <= bound && (code < 0 || x > score)) {
            code = std::abs(list[e].index);
            pivot = list[e].value3;
            score = x;
        }
    }
}

void DualSimplex::BoundFlipPass(int32_t& code, double& pivot, double score, double bound, double minBoxed,
                                double ratio, double infeasibility, int32_t& count, BoxedCandidate* boxed) {
    const int32_t m = rows_;
    const int32_t* colLength = colMatrix_->GetLengths();
    LcgRandom& random = env_->GetRandom();
    const bool listsChose = code >= 0;
    const double boundB = listsChose ? bound : minBoxed;
    const bool phaseOne = runRecord_.IsPending(SimCmdIsPhaseOne);
    const double dualTol = prmDb_->Value(phaseOne ? VnlPrmDbSimTolPrim : VnlPrmDbSimTolDual);
    // The leaving row must keep at least this much infeasibility after the
    // flips: a little in phase one, up to a tolerance's worth of overshoot
    // otherwise.
    const double limit = phaseOne ? dualTol : -dualTol;

    // The flipped records, keyed by ratio so that an overshoot undoes the
    // farthest flips first; slopeSum is what they use up.
    BinaryHeap<double> heap(*env_, PoolRowsAndColumns);
    heap.Allocate();
    SmartPtr<int32_t> taken(*env_, PoolRowsAndColumns, kFile, 3867);
    double slopeSum = 0.0;
    double step = bound;
    int32_t c = code;
    double cPivot = pivot;
    Pick fallback;  // largest (1 + u) |alpha| within boundB

    for (int32_t i = 0; i < count;) {
        const BoxedCandidate rec = boxed[i];
        if (rec.value1 <= boundB) {
            const double x = (1.0 + random.NextDouble()) * rec.value3;
            if (x > fallback.score) fallback = {std::abs(rec.index), rec.value3, x, rec.value1};
        }
        if (c >= 0 && rec.value1 > step) {
            boxed[i] = boxed[--count];
            continue;
        }
        if (c >= 0 && rec.value4 > step && infeasibility - slopeSum - rec.value2 < limit) {
            ++i;
            continue;
        }
        heap.PushMax(i, rec.value1);
        slopeSum += rec.value2;
        if (infeasibility - slopeSum < limit) {
            // Overshoot: take the farthest flips back until the rest fits,
            // then look at them nearest first for the entering variable.
            int32_t nTaken = 0;
            while (!heap.Empty() && infeasibility - slopeSum < limit) {
                const int32_t k = heap.PopMax();
                slopeSum -= boxed[k].value2;
                taken[nTaken++] = k;
            }
            for (int32_t z = nTaken - 1; z >= 0; --z) {
                const int32_t k = taken[z];
                const BoxedCandidate& back = boxed[k];
                if ((c >= 0 && step < back.value1) || infeasibility - slopeSum - back.value2 <= limit) {
                    if (c < 0 || back.value4 <= step) {
                        step = std::max(back.value4, 0.0);
                        c = std::abs(back.index);
                        cPivot = back.value3;
                    }
                } else {
                    heap.PushMax(k, back.value1);
                    slopeSum += back.value2;
                }
            }
        }
        ++i;
    }

    // The entering boxed record among those within the step that do not fit
    // as flips; the ones that do fit join the flips.
    double boxedScore = 0.0;
    if (c >= 0) {
        PickSet picks;
        for (int32_t i = 0; i < count; ++i) {
            const BoxedCandidate& rec = boxed[i];
            if (heap.Contains(i) || rec.value1 > step) continue;
            if (infeasibility - slopeSum - rec.value2 > limit) {
                heap.PushMax(i, rec.value1);
                slopeSum += rec.value2;
                continue;
            }
            const double u = random.NextDouble();
            const int32_t k = std::abs(rec.index);
            const double len = k - 1 < m ? 1.0 : colLength[k - 1 - m];
            picks.Offer(k, rec.value3, rec.value1, len, u);
        }
        boxedScore = picks.a.score;
        const Pick& chosen = picks.Decide(random);
        c = chosen.code;
        cPivot = chosen.pivot;
    }

    int32_t* flips = taken.Get();
    int32_t nFlips = 0;
    while (!heap.Empty()) flips[nFlips++] = heap.PopMax();
    // Keeps, in order, the flips strictly nearer than ratio q.
    const auto keepNearer = [&](double q) {
        int32_t kept = 0;
        for (int32_t z = 0; z < nFlips; ++z)
            if (boxed[flips[z]].value1 < q) flips[kept++] = flips[z];
        nFlips = kept;
    };

    if (c < 0 && !listsChose && nFlips > 0) {
        // Nothing enters but everything flips: one of the far flips enters.
        int32_t chosen = -1;
        double chosenScore = 0.0;
        for (int32_t z = 0; z < nFlips && boxed[flips[z]].value1 > 0.99 * step; ++z) {
            const double s = FlipScore(boxed[flips[z]]);
            if (chosen < 0 || s > chosenScore) {
                chosen = z;
                chosenScore = s;
            }
        }
        int32_t k;
        if (chosen >= 0) {
            k = flips[chosen];
        } else {
            k = flips[0];
            flips[0] = flips[--nFlips];
        }
        c = std::abs(boxed[k].index);
        cPivot = boxed[k].value3;
        step = boxed[k].value1;
        keepNearer(step);
    }

    if (c >= 0) {
        if (listsChose && step >= ratio && score > boxedScore) {
            step = ratio;
        } else {
            code = c;
            pivot = cPivot;
        }

        // Without perturbation or shifts a tiny step is not worth any flip.
        if (!perturbed_ && !IsShifted()) {
            const double tau = infeasibility > 1e7   ? 9.999999999999999e-10
                               : infeasibility > 1e6 ? 1e-8
                               : infeasibility > 1e5 ? 1e-7
                                                     : 1e-6;
            if (step < tau) {
                if (!(listsChose && boundB >= ratio && score > fallback.score)) {
                    code = fallback.code;
                    pivot = fallback.Empty() ? 0.0 : fallback.pivot;
                }
                nFlips = 0;
            }
        }

        // A small pivot gives way to a flipped record with a much larger one.
        if (pivot < 1e-4 && nFlips > 0) {
            int32_t chosen = -1;
            double chosenScore = 0.0;
            for (int32_t z = 0; z < nFlips; ++z) {
                const BoxedCandidate& rec = boxed[flips[z]];
                if (rec.value3 <= 3.0 * pivot) continue;
                const double s = FlipScore(rec);
                if (chosen < 0 || s > chosenScore) {
                    chosen = z;
                    chosenScore = s;
                }
            }
            if (chosen >= 0) {
                const BoxedCandidate& rec = boxed[flips[chosen]];
                code = std::abs(rec.index);
                pivot = rec.value3;
                keepNearer(rec.value1);
            }
        }
    }

    MIP_CHECK(boundFlipCount_ + nFlips <= rows_ + cols_);
    for (int32_t z = 0; z < nFlips; ++z) {
        const int32_t k = boxed[flips[z]].index;
        boundFlipList_[boundFlipCount_++] = {std::abs(k) - 1, k > 0 ? 1 : 0};
    }
}

}  // namespace mipsolver
