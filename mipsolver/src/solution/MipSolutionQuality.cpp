/*
 * Measures how good a solution is and either records or prints the result: objectives, bound and
 * residual violations, integrality and SOS counts. The Check and Compute functions do the
 * numerical work, and small structs collect what they return through references. ComputeQuality
 * fills the info tables and can derive a new status, while PrintReport logs a readable summary and
 * leaves the status as it was. Both may first rebuild the key partition and the range statistics
 * when their flags are not set. The integrality tests share one measure, the distance to the
 * nearest integer.
 */
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

#include "matrix/Matrix.h"
#include "model/ArgumentChecks.h"
#include "model/Env.h"
#include "model/Names.h"
#include "model/PrmTables.h"
#include "model/BoundKey.h"
#include "rowcol/RowColData.h"
#include "simplex/SolutionChecks.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

double absFraction(double x) {
    double whole = 0.0;
    return std::fabs(std::modf(x, &whole));
}

// Key classes in the order of the range statistics.
int32_t keyClass(int8_t key) {
    // ComputeStatistics turns the result into the offset 4 * c, so another order here would move
    // the stored ranges. A key outside the five classes gives -1 and is left out of the
    // statistics.
    switch (key) {
        case VnlStaFx: return 0;
        case VnlStaSb: return 1;
        case VnlStaLo: return 2;
        case VnlStaUp: return 3;
        case VnlStaBa: return 4;
        default: return -1;
    }
}

// Starts at zero and is filled by one CheckPrimalSolution call. The double members are magnitudes
// of violation, the integers count entries.
struct PrimalQuality {
    double basic = 0.0, nonbasic = 0.0, superbasic = 0.0, residual = 0.0;
    int32_t violations = 0, statusErrors = 0, residualCount = 0;
};

struct DualQuality {
    double nonbasic = 0.0, basic = 0.0, basicDual = 0.0, residual = 0.0;
    int32_t violations = 0, residualCount = 0;
};

PrimalQuality primalQuality(Env& env, int32_t rows, int32_t cols, const RowColData& rowData,
                            const RowColData& colData, const Matrix& matrix, const MipSolution& s, double tol) {
    PrimalQuality q;
    CheckPrimalSolution(env, rows, cols, rowData, colData, matrix, s, q.basic, q.nonbasic, q.superbasic, q.residual,
                        q.violations, tol, q.statusErrors, q.residualCount, false, false);
    return q;
}

DualQuality dualQuality(Env& env, int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                        const Matrix& matrix, MipSolution& s, double tol) {
    DualQuality q;
    // The call needs somewhere to put this number, but nothing here reads it back.
    int32_t flips = 0;
    CheckDualSolution(env, rows, cols, rowData, colData, matrix, s, q.nonbasic, q.basic, q.basicDual, q.residual,
                      q.violations, q.residualCount, tol, flips, false, nullptr, false);
    return q;
}

// Integer-typed entries fractional beyond tol: their number and the sum of
// their fractionalities.
struct Fractional {
    int64_t count = 0;
    double sum = 0.0;

    // Adds to the running totals, so a call for rows followed by one for columns covers both. With
    // tol 0.01, a value of 2.7 adds 1 to the count and 0.3 to the sum, while 3.999 is only 0.001
    // off and adds nothing. A distance equal to tol still passes as integral.
    void Add(const RowColData& data, const double* values, int32_t n, double tol) {
        const uint8_t* types = data.GetTypes();
        for (int32_t k = 0; k < n; ++k) {
            if (!IsIntegerType(types[k])) continue;
            const double f = fractionality(values[k]);
            if (f > tol) {
                ++count;
                sum += f;
            }
        }
    }
};

// A width holds for the next output alone, so the label is padded to 60 and the value streamed
// after it keeps its natural width.
std::ostream& line(std::ostream& os, const char* label) {
    return os << std::left << std::setw(60) << label;
}

const char* statusKeyName(int8_t key) {
    // The table is indexed by the key's number, so its order must follow the values of the VnlSta
    // constants. A key outside 0 to 5 gets the last name instead of reading past the table.
    static const char* const names[6] = {"VnlStaLo", "VnlStaUp", "VnlStaBa", "VnlStaSb", "VnlStaFx", "VnlStaUn"};
    return key >= 0 && key < 6 ? names[key] : "VnlStaUn";
}

// Five lines of one row or column: label, " : ", value, each left-aligned in
// its field; a name store without a name for the entry prints " : unset".
void printEntry(Env& env, int32_t level, const char* const labels[5], int32_t k, const Names* names, int8_t key,
                double value, double dual) {
    // The closing setw(30) applies to whatever the caller streams next, which is the value of the
    // line.
    const auto field = [&](const char* label) -> std::ostream& {
        return env.Log(level, 0) << std::left << std::setw(30) << label << std::setw(3) << " : " << std::setw(30);
    };
    field(labels[0]) << k << '\n' << std::flush;
    // Without a name store the name line is left out, and four lines are printed.
    if (names) {
        const char16_t* name = names->GetName(k);
        if (name) {
            std::u16string text(name);
            // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its
            // two units, so four units get a buffer of 3 * 4 + 1 = 13 bytes. The resize below then
            // cuts the string to the reported length.
            std::string utf8(3 * text.size() + 1, '\0');
            int32_t bytes = 0;
            Utf16ToUtf8Checked(text.data(), static_cast<int32_t>(text.size()), utf8.data(), &bytes);
            utf8.resize(static_cast<size_t>(bytes));
            field(labels[1]) << utf8 << '\n' << std::flush;
        } else {
            env.Log(level, 0) << std::left << std::setw(30) << labels[1] << " : unset" << '\n' << std::flush;
        }
    }
    field(labels[2]) << statusKeyName(key) << '\n' << std::flush;
    field(labels[3]) << value << '\n' << std::flush;
    field(labels[4]) << dual << '\n' << std::flush;
}

}  // namespace

// Distance to the nearest integer, from 0 to 0.5: 2.7 has the fraction 0.7 and gives min(0.7, 0.3)
// = 0.3, and 2.3 gives 0.3 as well.
double fractionality(double x) {
    const double f = absFraction(x);
    return std::min(f, 1.0 - f);
}

// The offset is added as given, with no change of sign for maximization; ComputeQuality and
// PrintReport apply the sign themselves. A solution without a primal part throws.
double MipSolution::PrimalObjective(int32_t rows, int32_t cols, const RowColData& rowData,
                                    const RowColData& colData, double offset, bool basic) const {
    if (!primalPart()) ThrowInternalError();
    return ComputePrimalObjective(*env_, rows, cols, rowData, colData, *this, basic) + offset;
}

// Needs the dual part, and treats the offset as PrimalObjective does, so that the two results can
// be compared.
double MipSolution::DualObjective(int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                                  double offset) const {
    if (!dualPart()) ThrowInternalError();
    return ComputeDualObjective(*env_, rows, cols, rowData, colData, *this) + offset;
}

bool MipSolution::IsIntegerFeasible(const RowColData& rowData, const RowColData& colData, double tolerance,
                                    bool basicOnly) const {
    if (!primalPart()) ThrowInternalError();
    // The short test looks only at the basis, so a fractional nonbasic entry does not make it
    // fail. The full test walks the rows and columns alike.
    if (basicOnly) return CountFractionalBasics(rowData, colData, tolerance) == 0;
    Fractional f;
    f.Add(rowData, xs_.data(), numRows_, tolerance);
    f.Add(colData, xx_.data(), numCols_, tolerance);
    return f.count == 0;
}

// positions receives places in the basis, not row or column indices. Either array may be null and
// is then skipped; one that is given needs room for up to numRows_ entries, since count is known
// only at the end.
void MipSolution::CollectFractionalBasics(const RowColData& rowData, const RowColData& colData, int32_t& count,
                                          int32_t* positions, double* fractions, double tolerance) const {
    if (!primalPart()) ThrowInternalError();
    count = 0;
    for (int32_t p = 0; p < numRows_; ++p) {
        // An index below numRows_ names a row, any other a column shifted by numRows_. With three
        // rows, 1 is row 1 and 5 is column 5 - 3 = 2.
        const int32_t h = basisHead_[p];
        const bool row = h < numRows_;
        const uint8_t type = row ? rowData.GetTypes()[h] : colData.GetTypes()[h - numRows_];
        const double v = row ? xs_[h] : xx_[h - numRows_];
        if (!IsIntegerType(type) || fractionality(v) <= tolerance) continue;
        if (positions) positions[count] = p;
        // What is stored differs from what was tested: 2.7 is judged by its distance 0.3, but 0.7
        // is written.
        if (fractions) fractions[count] = absFraction(v);
        ++count;
    }
}

int32_t MipSolution::CountFractionalBasics(const RowColData& rowData, const RowColData& colData,
                                           double tolerance) const {
    int32_t count = 0;
    // Null arrays turn the collection into a pure count, so both methods follow the same rule for
    // what is fractional.
    CollectFractionalBasics(rowData, colData, count, nullptr, nullptr, tolerance);
    return count;
}

// Records, for each key class, the smallest and largest nonzero magnitude of the values and of the
// duals. A class takes four slots: VnlStaLo is class 2, so its values use ranges[8] and [9] and
// its duals [10] and [11]. Needs a solution with both parts.
void MipSolution::ComputeStatistics() {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    const auto fill = [](double* ranges, const int8_t* keys, const double* values, const double* duals, int32_t n) {
        // Ten pairs serve five classes, once for values and once for duals. A pair that receives
        // nothing keeps its minimum above its maximum, which tells an empty class from a used one.
        for (int32_t c = 0; c < 10; ++c) {
            ranges[2 * c] = std::numeric_limits<double>::max();
            ranges[2 * c + 1] = 0.0;
        }
        const auto update = [](double* pair, double v) {
            const double a = std::fabs(v);
            // A zero would pull the minimum to 0 and hide the smallest real magnitude. Written as
            // a negated test, it skips NaN too.
            if (!(a > 0.0)) return;
            pair[0] = std::min(pair[0], a);
            pair[1] = std::max(pair[1], a);
        };
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = keyClass(keys[k]);
            if (c < 0) continue;
            update(ranges + 4 * c, values[k]);
            update(ranges + 4 * c + 2, duals[k]);
        }
    };
    fill(rowRanges_, ks_.data(), xs_.data(), ys_.data(), numRows_);
    fill(colRanges_, kx_.data(), xx_.data(), rc_.data(), numCols_);
    // ComputeQuality and PrintReport reuse the ranges while this flag is set, so code that changes
    // keys, values or duals has to clear it.
    rangeStatsValid_ = 1;
}

// Works in stages: the primal items, then the dual items unless primalOnly is set, then a status
// drawn from both. Table items that a call does not reach are left as they were.
void MipSolution::ComputeQuality(int32_t rows, int32_t cols, const RowColData& rowData, const RowColData& colData,
                                 const Matrix& matrix, double offset, double primalTol, double dualTol,
                                 double intTol, bool maximize, InfoTable<int64_t>& infoInt,
                                 InfoTable<double>& infoDb, bool primalOnly, bool setStatus) {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    Guarded([&] {
        const int32_t status = status_;
        if (!keyPartitionValid_) BuildKeyPartition();
        if (!rangeStatsValid_) ComputeStatistics();
        // The sign goes on the objective and on the offset alike: when maximizing, s = -40 and
        // offset = -2 are reported as 40 + 2 = 42.
        const double sign = maximize ? -1.0 : 1.0;
        if (defined_ == 1) {
            const double s = ComputePrimalObjective(*env_, rows, cols, rowData, colData, *this, false);
            const PrimalQuality p = primalQuality(*env_, rows, cols, rowData, colData, matrix, *this, primalTol);
            infoDb.MarkSet(VnlInfoDbPrimObj).value = sign * s + sign * offset;
            // Basic and nonbasic infeasibility go into the table as one sum; PrintReport lists
            // them apart.
            infoDb.MarkSet(VnlInfoDbPrimBndInf).value = p.basic + p.nonbasic;
            infoDb.MarkSet(VnlInfoDbPrimEqInf).value = p.residual;
            infoDb.MarkSet(VnlInfoDbPrimMaxSbas).value = p.superbasic;
            infoInt.MarkSet(VnlInfoIntPrimNumInf).value = p.violations;
            infoInt.MarkSet(VnlInfoIntPrimNumBndFail).value = p.statusErrors;
            // Stores 1 only if no bound violation and no key error was counted and both magnitudes
            // lie strictly below the tolerance.
            infoInt.MarkSet(VnlInfoIntSimPrimFeas).value =
                p.violations == 0 && p.residual < primalTol && p.superbasic < primalTol && p.statusErrors == 0;
            // With primalOnly no status is derived, so status_ is not replaced even if setStatus
            // is true.
            if (!primalOnly) {
                const double d = ComputeDualObjective(*env_, rows, cols, rowData, colData, *this);
                const DualQuality q = dualQuality(*env_, rows, cols, rowData, colData, matrix, *this, dualTol);
                infoDb.MarkSet(VnlInfoDbDualObj).value = sign * d + sign * offset;
                infoDb.MarkSet(VnlInfoDbDualBndInf).value = q.nonbasic + q.basic;
                infoDb.MarkSet(VnlInfoDbDualEqInf).value = q.residual;
                infoDb.MarkSet(VnlInfoDbDualMaxSbas).value = q.basicDual;
                infoInt.MarkSet(VnlInfoIntDualNumInf).value = q.violations;
                infoInt.MarkSet(VnlInfoIntSimDualFeas).value =
                    q.violations == 0 && q.residual < dualTol && q.basicDual < dualTol;
                if (setStatus) status_ = VnlSolStatUnk;
                infoInt.MarkSet(VnlInfoIntBasSolSta).value = 0;
                const int64_t pf = infoInt.entries[VnlInfoIntSimPrimFeas].value;
                const int64_t df = infoInt.entries[VnlInfoIntSimDualFeas].value;
                // Both flags hold 0 or 1. Two ones give VnlSolStatOpt, and a single one gives the
                // matching feasible status. With two zeros result stays 0, so the table keeps the
                // 0 written above and a requested status stays VnlSolStatUnk.
                int32_t result = 0;
                if (pf == 0 && df != 0)
                    result = VnlSolStatDualFeas;
                else if (pf != 0 && df == 0)
                    result = VnlSolStatPrimFeas;
                else if (pf == 1 && df == 1)
                    result = VnlSolStatOpt;
                if (result != 0) {
                    infoInt.MarkSet(VnlInfoIntBasSolSta).value = result;
                    if (setStatus) status_ = result;
                }
            }
        } else {
            // When defined_ is not 1, only the integrality of the columns is measured, and no
            // objective or residual is written.
            Fractional f;
            f.Add(colData, xx_.data(), cols, intTol);
            infoInt.MarkSet(VnlInfoIntIntNumInf).value = f.count;
            infoDb.MarkSet(VnlInfoDbIntSumInf).value = f.sum;
            infoInt.MarkSet(VnlInfoIntMipIntFeas).value = f.count == 0;
        }
        // Puts back the value read at the start, so that a call without setStatus leaves the
        // status as it found it.
        if (!setStatus) status_ = status;
    });
}

// Prints the primal section if there is a primal part, then either the integer and SOS section for
// a mip or the dual section. Objectives carry the same sign change as in ComputeQuality.
void MipSolution::PrintReport(int32_t level, int32_t rows, int32_t cols, const RowColData& rowData,
                              const RowColData& colData, const Matrix& matrix, double offset, double primalTol,
                              double dualTol, double intTol, bool mip, bool maximize, const int32_t* sosCount,
                              const int32_t* sosLimits, Matrix* sosMatrix) {
    Guarded([&] {
        const int32_t status = status_;
        const double sign = maximize ? -1.0 : 1.0;
        const auto blank = [&] { env_->LogStream(level) << '\n' << std::flush; };
        const auto item = [&](const char* label, auto value) {
            line(env_->Log(level, 0), label) << value << '\n' << std::flush;
        };
        if (primalPart()) {
            if (!keyPartitionValid_) BuildKeyPartition();
            if (!rangeStatsValid_) ComputeStatistics();
        }
        if (defined_ != 1) {
            line(env_->Log(level, 0), " Undefined solution") << '\n' << std::flush;
            blank();
            // This early exit has to restore the status itself, since it skips the end of the
            // body.
            status_ = status;
            return;
        }
        if (primalPart()) {
            const double s = ComputePrimalObjective(*env_, rows, cols, rowData, colData, *this, false);
            const PrimalQuality p = primalQuality(*env_, rows, cols, rowData, colData, matrix, *this, primalTol);
            blank();
            line(env_->Log(level, 0), " Primal solution") << '\n' << std::flush;
            line(env_->Log(level, 0), " ---------------") << '\n' << std::flush;
            item(" Primal obj                                            : ", sign * s + sign * offset);
            item(" Primal basic inf.                                     : ", p.basic);
            item(" Primal basic num inf.                                 : ", p.violations);
            item(" Primal non basic bound inf.                           : ", p.nonbasic);
            item(" Primal max super basic                                : ", p.superbasic);
            item(" Primal max eq. inf i.e ||Ax-s||                       : ", p.residual);
            item(" Primal num eq. inf i.e ||Ax-s||                       : ", p.residualCount);
            item(" Primal invalid status keys                            : ", p.statusErrors);
            // Invalid keys of the slacks, then of the variables.
            const auto details = [&](const char* const labels[5], const int8_t* keys, const RowColData& data,
                                     const double* values, int32_t n) {
                // Counts keys that do not fit their bounds. VnlStaLo on a VnlBndRa entry is
                // accepted, but on a VnlBndUp entry it raises counts[2]. A superbasic key needs a
                // free entry, and even then a value beyond primalTol is counted, in counts[1].
                int32_t counts[5] = {};
                const uint8_t* bk = data.GetBoundKeys();
                for (int32_t k = 0; k < n; ++k) {
                    switch (keys[k]) {
                        case VnlStaSb:
                            if (bk[k] != VnlBndFr) ++counts[0];
                            else if (std::fabs(values[k]) > primalTol) ++counts[1];
                            break;
                        case VnlStaLo: counts[2] += bk[k] != VnlBndLo && bk[k] != VnlBndRa; break;
                        case VnlStaUp: counts[3] += bk[k] != VnlBndUp && bk[k] != VnlBndRa; break;
                        case VnlStaFx: counts[4] += bk[k] != VnlBndFx; break;
                        default: break;
                    }
                }
                // For a mip the two superbasic counts are passed over. Zero counts are not
                // printed, so a line here points to a mismatch.
                for (int32_t c = mip ? 2 : 0; c < 5; ++c)
                    if (counts[c] > 0) item(labels[c], counts[c]);
            };
            static const char* const slackLabels[5] = {
                "   -slack : VnlStaSb invalid                           : ",
                "   -slack : non zero VnlStaSb                          : ",
                "   -slack : VnlStaLo invalid                           : ",
                "   -slack : VnlStaUp invalid                           : ",
                "   -slack : VnlStaFx invalid                           : "};
            static const char* const varLabels[5] = {
                "   -variable : VnlStaSb invalid                        : ",
                "   -variable : non zero VnlStaSb                       : ",
                "   -variable : VnlStaLo invalid                        : ",
                "   -variable : VnlStaUp invalid                        : ",
                "   -variable : VnlStaFx invalid                        : "};
            details(slackLabels, ks_.data(), rowData, xs_.data(), rows);
            details(varLabels, kx_.data(), colData, xx_.data(), cols);
            // A complete basis has one basic entry per row, so the sum should equal the number in
            // parentheses: 5 slacks and 3 variables fit ( 8 ).
            if (!mip) {
                int32_t basicRows = 0, basicCols = 0;
                for (int32_t i = 0; i < rows; ++i) basicRows += ks_[i] == VnlStaBa;
                for (int32_t j = 0; j < cols; ++j) basicCols += kx_[j] == VnlStaBa;
                line(env_->Log(level, 0), " Primal num basic                                      : ")
                    << basicRows + basicCols << " ( " << numRows_ << " ) " << '\n' << std::flush;
                item("   -slack basic                                        : ", basicRows);
                item("   -variable basic                                     : ", basicCols);
            }
            blank();
        }
        if (mip) {
            Fractional f;
            // Without a primal part there are no values to test, and the items below print as
            // zero.
            if (primalPart()) {
                f.Add(rowData, xs_.data(), rows, intTol);
                f.Add(colData, xx_.data(), cols, intTol);
            }
            int32_t infeasibleSets = 0, activeMembers = 0;
            if (sosCount && *sosCount > 0 && sosMatrix && primalPart()) {
                sosMatrix->FlushPending();
                // The loop reads a set as one row of the matrix, so begins and lengths must be
                // indexed by row. Pending changes are flushed first so that the arrays are up to
                // date.
                if (sosMatrix->IsColumnMajor()) sosMatrix->SwitchOrientation();
                for (int32_t set = 0; set < *sosCount; ++set) {
                    int32_t active = 0;
                    const int64_t b = sosMatrix->GetBegins()[set];
                    for (int32_t e = 0; e < sosMatrix->GetLengths()[set]; ++e)
                        active += std::fabs(xx_[sosMatrix->GetIndices()[b + e]]) > primalTol;
                    activeMembers += active;
                    // A set is judged by its number of members beyond primalTol: values 0, 1.5,
                    // 0.3 and 2 give three active members, which breaks a limit of 2 but meets a
                    // limit of 3.
                    infeasibleSets += active > sosLimits[set];
                }
                // The matrix is column-major when the report is done with it, whichever way it
                // came in.
                if (!sosMatrix->IsColumnMajor()) sosMatrix->SwitchOrientation();
            }
            item(" Num Integer Infeasible                                : ", f.count);
            item(" Sum Integer Infeasible                                : ", f.sum);
            item(" Num Infeasible SOS sets                               : ", infeasibleSets);
            item(" Num active SOS vars                                   : ", activeMembers);
        } else {
            const double d = ComputeDualObjective(*env_, rows, cols, rowData, colData, *this);
            const DualQuality q = dualQuality(*env_, rows, cols, rowData, colData, matrix, *this, dualTol);
            line(env_->Log(level, 0), " Dual solution") << '\n' << std::flush;
            line(env_->Log(level, 0), " -------------") << '\n' << std::flush;
            item(" Dual obj                                              : ", sign * d + sign * offset);
            item(" Dual basic inf .                                      : ", q.nonbasic);
            item(" Dual basic num inf.                                   : ", q.violations);
            item(" Dual non basic bound inf.                             : ", q.basic);
            item(" Dual max super basic                                  : ", q.basicDual);
            item(" Dual max eq. inf i.e max(||c-yA-rc||,||y-cb*inv(B)||) : ", q.residual);
            item(" Dual num eq. inf i.e max(||c-yA-rc||,||y-cb*inv(B)||) : ", q.residualCount);
        }
        blank();
        status_ = status;
    });
}

// i indexes the key, value and dual arrays directly, so it must lie from 0 to numRows_ - 1. names
// may be null.
void MipSolution::PrintConstraint(int32_t level, int32_t i, const Names* names) {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    static const char* const labels[5] = {" Constraint", " --name", " --ks", " --xs", " --y"};
    Guarded([&] { printEntry(*env_, level, labels, i, names, ks_[i], xs_[i], ys_[i]); });
}

// j counts columns from 0, without the shift by numRows_ that basis indices carry, and must be
// below numCols_.
void MipSolution::PrintVariable(int32_t level, int32_t j, const Names* names) {
    if (kind_ != PrimalAndDual) ThrowInternalError();
    static const char* const labels[5] = {" Variable", " --name", " --kx", " --xx", " --rc"};
    Guarded([&] { printEntry(*env_, level, labels, j, names, kx_[j], xx_[j], rc_[j]); });
}

}  // namespace mipsolver
