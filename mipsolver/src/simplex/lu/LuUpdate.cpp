// The Forrest-Tomlin update of the factor after a basis change: the column of
// the leaving position is replaced by the spike, the triangular order is
// rotated so that U stays upper triangular, and the one row that falls out of
// order is eliminated against the rows now before it; its multipliers form a
// row eta appended to L.

#include <algorithm>
#include <cmath>

#include "LuArrays.h"
#include "LuBitmap.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lu";

// Removes the entry of index j from vector i by a linear search from the
// first entry; the last entry (and its value) takes its place. An absent entry
// is the internal error, since the two stores mirror each other.
void removeMirrored(ULineStore& store, int32_t i, int32_t j) {
    const int64_t s = store.Start()[i];
    int32_t* index = store.Index() + s;
    double* value = store.Value() + s;
    const int32_t last = store.Length()[i] - 1;
    for (int32_t p = 0; p <= last; ++p) {
        if (index[p] != j) continue;
        index[p] = index[last];
        value[p] = value[last];
        store.Length()[i] = last;
        return;
    }
    ThrowInternalError();
}

// Appends (j, v) to vector i, growing it when its room is full. A line that
// gains an entry in one update tends to gain more in the next ones (the rows
// of a dense part of U gain one per spike), so a move takes room for a
// quarter more, at least four: a line then moves a few times between
// factorisations instead of at every update, and the store fills and is
// compacted less often. Where lines sit leaves the factor's values alone.
void appendEntry(ULineStore& store, int32_t i, int32_t j, double v) {
    if (store.Length()[i] == store.Room()[i]) {
        const int32_t length = store.Length()[i];
        store.MakeRoomWithValues(i, length + 1 + std::max(4, length / 4));
    }
    const int64_t at = store.Start()[i] + store.Length()[i]++;
    store.Index()[at] = j;
    store.Value()[at] = v;
}

void lowerTo(int32_t& marker, int32_t value) { marker = std::min(marker, value); }

}  // namespace

int32_t Lu::Update(int32_t q, int32_t entering, double alpha, SparseVector<double>& spike, double tol) {
    return Guarded([&]() -> int32_t {
        if (!basisMatrix_) ThrowInternalError();
        const int32_t n = dim_;
        ULineStore& rs = uMatrix_.RowStore();
        ULineStore& cs = uMatrix_.ColumnStore();
        int32_t* forward = rowPerm_.Forward();
        int32_t* inverse = rowPerm_.Inverse();
        const double uOld = 1.0 / invPivot_[q];

        // Remove column q from both stores.
        {
            const int32_t length = cs.Length()[q];
            for (int32_t e = 0; e < length; ++e) removeMirrored(rs, cs.Index()[cs.Start()[q] + e], q);
            rs.AddNonzeros(-length);
            cs.AddNonzeros(-length);
            cs.Length()[q] = 0;
        }
        // The spike becomes column q.
        double runningMax = maxAbsU_;
        int32_t highest = -1;
        int32_t lowest = n;
        int32_t appended = 0;
        if (cs.Room()[q] < spike.Nnz()) cs.MakeRoomWithValues(q, spike.Nnz());
        for (int32_t p = 0; p < spike.Nnz(); ++p) {
            const int32_t i = spike.Items()[p].index;
            const double v = spike.Items()[p].value;
            if (!(std::fabs(v) >= tol)) continue;
            runningMax = std::max(runningMax, std::fabs(v));
            const int64_t at = cs.Start()[q] + cs.Length()[q]++;
            cs.Index()[at] = i;
            cs.Value()[at] = v;
            appendEntry(rs, i, q, v);
            highest = std::max(highest, inverse[i]);
            lowest = std::min(lowest, inverse[i]);
            ++appended;
        }
        rs.AddNonzeros(appended);
        cs.AddNonzeros(appended);
        spike.Clear();

        const int32_t t = inverse[q];
        if (appended == 0 || highest < t) {
            status_ = 1;
        } else if (highest == t) {
            if (denseUActive_) denseUBeforeUpdate(q, t, t);
            // No rotation: the spike's entry in row q, the last of that row,
            // is the new pivot.
            const int32_t last = --rs.Length()[q];
            if (rs.Index()[rs.Start()[q] + last] != q) ThrowInternalError();
            const double pivot = rs.Value()[rs.Start()[q] + last];
            invPivot_[q] = 1.0 / pivot;
            removeMirrored(cs, q, q);
            rs.AddNonzeros(-1);
            cs.AddNonzeros(-1);
            if (cs.Length()[q] == 0) {
                if (pivot != -1.0) {
                    lowerTo(firstNonSlackRow_, t);
                    lowerTo(firstNonSlackCol_, t);
                }
            } else {
                lowerTo(firstNonSlackRow_, lowest);
                lowerTo(firstNonEmptyRow_, lowest);
                lowerTo(firstNonSlackCol_, t);
                lowerTo(firstNonEmptyCol_, t);
            }
        } else {
            const int32_t m = highest;
            if (denseUActive_) denseUBeforeUpdate(q, t, m);
            for (int32_t* marker : {&firstNonSlackCol_, &firstNonEmptyCol_, &firstNonEmptyRow_, &firstNonSlackRow_})
                if (*marker > t) --*marker;
            const int32_t rotatedLowest = lowest > t ? lowest - 1 : lowest;
            lowerTo(firstNonEmptyRow_, rotatedLowest);
            lowerTo(firstNonSlackRow_, rotatedLowest);
            // Rotate: positions t+1 .. m move down by one, q goes to m.
            for (int32_t k = t; k < m; ++k) {
                forward[k] = forward[k + 1];
                inverse[forward[k]] = k;
            }
            forward[m] = q;
            inverse[q] = m;

            // Row q leaves U into a dense vector.
            SmartPtrZero<double> dense(*env_, PoolRows, kFile, 3877);
            SmartPtr<int32_t> pattern(*env_, PoolRows, kFile, 3884);
            int32_t count = 0;
            {
                const int32_t length = rs.Length()[q];
                for (int32_t e = 0; e < length; ++e) {
                    const int64_t at = rs.Start()[q] + e;
                    const int32_t j = rs.Index()[at];
                    dense[j] = rs.Value()[at];
                    pattern[count++] = j;
                    removeMirrored(cs, j, q);
                }
                rs.AddNonzeros(-length);
                cs.AddNonzeros(-length);
            }
            int64_t etaWrite = lStorage_.AppendEta(m - t, q, false);
            const int32_t eta = lStorage_.EtaCount() - 1;
            eliminateUpdateRow(count, pattern.Get(), dense.Get(), t, m, runningMax, etaWrite, tol);
            const int64_t written = etaWrite - lStorage_.EtaStart()[eta];
            if (written == 0) {
                lStorage_.DropLastUpdateEta();
            } else {
                lStorage_.EtaStart()[eta + 1] = etaWrite;
                lStorage_.AddNonzeros(written);
            }

            const double uNew = dense[q];
            dense[q] = 0.0;
            if (!(std::fabs(uNew) >= tol)) {
                status_ = 1;
                for (int32_t p = 0; p < count; ++p) dense[pattern[p]] = 0.0;
            } else {
                if (cs.Length()[q] > 0) {
                    lowerTo(firstNonSlackCol_, m);
                    lowerTo(firstNonEmptyCol_, m);
                } else if (uNew != -1.0) {
                    lowerTo(firstNonSlackCol_, m);
                }
                invPivot_[q] = 1.0 / uNew;
                // Row q again, from what the elimination left beyond it.
                rs.Length()[q] = 0;
                if (rs.Room()[q] < count) rs.MakeRoomWithValues(q, count);
                int32_t kept = 0;
                for (int32_t p = 0; p < count; ++p) {
                    const int32_t j = pattern[p];
                    const double v = dense[j];
                    dense[j] = 0.0;
                    if (!(std::fabs(v) >= tol)) continue;
                    runningMax = std::max(runningMax, std::fabs(v));
                    const int64_t at = rs.Start()[q] + rs.Length()[q]++;
                    rs.Index()[at] = j;
                    rs.Value()[at] = v;
                    appendEntry(cs, j, q, v);
                    if (denseUActive_) denseUAppend(q, j, v);
                    lowerTo(firstNonSlackCol_, inverse[j]);
                    lowerTo(firstNonEmptyCol_, inverse[j]);
                    ++kept;
                }
                rs.AddNonzeros(kept);
                cs.AddNonzeros(kept);
                if (rs.Length()[q] > 0) {
                    lowerTo(firstNonSlackRow_, m);
                    lowerTo(firstNonEmptyRow_, m);
                } else if (uNew != -1.0) {
                    lowerTo(firstNonSlackRow_, m);
                }
            }
        }

        if (status_ == 0) {
            const double uNew = 1.0 / invPivot_[q];
            if (std::fabs(alpha - uNew / uOld) > 1e-6 * std::fabs(alpha))
                status_ = 5;
            else if (updateCount_ > updateLimit_)
                status_ = 4;
        }
        if (status_ == 0 || status_ == 4) {
            ++updateCount_;
            maxAbsU_ = runningMax;
            const auto columnLength = [&](int32_t v) -> int64_t {
                return v < n ? 1 : basisMatrix_->GetLengths()[v - n];
            };
            basisNnz_ += columnLength(entering) - columnLength(head_[q]);
            head_[q] = entering;
        } else {
            factorValid_ = false;
        }
        return status_;
    });
}

// ---- Elimination of the row out of order ------------------------------------------

void Lu::eliminateUpdateRow(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m,
                            double& runningMax, int64_t& etaWrite, double tol) {
    switch (ChooseUpdateSolveMode(LuSlotUpdate, m, count)) {
        case LuModeDfs:
            eliminateRowDfs(count, pattern, w, first, m, runningMax, etaWrite, tol);
            break;
        case LuModeSemiSparse:
            eliminateRowSemiSparse(count, pattern, w, first, m, runningMax, etaWrite, tol);
            break;
        default:
            eliminateRowDense(count, pattern, w, first, m, runningMax, etaWrite, tol);
            break;
    }
}

// The multiplier of row r: written into the open eta when it is kept; its row
// is then scattered with visit(j) for each target. Returns the entries
// scattered, or -1 when the multiplier was dropped.
template <class Visit>
static int64_t eliminateWith(int32_t r, double* w, const double* invPivot, const ULineStore& rs, LStorage& l,
                             double& runningMax, int64_t& etaWrite, double tol, Visit&& visit) {
    const double multiplier = w[r] * invPivot[r];
    w[r] = 0.0;
    if (!(std::fabs(multiplier) >= tol)) return -1;
    l.EntryIndex()[etaWrite] = r;
    l.EntryValue()[etaWrite] = multiplier;
    ++etaWrite;
    runningMax = std::max(runningMax, std::fabs(multiplier));
    const int64_t s = rs.Start()[r];
    const int32_t length = rs.Length()[r];
    // The visits read no value, so they can follow the whole scatter.
    luScatterSubtract(w, rs.Index() + s, rs.Value() + s, length, multiplier);
    for (int32_t e = 0; e < length; ++e) visit(rs.Index()[s + e]);
    return length;
}

void Lu::eliminateRowDense(int32_t& count, int32_t* pattern, double* w, int32_t first, int32_t m,
                           double& runningMax, int64_t& etaWrite, double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int64_t written = etaWrite;
    const int32_t countIn = count;
    int64_t touched = 0;
    for (int32_t k = first; k < m; ++k) {
        const int32_t r = forward[k];
        if (w[r] == 0.0) continue;
        const int64_t t = eliminateWith(r, w, invPivot_, uMatrix_.RowStore(), lStorage_, runningMax, etaWrite, tol,
                                        [](int32_t) {});
        if (t > 0) touched += t;
    }
    count = 0;
    for (int32_t k = m; k < n; ++k) {
        const int32_t j = forward[k];
        if (std::fabs(w[j]) >= tol)
            pattern[count++] = j;
        else
            w[j] = 0.0;
    }
    RecordSolve(LuSlotUpdate, LuGroupU, countIn, etaWrite - written + count, touched);
    recordForm(LuSlotUpdate, LuGroupU, LuModeDense);
}

void Lu::eliminateRowSemiSparse(int32_t& count, int32_t* pattern, double* w, int32_t, int32_t m,
                                double& runningMax, int64_t& etaWrite, double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int32_t* inverse = rowPerm_.Inverse();
    SmartPtrZero<int32_t> marker(*env_, PoolRows, kFile, 8620);
    LuBitmap bits(semiSparseMarks_, n);
    const int64_t written = etaWrite;
    const int32_t countIn = count;
    int32_t kept = 0;
    int32_t lowest = n;
    const auto list = [&](int32_t j) {
        if (marker[j]) return;
        marker[j] = 1;
        pattern[kept++] = j;
    };
    for (int32_t p = 0; p < countIn; ++p) {
        const int32_t j = pattern[p];
        const int32_t k = inverse[j];
        if (k < m) {
            bits.Set(k);
            lowest = std::min(lowest, k);
        } else {
            list(j);
        }
    }
    if (lowest < m) {
        bits.Drain(lowest, n, [&](int32_t k) {
            eliminateWith(forward[k], w, invPivot_, uMatrix_.RowStore(), lStorage_, runningMax, etaWrite, tol,
                          [&](int32_t j) {
                              if (inverse[j] >= m)
                                  list(j);
                              else
                                  bits.Set(inverse[j]);
                          });
        });
    }
    for (int32_t p = 0; p < kept; ++p) marker[pattern[p]] = 0;
    count = kept;
    RecordSolve(LuSlotUpdate, LuGroupU, countIn, etaWrite - written + count, 0);
    recordForm(LuSlotUpdate, LuGroupU, LuModeSemiSparse);
}

void Lu::eliminateRowDfs(int32_t& count, int32_t* pattern, double* w, int32_t, int32_t m, double& runningMax,
                         int64_t& etaWrite, double tol) {
    const int32_t n = dim_;
    const int32_t* inverse = rowPerm_.Inverse();
    SmartPtr<int32_t> result(*env_, PoolRows, kFile, 8769);
    const int64_t written = etaWrite;
    const int32_t countIn = count;
    int32_t leaves = 0;
    int64_t touched = 0;
    const int32_t ordered = reachSearchSplit(count, pattern, w, tol, m, result.Get(), leaves, touched);
    const auto step = [&](int32_t r) {
        if (inverse[r] >= m) ThrowInternalError();
        eliminateWith(r, w, invPivot_, uMatrix_.RowStore(), lStorage_, runningMax, etaWrite, tol, [](int32_t) {});
    };
    for (int32_t o = ordered - 1; o >= 0; --o) step(result[o]);
    for (int32_t o = n - 1; o >= n - leaves; --o) step(result[o]);
    RecordSolve(LuSlotUpdate, LuGroupU, countIn, etaWrite - written + count, touched);
    recordForm(LuSlotUpdate, LuGroupU, LuModeDfs);
    stats_.Add(LuSlotUpdate, LuGroupU, LuDfsNzOut, ordered);
    stats_.Add(LuSlotUpdate, LuGroupU, LuDfsNzOut + LuTotalOffset, ordered);
    stats_.Add(LuSlotUpdate, LuGroupU, LuDfsNzTouch, touched);
    stats_.Add(LuSlotUpdate, LuGroupU, LuDfsNzTouch + LuTotalOffset, touched);
}

}  // namespace mipsolver
