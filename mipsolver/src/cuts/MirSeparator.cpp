// Mixed-integer rounding cuts from short paths of node LP rows: a promising
// row starts the path; each step derives cuts from the aggregation with a few
// multipliers, then adds the row that eliminates the continuous column lying
// deepest inside its bounds. The best violated cut of the path is offered;
// the other derived rows tighten bounds.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <ostream>

#include "cuts/Cuts.h"
#include "cuts/TableauCutWorker.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "numeric/LcgRandom.h"
#include "numeric/Numeric.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

// Run writes exactly this value into lowerBest_ and upperBest_ where a bound is missing, so later
// code may test for it with ==.
constexpr double kNoBound = 1e30;
// Marks a row that may not join a path. The test is an exact comparison, so a row's score must be
// either this value or a real score.
constexpr double kUnscored = -1e30;
constexpr double kDropTolerance = 1e-12;
// Coefficients at least this large can be eliminated or give multipliers.
constexpr double kUsableCoefficient = 1e-5;
// A continuous column counts as inside its bounds only when it is farther than this from both of
// them.
constexpr double kInnerDistance = 1e-6;
// A path is not started on a row, nor extended past one, with this many
// continuous columns inside their bounds: too little would round.
constexpr int32_t kMaxInnerContinuous = 16;
// Scores decay by this each time a row starts or joins a path.
constexpr double kDecay = 0.8;
// Sides beyond this are not scored.
constexpr double kLargeSide = 1e8;
// A start row may be this much longer than the cut length limit, while a row that joins a path
// must be shorter than the limit itself.
constexpr double kExtraRowLength = 500;
constexpr int32_t kMaxMultipliers = 8;
// Lower than kMaxMultipliers, so that two places stay free for the scales built from the largest
// fractional coefficient.
constexpr int32_t kMaxColumnMultipliers = 6;
constexpr double kSameMultiplier = 1e-10;

// The separator's entry in the worker's table; it keeps nothing between
// calls.
class MirSeparator : public SeparatorState {};

// Holds one separation call. Scores, decay, the multiplier list and the tightening count last for
// the whole call, while the aggregation and the best cut start afresh with each start row. The
// base rows in cuts_ follow from the current aggregation and a sign, so they must be rebuilt
// whenever either changes.
class MirRun {
public:
    // Sizes are at least 1, so an LP without rows or columns still gets valid vectors; prepareMir
    // checks the pools against the same sizes. Members initialize in declaration order: env_ must
    // precede everything that allocates through it, and mult0_ and mult1_ must precede cuts_,
    // which receives them.
    explicit MirRun(TableauCutWorker& worker)
        : worker_(worker),
          env_(worker.GetEnv()),
          lpRows_(worker.GetNumLpRows()),
          lpCols_(worker.GetNumLpColumns()),
          aggregation_(env_, std::max(lpRows_, 1), PoolRows, true),
          aggregated_(env_, std::max(lpCols_, 1), PoolColumns, true),
          fractional_(env_, std::max(lpCols_, 1), PoolColumns, true),
          mult0_(env_, std::max(lpRows_, 1), PoolRows, true),
          mult1_(env_, std::max(lpRows_, 1), PoolRows, true),
          bestRow_(env_, std::max(worker.GetNumColumns(), 1), PoolColumns, true),
          heap_(env_, PoolRows),
          lowerBest_(alloc<double>()),
          upperBest_(alloc<double>()),
          columnNorm_(alloc<double>()),
          rowScore_(alloc<double>()),
          rowFractional_(alloc<int32_t>()),
          rowReduced_(alloc<double>()),
          inPath_(alloc<uint8_t>()),
          cuts_(worker, mult0_, mult1_) {}

    int32_t Run(int32_t effort);

private:
    template <class T>
    MemVector<T> alloc() {
        return MemVector<T>(MemStl<T>(&env_.GetMemory()->Manager(), MemModuleMipCuts));
    }

    // An LP row that maps to a row below GetNumRows takes its count from the worker; any other LP
    // row takes the length stored in the LP matrix.
    int32_t rowLength(int32_t i) const {
        const int32_t r = worker_.GetLpToRowMap()[i];
        if (r >= 0 && r < worker_.GetNumRows()) return worker_.GetRowCount(r);
        return worker_.GetLpRowMatrix().GetLengths()[i];
    }
    // Adds weight × LP row i to the aggregation and recounts the row.
    void addRow(int32_t i, double weight);
    void recount();
    // Derives from both base rows with every multiplier of the list (times
    // factor), keeping the best cut; sign is that of the aggregation used.
    void deriveAll(const double* list, int32_t count, double factor, double sign);
    void considerPair(int32_t a, int32_t b, bool preferFirstOnlyIfBetter, double multiplier);
    bool buildBaseRows(double sign);
    void extendMultipliers();

    TableauCutWorker& worker_;
    Env& env_;
    int32_t lpRows_;
    int32_t lpCols_;
    // Indexed by LP row: the weight of each row in the path. It is also the list by which the next
    // path clears inPath_.
    SparseVector<double> aggregation_;
    // Indexed by LP column: the coefficients of the weighted row sum described by aggregation_.
    // The two change together in addRow.
    SparseVector<double> aggregated_;
    IntIndexList fractional_;
    SparseVector<double> mult0_;
    SparseVector<double> mult1_;
    SparseVector<double> bestRow_;
    BinaryHeap<double> heap_;
    MemVector<double> lowerBest_;
    MemVector<double> upperBest_;
    MemVector<double> columnNorm_;
    MemVector<double> rowScore_;
    MemVector<int32_t> rowFractional_;
    // Per LP row, the signed sum of the reduced costs of its continuous and fractional integer
    // columns; it stays 0 when the LP gives no reduced costs.
    MemVector<double> rowReduced_;
    MemVector<uint8_t> inPath_;
    Cuts cuts_;

    int32_t pathRows_ = 0;
    int32_t innerContinuous_ = 0;
    int32_t lastAddedLength_ = 0;
    double smallest_ = 0;
    double largest_ = 0;
    // The list grows during the run and is not reset between paths. Only the first
    // multiplierCount_ entries are valid, and 1.0 is there from the start.
    double multipliers_[kMaxMultipliers] = {1.0};
    int32_t multiplierCount_ = 1;
    bool fixedMultipliers_ = false;
    // The sign with which the base rows now in cuts_ were built; it tells the refinement whether
    // they must be rebuilt.
    double lastSign_ = 1.0;

    bool hasBest_ = false;
    double bestScore_ = 0;
    // Carries the sign of the aggregation as well as the scale: -0.4 means scale 0.4 on the
    // negated aggregation.
    double bestMultiplier_ = 0;
    uint8_t bestSense_ = VnlBndUp;
    double bestLower_ = 0;
    double bestUpper_ = 0;
    bool bestLocal_ = false;
    // Accumulates over all paths of the run; above 0 it makes Run report progress even when no cut
    // was stored.
    int32_t tightened_ = 0;

    // Root cut log: slot statuses met by the base rows and by the derived
    // rows (codes 0 to 15), paths started, and paths that gave a best cut.
    static constexpr int32_t kStatusCodes = 16;
    // Row 0 the base rows, rows 1 to 4 the slots MIR, GMI, CG, strong CG.
    void countStatus(bool derived, int32_t slot) {
        // The last bucket also collects codes outside the table, so a status of 20 or -1 is
        // counted under 15.
        const int32_t code = cuts_.GetStatus(slot);
        int32_t at = 0;
        if (derived) at = slot == Cuts::SlotMir ? 1 : slot == Cuts::SlotGmi ? 2 : slot == Cuts::SlotCg ? 3 : 4;
        ++statusCount_[at][code >= 0 && code < kStatusCodes ? code : kStatusCodes - 1];
    }
    void logRun(int64_t added) const;
    int64_t statusCount_[5][kStatusCodes] = {};
    int64_t pathsStarted_ = 0;
    int64_t pathsWithCut_ = 0;
    int64_t offersRefused_ = 0;
};

// A pair such as 3:12 means that status code 3 was met twelve times; codes that never occurred are
// left out.
void MirRun::logRun(int64_t added) const {
    std::ostream& out = env_.Log(1, 11);
    out << "  mir paths " << pathsStarted_ << ", with a cut " << pathsWithCut_ << ", stored " << added
        << ", offers not stored " << offersRefused_ << "; rows by status (code:count):";
    static constexpr const char* kRows[5] = {"base", "mir", "gmi", "cg", "strong cg"};
    for (int32_t d = 0; d < 5; ++d) {
        out << (d > 0 ? ";" : "") << ' ' << kRows[d];
        for (int32_t c = 0; c < kStatusCodes; ++c)
            if (statusCount_[d][c] > 0) out << ' ' << c << ':' << statusCount_[d][c];
    }
    out << '\n' << std::flush;
}

// Recomputes everything from the present entries instead of updating it, because adding a row can
// cancel columns as well as bring new ones. With no entries left, smallest_ stays at DBL_MAX and
// largest_ at 0.
void MirRun::recount() {
    const RowColData& cols = worker_.GetLpColBounds();
    const uint8_t* types = cols.GetTypes();
    const double* x = worker_.GetLpSolution().GetXxConst();
    const double tolInt = worker_.GetIntegralityTolerance();
    fractional_.Clear();
    innerContinuous_ = 0;
    smallest_ = DBL_MAX;
    largest_ = 0;
    for (int32_t p = 0; p < aggregated_.Nnz(); ++p) {
        const IdxPair<double> e = aggregated_.Items()[p];
        const int32_t j = e.index;
        smallest_ = std::min(smallest_, std::fabs(e.value));
        largest_ = std::max(largest_, std::fabs(e.value));
        if (IsIntegerType(types[j])) {
            // The distance to the nearer integer decides: 2.3 gives 0.3 and is fractional, while
            // 2.9999999999 gives about 1e-10 and passes as integral under a usual tolerance.
            const double f = x[j] - std::floor(x[j]);
            if (std::min(f, 1.0 - f) > tolInt) fractional_.Add(j);
        } else if (x[j] - lowerBest_[j] > kInnerDistance && upperBest_[j] - x[j] > kInnerDistance) {
            ++innerContinuous_;
        }
    }
}

// Used for the start row and for each row that joins later. It keeps the weights, the summed
// coefficients, the path flags and the counts in step, so rows must not be added any other way.
void MirRun::addRow(int32_t i, double weight) {
    const Matrix& rows = worker_.GetLpRowMatrix();
    const int64_t b = rows.GetBegins()[i];
    const int32_t len = rows.GetLengths()[i];
    for (int32_t q = 0; q < len; ++q)
        aggregated_.Add(rows.GetIndices()[b + q], weight * rows.GetValues()[b + q], kDropTolerance);
    aggregation_.Set(i, aggregation_.GetValue(i) + weight);
    inPath_[i] = 1;
    ++pathRows_;
    lastAddedLength_ = len;
    rowScore_[i] *= kDecay;
    // The start row has already left the heap, and a joining row without fractional integer
    // columns never entered it, so membership is tested first. A joined row that is still waiting
    // keeps its chance to start a path, with the reduced score.
    if (heap_.Contains(i)) heap_.UpdateMax(i, rowScore_[i]);
    recount();
}

// Rebuilds both base rows from the aggregation times sign; what the slots held before is gone
// after the reset. Returns true when at least one base row is usable, and deriveAll then checks
// each on its own.
bool MirRun::buildBaseRows(double sign) {
    cuts_.Reset();
    mult0_.Clear();
    mult1_.Clear();
    for (int32_t p = 0; p < aggregation_.Nnz(); ++p) {
        const IdxPair<double> e = aggregation_.Items()[p];
        mult0_.Set(e.index, sign * e.value);
        mult1_.Set(e.index, sign * e.value);
    }
    cuts_.BuildBaseRow(Cuts::SlotFractionalBase);
    cuts_.BuildBaseRow(Cuts::SlotBase);
    countStatus(false, Cuts::SlotFractionalBase);
    countStatus(false, Cuts::SlotBase);
    // Recorded even when neither base row is usable, since the slots have been replaced in either
    // case.
    lastSign_ = sign;
    return cuts_.GetStatus(Cuts::SlotBase) == Cuts::StatusUsable ||
           cuts_.GetStatus(Cuts::SlotFractionalBase) == Cuts::StatusUsable;
}

// Adds scales that bring the coefficient of a fractional integer column to 1: a coefficient of
// -2.5 gives the multiplier 0.4. It relies on the fractional list and coefficient range left by
// the last recount.
void MirRun::extendMultipliers() {
    if (fixedMultipliers_) return;
    if (fractional_.Nnz() == 0) {
        // A row without fractional integer columns tries the fixed scales
        // from here on.
        static constexpr double kFixed[5] = {1.0, 0.5, 2.0, 4.0, 8.0};
        // Overwrites the scales collected so far, and the flag makes every later call of this run
        // return at once.
        std::copy(kFixed, kFixed + 5, multipliers_);
        multiplierCount_ = 5;
        fixedMultipliers_ = true;
        return;
    }
    const uint8_t* types = worker_.GetLpColBounds().GetTypes();
    auto present = [&](double v) {
        for (int32_t q = 0; q < multiplierCount_; ++q)
            if (std::fabs(multipliers_[q] - v) <= kSameMultiplier) return true;
        return false;
    };
    // Only a few columns find a place in the list, so the random order varies which ones do.
    fractional_.Shuffle();
    double largestFractional = 0;
    for (int32_t p = 0; p < fractional_.Nnz(); ++p) {
        const int32_t j = fractional_.Items()[p];
        const double c = aggregated_.GetValue(j);
        // recount lists only integer columns with an entry in the aggregation; anything else means
        // the two have come apart.
        if (c == 0.0 || !IsIntegerType(types[j])) ThrowInternalError();
        const double a = std::fabs(c);
        if (a <= kUsableCoefficient) continue;
        // Taken before the list limit is tested, so the maximum also covers columns that no longer
        // find a place.
        largestFractional = std::max(largestFractional, a);
        if (multiplierCount_ < kMaxColumnMultipliers && !present(1.0 / a)) multipliers_[multiplierCount_++] = 1.0 / a;
    }
    if (largestFractional == 0) return;
    // Scales that keep the row's coefficients in a sensible range.
    auto admissible = [&](double v) {
        // With coefficients between 0.5 and 40, v * 0.5 must exceed 0.001 and v * 40 must stay
        // below 1000, so v lies between 0.002 and 25.
        return v * smallest_ > std::min(smallest_, 0.001) && v * largest_ < std::max(largest_, 1000.0) && !present(v);
    };
    // The first scale is already present unless the column limit kept it out. For a largest
    // coefficient of 4 the candidates are 0.25 and 0.2.
    for (const double v : {1.0 / largestFractional, 1.0 / (largestFractional + 1.0)})
        if (multiplierCount_ < kMaxMultipliers && admissible(v)) multipliers_[multiplierCount_++] = v;
}

// Compares two derived rows, then the winner with the path's best. A usable row that loses either
// comparison is still used to tighten bounds. If the best score is 0.30 and both rows score 0.25,
// the strict preference picks b, a tightens bounds as the loser, and b does too because it does
// not beat 0.30.
void MirRun::considerPair(int32_t a, int32_t b, bool preferFirstOnlyIfBetter, double multiplier) {
    const bool usableA = cuts_.GetStatus(a) == Cuts::StatusUsable;
    const bool usableB = cuts_.GetStatus(b) == Cuts::StatusUsable;
    int32_t better = -1;
    int32_t other = -1;
    if (usableA && usableB) {
        const double sa = cuts_.GetStatistic(a, Cuts::StatScore);
        const double sb = cuts_.GetStatistic(b, Cuts::StatScore);
        const bool takeA = preferFirstOnlyIfBetter ? sa > sb : sa >= sb;
        better = takeA ? a : b;
        other = takeA ? b : a;
    } else if (usableA) {
        better = a;
    } else if (usableB) {
        better = b;
    }
    // other is set only when both rows are usable, so an unusable row never tightens bounds.
    if (other >= 0) cuts_.TightenBoundsFromSlot(other, tightened_);
    if (better < 0) return;
    const double score = cuts_.GetStatistic(better, Cuts::StatScore);
    if (!hasBest_ || score > bestScore_) {
        hasBest_ = true;
        bestScore_ = score;
        bestMultiplier_ = multiplier;
        cuts_.GetRowSides(better, bestSense_, bestLower_, bestUpper_);
        bestLocal_ = cuts_.IsLocal(better);
        // The row is copied because the next derivation reuses the slot. Sides, sense and locality
        // are saved with it, as they belong to the same row.
        bestRow_.CopyFrom(cuts_.GetRow(better), 0.0);
    } else {
        cuts_.TightenBoundsFromSlot(better, tightened_);
    }
}

// Needs base rows already built with the given sign. One usable base row gives the MIR and GMI
// pair, the other the CG and strong CG pair, so a multiplier can yield up to four rows per pass.
void MirRun::deriveAll(const double* list, int32_t count, double factor, double sign) {
    for (int32_t q = 0; q < count; ++q) {
        const double lambda = list[q] * factor;
        // Written as a negation so that a NaN is skipped along with zero and negative values.
        if (!(lambda > 0.0)) continue;
        if (cuts_.GetStatus(Cuts::SlotBase) == Cuts::StatusUsable) {
            for (int32_t pass = 0; pass < 2; ++pass) {
                // The second pass derives the pair again in retry mode, and only if the first pass
                // left the slot open to a retry.
                if (pass == 1 && !cuts_.CanRetry(Cuts::SlotGmi)) break;
                cuts_.DeriveCut(Cuts::SlotMir, pass == 1, lambda);
                cuts_.DeriveCut(Cuts::SlotGmi, pass == 1, lambda);
                countStatus(true, Cuts::SlotMir);
                countStatus(true, Cuts::SlotGmi);
                // The Gomory cut replaces the rounding one only when strictly better.
                considerPair(Cuts::SlotGmi, Cuts::SlotMir, true, sign * lambda);
            }
        }
        if (cuts_.GetStatus(Cuts::SlotFractionalBase) == Cuts::StatusUsable) {
            for (int32_t pass = 0; pass < 2; ++pass) {
                if (pass == 1 && !cuts_.CanRetry(Cuts::SlotCg)) break;
                cuts_.DeriveCut(Cuts::SlotCg, pass == 1, lambda);
                cuts_.DeriveCut(Cuts::SlotStrongCg, pass == 1, lambda);
                countStatus(true, Cuts::SlotCg);
                countStatus(true, Cuts::SlotStrongCg);
                // On equal scores the strong CG row wins, because the first slot must be strictly
                // better.
                considerPair(Cuts::SlotCg, Cuts::SlotStrongCg, true, sign * lambda);
            }
        }
    }
}

// The round limit is setting 0 at the root and setting 5 elsewhere. It is compared with the count
// that Run raises at its end, so a limit of 0 switches the separator off there.
bool mirMayRun(const TableauCutWorker& worker, int32_t effort) {
    const bool root = worker.IsAtRoot();
    const bool cutsOn = root ? worker.GetIntParameter(VnlPrmIntMipCuts) != 0
                             : worker.GetIntParameter(VnlPrmIntMipLocalNodeCuts) != 0;
    return effort > 0 && worker.GetSepRounds(TableauCutMir) < worker.GetSepIntSetting(TableauCutMir, root ? 0 : 5) &&
           worker.GetIntParameter(VnlPrmIntMipMIRCuts) != 0 && cutsOn;
}

// Prepares the call: the cut clock, the separator's table entry, the pools
// that hold the run's work vectors, and a valid dual start.
void prepareMir(TableauCutWorker& worker) {
    worker.StartCutClock();
    if (!worker.GetSeparator(TableauCutMir)) worker.SetSeparator(TableauCutMir, std::make_unique<MirSeparator>());
    // The work vectors of MirRun come from these pools, so a pool that is too short must stop the
    // call before the run is constructed.
    const MemPools& pools = *worker.GetEnv().GetMemory();
    if (pools.GetDimension(PoolRows) < static_cast<uint64_t>(std::max(worker.GetNumLpRows(), 1)) ||
        pools.GetDimension(PoolColumns) < static_cast<uint64_t>(std::max(worker.GetNumLpColumns(), 1)) ||
        pools.GetDimension(PoolColumns) < static_cast<uint64_t>(std::max(worker.GetNumColumns(), 1)))
        ThrowInternalError();
    // The scores read duals and reduced costs, so the node LP is solved again when they are out of
    // date, and the fractional columns are collected anew from that solution.
    if (!worker.IsDualStartValid()) {
        worker.SolveNodeLp();
        worker.CollectFractionals();
    }
    if (worker.GetSepIntSetting(TableauCutMir, 10) == 0) ThrowInternalError();
}

// Returns 2 when at least one cut was stored, 1 when only bounds were tightened, and 0 when
// nothing was gained.
int32_t MirRun::Run(int32_t) {
    const bool root = worker_.IsAtRoot();
    const int64_t cutLimit = worker_.GetSepIntSetting(TableauCutMir, root ? 3 : 8);
    const int64_t length = worker_.GetSepIntSetting(TableauCutMir, root ? 4 : 9);

    cuts_.SetIntSetting(Cuts::IntNodeLp, 1);
    cuts_.SetIntSetting(Cuts::IntVariableBounds, 1);
    cuts_.SetIntSetting(Cuts::IntMaxLength, saturateToInt32(static_cast<double>(length)));
    cuts_.SetDbSetting(Cuts::DbRelaxTolerance, 1e-12);
    cuts_.SetDbSetting(Cuts::DbFailTolerance, 1e-10);
    cuts_.SetDbSetting(Cuts::DbMinCoefficient, worker_.GetSepDbSetting(TableauCutMir, 3));
    cuts_.SetDbSetting(Cuts::DbMaxCoefficient, worker_.GetSepDbSetting(TableauCutMir, 2));
    cuts_.SetDbSetting(Cuts::DbMinFraction, worker_.GetSepDbSetting(TableauCutMir, 5));
    cuts_.SetDbSetting(Cuts::DbMaxFraction, worker_.GetSepDbSetting(TableauCutMir, 4));

    const MipSolution& lp = worker_.GetLpSolution();
    const double* x = lp.GetXxConst();
    const double* activity = lp.GetXsConst();
    // Duals and reduced costs may be null; each use below then takes 0 instead.
    const double* duals = lp.GetYConst();
    const double* reduced = lp.GetRcConst();
    const RowColData& colBounds = worker_.GetLpColBounds();
    const uint8_t* types = colBounds.GetTypes();
    const uint8_t* colKeys = colBounds.GetBoundKeys();
    const RowColData& rowBounds = worker_.GetLpRowBounds();
    const uint8_t* rowKeys = rowBounds.GetBoundKeys();
    const double* rowLo = rowBounds.GetLowerBounds();
    const double* rowUp = rowBounds.GetUpperBounds();
    const double tolInt = worker_.GetIntegralityTolerance();
    const Matrix& colMatrix = worker_.GetLpColMatrix();
    const Matrix& rowMatrix = worker_.GetLpRowMatrix();
    LcgRandom& random = env_.GetRandom();

    lowerBest_.assign(static_cast<size_t>(lpCols_), -kNoBound);
    upperBest_.assign(static_cast<size_t>(lpCols_), kNoBound);
    columnNorm_.assign(static_cast<size_t>(lpCols_), 1.0);
    rowScore_.assign(static_cast<size_t>(lpRows_), kUnscored);
    rowFractional_.assign(static_cast<size_t>(lpRows_), 0);
    rowReduced_.assign(static_cast<size_t>(lpRows_), 0.0);
    inPath_.assign(static_cast<size_t>(lpRows_), 0);

    // Column pass: norms, best bounds, and what each row holds of the
    // fractional integer and continuous columns.
    for (int32_t j = 0; j < lpCols_; ++j) {
        const int64_t b = colMatrix.GetBegins()[j];
        const int32_t len = colMatrix.GetLengths()[j];
        // Starting at 1 keeps the norm positive, so it can divide even for an empty column.
        double norm = 1.0;
        for (int32_t q = 0; q < len; ++q) norm += colMatrix.GetValues()[b + q] * colMatrix.GetValues()[b + q];
        columnNorm_[j] = norm;
        const bool integer = IsIntegerType(types[j]);
        const double f = x[j] - std::floor(x[j]);
        const bool fractional = integer && std::min(f, 1.0 - f) > tolInt;
        if (fractional || !integer) {
            for (int32_t q = 0; q < len; ++q) {
                const int32_t i = colMatrix.GetIndices()[b + q];
                rowReduced_[i] += reduced ? reduced[j] : 0.0;
                if (fractional && std::fabs(colMatrix.GetValues()[b + q]) > kDropTolerance) ++rowFractional_[i];
            }
        }
        int32_t col, kind;
        double c, d, value;
        // Only the bound's value is kept here; the other outputs are not used. A result of
        // -DBL_MAX or DBL_MAX means no bound and is stored as kNoBound with the matching sign.
        cuts_.FindBestLowerBound(j, true, true, col, c, d, kind, value);
        lowerBest_[j] = value == -DBL_MAX ? -kNoBound : value;
        cuts_.FindBestUpperBound(j, true, true, col, c, d, kind, value);
        upperBest_[j] = value == DBL_MAX ? kNoBound : value;
    }

    // Row scores: rows near a side, short, with fractional columns and a
    // large dual come first.
    double reducedScale = 1e-5;
    // Both maxima must be complete before any row is scored, since they are the divisors.
    // reducedScale starts above 0, so it never divides by zero.
    double dualMax = 0;
    auto qualifies = [&](int32_t i) {
        const int32_t len = rowLength(i);
        return rowKeys[i] != VnlBndFr && len > 0 && len < length + kExtraRowLength;
    };
    for (int32_t i = 0; i < lpRows_; ++i) {
        reducedScale = std::max(reducedScale, std::fabs(rowReduced_[i]));
        if (qualifies(i)) dualMax = std::max(dualMax, std::fabs(duals ? duals[i] : 0.0));
    }
    heap_.Allocate();
    // Every qualifying row is scored, so that a path can take in a row of
    // continuous columns alone (a flow balance, say) to eliminate a
    // continuous column; only rows with a fractional integer column start a
    // path.
    for (int32_t i = 0; i < lpRows_; ++i) {
        if (!qualifies(i)) continue;
        const int64_t b = rowMatrix.GetBegins()[i];
        const int32_t len = rowMatrix.GetLengths()[i];
        double norm = 1.0;
        for (int32_t q = 0; q < len; ++q) norm += rowMatrix.GetValues()[b + q] * rowMatrix.GetValues()[b + q];
        // Each further entry costs 0.001, so a row of 51 entries loses 0.05. The reduced cost part
        // lies between -1 and 1.
        const double lengthTerm = 0.001 * (1.0 - rowLength(i)) + rowReduced_[i] / reducedScale;
        bool scored = false;
        double best = -DBL_MAX;
        auto side = [&](double slack) {
            const double s = slack / norm;
            best = std::max(best, s + 1e-4 * std::max(0.0, 1.0 - s) + lengthTerm);
            scored = true;
        };
        if (HasLowerBound(rowKeys[i]) && std::fabs(rowLo[i]) < kLargeSide) side(activity[i] - rowLo[i]);
        if (HasUpperBound(rowKeys[i]) && std::fabs(rowUp[i]) < kLargeSide) side(rowUp[i] - activity[i]);
        // A row whose sides are all missing or too large keeps kUnscored and can neither start nor
        // join a path.
        if (!scored) continue;
        // With no dual anywhere the duals say nothing: factor 1.
        const double factor = dualMax > 0 ? 2.0 * (duals ? duals[i] : 0.0) / dualMax + 1.0 : 1.0;
        // The factor runs from -1 to 3: a dual of -dualMax gives -1, a dual of 0 gives 1, and
        // dualMax gives 3.
        rowScore_[i] = factor * best;
        // A NaN would have no place in the heap order and would pass the test against kUnscored,
        // so the row is taken out.
        if (std::isnan(rowScore_[i])) {
            rowScore_[i] = kUnscored;
            continue;
        }
        if (rowFractional_[i] > 0) heap_.PushMax(i, rowScore_[i]);
    }
    // With 2000 rows the threshold is 600 candidates. Above it, a path whose first row shows no
    // fractional integer column is dropped at once.
    const bool manyCandidates = heap_.Count() > std::max(500.0, 0.3 * lpRows_);
    // The loop tests pathRows_ <= pathLimit, so cuts come from up to five rows at the root and
    // four elsewhere; a row added beyond that is not derived from.
    const int32_t pathLimit = root ? 5 : 4;

    int64_t added = 0;
    bool boundProgress = false;
    // A stop ends the run between two start rows: the cuts offered so far
    // are valid, and the node loop ends at its next poll.
    while (!heap_.Empty() && added < cutLimit && !env_.IsInterrupted()) {
        const int32_t start = heap_.PopMax();
        // The flags are cleared through the old aggregation, so this must come before the
        // aggregation itself is cleared.
        for (int32_t p = 0; p < aggregation_.Nnz(); ++p) inPath_[aggregation_.Items()[p].index] = 0;
        aggregation_.Clear();
        aggregated_.Clear();
        pathRows_ = 0;
        hasBest_ = false;

        // Both signs of the aggregation are tried later, so the weight decides which orientation
        // comes first. For a range row from 2 to 10 with activity 9, the upper side is nearer and
        // the weight is 1.
        double weight = 1.0;
        switch (rowKeys[start]) {
            case VnlBndLo: weight = -1.0; break;
            case VnlBndRa:
                weight = activity[start] - rowLo[start] >= rowUp[start] - activity[start] ? 1.0 : -1.0;
                break;
            case VnlBndFx: {
                const double pi = duals ? duals[start] : 0.0;
                // A dual this close to 0 does not point to a side, so the sign is drawn at random.
                if (std::fabs(pi) < 1e-5)
                    weight = random.NextDouble() < 0.5 ? 1.0 : -1.0;
                else
                    weight = pi <= 0 ? 1.0 : -1.0;
                break;
            }
            default: weight = 1.0; break;
        }
        addRow(start, weight);
        ++pathsStarted_;
        if (innerContinuous_ >= kMaxInnerContinuous || (manyCandidates && fractional_.Nnz() == 0)) continue;

        while (pathRows_ <= pathLimit && aggregated_.Nnz() <= length && innerContinuous_ < kMaxInnerContinuous) {
            if (aggregated_.Nnz() > 0) {
                for (const double sign : {1.0, -1.0}) {
                    if (!buildBaseRows(sign)) continue;
                    extendMultipliers();
                    deriveAll(multipliers_, multiplierCount_, 1.0, sign);
                }
                // The best cut may come from an earlier step of this path; its multiplier is then
                // refined on the present, longer aggregation.
                if (hasBest_) {
                    const double mu = bestMultiplier_;
                    const double sign = mu > 0 ? 1.0 : -1.0;
                    // The loop above ends with the negated aggregation, so a best multiplier above
                    // 0 needs its base rows back. The result can be ignored because deriveAll
                    // tests both statuses.
                    if (sign != lastSign_) buildBaseRows(sign);
                    static constexpr double kRefine[4] = {0.5, 2.0, 4.0, 8.0};
                    // A multiplier of -0.4 gives the scales 0.2, 0.8, 1.6 and 3.2 on the negated
                    // aggregation.
                    deriveAll(kRefine, 4, std::fabs(mu), sign);
                    // A better refined cut has overwritten the multiplier. Restoring it keeps the
                    // next step from scaling a value that is already scaled, while the better cut
                    // itself stays.
                    bestMultiplier_ = mu;
                }
            }

            // The continuous column deepest inside its bounds, and the row
            // that best eliminates it.
            if (lastAddedLength_ <= 1) break;
            // Starts below 0, so a column lying on its bound can still be chosen when no deeper
            // column has a usable row.
            double bestQ = -1.0;
            int32_t chosenRow = -1;
            int32_t chosenColumn = -1;
            int64_t scanned = 0;
            // The limit counts matrix entries looked at and takes effect only once a row has been
            // found, so a long search never ends empty-handed because of it.
            const int64_t scanLimit = std::max<int64_t>(100, 10 * static_cast<int64_t>(aggregated_.Nnz()));
            for (int32_t p = 0; p < aggregated_.Nnz(); ++p) {
                const IdxPair<double> e = aggregated_.Items()[p];
                const int32_t j = e.index;
                if (std::fabs(e.value) <= kUsableCoefficient || IsIntegerType(types[j]) || colKeys[j] == VnlBndFx)
                    continue;
                double distance = std::min(x[j] - lowerBest_[j], upperBest_[j] - x[j]);
                if (lowerBest_[j] == -kNoBound && upperBest_[j] == kNoBound) distance = kNoBound;
                // Dividing by the norm favours columns with few and small entries; the random
                // factor varies the choice among near equals.
                const double q = distance / columnNorm_[j] * (0.1 * random.NextDouble() + 1.0);
                if (!(q > bestQ)) continue;
                const int64_t b = colMatrix.GetBegins()[j];
                const int32_t len = colMatrix.GetLengths()[j];
                int32_t rowForColumn = -1;
                double rowBest = -DBL_MAX;
                for (int32_t r = 0; r < len; ++r) {
                    const int32_t i = colMatrix.GetIndices()[b + r];
                    ++scanned;
                    const int32_t rl = rowLength(i);
                    // Rows already in the path are excluded, so each row enters once and an
                    // earlier elimination is not simply undone by the same row.
                    if (std::fabs(colMatrix.GetValues()[b + r]) <= kUsableCoefficient || rl <= 0 || rl >= length ||
                        rowScore_[i] == kUnscored || inPath_[i])
                        continue;
                    const double s = rowScore_[i] * (0.1 * random.NextDouble() + 1.0);
                    if (s > rowBest) {
                        rowBest = s;
                        rowForColumn = i;
                    }
                }
                // A column without a usable row leaves bestQ unchanged, so a shallower column that
                // can be eliminated may still win.
                if (rowForColumn >= 0) {
                    bestQ = q;
                    chosenRow = rowForColumn;
                    chosenColumn = j;
                }
                if (chosenRow >= 0 && scanned > scanLimit) break;
            }
            if (chosenRow < 0) break;
            const double cj = aggregated_.GetValue(chosenColumn);
            // Entries of the same column are summed, since the weight must cancel the column's
            // whole coefficient in the row.
            double aij = 0.0;
            for (int64_t q = rowMatrix.GetBegins()[chosenRow];
                 q < rowMatrix.GetBegins()[chosenRow] + rowMatrix.GetLengths()[chosenRow]; ++q)
                if (rowMatrix.GetIndices()[q] == chosenColumn) aij += rowMatrix.GetValues()[q];
            if (aij == 0.0) break;
            // With cj = 3 and aij = 2 the weight is -1.5, and 3 - 1.5 * 2 = 0 removes the column
            // from the aggregation.
            addRow(chosenRow, -cj / aij);
        }

        if (hasBest_) {
            // One offer is made per path, after its last step, so the cut limit is checked between
            // paths and not within one.
            int32_t changed = 0;
            const int32_t result = worker_.OfferCut(TableauCutMir, bestRow_, bestSense_, bestLower_, bestUpper_, true,
                                                    bestLocal_, changed);
            // The offer may have tightened bounds that later derivations read.
            cuts_.ForgetBoundChoices();
            ++pathsWithCut_;
            if (result == 2) ++added;
            else if (result == 0) ++offersRefused_;
            // Result 1 counts as bound progress even when no change is reported.
            if (changed > 0 || result == 1) boundProgress = true;
        }
    }
    heap_.Destroy();
    if (root && worker_.GetIntParameter(VnlPrmIntMipLogLevel) > 8) logRun(added);

    // The round is counted even when nothing was found, which is what finally stops repeated calls
    // at the limit in mirMayRun.
    worker_.AddSepRound(TableauCutMir);
    worker_.StopCutClock();
    if (added > 0) return 2;
    return tightened_ > 0 || boundProgress ? 1 : 0;
}

}  // namespace

// Returns 0 without touching the clock or the LP when the separator may not run. Otherwise the
// preparation must come first, because it may solve the LP again and the run reads the resulting
// solution.
int32_t SeparateMirCuts(TableauCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t /*budget*/) {
    try {
        if (!mirMayRun(worker, effort)) return 0;
        prepareMir(worker);
        MirRun run(worker);
        return run.Run(effort);
    } catch (const Exc&) {
        // Caught first and passed on unchanged, so that the last handler does not turn it into an
        // internal error.
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(2);
    } catch (...) {
        ThrowInternalError();
    }
}

}  // namespace mipsolver
