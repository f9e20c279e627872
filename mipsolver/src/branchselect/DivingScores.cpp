// The scores a dive rounds by: the history score of one direction of a
// variable, with the history weights perturbed for the one call (a factor in
// [0.99, 1.01] each, so that dives from the same node part ways), the
// rounding's own distance, the candidate's width and fractionality score
// against the means of the worker's candidate lists, and its lock score.
#include <algorithm>
#include <cmath>

#include "branchselect/BranchSelector.h"
#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

double BranchSelector::DivingScoreDown(int32_t position, double distance, double width, double fracScore) {
    return divingScore(position, distance, width, fracScore, true, false);
}

double BranchSelector::DivingScoreUp(int32_t position, double distance, double width, double fracScore) {
    return divingScore(position, distance, width, fracScore, false, false);
}

double BranchSelector::DivingScoreDownNoCost(int32_t position, double distance, double width, double fracScore) {
    return divingScore(position, distance, width, fracScore, true, true);
}

double BranchSelector::DivingScoreUpNoCost(int32_t position, double distance, double width, double fracScore) {
    return divingScore(position, distance, width, fracScore, false, true);
}

double BranchSelector::divingScore(int32_t position, double distance, double width, double fracScore, bool down,
                                   bool noCost) {
    TreeWorker& w = *worker_;
    LcgRandom& random = w.GetEnv()->GetRandom();
    const HistoryWeights saved = historyWeights_;
    HistoryWeights& hw = historyWeights_;
    // The perturbation order; without cost the estimate and the cost ratio
    // weigh nothing and take no draw.
    double* const perturbed[] = {&hw.inference[0], &hw.inference[1], &hw.inference[2], &hw.inference[3],
                                 &hw.estimate,     &hw.pseudoCostRatio, &hw.branchLog[0], &hw.branchLog[1],
                                 &hw.branchLog[2], &hw.branchLog[3], &hw.fractionality, &hw.width,
                                 &hw.fracScore,    &hw.locks};
    for (double* weight : perturbed) {
        if (noCost && (weight == &hw.estimate || weight == &hw.pseudoCostRatio)) {
            *weight = 0.0;
            continue;
        }
        const double r1 = random.NextDouble();
        const double r2 = random.NextDouble();
        *weight *= (1.0 - 0.01 * r1) + 0.01 * r2;
    }

    // The history of the direction against the tables' averages, raised to
    // their floors as for the variable scores.
    const Inference& inference = w.GetInferences();
    const PseudoCost& pseudoCosts = w.GetPseudoCosts();
    const BranchLog& logs = w.GetBranchLogs();
    HistoryScoreInputs in;
    int64_t count, strong, stamp;
    double refs[4];
    if (down) {
        inference.GetDown(position, count, in.inference[0], in.inference[1], in.inference[2], in.inference[3], 1);
        pseudoCosts.GetDown(position, count, strong, in.pseudoCost, in.secondary, stamp, 1);
        logs.GetDown(position, count, in.branchLog[0], in.branchLog[1], in.branchLog[2], in.branchLog[3]);
        inference.GetAverageDown(refs[0], refs[1], refs[2], refs[3]);
        for (int k = 0; k < 4; ++k) in.inferenceRef[k] = std::max(refs[k], 0.1);
        logs.GetAverageDown(refs[0], refs[1], refs[2], refs[3]);
        for (int k = 0; k < 4; ++k) in.branchLogRef[k] = std::max(refs[k], 0.1);
        in.pseudoCostRef = std::max(pseudoCosts.GetAverageDown(), 0.08);
        in.secondaryRef = pseudoCosts.GetAverageSecondaryDown();
    } else {
        inference.GetUp(position, count, in.inference[0], in.inference[1], in.inference[2], in.inference[3], 1);
        pseudoCosts.GetUp(position, count, strong, in.pseudoCost, in.secondary, stamp, 1);
        logs.GetUp(position, count, in.branchLog[0], in.branchLog[1], in.branchLog[2], in.branchLog[3]);
        inference.GetAverageUp(refs[0], refs[1], refs[2], refs[3]);
        for (int k = 0; k < 4; ++k) in.inferenceRef[k] = std::max(refs[k], 0.1);
        logs.GetAverageUp(refs[0], refs[1], refs[2], refs[3]);
        for (int k = 0; k < 4; ++k) in.branchLogRef[k] = std::max(refs[k], 0.1);
        in.pseudoCostRef = std::max(pseudoCosts.GetAverageUp(), 0.08);
        in.secondaryRef = pseudoCosts.GetAverageSecondaryUp();
    }
    in.distance = distance;
    in.width = width;
    in.widthRef = w.GetFracWidths().empty() ? 1.0 : w.GetFracWidths().back();
    in.fracScore = fracScore;
    in.fracScoreRef = w.GetFracScores().empty() ? 1.0 : w.GetFracScores().back();
    const DomainProp& dp = w.GetDomainProp();
    in.locks = down ? dp.DownLockScore(position, w.GetNodeSolution()) : dp.UpLockScore(position, w.GetNodeSolution());
    in.locksRef = down ? lockReferenceDown_ : lockReferenceUp_;

    double s = historyScore(in, random);
    historyWeights_ = saved;
    if (std::isnan(s)) ThrowInternalError();
    const int32_t m = w.GetNumRows();
    const RowColData& bounds = position < m ? w.GetLocalRowBounds() : w.GetLocalColBounds();
    // A binary ranks above an otherwise equal integer: the factor divides a
    // negative score, which a product would push further down.
    if (bounds.GetTypes()[position < m ? position : position - m] == VnlVarTypeBin) s = s >= 0.0 ? s * 1.2 : s / 1.2;
    return s;
}

}  // namespace mipsolver
