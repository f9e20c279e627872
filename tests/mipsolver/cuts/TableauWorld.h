/*
 * Supplies a cut separator with a fixed LP point, basis-inverse rows and fractional candidates
 * chosen by the test, and collects the rows it produces. The constructor sets up bounds, matrices
 * and two equal-sized solutions. SetLpBounds comes first, then the optional UsePermutedLp, then
 * SetPoint, because the reordered LP copies the bounds when built and gets its values from
 * SetPoint. Once that LP exists, most LP getters switch to it through the permuted pointer.
 * Candidates take effect through PublishCandidates, and results end up in offered and boundRows.
 */
#pragma once

// A small mixed-integer problem with a node LP point, served to the cut
// derivation and the separators as their tree worker: the node LP holds the
// problem's rows and columns in the same order, with bounds that may be
// tighter than the global ones. Post-processing leaves rows as they are, so
// what is checked is the derivation itself; offered cuts are recorded; the
// basis-inverse rows and fractional candidates are the test's.

#include <cmath>
#include <map>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cuts/TableauCutWorker.h"
#include "matrix/Matrix.h"
#include "memmanager/MemManager.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

struct TableauColumn {
    uint8_t type;
    double lower, upper;  // an infinite value is a missing bound
};

// The bound key of a pair of bounds, infinite ones missing.
inline uint8_t keyOf(double lower, double upper) {
    const bool hasLower = !std::isinf(lower);
    const bool hasUpper = !std::isinf(upper);
    if (hasLower && hasUpper) return lower == upper ? VnlBndFx : VnlBndRa;
    if (hasLower) return VnlBndLo;
    return hasUpper ? VnlBndUp : VnlBndFr;
}

// Serves both for problem rows and for the extra cut rows of a reordered LP; in both cases the
// entries name problem columns. The key comes from the caller and must agree with the two sides.
struct TableauRow {
    uint8_t key;
    double lower, upper;
    std::vector<std::pair<int32_t, double>> entries;
};

class TableauWorld : public TableauCutWorker {
public:
    // The members are initialized in declaration order, so m and n can take their sizes from the
    // specifications that were moved in just before.
    TableauWorld(std::vector<TableauColumn> columns, std::vector<TableauRow> rows)
        : columnSpec(std::move(columns)),
          rowSpec(std::move(rows)),
          m(static_cast<int32_t>(rowSpec.size())),
          n(static_cast<int32_t>(columnSpec.size())),
          globalRows(&env),
          globalCols(&env),
          lpCols(&env),
          rowMatrix(&env, MemModuleMatrix),
          colMatrix(&env, MemModuleMatrix),
          lp(&env),
          node(&env),
          globalLogics(&env, m, n),
          random(7) {
        globalRows.Append(m);
        for (int32_t i = 0; i < m; ++i) {
            globalRows.SetBoundKey(i, rowSpec[i].key);
            globalRows.SetLowerBound(i, rowSpec[i].lower);
            globalRows.SetUpperBound(i, rowSpec[i].upper);
        }
        globalCols.Append(n);
        for (int32_t j = 0; j < n; ++j) {
            globalCols.SetType(j, columnSpec[j].type);
            globalCols.SetBoundKey(j, keyOf(columnSpec[j].lower, columnSpec[j].upper));
            globalCols.SetLowerBound(j, columnSpec[j].lower);
            globalCols.SetUpperBound(j, columnSpec[j].upper);
        }
        // The LP starts from the global bounds, and SetLpBounds then changes lpCols while
        // globalCols keeps its values.
        lpCols = globalCols;
        // Rows as the major vectors of a column-major matrix, read as rows.
        rowMatrix.AddRows(n);
        for (const TableauRow& r : rowSpec) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [c, a] : r.entries) {
                index.push_back(c);
                value.push_back(a);
            }
            rowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        rowMatrix.SetOrientationFlag(false);
        colMatrix.MakeTranspose(rowMatrix, false);
        // Both solutions get their sizes now because SetPoint and SetDuals write m and n entries
        // through raw pointers.
        for (MipSolution* s : {&lp, &node}) {
            s->AddRows(m);
            s->AddColumns(n);
        }
        env.GetMemory()->Resize(static_cast<uint64_t>(m), static_cast<uint64_t>(n), static_cast<uint64_t>(m + n));
        // One array serves as the identity map for rows as well as columns, hence the larger of
        // the two counts: m = 2 and n = 5 give 0 to 4.
        identity.resize(static_cast<size_t>(std::max(m, n)));
        for (size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<int32_t>(k);
    }

    // The node LP point: column values and statuses, row statuses; row
    // activities follow from the values. The node solution is the same.
    void SetPoint(const std::vector<double>& x, const std::vector<int8_t>& columnStatus,
                  const std::vector<int8_t>& rowStatus) {
        // Expects n values and n column statuses, and m row statuses, all in problem order.
        // Activities are computed rather than passed in so that they match x: entries 1 and -2 at
        // x = (3, 0.5) give 2.
        for (MipSolution* s : {&lp, &node}) {
            double* xx = s->GetXx();
            int8_t* kx = s->GetKx();
            for (int32_t j = 0; j < n; ++j) {
                xx[j] = x[j];
                kx[j] = columnStatus[j];
            }
            double* xs = s->GetXs();
            int8_t* ks = s->GetKs();
            for (int32_t i = 0; i < m; ++i) {
                double activity = 0;
                for (const auto& [c, a] : rowSpec[i].entries) activity += a * x[c];
                xs[i] = activity;
                ks[i] = rowStatus[i];
            }
        }
        // The reordered LP gets the same problem-order data and does its own renumbering. One that
        // is built after this call has no point until SetPoint runs again.
        if (permuted) permuted->SetPoint(*this, x, columnStatus, rowStatus);
    }

    // Row duals and column reduced costs of the node LP solution.
    void SetDuals(const std::vector<double>& y, const std::vector<double>& reduced) {
        // Duals and reduced costs go into lp and node, both of which keep the problem's own order.
        for (MipSolution* s : {&lp, &node}) {
            double* ys = s->GetY();
            for (int32_t i = 0; i < m; ++i) ys[i] = y[i];
            double* rc = s->GetRc();
            for (int32_t j = 0; j < n; ++j) rc[j] = reduced[j];
        }
    }

    // Tightens a column's bounds in the node LP only.
    void SetLpBounds(int32_t j, double lower, double upper) {
        // Deriving the key from the new values keeps the two in step; passing an infinite value
        // removes that side.
        lpCols.SetBoundKey(j, keyOf(lower, upper));
        lpCols.SetLowerBound(j, lower);
        lpCols.SetUpperBound(j, upper);
    }

    // Every entry on an integer column with an integral coefficient, and
    // integral sides.
    bool IsIntegralRow(int32_t row) const override {
        // Sides count only if the key says they exist. The comparison is exact: 2x + 3y <= 7 over
        // integer columns passes, while a right side of 7.5 or a coefficient of 2.0000001 fails. A
        // row without entries passes if its sides are integral.
        const TableauRow& r = rowSpec[row];
        if (HasLowerBound(r.key) && r.lower != std::floor(r.lower)) return false;
        if (HasUpperBound(r.key) && r.upper != std::floor(r.upper)) return false;
        for (const auto& [c, a] : r.entries)
            if (!IsIntegerType(columnSpec[c].type) || a != std::floor(a)) return false;
        return true;
    }

    Env& GetEnv() override { return env; }
    int32_t GetNumRows() const override { return m; }
    int32_t GetNumColumns() const override { return n; }
    const Matrix& GetRowMatrix() const override { return rowMatrix; }
    const RowColData& GetGlobalRowBounds() const override { return globalRows; }
    const RowColData& GetGlobalColBounds() const override { return globalCols; }
    const MipSolution& GetNodeSolution() const override { return node; }
    // There is no store for the node, so a caller asking for local logics gets null and has to
    // cope with that.
    const Logics* GetLogics(bool global) const override { return global ? &globalLogics : nullptr; }
    int32_t GetNumLpRows() const override { return permuted ? permuted->numRows : m; }
    // The same with or without a reordering, since the reordered LP lists all n columns; only its
    // row count can differ.
    int32_t GetNumLpColumns() const override { return n; }
    const Matrix& GetLpRowMatrix() const override { return permuted ? permuted->rowMatrix : rowMatrix; }
    const RowColData& GetLpRowBounds() const override { return permuted ? permuted->rows : globalRows; }
    const RowColData& GetLpColBounds() const override { return permuted ? permuted->cols : lpCols; }
    const MipSolution& GetLpSolution() const override { return permuted ? permuted->solution : lp; }
    const int32_t* GetLpToColMap() const override { return permuted ? permuted->lpToCol.data() : identity.data(); }
    const int32_t* GetColToLpMap() const override { return permuted ? permuted->colToLp.data() : identity.data(); }
    // For a cut row of the reordered LP this yields m or more, which is how a caller can tell it
    // from a problem row.
    const int32_t* GetLpToRowMap() const override { return permuted ? permuted->lpToRow.data() : identity.data(); }

    // A node LP that lists the columns in another order, leaves some
    // problem rows out and adds cut rows (over problem columns, each valid
    // for the problem): LP row r is problem row lpRows[r], then the cuts,
    // which map to m + their number. Call after SetLpBounds, before SetPoint.
    struct PermutedLp {
        PermutedLp(TableauWorld& w, const std::vector<int32_t>& order, const std::vector<int32_t>& lpRows,
                   const std::vector<TableauRow>& cutRows)
            : rows(&w.env), cols(&w.env), rowMatrix(&w.env, MemModuleMatrix), solution(&w.env) {
            lpToCol = order;
            colToLp.assign(static_cast<size_t>(w.n), -1);
            // The map is the inverse of order, which must name every column once: order {2, 0, 1}
            // gives {1, 2, 0}. A column left at -1 would later be written as an index into the
            // matrix.
            for (size_t k = 0; k < order.size(); ++k) colToLp[order[k]] = static_cast<int32_t>(k);
            for (const int32_t r : lpRows) {
                lpToRow.push_back(r);
                // Index i of spec and lpToRow describes the same LP row, so problem rows and cuts
                // must be pushed to both in step.
                spec.push_back(w.rowSpec[r]);
            }
            for (size_t c = 0; c < cutRows.size(); ++c) {
                // With m = 3 the second cut maps to 4, just past the problem rows and the first
                // cut.
                lpToRow.push_back(w.m + static_cast<int32_t>(c));
                spec.push_back(cutRows[c]);
            }
            numRows = static_cast<int32_t>(spec.size());
            rows.Append(numRows);
            for (int32_t i = 0; i < numRows; ++i) {
                rows.SetBoundKey(i, spec[i].key);
                rows.SetLowerBound(i, spec[i].lower);
                rows.SetUpperBound(i, spec[i].upper);
            }
            cols.Append(w.n);
            for (int32_t k = 0; k < w.n; ++k) {
                // This copy of the LP bounds is why SetLpBounds has to come first: a later change
                // to lpCols does not reach cols.
                const int32_t j = order[k];
                cols.SetType(k, w.lpCols.GetTypes()[j]);
                cols.SetBoundKey(k, w.lpCols.GetBoundKeys()[j]);
                cols.SetLowerBound(k, w.lpCols.GetLowerBounds()[j]);
                cols.SetUpperBound(k, w.lpCols.GetUpperBounds()[j]);
            }
            rowMatrix.AddRows(w.n);
            for (const TableauRow& r : spec) {
                std::vector<int32_t> index;
                std::vector<double> value;
                for (const auto& [c, a] : r.entries) {
                    // The matrix uses LP column numbers while spec keeps problem ones, so each
                    // index is translated here and the coefficient is kept.
                    index.push_back(colToLp[c]);
                    value.push_back(a);
                }
                rowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
            }
            rowMatrix.SetOrientationFlag(false);
            solution.AddRows(numRows);
            solution.AddColumns(w.n);
        }
        void SetPoint(const TableauWorld& w, const std::vector<double>& x, const std::vector<int8_t>& columnStatus,
                      const std::vector<int8_t>& rowStatus) {
            double* xx = solution.GetXx();
            int8_t* kx = solution.GetKx();
            for (int32_t k = 0; k < w.n; ++k) {
                // The inputs are indexed by problem column, so LP column k looks up its own column
                // first: order {2, 0, 1} puts x[2] in front.
                xx[k] = x[lpToCol[k]];
                kx[k] = columnStatus[lpToCol[k]];
            }
            double* xs = solution.GetXs();
            int8_t* ks = solution.GetKs();
            for (int32_t i = 0; i < numRows; ++i) {
                double activity = 0;
                // Here spec and x both use problem columns, so no translation is needed, and the
                // activity of a cut row is found the same way.
                for (const auto& [c, a] : spec[i].entries) activity += a * x[c];
                xs[i] = activity;
                // The caller's statuses cover the m problem rows only, so a cut row has no entry
                // to read and is declared basic.
                ks[i] = lpToRow[i] < w.m ? rowStatus[lpToRow[i]] : static_cast<int8_t>(VnlStaBa);
            }
        }
        int32_t numRows = 0;
        std::vector<int32_t> lpToCol, colToLp, lpToRow;
        std::vector<TableauRow> spec;
        RowColData rows;
        RowColData cols;
        Matrix rowMatrix;
        MipSolution solution;
    };
    void UsePermutedLp(const std::vector<int32_t>& order, const std::vector<int32_t>& lpRows,
                       const std::vector<TableauRow>& cutRows) {
        // Replaces any earlier reordered LP, and pointers obtained from it end with it. The
        // getters above follow the new one from here on.
        permuted = std::make_unique<PermutedLp>(*this, order, lpRows, cutRows);
    }
    double GetFeasibilityTolerance() const override { return 1e-6; }
    double GetIntegralityTolerance() const override { return 1e-6; }
    LcgRandom& GetRandom() override { return random; }
    void ScaleRowToIntegral(SparseVector<double>&, uint8_t&, double&, double&, const RowColData&, double,
                            double) override {}
    void TightenRowCoefficients(SparseVector<double>&, uint8_t&, double&, double&, const RowColData&, double,
                                double) override {}
    // Records the row, over problem columns, whose implied bounds the
    // separator would have written.
    void TightenBoundsFromRow(const SparseVector<double>& row, uint8_t sense, double lower, double upper, bool,
                              bool lpIndexed, int32_t&) override {
        ++tightenCalls;
        // The method -1 marks a record that comes from bound tightening rather than from an
        // offered cut, so both lists can share one type.
        OfferedCut r{-1, {}, sense, lower, upper, false};
        for (int32_t p = 0; p < row.Nnz(); ++p) {
            const int32_t j = row.Items()[p].index;
            // LP indices are turned into problem columns when the flag says so: under order {2, 0,
            // 1}, index 0 is recorded on column 2. Repeated indices add up. The counter argument
            // stays untouched, so the caller sees no bound change reported.
            r.row[lpIndexed ? GetLpToColMap()[j] : j] += row.Items()[p].value;
        }
        boundRows.push_back(r);
    }
    int32_t tightenCalls = 0;

    // The root must exist before the environment, and the environment before the members that keep
    // its address; destruction runs the other way round.
    RootEnv root;
    Env env{&root};
    std::vector<TableauColumn> columnSpec;
    std::vector<TableauRow> rowSpec;
    int32_t m;
    int32_t n;
    RowColData globalRows;
    RowColData globalCols;
    RowColData lpCols;
    Matrix rowMatrix;
    Matrix colMatrix;
    MipSolution lp;
    MipSolution node;
    Logics globalLogics;
    // The constructor's fixed seed gives each world the same starting state, which keeps tests
    // that draw numbers repeatable.
    LcgRandom random;
    std::vector<int32_t> identity;
    // Null means that the LP is the problem itself; the getters test this pointer and need no
    // separate flag.
    std::unique_ptr<PermutedLp> permuted;

    // Declared after the environment, so that the separators' state goes
    // first.
    // ---- Worker side -----------------------------------------------------------
    struct OfferedCut {
        int32_t method;
        std::map<int32_t, double> row;
        uint8_t sense;
        double lower, upper;
        bool local;
    };
    // Basis position to the row of B⁻¹ (dense over the rows).
    std::map<int32_t, std::vector<double>> inverseRows;
    // One fractional variable as the test describes it. Changes to this list reach the separator's
    // arrays only through PublishCandidates.
    struct Candidate {
        int32_t position, basisPosition;
        double fraction, score;
    };
    std::vector<Candidate> candidates;
    std::vector<OfferedCut> offered;
    std::vector<OfferedCut> boundRows;
    std::map<int32_t, int32_t> parameters{{VnlPrmIntMipGomoryCuts, 4}, {VnlPrmIntMipGomoryFractionalCuts, 4},
                                          {VnlPrmIntMipMIRCuts, 4}, {VnlPrmIntMipCuts, 4},
                                          {VnlPrmIntMipLocalNodeCuts, 4}};
    bool atRoot = true;
    std::map<int32_t, int64_t> rounds;
    std::unique_ptr<SeparatorState> separators[16];
    // GetEdgeWeights hands out the bare pointer, so indices have to stay below 64 unless the test
    // resizes the vector beforehand.
    std::vector<double> edgeWeights = std::vector<double>(64, 0.0);
    // Four parallel arrays: index k in each describes candidate k, so they are filled and cleared
    // together.
    std::vector<int32_t> frVars, frBasis;
    std::vector<double> frParts, frScores;
    int32_t clockStarts = 0, clockStops = 0;
    int32_t inverseRowRequests = 0;
    // What OfferCut reports: 2 stored, 1 a bound changed, 0 nothing.
    int32_t offerResult = 2;

    int32_t GetIntParameter(VnlPrmInt p) const override {
        const auto it = parameters.find(p);
        return it == parameters.end() ? 0 : it->second;
    }
    bool IsAtRoot() const override { return atRoot; }
    void StartCutClock() override { ++clockStarts; }
    void StopCutClock() override { ++clockStops; }
    int32_t GetNumPositions() const override { return m + n; }
    // The worker's default per-family settings (n·0.2 + 5000 and n·0.05 + 100
    // for the length limits of a small problem).
    int64_t GetSepIntSetting(int32_t method, int32_t item) const override {
        // The tables have 14 items and are indexed without a check, so item must lie in 0 to 13
        // unless an override catches it first. A method that is neither of the two named ones
        // reads the third table: item 3 gives 1000 there and 500 in the others.
        static const int64_t gomory[14] = {100, 3, 100, 500, 5000, 0, 100, 100, 10, 100, 1, 5, 1, 1};
        static const int64_t gfc[14] = {100, 100, 100, 500, 5000, 2, 100, 100, 50, 100, 1, 5, 1, 1};
        static const int64_t mir[14] = {10, 100, 100, 1000, 5000, 0, 100, 100, 10, 100, 1, 5, 1, 1};
        const auto it = intSettings.find({method, item});
        if (it != intSettings.end()) return it->second;
        return method == TableauCutGomory ? gomory[item] : method == TableauCutGfc ? gfc[item] : mir[item];
    }
    double GetSepDbSetting(int32_t, int32_t item) const override {
        // The method is ignored, and item must be 0 to 5.
        static const double defaults[6] = {0.2, 0.1, 1e5, 1e-5, 0.999, 0.001};
        return defaults[item];
    }
    int64_t GetSepRounds(int32_t method) const override {
        const auto it = rounds.find(method);
        return it == rounds.end() ? 0 : it->second;
    }
    void AddSepRound(int32_t method) override { ++rounds[method]; }
    // Null tells a separator that it has no state yet. The method is the slot number and must be
    // below 16.
    SeparatorState* GetSeparator(int32_t method) override { return separators[method].get(); }
    void SetSeparator(int32_t method, std::unique_ptr<SeparatorState> state) override {
        separators[method] = std::move(state);
    }
    bool IsDualStartValid() const override { return true; }
    // Nothing is solved, so the point, statuses and duals set by the test stay in force however
    // often a separator asks for a new solve.
    void SolveNodeLp() override {}
    void CollectFractionals() override {}
    // Both counts come from candidates, while the pointers below serve the published arrays.
    // PublishCandidates therefore has to follow every change to the list, or the count and the
    // arrays would disagree.
    int64_t GetFractionalCount() const override { return static_cast<int64_t>(candidates.size()); }
    int32_t GetFracCount() const override { return static_cast<int32_t>(candidates.size()); }
    const int32_t* GetFracVars() const override { return frVars.data(); }
    const int32_t* GetFracLpPositions() const override { return frBasis.data(); }
    const double* GetFracParts() const override { return frParts.data(); }
    const double* GetFracScores() const override { return frScores.data(); }
    // Fills the candidate lists from the candidates.
    void PublishCandidates() {
        // Clearing first lets a test publish again after editing the candidates without keeping
        // old entries.
        frVars.clear();
        frBasis.clear();
        frParts.clear();
        frScores.clear();
        for (const Candidate& c : candidates) {
            frVars.push_back(c.position);
            frBasis.push_back(c.basisPosition);
            frParts.push_back(c.fraction);
            frScores.push_back(c.score);
        }
    }
    int32_t GetRandomRank(int32_t position) const override { return (position * 7 + 3) % (m + n); }
    void ComputeBasisInverseRow(int32_t basisPosition, SparseVector<double>& row) override {
        ++inverseRowRequests;
        // The caller may reuse its vector, so old entries are dropped before the new row is
        // written.
        row.Clear();
        // Asking for a position the test did not supply throws std::out_of_range, so an unexpected
        // request shows up at once instead of yielding a zero row.
        const std::vector<double>& dense = inverseRows.at(basisPosition);
        // Values of 1e-12 or less in size are skipped, which keeps the sparse row free of zeros
        // and rounding dust.
        for (int32_t i = 0; i < m; ++i)
            if (std::fabs(dense[i]) > 1e-12) row.Set(i, dense[i]);
    }
    double* GetEdgeWeights() override { return edgeWeights.data(); }
    const Matrix& GetLpColMatrix() const override { return colMatrix; }
    // The major vectors of rowMatrix are the problem rows, so their lengths are the rows' entry
    // counts.
    int32_t GetRowCount(int32_t row) const override { return rowMatrix.GetLengths()[row]; }
    int32_t OfferCut(int32_t method, const SparseVector<double>& row, uint8_t sense, double lower, double upper,
                     bool, bool isLocal, int32_t&) override {
        OfferedCut cut{method, {}, sense, lower, upper, isLocal};
        // Indices are kept as given, without translation. Unlike in TightenBoundsFromRow, a
        // repeated index overwrites the earlier value instead of adding to it.
        for (int32_t p = 0; p < row.Nnz(); ++p) cut.row[row.Items()[p].index] = row.Items()[p].value;
        // The cut is recorded whatever offerResult says, so a test can play a refusal with 0 and
        // still inspect the row.
        offered.push_back(cut);
        return offerResult;
    }
    // Overrides are keyed by method and item, and GetSepIntSetting looks here before its tables.
    std::map<std::pair<int32_t, int32_t>, int64_t> intSettings;

};

}  // namespace mipsolver::test
