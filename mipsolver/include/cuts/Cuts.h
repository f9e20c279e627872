#pragma once

#include <cstdint>
#include <memory>

#include "memmanager/MemStl.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class CutContext;
class Env;
class Matrix;
class RowColData;

// The derivation workspace of the tableau cuts: from the multipliers of a few
// rows it aggregates two base rows, then derives from them a Gomory
// mixed-integer cut, a mixed-integer rounding cut, a Chvátal-Gomory cut and a
// strengthened Chvátal-Gomory cut. Every row is kept as a ≤ row (sense Up)
// while it is derived; each slot carries a status, a local flag and four
// statistics by which the caller compares the cuts. Used by the thread of its
// tree worker only.
class Cuts {
public:
    // The row slots.
    enum Slot : int32_t {
        SlotBase = 0,           // base row of the Gomory-type cuts (multiplier vector 0)
        SlotFractionalBase = 1, // base row of the Chvátal-Gomory cuts (multiplier vector 1)
        SlotRange = 2,          // activity range of base row 0
        SlotFractionalRange = 3,
        SlotGmi = 4,
        SlotMir = 5,
        SlotCg = 6,
        SlotStrongCg = 7,
    };
    static constexpr int32_t kSlots = 8;

    // Slot statuses; only StatusUsable rows may be used.
    enum Status : int32_t {
        StatusUsable = 0,
        StatusUnrelaxable = 1,     // a tiny coefficient lacks the bound to relax it against
        StatusTooDense = 2,
        StatusNotViolated = 3,
        StatusEmpty = 4,
        StatusUnbounded = 5,       // a variable has neither bound
        StatusWeaklyViolated = 6,
        StatusBadFraction = 8,     // right-hand side fraction outside the accepted range
        StatusSmallCoefficient = 10,
        StatusLargeCoefficient = 11,
        StatusCgContinuous = 12,   // a continuous variable with a negative coefficient
        StatusCgSlack = 13,        // a continuous slack with a negative coefficient
        StatusCgComplement = 14,   // a continuous variable cannot get a nonnegative coefficient
    };

    // Integer settings.
    enum IntSetting : int32_t {
        IntMaxLength = 0,
        IntNodeLp = 2,         // 1: work on the node LP, 0: on the worker's problem
        IntVariableBounds = 4, // 1: the transformation may substitute variable bounds
    };
    static constexpr int32_t kIntSettings = 5;

    // Double settings.
    enum DbSetting : int32_t {
        DbRelaxTolerance = 0,
        DbFailTolerance = 1,
        DbZeroTolerance = 3,
        DbMinCoefficient = 4,
        DbMaxCoefficient = 5,
        DbMinFraction = 6,
        DbMaxFraction = 7,
    };
    static constexpr int32_t kDbSettings = 9;

    // Statistics of a slot.
    enum Statistic : int32_t { StatMaxAbs = 0, StatMinAbs = 1, StatViolation = 2, StatScore = 3 };

    // A workspace over the context's problem and node LP, deriving from the
    // two multiplier vectors (row index to multiplier; node-LP rows in node-LP
    // mode, problem rows otherwise), which the caller owns and fills.
    Cuts(CutContext& context, SparseVector<double>& multipliers0, SparseVector<double>& multipliers1);
    ~Cuts();
    Cuts(const Cuts&) = delete;
    Cuts& operator=(const Cuts&) = delete;

    // The default settings.
    void SetDefaults();
    // Scale 1, every row empty with sense Up and sides 0, aggregation and
    // transformation records cleared, statuses and local flags 0; retry flags
    // and settings stay. Grows the rows when the node LP has grown.
    void Reset();

    void SetIntSetting(int32_t i, int32_t v) { intSettings_[i] = v; }
    int32_t GetIntSetting(int32_t i) const { return intSettings_[i]; }
    void SetDbSetting(int32_t i, double v) { dbSettings_[i] = v; }
    double GetDbSetting(int32_t i) const { return dbSettings_[i]; }

    int32_t GetStatus(int32_t k) const { return status_[k]; }
    bool IsLocal(int32_t k) const { return local_[k] != 0; }
    bool CanRetry(int32_t k) const { return retry_[k] != 0; }
    double GetScale() const { return scale_; }
    // The coefficients of slot k (0, 1, 4 to 7). A usable derived row is over
    // problem columns; base rows are in the workspace's column space.
    SparseVector<double>& GetRow(int32_t k) { return *rows_[rowOf(k)]; }
    // Sense and sides of slot k; slots 2 and 3 give the base rows' activity
    // ranges.
    void GetRowSides(int32_t k, uint8_t& sense, double& lower, double& upper) const;
    void SetRowSides(int32_t k, uint8_t sense, double lower, double upper);
    double GetStatistic(int32_t k, int32_t which) const { return stats_[k][which]; }
    // The aggregated rows of base row k (0 or 1) and the side used for each
    // (-1 lower, +1 upper).
    const IntIndexList& GetAggregatedRows(int32_t k) const { return *aggregated_[k]; }
    int32_t GetAggregatedSide(int32_t k, int32_t row) const { return aggregatedSides_[k]->GetValue(row); }

    // Max and min coefficient magnitude, violation at the LP (node-LP mode)
    // or node solution, and score (violation over the squared norm) of slot k.
    void ComputeStatistics(int32_t k);

    // ---- Base rows ------------------------------------------------------------
    // Aggregates base row k (0 or 1) from its multiplier vector and checks its
    // coefficient range; the status of slot k holds the result.
    void BuildBaseRow(int32_t k);

    // Tightens bounds with the row of slot k when it is usable: a base row
    // (0, 1) with its activity range, a derived row with its own sides; adds
    // the bounds changed to count.
    void TightenBoundsFromSlot(int32_t k, int32_t& count);
    // The derivations keep each column's best bounds from one base row to
    // the next derivation; a caller that may have changed bounds by other
    // means (an offered cut that became a bound change) says so here.
    void ForgetBoundChoices() { forgetBoundChoices(); }

    // ---- Derived rows -----------------------------------------------------------
    // Derives slot k (4 to 7) from its base row times the multiplier
    // (positive: otherwise the internal error); any other k does nothing.
    void DeriveCut(int32_t k, bool retry, double multiplier);

    // The steps of a derivation, on slot k's own row, for callers that need
    // them apart. Transform expresses every variable as a nonnegative distance
    // from a bound and repairs the right-hand side; UndoTransformation maps a
    // transformed row back to the variables; CleanCoefficients relaxes away
    // tiny coefficients.
    int32_t Transform(int32_t k, bool retryMode);
    int32_t UndoTransformation(int32_t k);
    int32_t CleanCoefficients(int32_t k);

    // Writes the coefficient v (old value old) of column j into a ≤ row with
    // the column's bounds: below the zero tolerance it is removed; below the
    // relax tolerance it is removed and the upper side relaxed against the
    // bound that makes v·x_j smallest; below the fail tolerance the same, but
    // a missing bound gives 1; else it is stored. Returns 0 or 1.
    static int32_t UpdateCoefficient(SparseVector<double>& row, double& upper, double v, double old, int32_t j,
                                     uint8_t key, double lower, double upperBound, double zeroTolerance,
                                     double relaxTolerance, double failTolerance);

    // The best lower (upper) bound of column j of the workspace's space at
    // its solution value: the global bound (kind 0), a node-LP bound (1), a
    // variable bound x ≥ c·y + d of the global (2) or local (3) store. value
    // is -DBL_MAX (+DBL_MAX) when there is none.
    void FindBestLowerBound(int32_t j, bool nodeLp, bool useVariableBounds, int32_t& boundColumn,
                            double& coefficient, double& constant, int32_t& kind, double& value);
    void FindBestUpperBound(int32_t j, bool nodeLp, bool useVariableBounds, int32_t& boundColumn,
                            double& coefficient, double& constant, int32_t& kind, double& value);

private:
    struct Record {
        int32_t column;
        int32_t code;      // -(kind + 1) for a lower bound, +(kind + 1) for an upper one
        double bound;      // the simple bound used
        int32_t vb;        // variable-bound record, or -1
        double lower;      // the simple bounds of a complementation candidate
        double upper;
        int32_t lowerKind;
        int32_t upperKind;
    };
    struct VariableBoundRecord {
        int32_t column;
        double coefficient;
        double constant;
    };

    // A column's best bound on one side, as FindBestLowerBound or
    // FindBestUpperBound gives it.
    struct BoundChoice {
        double coefficient;
        double constant;
        double value;
        int32_t column;
        int32_t kind;
    };

    static int32_t rowOf(int32_t k) { return k < 2 ? k : k - 2; }
    bool nodeLp() const { return intSettings_[IntNodeLp] == 1; }
    const RowColData& columnBounds() const;
    const RowColData& rowBounds() const;
    const Matrix& rowMatrix() const;
    // Solution values of the workspace's columns (LP or node solution).
    const double* columnValueArray() const;
    void ensureCapacity();

    // Base-row aggregation.
    void aggregateRows(int32_t k);
    // Side value of row i for the side (-1 lower, +1 upper), rounded inward
    // for an integral row.
    double sideValue(int32_t i, int32_t side) const;
    bool isIntegralRow(int32_t i) const;
    // The problem row of node-LP row i, or -1 for a cut row.
    int32_t problemRowOf(int32_t i) const;

    // Transformation steps.
    int32_t transform(int32_t k, bool retryMode, bool cg);
    // What substituteVariable reads of the workspace's columns, taken once
    // per transformation.
    struct ColumnView {
        const RowColData* bounds;
        const double* values;
        const int8_t* statuses;  // null: no status known (every one VnlStaUn)
        double feasibilityTolerance;
    };
    int32_t substituteVariable(int32_t k, int32_t j, const ColumnView& view, bool retryMode, bool cg,
                               bool& firstInterior, int32_t& flips, int32_t flipBudget);
    // Column j's best lower (upper == false) or upper bound, taken from the
    // choices kept since the last forgetBoundChoices when there is one.
    const BoundChoice& bestBound(int32_t j, bool upper, bool lp, bool useVariableBounds) {
        const size_t slot = 2 * static_cast<size_t>(j) + (upper ? 1 : 0);
        if (slot < boundStamps_.size() && boundStamps_[slot] == boundEpoch_ && epochLp_ == static_cast<int8_t>(lp) &&
            epochVariableBounds_ == static_cast<int8_t>(useVariableBounds))
            return boundChoices_[slot];
        return searchBound(j, upper, lp, useVariableBounds);
    }
    // bestBound's search, whose choice is kept.
    const BoundChoice& searchBound(int32_t j, bool upper, bool lp, bool useVariableBounds);
    // Forgets the kept choices: the bounds, solution or stores they read may
    // change from here on.
    void forgetBoundChoices();
    int32_t repairRightHandSide(int32_t k);
    void applyFlip(int32_t k, int32_t j, double newSide);
    void scaleSlot(int32_t k, double factor);
    // Adds delta to the sides of slot k that its sense has.
    void shiftSides(int32_t k, double delta);
    // The coefficient of column y becomes v: a column fixed in the node LP
    // moves its term to the sides instead. Returns UpdateCoefficient's result.
    int32_t writeCoefficient(int32_t k, int32_t y, double v);

    // Rounding and slack substitution.
    double fractionalPart(double x) const;
    // reach: the width of the transformed variable's range (DBL_MAX when
    // unbounded), or negative for a slack, whose gap to an integer is
    // always read as round-off.
    double roundCoefficient(int32_t k, double a, bool integer, double f0, double kStrong, double reach);
    int32_t round(int32_t k);
    int32_t substituteSlacks(int32_t k);

    CutContext& context_;
    Env& env_;
    SparseVector<double>* multipliers_[2];
    double scale_ = 1.0;
    int32_t rowCapacity_ = 0;
    int32_t columnCapacity_ = 0;

    // Rows of slots 0, 1, 4, 5, 6, 7 (index rowOf(k)).
    std::unique_ptr<SparseVector<double>> rows_[6];
    uint8_t sense_[kSlots];
    double lower_[kSlots];
    double upper_[kSlots];
    double f0_[kSlots];
    int32_t status_[kSlots];
    uint8_t local_[kSlots];
    uint8_t retry_[kSlots];
    double stats_[kSlots][4];
    int32_t intSettings_[kIntSettings];
    double dbSettings_[kDbSettings];

    std::unique_ptr<IntIndexList> aggregated_[2];
    std::unique_ptr<SparseVector<int32_t>> aggregatedSides_[2];
    std::unique_ptr<IntIndexList> candidates_;
    std::unique_ptr<SparseVector<int32_t>> recordOf_;
    MemVector<Record> records_;
    MemVector<VariableBoundRecord> variableBounds_;
    // The best-bound choices of the columns (lower side at 2j, upper at
    // 2j + 1), valid where the stamp equals boundEpoch_. The derivations of
    // one base row walk the same columns under every multiplier and retry,
    // and nothing they read changes between them: each column's bounds are
    // searched once per base row instead of once per derivation.
    MemVector<BoundChoice> boundChoices_;
    MemVector<uint32_t> boundStamps_;
    uint32_t boundEpoch_ = 0;
    int8_t epochLp_ = -1;
    int8_t epochVariableBounds_ = -1;
    // Scratch lists of the transformation and the aggregation, kept for reuse.
    MemVector<int32_t> scratchA_;
    MemVector<int32_t> scratchB_;
    MemVector<double> scratchD_;
};

}  // namespace mipsolver
