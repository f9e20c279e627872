/*
 * Turns special ordered sets into plain rows and binary columns, and later takes them out again.
 * Run saves the branch weights and then edits the problem in place: CountAdditions sizes the
 * growth, reformulate appends one row per set, indicator columns and linking rows, and the
 * transpose and the solutions are brought to the same shape. Undo relies on the additions being
 * the last rows and columns, so it cuts them off the end and writes the saved weights back. Undo
 * therefore needs a preceding Run on the same object, with nothing appended in between.
 */
#include "transform/MipReformulator.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

namespace {

// Stands for an open side of a row; the new rows get its negative as lower bound next to a key
// that says upper bound only.
constexpr double kInfinity = 1e30;

// Returns an empty vector whose later growth is drawn from the environment's memory manager under
// the tree worker module, so env must already have its memory set up.
template <class T>
MemVector<T> moduleVector(Env* env) {
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers));
}

}  // namespace

// Copies pointers, not the data behind them, so the cur members and the plain ones name the same
// objects and edits show through both. Only the counts part ways: numRows_ and numCols_ keep the
// original sizes, while curRows_ and curCols_ follow the additions.
MipReformulator::MipReformulator(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intPrm,
                                 PrmDbTable* dblPrm, RowColData* rowData, RowColData* colData, double objConst,
                                 Matrix* matrix, Matrix* matrixT, int32_t numSos, const Matrix* sosMatrix,
                                 MipSolution* solution, MipSolutionPool* pool1, MipSolutionPool* pool2,
                                 MipSolutionPool* pool3, MipSolution* auxSolution)
    : env_(env),
      numRows_(numRows),
      numCols_(numCols),
      intPrm_(intPrm),
      dblPrm_(dblPrm),
      rowData_(rowData),
      colData_(colData),
      objConst_(objConst),
      matrix_(matrix),
      matrixT_(matrixT),
      numSos_(numSos),
      sosMatrix_(sosMatrix),
      solution_(solution),
      pools_{pool1, pool2, pool3},
      curRows_(numRows),
      curCols_(numCols),
      curRowData_(rowData),
      curColData_(colData),
      curObjConst_(objConst),
      curMatrix_(matrix),
      curMatrixT_(matrixT),
      curSolution_(solution),
      curPools_{pool1, pool2, pool3},
      savedRowWeights_(moduleVector<double>(env)),
      savedColWeights_(moduleVector<double>(env)),
      addedRows_(moduleVector<int32_t>(env)),
      addedCols_(moduleVector<int32_t>(env)),
      auxSolution_(auxSolution) {}

// Tells whether member j needs a separate binary column to stand for "j is nonzero". A binary
// column can serve as its own indicator, and a column fixed at 0 can never be nonzero, so both
// enter the set row directly.
bool MipReformulator::indicated(int32_t j) const {
    if (colData_->GetTypes()[j] == VnlVarTypeBin) return false;
    return !(colData_->GetBoundKeys()[j] == VnlBndFx && colData_->GetLowerBounds()[j] == 0.0);
}

// A side without a bound is open, so the member needs a linking row there too:
// without it the set would not hold it at 0 (big M then bounds it).
bool MipReformulator::mayBePositive(int32_t j) const {
    // With bounds [-5, 0] this is false and mayBeNegative is true, so such a member gets one
    // linking row; with [-5, 5] it gets two.
    return !HasUpperBound(colData_->GetBoundKeys()[j]) || colData_->GetUpperBounds()[j] > 0.0;
}

bool MipReformulator::mayBeNegative(int32_t j) const {
    return !HasLowerBound(colData_->GetBoundKeys()[j]) || colData_->GetLowerBounds()[j] < 0.0;
}

// Applies op to the current solution and then to the solutions in the pools. The solution and the
// pools may be null and are then skipped, so callers need no checks of their own.
template <class Op>
void MipReformulator::forEachSolution(Op&& op) {
    if (curSolution_) op(*curSolution_);
    for (MipSolutionPool* pool : curPools_) {
        if (!pool) continue;
        for (int32_t s = 0; s < pool->GetNumSolutions(); ++s) op(*pool->GetSolution(s));
    }
}

void MipReformulator::Run() {
    Guarded([&] {
        // The copy must be taken before reformulate, which overwrites the weights of columns that
        // occur in sets.
        savedRowWeights_.assign(curRowData_->GetBranchWeights(), curRowData_->GetBranchWeights() + curRows_);
        savedColWeights_.assign(curColData_->GetBranchWeights(), curColData_->GetBranchWeights() + curCols_);
        reformulate();
    });
}

void MipReformulator::Undo() {
    Guarded([&] {
        // The drop comes first because it brings curRows_ and curCols_ back to the sizes the
        // weights were saved with; with the larger counts the loops would read past the saved
        // vectors.
        dropAddedRowsCols();
        for (int32_t i = 0; i < curRows_; ++i) curRowData_->SetBranchWeight(i, savedRowWeights_[i]);
        for (int32_t j = 0; j < curCols_; ++j) curColData_->SetBranchWeight(j, savedColWeights_[j]);
    });
}

// Computes how many rows (nR) and columns (nC) reformulate will add, without changing the problem.
// It has to apply the same tests as reformulate, which checks its own totals against these, so a
// change to one must be made in both.
void MipReformulator::CountAdditions(int32_t& nR, int32_t& nC) const {
    Guarded([&] {
        // Works on a copy because the row-major form is needed to walk set by set and the caller's
        // matrix is const.
        Matrix sets(*sosMatrix_);
        sets.SyncCacheSize();
        sets.MakeRowMajor();
        MemVector<uint8_t> seen(static_cast<size_t>(numCols_), 0,
                                MemStl<uint8_t>(&env_->GetMemory()->Manager(), MemModuleMipTreeWorkers));
        nR = numSos_;
        nC = 0;
        for (int32_t k = 0; k < numSos_ && k < sets.GetNumVectors(); ++k) {
            const int64_t b = sets.GetBegins()[k];
            for (int32_t e = 0; e < sets.GetLengths()[k]; ++e) {
                const int32_t j = sets.GetIndices()[b + e];
                // A member shared by several sets shares one indicator and its linking rows, so it
                // is counted at its first occurrence only.
                if (j < 0 || j >= numCols_ || seen[j] || !indicated(j)) continue;
                seen[j] = 1;
                ++nC;
                if (mayBeNegative(j)) ++nR;
                if (mayBePositive(j)) ++nR;
            }
        }
    });
}

// Example with 5 rows, 2 columns and one set holding free x (column 0) and binary y (column 1): x
// gets indicator z as column 2, row 5 becomes z + y <= 1, row 6 is x - M z <= 0 and row 7 is -x -
// M z <= 0. With z = 0 the two linking rows force x to 0, and the set row lets at most one of z
// and y be 1.
void MipReformulator::reformulate() {
    if (numSos_ < 1) return;
    int32_t nR, nC;
    CountAdditions(nR, nC);
    if (nR + nC < 1) return;
    // The counts are widened to 64 bits before adding, so the sum of rows and columns cannot
    // overflow 32 bits.
    env_->GetMemory()->Resize(static_cast<uint64_t>(curRows_) + nR, static_cast<uint64_t>(curCols_) + nC,
                              static_cast<uint64_t>(curRows_) + nR + curCols_ + nC);

    MemManager& mm = env_->GetMemory()->Manager();
    const auto work = [&](auto zero, size_t n) {
        using T = decltype(zero);
        return MemVector<T>(n, zero, MemStl<T>(&mm, MemModuleMipTreeWorkers));
    };
    const size_t newCols = static_cast<size_t>(numCols_) + nC;
    // Maps an original column to its indicator column, with -1 meaning none made yet. The count
    // and sum vectors also cover the new columns, since a set may refer to either kind.
    MemVector<int32_t> indicator = work(int32_t{-1}, static_cast<size_t>(numCols_));
    MemVector<int32_t> count = work(int32_t{0}, newCols);
    MemVector<double> sum = work(0.0, newCols);
    Matrix sets(*sosMatrix_);
    sets.SyncCacheSize();
    sets.MakeRowMajor();
    MIP_CHECK(sets.GetNumRows() == numSos_ && sets.GetNumCols() == numCols_);

    // The new rows in compressed form: the set rows first, then the linking
    // rows in the order they are made (upper before lower for one member).
    MemVector<int64_t> setStarts = work(int64_t{0}, 0);
    MemVector<int32_t> setIdx = work(int32_t{0}, 0);
    MemVector<int64_t> linkStarts = work(int64_t{0}, 0);
    MemVector<int32_t> linkIdx = work(int32_t{0}, 0);
    MemVector<double> linkVal = work(0.0, 0);
    // Big M comes from the parameter but is capped at 10000, so with z = 1 a linking row limits
    // the member's magnitude to at most that value.
    const double bigM = std::min(dblPrm_->Value(VnlPrmDbMipBigM), 10000.0);
    // Appends one row a * x_j - bigM * z <= 0 to the linking arrays; a is 1 to limit the positive
    // side and -1 to limit the negative side. The start is recorded before the entries are pushed.
    const auto link = [&](int32_t j, double a, int32_t z) {
        linkStarts.push_back(static_cast<int64_t>(linkIdx.size()));
        linkIdx.push_back(j);
        linkVal.push_back(a);
        linkIdx.push_back(z);
        linkVal.push_back(-bigM);
    };
    int32_t made = 0;
    for (int32_t k = 0; k < numSos_; ++k) {
        addedRows_.push_back(numRows_ + k);
        setStarts.push_back(static_cast<int64_t>(setIdx.size()));
        const int64_t b = sets.GetBegins()[k];
        const int32_t length = sets.GetLengths()[k];
        // The largest absolute weight of the set, but at least 1, is the numerator for the branch
        // weights below. Set weights 1, 2 and 4 give mk = 4 and contributions 4, 2 and 1, so early
        // members of a set weigh more.
        double mk = 1.0;
        for (int32_t e = 0; e < length; ++e) mk = std::max(mk, std::fabs(sets.GetValues()[b + e]));
        for (int32_t e = 0; e < length; ++e) {
            const int32_t j = sets.GetIndices()[b + e];
            const double w = sets.GetValues()[b + e];
            MIP_CHECK(j >= 0 && j < numCols_);
            int32_t referenced = j;
            if (indicated(j)) {
                if (indicator[j] < 0) {
                    const int32_t z = numCols_ + made++;
                    indicator[j] = z;
                    addedCols_.push_back(z);
                    if (mayBePositive(j)) link(j, 1.0, z);
                    if (mayBeNegative(j)) link(j, -1.0, z);
                }
                referenced = indicator[j];
            }
            ++count[referenced];
            // The max with 1 keeps the divisor away from zero and from negative weights.
            sum[referenced] += std::fabs(mk / std::max(w, 1.0));
            setIdx.push_back(referenced);
        }
    }
    // A closing start is added to both lists so that the end of the last row can be read like that
    // of the others.
    setStarts.push_back(static_cast<int64_t>(setIdx.size()));
    const int32_t links = static_cast<int32_t>(linkStarts.size());
    linkStarts.push_back(static_cast<int64_t>(linkIdx.size()));
    const int32_t r = numSos_ + links;
    const int32_t w = made;
    MIP_CHECK(r == nR && w == nC);

    // indicated, mayBePositive and mayBeNegative read the column data, so their calls are all done
    // before it grows here.
    curRowData_->Append(r);
    curColData_->Append(w);
    for (int32_t i = numRows_; i < numRows_ + r; ++i) {
        curRowData_->SetBoundKey(i, VnlBndUp);
        curRowData_->SetLowerBound(i, -kInfinity);
        // Set rows come first and allow a sum of at most 1; the linking rows after them have right
        // side 0.
        curRowData_->SetUpperBound(i, i < numRows_ + numSos_ ? 1.0 : 0.0);
        // The set rows were already entered in addedRows_ while the sets were walked, so only
        // linking rows are added here. This leaves the first numSos_ entries as set rows, which
        // the SetRows calls below depend on.
        if (i >= numRows_ + numSos_) addedRows_.push_back(i);
    }
    // Takes the mean of the existing weight and the average contribution over the sets: sum 4 over
    // 2 sets with weight 1 gives (2 + 1) * 0.5 = 1.5. The count must be positive, or this divides
    // by zero.
    const auto average = [&](int32_t c) {
        const double weight = curColData_->GetBranchWeights()[c];
        curColData_->SetBranchWeight(c, (sum[c] / count[c] + weight) * 0.5);
    };
    for (int32_t c = 0; c < numCols_ + w; ++c)
        if (count[c] > 0) average(c);
    for (int32_t c = numCols_; c < numCols_ + w; ++c) {
        if (count[c] > 0) average(c);
        curColData_->SetType(c, VnlVarTypeBin);
        curColData_->SetBoundKey(c, VnlBndRa);
        curColData_->SetLowerBound(c, 0.0);
        curColData_->SetUpperBound(c, 1.0);
    }

    // The matrix must have its new dimensions before SetRows writes entries that refer to the new
    // rows and columns.
    curMatrix_->AddRows(r);
    curMatrix_->AddColumns(w);
    MemVector<double> ones = work(1.0, setIdx.size());
    curMatrix_->SetRows(numSos_, addedRows_.data(), setStarts.data(), setIdx.data(), ones.data(), false);
    if (links > 0)
        curMatrix_->SetRows(links, addedRows_.data() + numSos_, linkStarts.data(), linkIdx.data(), linkVal.data(),
                            false);
    curMatrix_->FlushPending();
    curMatrix_->MakeColumnMajor();
    // The transpose is rebuilt from the finished matrix rather than edited alongside it, so this
    // has to follow the flush and the column-major step.
    curMatrixT_->MakeTranspose(*curMatrix_, true);

    if (intPrm_->Value(VnlPrmIntMipLogLevel) > 3)
        env_->Log(1, 0) << "MIP reformulator added " << r << " constraints and " << w << " variables due to "
                        << numSos_ << " SOS sets" << '\n'
                        << std::flush;

    curRows_ += r;
    curCols_ += w;
    forEachSolution([&](MipSolution& s) {
        s.AddRows(r);
        s.AddColumns(w);
    });
    MIP_CHECK(r == static_cast<int32_t>(addedRows_.size()) && w == static_cast<int32_t>(addedCols_.size()));
    checkSizes();
}

// Checks that row data, column data, matrix, transpose and current solution agree on the sizes;
// the transpose has rows and columns swapped. Solutions in the pools are not compared.
void MipReformulator::checkSizes() const {
    MIP_CHECK(curRowData_->GetCount() == curRows_ && curColData_->GetCount() == curCols_);
    MIP_CHECK(curMatrix_->GetNumRows() == curRows_ && curMatrix_->GetNumCols() == curCols_);
    MIP_CHECK(curMatrixT_->GetNumRows() == curCols_ && curMatrixT_->GetNumCols() == curRows_);
    if (curSolution_) MIP_CHECK(curSolution_->GetNumRows() == curRows_ && curSolution_->GetNumCols() == curCols_);
}

void MipReformulator::dropAddedRowsCols() {
    const auto a = static_cast<int32_t>(addedRows_.size());
    const auto b = static_cast<int32_t>(addedCols_.size());
    // Without added rows or columns, as when there were no sets, the problem is left untouched.
    if (a + b < 1) return;
    checkSizes();
    curRows_ -= a;
    curCols_ -= b;
    curMatrix_->MakeColumnMajor();
    curMatrixT_->MakeColumnMajor();
    curRowData_->Shrink(a);
    curColData_->Shrink(b);
    curMatrix_->DeleteLastColumns(b);
    curMatrix_->DeleteLastRows(a);
    // In the transpose the added rows are columns, so a and b change places.
    curMatrixT_->DeleteLastColumns(a);
    curMatrixT_->DeleteLastRows(b);
    curMatrix_->FlushPending();
    curMatrixT_->FlushPending();
    curMatrix_->MakeColumnMajor();
    curMatrixT_->MakeColumnMajor();
    forEachSolution([&](MipSolution& s) {
        s.RemoveLastRows(a);
        s.RemoveLastColumns(b);
    });
    // The memory goes back to the smaller sizes only after the data, matrices and solutions have
    // been cut down.
    env_->GetMemory()->Resize(static_cast<uint64_t>(curRows_), static_cast<uint64_t>(curCols_),
                              static_cast<uint64_t>(curRows_) + curCols_);
    checkSizes();
}

}  // namespace mipsolver
