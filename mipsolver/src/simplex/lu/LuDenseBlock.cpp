// The dense nucleus's factors kept as the block its elimination left: the
// dense U stage reads each of U's columns there as a contiguous run instead of
// an indexed line (8 bytes an entry in place of 12, and a vector in the
// block's own order instead of scattered stores), and the dense and bitmap L
// stages read the nucleus's etas as the runs below the diagonal; the dense
// L-transpose stage reads the same multipliers row by row from a copy, since
// the block holds them by column. The line stores and the etas stay complete
// and remain what every other stage and the update read; the block is a
// second view of the same entries, so a solve gives the same results in the
// same order, to the last bit, with it or without it.

#include <algorithm>
#include <cmath>

#include "LuArrays.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"

namespace mipsolver {
namespace {

constexpr const char* kFile = "src/simplex/lu/lu";

}  // namespace

// The runs are most of a dense solve's and of the nucleus elimination's
// work: where the processor has 256-bit vectors (chosen once, when the
// program loads) they take four cells a step instead of two. The products
// and differences are the plain loop's, cell by cell, in either form. Under
// ThreadSanitizer the plain form alone: the loader runs the clones' resolver
// before the sanitizer's runtime is set up, and the instrumented resolver
// crashes.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void luSubtractMultiple(double* __restrict y, const double* __restrict a, int64_t length, double x) {
#pragma GCC unroll 4
    for (int64_t i = 0; i < length; ++i) y[i] -= x * a[i];
}

void Lu::keepDenseU(double tol) {
    const int32_t n = dim_;
    const int32_t nr = denseNucleusSize_;
    denseUActive_ = false;
    denseLActive_ = false;
    denseLRowsActive_ = false;
    // A column without pivot leaves the block to the repair.
    if (denseUHigh_ - denseULow_ + 1 != nr || nr <= 0 || nr < denseBlockMinimum_) return;
    if (nr > denseUBlockCapacity_) ThrowInternalError();
    std::copy(denseUColumn_, denseUColumn_ + n, denseURow_);
    // What the line stores and the etas dropped is 0 in the block, so that a
    // column's runs hold exactly the entries of its line and of its eta.
    double* a = denseBlock_;
    for (int32_t j = 0; j < nr; ++j) {
        double* column = a + static_cast<int64_t>(j) * nr;
        for (int32_t s = 0; s < nr; ++s)
            if (s != j && !(std::fabs(column[s]) >= tol)) column[s] = 0.0;
    }
    const ULineStore& cs = uMatrix_.ColumnStore();
    const int32_t* forward = rowPerm_.Forward();
    int64_t total = 0;
    for (int32_t b = 0; b < nr; ++b) {
        const int32_t label = forward[denseULow_ + b];
        const int32_t* index = cs.Index() + cs.Start()[label];
        int32_t side = 0;
        for (int32_t e = 0; e < cs.Length()[label]; ++e) side += denseURow_[index[e]] < 0;
        // Room for the entries the updates add.
        const int32_t room = side + 4;
        denseUSideStart_[b] = total;
        denseUSideLength_[b] = 0;
        denseUSideRoom_[b] = room;
        total += room;
    }
    denseLLow_ = denseULow_;
    denseLActive_ = denseLLow_ >= lStorage_.FirstFactorPosition();
    if (denseLActive_) denseLRowsActive_ = keepDenseLRows();
    if (total > denseUSideCapacity_) {
        // Taken with the factor's arrays for most bases; beyond, twice what
        // is needed, since the next nuclei tend to be larger.
        const int64_t capacity = luGrownCapacity(2 * total, denseUSideCapacity_);
        luReallocate(kFile, env_, denseUSideIndex_, 0, capacity, 7109);
        luReallocate(kFile, env_, denseUSideValue_, 0, capacity, 7110);
        denseUSideCapacity_ = capacity;
    }
    denseUSideUsed_ = total;
    for (int32_t b = 0; b < nr; ++b) {
        const int32_t label = forward[denseULow_ + b];
        const int64_t s = cs.Start()[label];
        const int64_t at = denseUSideStart_[b];
        int32_t placed = 0;
        int32_t inBlock = 0;
        for (int32_t e = 0; e < cs.Length()[label]; ++e) {
            const int32_t i = cs.Index()[s + e];
            if (denseURow_[i] >= 0) {
                ++inBlock;
                continue;
            }
            denseUSideIndex_[at + placed] = i;
            denseUSideValue_[at + placed++] = cs.Value()[s + e];
        }
        denseUSideLength_[b] = placed;
        // The block's run and the line hold the same entries.
        if (inBlock > b) ThrowInternalError();
    }
    denseUActive_ = true;
}

void Lu::reserveDenseBlock(int32_t n) {
    // A nucleus never has more rows than the basis, nor more than a dense
    // finish takes.
    const int32_t most = std::min(n, kDenseMaximum);
    if (n > denseULabelCapacity_) {
        luReallocate(kFile, env_, denseUColumn_, 0, n, 7101);
        luReallocate(kFile, env_, denseURow_, 0, n, 7102);
        denseULabelCapacity_ = n;
    }
    if (most > denseUBlockCapacity_) {
        luReallocate(kFile, env_, denseUWork_, 0, most, 7103);
        luReallocate(kFile, env_, denseUSideStart_, 0, most, 7104);
        // The side lengths of the block's L rows take the second half of
        // the U side lines' lengths, so that a reset takes no more arrays.
        luReallocate(kFile, env_, denseUSideLength_, 0, 2 * most, 7105);
        denseLSideLength_ = denseUSideLength_ + most;
        luReallocate(kFile, env_, denseUSideRoom_, 0, most, 7106);
        denseUBlockCapacity_ = most;
    }
    // Side lines of kDenseSideShare entries a row of the basis.
    const int64_t side = kDenseSideShare * static_cast<int64_t>(n);
    if (side > denseUSideCapacity_) {
        luReallocate(kFile, env_, denseUSideIndex_, 0, side, 7107);
        luReallocate(kFile, env_, denseUSideValue_, 0, side, 7108);
        denseUSideCapacity_ = side;
    }
}

bool Lu::keepDenseLRows() {
    const int32_t nr = denseNucleusSize_;
    const int32_t low = denseLLow_;
    const LStorage& l = lStorage_;
    const int32_t* order = l.OrderCopy();
    const int32_t* position = l.PositionCopy();
    const int64_t* rowStart = l.RowStart();
    const int32_t* rowPivot = l.RowPivot();
    const double* rowValue = l.RowValue();
    const double* a = denseBlock_;
    // The row copy lists a row's entries in eta order, so the nucleus's
    // etas, the last ones, give each row's last entries; every one of them
    // must be its cell of the block and every other cell 0, else the stage
    // reads the row copy.
    for (int32_t t = 0; t < nr; ++t) {
        const int32_t i = order[low + t];
        int64_t e = rowStart[i];
        while (e < rowStart[i + 1] && position[rowPivot[e]] < low) ++e;
        denseLSideLength_[t] = static_cast<int32_t>(e - rowStart[i]);
        int32_t nonzeros = 0;
        for (int32_t s = 0; s < t; ++s) nonzeros += a[static_cast<int64_t>(s) * nr + t] != 0.0;
        if (nonzeros != rowStart[i + 1] - e) return false;
        for (; e < rowStart[i + 1]; ++e) {
            const int32_t s = position[rowPivot[e]] - low;
            if (s < 0 || s >= t || a[static_cast<int64_t>(s) * nr + t] != rowValue[e]) return false;
        }
    }
    double* rows = denseLRows();
    for (int32_t t = 1; t < nr; ++t) {
        double* line = rows + static_cast<int64_t>(t) * (t - 1) / 2;
        for (int32_t s = 0; s < t; ++s) line[s] = a[static_cast<int64_t>(s) * nr + t];
    }
    return true;
}

void Lu::releaseDenseU() {
    denseUActive_ = false;
    denseLActive_ = false;
    denseLRowsActive_ = false;
    denseLSideLength_ = nullptr;
    luRelease(kFile, env_, denseUColumn_, 7130);
    luRelease(kFile, env_, denseURow_, 7131);
    denseULabelCapacity_ = 0;
    luRelease(kFile, env_, denseUWork_, 7132);
    luRelease(kFile, env_, denseUSideStart_, 7133);
    luRelease(kFile, env_, denseUSideLength_, 7134);
    luRelease(kFile, env_, denseUSideRoom_, 7135);
    denseUBlockCapacity_ = 0;
    luRelease(kFile, env_, denseUSideIndex_, 7136);
    luRelease(kFile, env_, denseUSideValue_, 7137);
    denseUSideCapacity_ = 0;
    denseUSideUsed_ = 0;
}

void Lu::denseUBeforeUpdate(int32_t q, int32_t t, int32_t m) {
    const int32_t low = denseULow_;
    const int32_t high = denseUHigh_;
    // Everything the update moves or rewrites lies beyond the block.
    if (t > high) return;
    // Column q becomes the spike, which the stage takes from the line store.
    denseUColumn_[q] = -1;
    if (t == m) return;
    // Row q leaves U (the elimination gives it its entries beyond position m
    // again): out of the block's cells, or out of the side lines.
    const int32_t nr = denseNucleusSize_;
    const int32_t r = denseURow_[q];
    if (r >= 0) {
        double* a = denseBlock_;
        for (int32_t j = r + 1; j < nr; ++j) a[static_cast<int64_t>(j) * nr + r] = 0.0;
    } else {
        const ULineStore& rs = uMatrix_.RowStore();
        const int64_t s = rs.Start()[q];
        for (int32_t e = 0; e < rs.Length()[q]; ++e) {
            const int32_t b = denseUColumn_[rs.Index()[s + e]];
            if (b < 0) continue;
            int32_t* index = denseUSideIndex_ + denseUSideStart_[b];
            double* value = denseUSideValue_ + denseUSideStart_[b];
            const int32_t last = denseUSideLength_[b] - 1;
            int32_t p = 0;
            while (p <= last && index[p] != q) ++p;
            if (p > last) ThrowInternalError();
            index[p] = index[last];
            value[p] = value[last];
            denseUSideLength_[b] = last;
        }
    }
    // Positions t + 1 .. m move down by one and q goes to m.
    if (t < low && m >= low) --denseULow_;
    if (high <= m) --denseUHigh_;
    // Beyond the block's positions row q meets no live column.
    if (m > denseUHigh_) denseURow_[q] = -1;
    if (denseULow_ > denseUHigh_) denseUActive_ = false;
}

void Lu::denseUAppend(int32_t q, int32_t j, double v) {
    const int32_t b = denseUColumn_[j];
    if (b < 0) return;
    const int32_t r = denseURow_[q];
    if (r >= 0) {
        // Row q lies before column j in the block's order, as U's order has it.
        if (r >= b) ThrowInternalError();
        denseBlock_[static_cast<int64_t>(b) * denseNucleusSize_ + r] = v;
        return;
    }
    if (denseUSideLength_[b] == denseUSideRoom_[b]) {
        // The line moves to the end of the pool with room for a quarter more.
        const int32_t length = denseUSideLength_[b];
        const int32_t room = length + std::max(4, length / 4);
        if (denseUSideUsed_ + room > denseUSideCapacity_) {
            // An update allocates nothing: the stage reads the line store
            // until the next factorisation.
            denseUActive_ = false;
            return;
        }
        const int64_t from = denseUSideStart_[b];
        std::copy(denseUSideIndex_ + from, denseUSideIndex_ + from + length, denseUSideIndex_ + denseUSideUsed_);
        std::copy(denseUSideValue_ + from, denseUSideValue_ + from + length, denseUSideValue_ + denseUSideUsed_);
        denseUSideStart_[b] = denseUSideUsed_;
        denseUSideRoom_[b] = room;
        denseUSideUsed_ += room;
    }
    const int64_t at = denseUSideStart_[b] + denseUSideLength_[b]++;
    denseUSideIndex_[at] = q;
    denseUSideValue_[at] = v;
}

// Positions high down to denseULow_ of the dense U stage: the block's rows
// are gathered into the work vector in the block's order, a live column's
// run is subtracted from it and its side line from the dense vector, and a
// column an update put there is scattered from its line into either. Returns
// the next position to take.
int32_t Lu::solveUDenseBlock(int32_t high, double* w, IdxPair<double>* out, int32_t& outCount, int64_t& touched,
                             double tol) {
    const int32_t* forward = rowPerm_.Forward();
    const ULineStore& cs = uMatrix_.ColumnStore();
    const int64_t* start = cs.Start();
    const int32_t* length = cs.Length();
    const int32_t* index = cs.Index();
    const double* value = cs.Value();
    const int32_t nr = denseNucleusSize_;
    const int32_t low = denseULow_;
    const int32_t top = std::min(high, denseUHigh_);
    const int32_t* blockRow = denseURow_;
    const int32_t* blockColumn = denseUColumn_;
    double* y = denseUWork_;
    for (int32_t k = low; k <= top; ++k) {
        const int32_t i = forward[k];
        const int32_t r = blockRow[i];
        if (r < 0) continue;
        y[r] = w[i];
        w[i] = 0.0;
    }
    for (int32_t k = top; k >= low; --k) {
        const int32_t i = forward[k];
        const int32_t r = blockRow[i];
        double& cell = r >= 0 ? y[r] : w[i];
        double x = cell;
        if (x == 0.0) continue;
        cell = 0.0;
        x *= invPivot_[i];
        if (std::fabs(x) < tol) continue;
        out[outCount++] = {i, x};
        touched += length[i];
        const int32_t b = blockColumn[i];
        if (b < 0) {
            const int64_t s = start[i];
            for (int32_t e = 0; e < length[i]; ++e) {
                const int32_t j = index[s + e];
                const int32_t rj = blockRow[j];
                (rj >= 0 ? y[rj] : w[j]) -= x * value[s + e];
            }
            continue;
        }
        // The zeros of the run leave every cell as it was.
        const double* column = denseBlock_ + static_cast<int64_t>(b) * nr;
        luSubtractMultiple(y, column, b, x);
        const int64_t side = denseUSideStart_[b];
        luScatterSubtract(w, denseUSideIndex_ + side, denseUSideValue_ + side, denseUSideLength_[b], x);
    }
    // The cells of dead rows may hold a zero of either sign.
    std::fill(y, y + nr, 0.0);
    return low - 1;
}

// Positions denseLLow_ .. n - 1 of the dense and bitmap L stages, the
// nucleus's steps in order: its rows are gathered into the work vector, each kept value's run of
// multipliers is subtracted from it, and the values go back to the dense
// vector, where the stage leaves its results.
void Lu::solveLDenseBlock(int32_t* pattern, int32_t& kept, double* w, int64_t& touched, double tol) {
    const LStorage& l = lStorage_;
    const int32_t* order = l.OrderCopy();
    const int32_t* etaOf = l.EtaOfIndex();
    const int64_t* start = l.EtaStart();
    const int32_t nr = denseNucleusSize_;
    const int32_t* row = order + denseLLow_;
    double* y = denseUWork_;
    for (int32_t s = 0; s < nr; ++s) y[s] = w[row[s]];
    for (int32_t s = 0; s < nr; ++s) {
        const double x = y[s];
        if (x == 0.0) continue;
        if (std::fabs(x) < tol) {
            y[s] = 0.0;
            continue;
        }
        const int32_t i = row[s];
        pattern[kept++] = i;
        const int32_t e = etaOf[i];
        if (e < 0) continue;
        // The zeros of the run leave every cell as it was.
        const double* column = denseBlock_ + static_cast<int64_t>(s) * nr;
        luSubtractMultiple(y + s + 1, column + s + 1, nr - s - 1, x);
        touched += start[e + 1] - start[e];
    }
    for (int32_t s = 0; s < nr; ++s) {
        w[row[s]] = y[s];
        y[s] = 0.0;
    }
}

// Positions top down to low of the dense L-transpose stage (low at least
// denseLLow_): the block's rows up to top are gathered into the work vector
// in the block's order, a kept value's row of multipliers is subtracted from
// it and the row copy's entries before them from the dense vector, where the
// rows below low go back. Returns the next position to take.
int32_t Lu::solveLTransposedDenseBlock(int32_t top, int32_t low, double* w, IdxPair<double>* out,
                                       int32_t& outCount, int64_t& touched, double tol) {
    const LStorage& l = lStorage_;
    const int32_t* row = l.OrderCopy() + denseLLow_;
    const int64_t* rowStart = l.RowStart();
    const int32_t* rowPivot = l.RowPivot();
    const double* rowValue = l.RowValue();
    const int32_t last = top - denseLLow_;
    const int32_t first = low - denseLLow_;
    const double* rows = denseLRows();
    double* y = denseUWork_;
    for (int32_t s = 0; s <= last; ++s) {
        y[s] = w[row[s]];
        w[row[s]] = 0.0;
    }
    for (int32_t t = last; t >= first; --t) {
        const double x = y[t];
        if (x == 0.0) continue;
        y[t] = 0.0;
        if (!(std::fabs(x) >= tol)) continue;
        const int32_t i = row[t];
        out[outCount++] = {i, x};
        // The zeros of the row leave every cell as it was.
        const double* line = rows + static_cast<int64_t>(t) * (t - 1) / 2;
        luSubtractMultiple(y, line, t, x);
        luScatterSubtract(w, rowPivot + rowStart[i], rowValue + rowStart[i], denseLSideLength_[t], x);
        touched += rowStart[i + 1] - rowStart[i];
    }
    for (int32_t s = 0; s < first; ++s) w[row[s]] = y[s];
    std::fill(y, y + last + 1, 0.0);
    return low - 1;
}

}  // namespace mipsolver
