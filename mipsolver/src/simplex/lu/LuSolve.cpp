// FTRAN (L, update etas, U) and BTRAN (U-transpose, transposed update etas,
// L-transpose) with the factor, each triangular stage in the density form the
// solve statistics predict: Dfs (a depth-first reach finds the nonzeros first),
// SemiSparse (a two-level bitmap of positions filled as nonzeros appear) or
// Dense (a scan of every position that can be nonzero). A vector in flight is a
// zero-filled dense work array and a pattern covering its nonzeros; every stage
// sets each cell it finishes back to 0.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "LuArrays.h"
#include "LuBitmap.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

namespace mipsolver {
namespace {

// Solves with the factored basis and with its transpose by running one sparse vector through the
// triangular stages in turn. An entry point copies the right-hand side into a dense array plus a
// pattern of indices. Each stage then asks the counters of its slot and group which form to run,
// clears the cells it finishes, and records its own counts, which steer the next choice for that
// slot. The stages must run in their fixed order, since each one reads the pattern and values that
// the one before it left. The bitmap words in semiSparseMarks_ are shared by the semi-sparse
// forms, and those in etaMarks_ serve the indexed eta pass.
constexpr const char* kFile = "src/simplex/lu/lu";

// Dense to sparse: the pattern when it is short against the vector's
// capacity, else every index below n in increasing order. Values of at least
// the tolerance are kept (a NaN too).
template <bool Clear>
void gather(SparseVector<double>& vector, int32_t count, const int32_t* pattern, double* dense, int32_t n,
            double tol) {
    // The result is rebuilt from nothing. The caller's pattern should name an index once: in the
    // form that does not clear, a repeated index would be appended twice.
    vector.Clear();
    const auto take = [&](int32_t i) {
        const double v = dense[i];
        // The negated comparison is what keeps a NaN, as every comparison with NaN is false. Zeros
        // listed in the pattern drop out here as long as tol is positive.
        if (!(std::fabs(v) < tol)) vector.AppendNew(i, v);
        if constexpr (Clear) dense[i] = 0.0;
    };
    // With a capacity of 1000, a pattern of 200 is walked in its own order, while one of 400 leads
    // to a scan of all n cells. Both give the same entries, because the pattern covers the
    // nonzeros, but only the scan gives them in increasing order.
    if (count < 0.3 * vector.Capacity()) {
        for (int32_t p = 0; p < count; ++p) take(pattern[p]);
    } else {
        for (int32_t i = 0; i < n; ++i) take(i);
    }
}

}  // namespace

// Leaves the dense array as it is, for a caller that goes on solving with it: ApplyUpdateEtas
// saves the spike this way before the U stage runs.
void GatherSparse(SparseVector<double>& vector, int32_t count, const int32_t* pattern, double* dense, int32_t n,
                  double tol) {
    gather<false>(vector, count, pattern, dense, n, tol);
}

// Also zeroes each cell it visits, including those below the tolerance. This suits the last use of
// a work array that has to end up all zero.
void GatherSparseClear(SparseVector<double>& vector, int32_t count, const int32_t* pattern, double* dense,
                       int32_t n, double tol) {
    gather<true>(vector, count, pattern, dense, n, tol);
}

// ---- Mode choice ----------------------------------------------------------------

double Lu::OutputRatio(int32_t slot, int32_t group) const {
    const LuCounter& in = stats_.Counter(slot, group, LuNzIn);
    const double out = stats_.Counter(slot, group, LuNzOut).Value();
    // Average growth of the nonzero count through a stage: 300 out for 100 in gives 3. With no
    // input recorded yet the division is skipped and the output count itself is returned.
    return in.IsPositive() ? out / in.Value() : out;
}

double Lu::TouchRatio(int32_t slot, int32_t group) const {
    const LuCounter& in = stats_.Counter(slot, group, LuNzIn);
    const double touch = stats_.Counter(slot, group, LuNzTouch).Value();
    // Entries touched per input nonzero, with the same guard against a zero divisor as
    // OutputRatio.
    return in.IsPositive() ? touch / in.Value() : touch;
}

namespace {

// The density form of an L or a U stage, from the statistics of one group.
int32_t chooseMode(const Lu& lu, int32_t slot, int32_t group, int32_t count) {
    const int32_t n = lu.GetDimension();
    const int64_t limit = lu.HypersparseLimit();
    const int64_t dense = static_cast<int64_t>(0.1 * n);
    // Without a recorded call there is no ratio to use, so the output is guessed at four times the
    // input. For 20 nonzeros and n = 10000, e is 80 and the dense threshold is 1000: the search is
    // taken if 80 is below the hypersparse limit, and the bitmap otherwise.
    if (!lu.Stats().Counter(slot, group, LuCalls).IsPositive()) {
        const int64_t e = 4 * static_cast<int64_t>(count);
        return e < limit ? LuModeDfs : e < dense ? LuModeSemiSparse : LuModeDense;
    }
    // The ratio is raised to at least 1, so that the prediction does not fall below the input
    // count even when earlier solves lost nonzeros.
    const int64_t e = static_cast<int64_t>(count * std::max(lu.OutputRatio(slot, group), 1.0));
    if (e >= limit) return e < dense ? LuModeSemiSparse : LuModeDense;
    // Even a short result can be costly to search for when the columns are long. With n = 10000
    // and 20 nonzeros, a touch ratio of 10 gives 3000 and the search is used; a ratio of 50 gives
    // 15000 and the bitmap is used instead.
    return n > 15.0 * count * std::max(lu.TouchRatio(slot, group), 1.0) ? LuModeDfs : LuModeSemiSparse;
}

}  // namespace

// Serves both the L and the L-transpose stage. Both record under LuGroupL, so only the slot keeps
// the statistics of forward and transposed solves apart.
int32_t Lu::ChooseSolveModeL(int32_t slot, int32_t count) const {
    return forcedOr(chooseMode(*this, slot, LuGroupL, count));
}

// Serves the U and the U-transpose stage, which likewise share LuGroupU and differ only by the
// slot the caller passes.
int32_t Lu::ChooseSolveModeU(int32_t slot, int32_t count) const {
    return forcedOr(chooseMode(*this, slot, LuGroupU, count));
}

int32_t Lu::ChooseUpdateSolveMode(int32_t slot, int32_t m, int32_t count) const {
    // The dense threshold is a tenth of dim_ - m, not of the whole dimension: with dim_ = 10000
    // and m = 6000 it is 400. Unlike chooseMode, this choice looks neither at the touch ratio nor
    // at whether a call was recorded.
    const int64_t dense = static_cast<int64_t>(0.1 * (dim_ - m));
    const int64_t e = static_cast<int64_t>(count * std::max(OutputRatio(slot, LuGroupU), 1.0));
    return forcedOr(e < HypersparseLimit() ? LuModeDfs : e < dense ? LuModeSemiSparse : LuModeDense);
}

// ---- Entry points -------------------------------------------------------------------

bool Lu::canSwapInto(const SparseVector<double>& result, bool swapAllowed) const {
    // A swap makes two arrays change owners, so both must come from the same environment and the
    // same pool category, and the result must already have an array to give in return. If any
    // condition fails, storePairs copies instead.
    return swapAllowed && &result.GetEnv() == env_ && result.Pooled() && result.Category() == PoolRows &&
           result.Items() != nullptr;
}

// The pointer is passed by reference because a swap replaces it. After the call it names the array
// the caller has to hold and release, which may not be the one it passed in.
void Lu::storePairs(IdxPair<double>*& pairs, int32_t count, SparseVector<double>& result, bool swap) {
    if (swap) {
        // The result takes the pair array; its old items go back in its place.
        pairs = result.AdoptItems(pairs, count);
        return;
    }
    result.Clear();
    for (int32_t p = 0; p < count; ++p) result.AppendNew(pairs[p].index, pairs[p].value);
}

// Loads the right-hand side into zeroed work arrays and hands them to FtranKeepSpike. The result,
// and the spike if one is asked for, must have capacity for dim_ entries; this is checked before
// any work array is taken.
void Lu::Ftran(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
               SparseVector<double>* spike, bool swapAllowed) {
    Guarded([&] {
        requirePools();
        if (result.Capacity() < dim_ || (spike && spike->Capacity() < dim_)) ThrowInternalError();
        SmartPtrZero<double> dense(*env_, PoolRows, kFile, 7559);
        SmartPtr<int32_t> pattern(*env_, PoolRows, kFile, 7566);
        int32_t count = 0;
        const IdxPair<double>* items = rhs.Items();
        for (int32_t p = 0; p < rhs.Nnz(); ++p) {
            // Values below the tolerance never enter the solve, and written this way the test
            // drops a NaN as well. Values are assigned, not added, so rhs is expected to hold each
            // index once.
            if (!(std::fabs(items[p].value) >= tol)) continue;
            dense[items[p].index] = items[p].value;
            pattern[count++] = items[p].index;
        }
        FtranKeepSpike(count, pattern.Get(), dense.Get(), result, slot, tol, spike, swapAllowed);
    });
}

// The solve proper, on a vector the caller has already spread out. Both pattern and dense are used
// up: the stages rewrite the pattern and clear the cells. The pattern needs room for dim_ indices,
// not just count, as fill-in is appended to it.
void Lu::FtranKeepSpike(int32_t count, int32_t* pattern, double* dense, SparseVector<double>& result, int32_t slot,
                        double tol, SparseVector<double>* spike, bool swapAllowed) {
    Guarded([&] {
        const bool swap = canSwapInto(result, swapAllowed);
        // With no factorisation etas L is the identity, so the stage is skipped and leaves nothing
        // in the statistics.
        if (lStorage_.FactorEtaCount() > 0) solveL(count, pattern, dense, slot, tol);
        // The spike is taken between the update etas and U, so it holds the partly solved vector
        // and not the solution.
        ApplyUpdateEtas(count, pattern, dense, spike, slot, tol);
        SmartPtr<IdxPair<double>> pairs(*env_, PoolRows, kFile, 7815);
        const int32_t m = solveU(count, pattern, dense, pairs.Get(), slot, tol);
        IdxPair<double>* held = pairs.Get();
        storePairs(held, m, result, swap);
        // After a swap, held is the array the result used to own. The smart pointer must take that
        // one over, or it would still refer to the array that now belongs to the result.
        pairs.Adopt(held);
    });
}

// Mirrors Ftran for the transposed system, with the same filtering of the right-hand side, but
// also raises an internal error when there is no basis matrix.
void Lu::Btran(const SparseVector<double>& rhs, SparseVector<double>& result, int32_t slot, double tol,
               bool swapAllowed) {
    Guarded([&] {
        if (!basisMatrix_) ThrowInternalError();
        requirePools();
        if (result.Capacity() < dim_) ThrowInternalError();
        SmartPtrZero<double> dense(*env_, PoolRows, kFile, 8005);
        SmartPtr<int32_t> pattern(*env_, PoolRows, kFile, 8012);
        int32_t count = 0;
        const IdxPair<double>* items = rhs.Items();
        for (int32_t p = 0; p < rhs.Nnz(); ++p) {
            if (!(std::fabs(items[p].value) >= tol)) continue;
            dense[items[p].index] = items[p].value;
            pattern[count++] = items[p].index;
        }
        btranCore(count, pattern.Get(), dense.Get(), result, slot, tol, swapAllowed);
    });
}

// Runs the transposed stages in the reverse order of FTRAN: U, then the update etas, then L. The U
// stage moves the vector from w into w2 and clears w on the way; the later stages work on w2
// alone.
void Lu::btranCore(int32_t count, int32_t* pattern, double* w, SparseVector<double>& result, int32_t slot,
                   double tol, bool swapAllowed) {
    SmartPtrZero<double> w2(*env_, PoolRows, kFile, 8146);
    SmartPtr<int32_t> pattern2(*env_, PoolRows, kFile, 8153);
    const bool swap = canSwapInto(result, swapAllowed);
    int32_t count2 = solveUTransposed(count, pattern, w, pattern2.Get(), w2.Get(), slot, tol);
    applyUpdateEtasTransposed(count2, pattern2.Get(), w2.Get(), slot, tol);
    if (lStorage_.FactorEtaCount() == 0) {
        // Without L there is no stage left to empty w2 into pairs, so the gather does it and
        // zeroes the cells. No array changes hands on this path, whatever swapAllowed says.
        GatherSparseClear(result, count2, pattern2.Get(), w2.Get(), dim_, tol);
        return;
    }
    SmartPtr<IdxPair<double>> pairs(*env_, PoolRows, kFile, 8230);
    const int32_t m = solveLTransposed(count2, pattern2.Get(), w2.Get(), pairs.Get(), slot, tol);
    IdxPair<double>* held = pairs.Get();
    storePairs(held, m, result, swap);
    pairs.Adopt(held);
}

// ---- Update etas -----------------------------------------------------------------------

void Lu::ApplyUpdateEtas(int32_t& count, int32_t* pattern, double* dense, SparseVector<double>* spike,
                         int32_t slot, double tol) {
    // Update etas are stored after the factorisation etas, so eta number e of the updates lies at
    // first + e. Each one subtracts from its pivot cell the product of its entries with the
    // vector, and they must be applied in the order they arrived.
    const int32_t first = lStorage_.FactorEtaCount();
    const int32_t etas = lStorage_.UpdateEtaCount();
    if (etas > 0) {
        SmartPtr<MarkArray> marks(*env_, PoolRows, kFile, 9175);
        const int32_t countIn = count;
        for (int32_t p = 0; p < count;) {
            // Removes listed zeros by moving the last index into their place. From here on, an
            // unmarked cell that is zero is certain not to be in the pattern, which the test
            // before the append below relies on.
            if (dense[pattern[p]] == 0.0)
                pattern[p] = pattern[--count];
            else
                ++p;
        }
        const int64_t* start = lStorage_.EtaStart();
        const int32_t* index = lStorage_.EntryIndex();
        const double* value = lStorage_.EntryValue();
        const int32_t* pivot = lStorage_.EtaPivot();
        int64_t work = 0;
        // A vector with few nonzeros against the etas' entries visits only
        // the etas it reaches. Every other eta meets zeros only, so that its
        // sum is zero and a positive tolerance skips it in the scan too.
        const int64_t entries = start[first + etas] - start[first];
        // A forcedEtaPass_ of 1 demands the indexed pass, any other non-negative value the scan,
        // and a negative one leaves the choice to the sizes: 10 nonzeros against 100 entries give
        // 80 < 100 and the index is used. With a zero tolerance the scan does not skip zero sums,
        // so the two passes would no longer agree.
        const bool indexed = tol > 0.0 && (forcedEtaPass_ == 1 || (forcedEtaPass_ < 0 && 8 * int64_t{count} < entries));
        // Number of update etas already applied. It stays 0 when the index is not used or could
        // not be built, and the scan then covers them all.
        int32_t from = 0;
        if (indexed && indexUpdateEtas()) from = applyUpdateEtasIndexed(count, pattern, dense, tol, *marks.Get(), work);
        for (int32_t e = first + from; e < first + etas; ++e) {
            double sum = 0.0;
            // Unrolled, the sum still taken in entry order.
#pragma GCC unroll 4
            for (int64_t k = start[e]; k < start[e + 1]; ++k) sum += value[k] * dense[index[k]];
            work += start[e + 1] - start[e] + 1;
            if (std::fabs(sum) < tol) continue;
            const int32_t p = pivot[e];
            const double old = dense[p];
            const double d = old - sum;
            if (std::fabs(d) < tol) {
                dense[p] = 0.0;
                // The index stays in the pattern although its cell is now zero. The mark records
                // this, so that a later eta that fills the cell again does not list it a second
                // time.
                if (old != 0.0) marks->Mark(p);
            } else {
                // True fill-in: the cell was zero and, being unmarked, is not listed. Marking it
                // as it is appended covers the case where it cancels later and then fills once
                // more.
                if (old == 0.0 && !marks->IsPresent(p)) {
                    pattern[count++] = p;
                    marks->Mark(p);
                }
                dense[p] = d;
            }
        }
        // Moving the stamp on clears all marks at once, so that the next user of the pooled array
        // finds none set.
        marks->Advance(1);
        RecordSolve(slot, LuGroupLUpd, countIn, count, work);
        recordForm(slot, LuGroupLUpd, LuModeSemiSparse);
    }
    // Done even when there are no update etas, as the caller expects its spike either way. The
    // cells are kept because the U stage still has to read them.
    if (spike) GatherSparse(*spike, count, pattern, dense, dim_, tol);
}

// Lists the update etas that arrived since the last call under every index
// they hold; after a new factor, or fewer etas than were listed, the lists
// start again. False when the nodes would not fit their 32-bit links.
bool Lu::indexUpdateEtas() {
    const int32_t first = lStorage_.FactorEtaCount();
    const int32_t etas = lStorage_.UpdateEtaCount();
    // A negative indexedEtas_, or more listed etas than exist, means the lists describe an older
    // set of etas. The heads are reset to -1, the end-of-list value, and the nodes are reused from
    // 0.
    if (indexedEtas_ < 0 || indexedEtas_ > etas) {
        std::fill(etaListHead_, etaListHead_ + dim_, -1);
        etaNodeCount_ = 0;
        indexedEtas_ = 0;
    }
    // Size of the two-level bitmap: one bit per eta, then one bit per 64-bit word of the first
    // level. For 5000 etas that is 79 + 2 = 81 words.
    const int64_t words = (static_cast<int64_t>(etas) + 63) / 64 + (static_cast<int64_t>(etas) + 4095) / 4096;
    if (words > etaMarkWords_) {
        const int64_t capacity = luGrownCapacity(words, etaMarkWords_);
        luReallocate(kFile, env_, etaMarks_, etaMarkWords_, capacity, 1290);
        etaMarkWords_ = capacity;
    }
    if (indexedEtas_ == etas) return true;
    const int64_t* start = lStorage_.EtaStart();
    const int32_t* index = lStorage_.EntryIndex();
    // Nodes already in use plus one for each entry of the new etas, which is exactly what the loop
    // below consumes. The capacity is settled first, so the loop needs no checks.
    const int64_t need = etaNodeCount_ + start[first + etas] - start[first + indexedEtas_];
    // Returning here leaves the lists and indexedEtas_ consistent with each other; the caller
    // simply falls back to the scan.
    if (need > INT32_MAX) return false;
    if (need > etaNodeCapacity_) {
        const int64_t capacity = luGrownCapacity(need, etaNodeCapacity_, INT32_MAX);
        luReallocate(kFile, env_, etaNodeEta_, etaNodeCapacity_, capacity, 1297);
        luReallocate(kFile, env_, etaNodeNext_, etaNodeCapacity_, capacity, 1298);
        etaNodeCapacity_ = capacity;
    }
    for (int32_t e = indexedEtas_; e < etas; ++e) {
        for (int64_t k = start[first + e]; k < start[first + e + 1]; ++k) {
            const int32_t i = index[k];
            const int32_t node = static_cast<int32_t>(etaNodeCount_++);
            etaNodeEta_[node] = e;
            // Nodes are pushed at the head while e increases, so each list runs from the latest
            // eta back to the earliest. The indexed pass depends on this order to stop its walk
            // early.
            etaNodeNext_[node] = etaListHead_[i];
            etaListHead_[i] = node;
        }
    }
    indexedEtas_ = etas;
    return true;
}

// The forward pass over the update etas that the vector's nonzeros reach, in
// eta order: every eta holding a nonzero index is marked, and so is every
// later eta holding a pivot that the pass makes nonzero. A marked eta sums
// all its entries in their order, as the scan does; an eta never marked
// holds zeros only. The results are the scan's to the last bit, and after
// any eta the vector is what the scan leaves there. Returns the number of
// etas done, from which the scan goes on: unless a pass is forced, this one
// gives up when the lists of the nonzeros are long against the etas'
// entries or the first marks reach an eighth of the etas (before changing
// anything), or when the etas it visits reach half the entries.
int32_t Lu::applyUpdateEtasIndexed(int32_t& count, int32_t* pattern, double* dense, double tol, MarkArray& marks,
                                   int64_t& work) {
    // Requires that indexUpdateEtas has just succeeded, and that the caller has removed the zeros
    // from the pattern. The marks are the caller's, so that a scan taking over midway still knows
    // which indices are listed.
    const int32_t first = lStorage_.FactorEtaCount();
    const int32_t etas = lStorage_.UpdateEtaCount();
    const int64_t* start = lStorage_.EtaStart();
    const int32_t* index = lStorage_.EntryIndex();
    const double* value = lStorage_.EntryValue();
    const int32_t* pivot = lStorage_.EtaPivot();
    const int32_t* nodeEta = etaNodeEta_;
    const int32_t* nodeNext = etaNodeNext_;
    LuBitmap bits(etaMarks_, etas);
    const bool chosen = forcedEtaPass_ < 0;
    const int64_t entries = start[first + etas] - start[first];
    int64_t walked = 0;
    for (int32_t p = 0; p < count; ++p) {
        for (int32_t node = etaListHead_[pattern[p]]; node >= 0; node = nodeNext[node]) {
            bits.Set(nodeEta[node]);
            ++walked;
        }
        if (chosen && 16 * walked > entries) break;
    }
    // No eta holds any of the nonzeros, so every sum would be zero. All etas count as done and the
    // scan has nothing left to do.
    if (walked == 0) return etas;
    if (chosen) {
        int64_t marked = 0;
        // Counts only the first level of the bitmap, one bit per eta; the summary words behind it
        // would distort the total.
        for (int32_t w = 0; w < (etas + 63) / 64; ++w) marked += __builtin_popcountll(etaMarks_[w]);
        if (16 * walked > entries || 8 * marked > etas) {
            // Draining with an empty action is how the bits are cleared. Returning without it
            // would leave stale marks for the next pass. With 800 etas, 100 marks still go ahead,
            // while 101 end up here.
            bits.Drain(0, etas, [](int32_t) {});
            return 0;
        }
    }
    work += walked;
    int32_t done = etas;
    int64_t visited = 0;
    bits.Drain(0, etas, [&](int32_t offset) {
        // Once the pass has given up, the drain still runs to its end, so that the remaining bits
        // are taken out of the bitmap.
        if (done < etas) return;  // given up: the scan goes on from done
        const int32_t e = first + offset;
        const int64_t length = start[e + 1] - start[e];
        // Tested before the eta is applied, so that done names the first eta the scan must do.
        // With 1000 entries, 480 visited and a next eta of 30, 2 * 510 exceeds 1000 and the pass
        // stops. Unmarked etas passed over earlier would have met only zeros.
        if (chosen && 2 * (visited + length) > entries) {
            done = offset;
            return;
        }
        visited += length;
        double sum = 0.0;
#pragma GCC unroll 4
        for (int64_t k = start[e]; k < start[e + 1]; ++k) sum += value[k] * dense[index[k]];
        work += length + 1;
        if (std::fabs(sum) < tol) return;
        const int32_t p = pivot[e];
        const double old = dense[p];
        const double d = old - sum;
        if (std::fabs(d) < tol) {
            dense[p] = 0.0;
            // Later etas holding p keep their bits. They then just sum a zero term, which costs
            // time but does not change the result.
            if (old != 0.0) marks.Mark(p);
            return;
        }
        // Only a cell going from zero to nonzero can bring in new etas. If it was already nonzero,
        // its later etas were marked when it became so, or at the start.
        if (old == 0.0) {
            if (!marks.IsPresent(p)) {
                pattern[count++] = p;
                marks.Mark(p);
            }
            // The later etas holding p now meet a nonzero.
            for (int32_t node = etaListHead_[p]; node >= 0 && nodeEta[node] > offset; node = nodeNext[node]) {
                // The walk ends at the first node that is not later than the current eta, as the
                // list runs backwards in time. Setting a bit that is already set does no harm.
                bits.Set(nodeEta[node]);
                ++work;
            }
        }
        dense[p] = d;
    });
    return done;
}

// Applies the transposed update etas last to first. Where the forward pass gathers a sum into the
// pivot cell, this one scatters the pivot's value over the eta's entries, so an eta whose pivot
// cell is below the tolerance costs a single test.
void Lu::applyUpdateEtasTransposed(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol) {
    const int32_t first = lStorage_.FactorEtaCount();
    const int32_t etas = lStorage_.UpdateEtaCount();
    if (etas == 0) return;
    SmartPtr<MarkArray> marks(*env_, PoolRows, kFile, 9386);
    // Each amount is added to a counter and to its partner at LuTotalOffset. This stage records
    // calls and touched entries only, not the numbers of nonzeros in and out.
    stats_.Add(slot, LuGroupLUpd, LuCalls, 1);
    stats_.Add(slot, LuGroupLUpd, LuCalls + LuTotalOffset, 1);
    const int64_t* start = lStorage_.EtaStart();
    const int32_t* index = lStorage_.EntryIndex();
    const double* value = lStorage_.EntryValue();
    const int32_t* pivot = lStorage_.EtaPivot();
    int64_t touched = 0;
    for (int32_t e = first + etas - 1; e >= first; --e) {
        const double v = w[pivot[e]];
        if (std::fabs(v) < tol) continue;
        touched += start[e + 1] - start[e];
        for (int64_t k = start[e]; k < start[e + 1]; ++k) {
            const int32_t i = index[k];
            const double old = w[i];
            const double updated = old - v * value[k];
            if (std::fabs(updated) < tol) {
                w[i] = 0.0;
                if (old != 0.0) marks->Mark(i);
            } else {
                // The U-transpose stage lists exactly the cells it stored, so no compaction is
                // needed first. The marks then prevent double listing just as in ApplyUpdateEtas.
                if (old == 0.0 && !marks->IsPresent(i)) {
                    pattern[count++] = i;
                    marks->Mark(i);
                }
                w[i] = updated;
            }
        }
    }
    stats_.Add(slot, LuGroupLUpd, LuNzTouch, touched);
    stats_.Add(slot, LuGroupLUpd, LuNzTouch + LuTotalOffset, touched);
    marks->Advance(1);
}

// ---- U stage: positions downward along the column store, into pairs ----------------------

int32_t Lu::solveU(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol) {
    // Whichever form runs, the solution goes to out as index and value pairs, w is cleared on the
    // way, and the number of pairs is returned. The order of the pairs differs between the forms.
    switch (ChooseSolveModeU(slot, count)) {
        case LuModeDfs:
            return solveUDfs(count, pattern, w, out, slot, tol);
        case LuModeSemiSparse:
            return solveUSemiSparse(count, pattern, w, out, slot, tol);
        default:
            return solveUDense(count, pattern, w, out, slot, tol);
    }
}

// Visits pivot positions from the highest one needed down to firstNonEmptyCol_, dividing by the
// pivot and subtracting the column from the cells of earlier positions. The positions before that
// have empty columns and are finished in a separate loop.
int32_t Lu::solveUDense(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int32_t* inverse = rowPerm_.Inverse();
    const ULineStore& cs = uMatrix_.ColumnStore();
    const int64_t* start = cs.Start();
    const int32_t* length = cs.Length();
    const int32_t* index = cs.Index();
    const double* value = cs.Value();
    int32_t outCount = 0;
    int32_t top = -1;
    int32_t tail = 0;
    // A short pattern is worth a walk to find the highest position and to finish the untouched
    // cells at once. From a tenth of n upward the walk is left out, and the scan starts at n - 1
    // with a tail from 0.
    if (0.1 * n > count) {
        for (int32_t p = 0; p < count; ++p) {
            const int32_t i = pattern[p];
            const int32_t k = inverse[i];
            if (k < firstNonEmptyRow_) {
                // Nothing reaches this index: its result is final.
                out[outCount++] = {i, invPivot_[i] * w[i]};
                w[i] = 0.0;
            } else if (k >= firstNonEmptyCol_) {
                top = std::max(top, k);
            }
        }
        // The positions before firstNonEmptyRow_ were output in the walk above, so the tail begins
        // after them.
        tail = firstNonEmptyRow_;
    } else {
        top = n - 1;
    }
    int64_t touched = 0;
    const auto step = [&](int32_t k) {
        const int32_t i = forward[k];
        double x = w[i];
        if (x == 0.0) return;
        w[i] = 0.0;
        // With w[i] = 6 and an inverse pivot of 0.5, x is 3, and a column entry of 2 in row j
        // takes 6 off w[j]. A result below the tolerance is dropped before it is scattered.
        x *= invPivot_[i];
        if (std::fabs(x) < tol) return;
        out[outCount++] = {i, x};
        const int64_t s = start[i];
        luScatterSubtract(w, index + s, value + s, length[i], x);
        touched += length[i];
    };
    int32_t k = top;
    // The dense block is used only if it is not empty, lies wholly among the positions that
    // scatter, and is reached by the vector. Positions above it must come first, because they
    // scatter into it.
    if (denseUActive_ && denseULow_ >= firstNonEmptyCol_ && denseULow_ <= denseUHigh_ && top >= denseULow_) {
        for (; k > denseUHigh_; --k) step(k);
        // Copies, so that the counters of the steps stay in registers.
        int32_t blockOut = outCount;
        int64_t blockTouched = touched;
        // Returns the position at which the ordinary steps go on below the block.
        k = solveUDenseBlock(k, w, out, blockOut, blockTouched, tol);
        outCount = blockOut;
        touched = blockTouched;
    }
    for (; k >= firstNonEmptyCol_; --k) step(k);
    // The leading block scatters nothing; slack pivots are a negation.
    for (int32_t k = tail; k < firstNonEmptyCol_; ++k) {
        // This loop has to follow all scatters, since the columns above may still change these
        // cells. Among themselves the order is free.
        const int32_t i = forward[k];
        double v = w[i];
        w[i] = 0.0;
        if (std::fabs(v) < tol) continue;
        v = k < firstNonSlackCol_ ? -v : v * invPivot_[i];
        if (std::fabs(v) >= tol) out[outCount++] = {i, v};
    }
    RecordSolve(slot, LuGroupU, count, outCount, touched);
    recordForm(slot, LuGroupU, LuModeDense);
    return outCount;
}

// Works like the dense form, but visits only positions that were set in a bitmap. The marker array
// tells whether an index is already queued, either as a bit or in the side list, so that each is
// queued once and the position lookup is saved.
int32_t Lu::solveUSemiSparse(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                             double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int32_t* inverse = rowPerm_.Inverse();
    const ULineStore& cs = uMatrix_.ColumnStore();
    const int64_t* start = cs.Start();
    const int32_t* length = cs.Length();
    const int32_t* index = cs.Index();
    const double* value = cs.Value();
    SmartPtrZero<int32_t> marker(*env_, PoolRows, kFile, 6110);
    LuBitmap bits(semiSparseMarks_, n);
    int32_t outCount = 0;
    int32_t side = 0;
    int32_t top = -1;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t i = pattern[p];
        const double v = w[i];
        if (std::fabs(v) < tol) {
            w[i] = 0.0;
            continue;
        }
        if (marker[i]) continue;
        const int32_t k = inverse[i];
        if (k < firstNonEmptyRow_) {
            out[outCount++] = {i, v * invPivot_[i]};
            w[i] = 0.0;
        } else if (k < firstNonEmptyCol_) {
            // The front of the pattern is reused as the side list of indices with empty columns.
            // At most one is stored for each one read, so no unread entry is overwritten.
            pattern[side++] = i;
            marker[i] = 1;
        } else {
            // Bit numbers count downward from position n - 1.
            bits.Set(n - 1 - k);
            marker[i] = 1;
            top = std::max(top, k);
        }
    }
    int64_t touched = 0;
    if (top >= 0) {
        bits.Drain(n - 1 - top, n, [&](int32_t bit) {
            const int32_t i = forward[n - 1 - bit];
            const double x = invPivot_[i] * w[i];
            w[i] = 0.0;
            // The position is finished, as the columns still to come reach only earlier ones.
            // Resetting the marker here, and in the side loop, leaves the borrowed array all zero.
            marker[i] = 0;
            if (!(std::fabs(x) >= tol)) return;
            // Read once: the marker and pattern stores could be the length's
            // for all the compiler knows.
            const int32_t* columnIndex = index + start[i];
            const double* columnValue = value + start[i];
            const int32_t columnLength = length[i];
            for (int32_t e = 0; e < columnLength; ++e) {
                const int32_t j = columnIndex[e];
                if (!marker[j]) {
                    // The marker is set before the value is changed, and does not depend on it: an
                    // index that cancels to zero stays queued and is skipped when its turn comes.
                    marker[j] = 1;
                    if (inverse[j] < firstNonEmptyCol_)
                        pattern[side++] = j;
                    else
                        bits.Set(n - 1 - inverse[j]);
                }
                w[j] -= x * columnValue[e];
            }
            touched += columnLength;
            out[outCount++] = {i, x};
        });
    }
    // Runs after the drain because scattered columns may have added to these cells and to the list
    // itself. Nothing is scattered from here.
    for (int32_t p = 0; p < side; ++p) {
        const int32_t i = pattern[p];
        double v = w[i];
        w[i] = 0.0;
        marker[i] = 0;
        if (v == 0.0) continue;
        v = inverse[i] < firstNonSlackCol_ ? -v : v * invPivot_[i];
        if (std::fabs(v) >= tol) out[outCount++] = {i, v};
    }
    RecordSolve(slot, LuGroupU, count, outCount, touched);
    recordForm(slot, LuGroupU, LuModeSemiSparse);
    return outCount;
}

// A depth-first search first finds what the right-hand side can reach, and only those indices are
// computed. The search itself already writes the results that nothing can change, so outCount may
// be positive before the first loop.
int32_t Lu::solveUDfs(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot, double tol) {
    const int32_t n = dim_;
    const ULineStore& cs = uMatrix_.ColumnStore();
    const int64_t* start = cs.Start();
    const int32_t* length = cs.Length();
    const int32_t* index = cs.Index();
    const double* value = cs.Value();
    SmartPtr<int32_t> result(*env_, PoolRows, kFile, 9897);
    int32_t leaves = 0;
    int32_t outCount = 0;
    int64_t reachTouched = 0;
    const int32_t ordered = reachSearchEarlyOut(count, pattern, w, result.Get(), leaves, reachTouched, out, outCount);
    int64_t touched = 0;
    // The search lists a node after everything it reaches, so reading the list backwards treats
    // each index before the cells it scatters into. Reading it forwards would use unfinished
    // values.
    for (int32_t o = ordered - 1; o >= 0; --o) {
        const int32_t i = result[o];
        double x = w[i];
        if (x == 0.0) continue;
        w[i] = 0.0;
        x *= invPivot_[i];
        if (std::fabs(x) < tol) continue;
        out[outCount++] = {i, x};
        const int64_t s = start[i];
        luScatterSubtract(w, index + s, value + s, length[i], x);
        touched += length[i];
    }
    // Leaves were stored from the far end of the same array: with n = 10 and three leaves they are
    // in slots 9, 8 and 7. They have empty columns, but must wait until all scatters into them are
    // done.
    for (int32_t o = n - 1; o >= n - leaves; --o) {
        const int32_t i = result[o];
        double x = w[i];
        w[i] = 0.0;
        if (x == 0.0) continue;
        x *= invPivot_[i];
        if (std::fabs(x) >= tol) out[outCount++] = {i, x};
    }
    RecordSolve(slot, LuGroupU, count, outCount, touched);
    recordForm(slot, LuGroupU, LuModeDfs);
    stats_.Add(slot, LuGroupU, LuDfsNzListOut, ordered);
    stats_.Add(slot, LuGroupU, LuDfsNzListOut + LuTotalOffset, ordered);
    // The search counts the column lengths of all nodes it pushed, while touched leaves out
    // columns whose value was zero or dropped. The two are therefore recorded separately.
    stats_.Add(slot, LuGroupU, LuDfsNzTouch, reachTouched);
    stats_.Add(slot, LuGroupU, LuDfsNzTouch + LuTotalOffset, reachTouched);
    return outCount;
}

// ---- L stage: L positions upward along the etas, in place --------------------------------

void Lu::solveL(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol) {
    // All three forms solve in place: on return w holds the values, and pattern and count describe
    // the new nonzeros. There is no division, as L has no pivots to apply.
    switch (ChooseSolveModeL(slot, count)) {
        case LuModeDfs:
            solveLDfs(count, pattern, w, slot, tol);
            break;
        case LuModeSemiSparse:
            solveLSemiSparse(count, pattern, w, slot, tol);
            break;
        default:
            solveLDense(count, pattern, w, slot, tol);
            break;
    }
}

namespace {

// The common step of the L stage at index i: a value of at least tol is
// listed and scattered along the index's eta; a smaller one is cleared.
// Returns the entries scattered, or -1 when the value was dropped.
inline int64_t lStep(int32_t i, double* w, double tol, const int32_t* etaOf, const int64_t* start,
                     const int32_t* index, const double* value) {
    const double x = w[i];
    if (std::fabs(x) < tol) {
        w[i] = 0.0;
        return -1;
    }
    const int32_t e = etaOf[i];
    // An index without an eta still belongs to the result, hence 0 and not the -1 that means
    // dropped.
    if (e < 0) return 0;
    luScatterSubtract(w, index + start[e], value + start[e], start[e + 1] - start[e], x);
    return start[e + 1] - start[e];
}

}  // namespace

// Scans the L positions upward from the lowest one in the pattern. Indices before the first factor
// position are kept at the front of the pattern; the others are listed again only when the scan
// finds them nonzero, which also picks up the fill-in.
void Lu::solveLDense(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    const int32_t* position = l.PositionCopy();
    const int32_t* order = l.OrderCopy();
    const int32_t countIn = count;
    int32_t kept = 0;
    int32_t lowest = n;
    for (int32_t p = 0; p < countIn; ++p) {
        const int32_t i = pattern[p];
        const int32_t k = position[i];
        if (k < l.FirstFactorPosition())
            pattern[kept++] = i;
        else
            lowest = std::min(lowest, k);
    }
    int64_t touched = 0;
    // With n = 1000 and a dense part from 900, a lowest position of 300 gives steps up to 899 and
    // then the block. A lowest position of 950 gives no steps, only the block. If no position is
    // affected, lowest is n and both are skipped.
    const int32_t end = denseLActive_ ? std::max(lowest, denseLLow_) : n;
    for (int32_t k = lowest; k < end; ++k) {
        const int32_t i = order[k];
        if (w[i] == 0.0) continue;
        const int64_t t = lStep(i, w, tol, l.EtaOfIndex(), l.EtaStart(), l.EntryIndex(), l.EntryValue());
        if (t < 0) continue;
        pattern[kept++] = i;
        touched += t;
    }
    if (end < n) {
        // Copies, so that the counters above stay in registers.
        int32_t blockKept = kept;
        int64_t blockTouched = touched;
        solveLDenseBlock(pattern, blockKept, w, blockTouched, tol);
        kept = blockKept;
        touched = blockTouched;
    }
    count = kept;
    RecordSolve(slot, LuGroupL, countIn, count, touched);
    recordForm(slot, LuGroupL, LuModeDense);
}

// The bitmap is drained upward while scatters set further bits ahead of it. No marker array is
// needed: setting a bit twice has no effect, and a position is drained only after every earlier
// one has scattered into it.
void Lu::solveLSemiSparse(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    const int32_t* position = l.PositionCopy();
    const int32_t* order = l.OrderCopy();
    const int32_t* etaOf = l.EtaOfIndex();
    const int64_t* start = l.EtaStart();
    const int32_t* index = l.EntryIndex();
    const double* value = l.EntryValue();
    LuBitmap bits(semiSparseMarks_, n);
    // The dense nucleus's positions are left to the block, which takes them
    // once the bitmap is drained, in the same order.
    const int32_t blockLow = denseLActive_ ? denseLLow_ : n;
    bool reachesBlock = false;
    const int32_t countIn = count;
    int32_t kept = 0;
    int32_t lowest = n;
    for (int32_t p = 0; p < countIn; ++p) {
        const int32_t i = pattern[p];
        const int32_t k = position[i];
        if (k < l.FirstFactorPosition()) {
            pattern[kept++] = i;
        } else if (k < blockLow) {
            bits.Set(k);
            lowest = std::min(lowest, k);
        } else {
            // No bit is set for this index and it is not kept in the pattern; the flag makes sure
            // that the block runs and lists what survives.
            reachesBlock = true;
        }
    }
    int64_t touched = 0;
    // Without a block every position the scatter reaches is set untested.
    const auto drain = [&](auto withBlock) {
        bits.Drain(lowest, n, [&](int32_t k) {
            const int32_t i = order[k];
            const double x = w[i];
            if (std::fabs(x) < tol) {
                w[i] = 0.0;
                return;
            }
            pattern[kept++] = i;
            const int32_t e = etaOf[i];
            if (e < 0) return;
            for (int64_t q = start[e]; q < start[e + 1]; ++q) {
                const int32_t j = index[q];
                // Decided at compile time, so that the inner loop carries no block test when there
                // is no block.
                if constexpr (decltype(withBlock)::value) {
                    const int32_t to = position[j];
                    if (to < blockLow)
                        bits.Set(to);
                    else
                        reachesBlock = true;
                } else {
                    bits.Set(position[j]);
                }
                w[j] -= x * value[q];
            }
            touched += start[e + 1] - start[e];
        });
    };
    if (lowest < n) {
        if (blockLow < n)
            drain(std::true_type{});
        else
            drain(std::false_type{});
    }
    // The block must wait for the drain, as earlier positions scatter into it. When neither an
    // input nor a scatter got that far, its cells are all untouched and the call is saved.
    if (reachesBlock) {
        // Copies, so that the counters above stay in registers.
        int32_t blockKept = kept;
        int64_t blockTouched = touched;
        solveLDenseBlock(pattern, blockKept, w, blockTouched, tol);
        kept = blockKept;
        touched = blockTouched;
    }
    count = kept;
    RecordSolve(slot, LuGroupL, countIn, count, touched);
    recordForm(slot, LuGroupL, LuModeSemiSparse);
}

void Lu::solveLDfs(int32_t& count, int32_t* pattern, double* w, int32_t slot, double tol) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    SmartPtr<int32_t> result(*env_, PoolRows, kFile, 6730);
    const int32_t countIn = count;
    int32_t leaves = 0;
    int64_t reachTouched = 0;
    // On return count is the number of inputs that L neither changes nor uses, moved to the front
    // of the pattern. The input count was saved above because the statistics need it.
    const int32_t ordered = reachSearchEtas(count, pattern, result.Get(), leaves, reachTouched);
    int32_t kept = count;
    int64_t touched = 0;
    const auto step = [&](int32_t i) {
        const int64_t t = lStep(i, w, tol, l.EtaOfIndex(), l.EtaStart(), l.EntryIndex(), l.EntryValue());
        if (t < 0) return;
        pattern[kept++] = i;
        touched += t;
    };
    // Backwards through the finished nodes and then the leaves, as in solveUDfs. The steps append
    // survivors behind the inputs already kept, and anything that fell below the tolerance is
    // cleared and left out.
    for (int32_t o = ordered - 1; o >= 0; --o) step(result[o]);
    for (int32_t o = n - 1; o >= n - leaves; --o) step(result[o]);
    count = kept;
    RecordSolve(slot, LuGroupL, countIn, count, touched);
    recordForm(slot, LuGroupL, LuModeDfs);
    stats_.Add(slot, LuGroupL, LuDfsNzListOut, ordered);
    stats_.Add(slot, LuGroupL, LuDfsNzListOut + LuTotalOffset, ordered);
    stats_.Add(slot, LuGroupL, LuDfsNzTouch, reachTouched);
    stats_.Add(slot, LuGroupL, LuDfsNzTouch + LuTotalOffset, reachTouched);
}

// ---- U-transpose stage: positions upward along the row store, into a second vector ---------

int32_t Lu::solveUTransposed(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                             int32_t slot, double tol) {
    // The solution goes to w2 with its indices in pattern2, while w is emptied. The return value
    // is the number of indices in pattern2.
    switch (ChooseSolveModeU(slot, count)) {
        case LuModeDfs:
            return solveUTransposedDfs(count, pattern, w, pattern2, w2, slot, tol);
        case LuModeSemiSparse:
            return solveUTransposedSemiSparse(count, pattern, w, pattern2, w2, slot, tol);
        default:
            return solveUTransposedDense(count, pattern, w, pattern2, w2, slot, tol);
    }
}

namespace {

// The common step of the U-transpose stage at index i: the result goes to the
// second vector and row i is scattered. Returns the entries scattered, or -1
// when nothing was kept.
inline int64_t uTransposedStep(int32_t i, double* w, double* w2, int32_t* pattern2, int32_t& count2,
                               const double* invPivot, const ULineStore& rs, double tol) {
    double x = w[i];
    if (x == 0.0) return -1;
    // Cleared before the tolerance test, so that a dropped value does not remain in the work
    // array.
    w[i] = 0.0;
    x *= invPivot[i];
    if (std::fabs(x) < tol) return -1;
    w2[i] = x;
    pattern2[count2++] = i;
    const int64_t s = rs.Start()[i];
    const int32_t length = rs.Length()[i];
    const int32_t* index = rs.Index() + s;
    const double* value = rs.Value() + s;
    luScatterSubtract(w, index, value, length, x);
    return length;
}

}  // namespace

// Starts at the lowest listed position, as rows scatter only into later ones. An empty pattern
// leaves lowest at n and the loop does not run.
int32_t Lu::solveUTransposedDense(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                  int32_t slot, double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int32_t* inverse = rowPerm_.Inverse();
    int32_t lowest = n;
    for (int32_t p = 0; p < count; ++p) lowest = std::min(lowest, inverse[pattern[p]]);
    int32_t count2 = 0;
    int64_t touched = 0;
    for (int32_t k = lowest; k < n; ++k) {
        const int64_t t = uTransposedStep(forward[k], w, w2, pattern2, count2, invPivot_, uMatrix_.RowStore(), tol);
        // Leaves out the -1 of a position that kept nothing, which would otherwise lower the
        // count.
        if (t > 0) touched += t;
    }
    RecordSolve(slot, LuGroupU, count, count2, touched);
    recordForm(slot, LuGroupU, LuModeDense);
    return count2;
}

// Positions rise here, so they serve directly as bit numbers, without the reversal
// solveUSemiSparse needs. Repeated indices do no harm, since a bit is drained once.
int32_t Lu::solveUTransposedSemiSparse(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                       int32_t slot, double tol) {
    const int32_t n = dim_;
    const int32_t* forward = rowPerm_.Forward();
    const int32_t* inverse = rowPerm_.Inverse();
    const ULineStore& rs = uMatrix_.RowStore();
    LuBitmap bits(semiSparseMarks_, n);
    int32_t lowest = n;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t i = pattern[p];
        if (std::fabs(w[i]) < tol) {
            w[i] = 0.0;
            continue;
        }
        bits.Set(inverse[i]);
        lowest = std::min(lowest, inverse[i]);
    }
    int32_t count2 = 0;
    int64_t touched = 0;
    if (lowest < n) {
        const int64_t* start = rs.Start();
        const int32_t* length = rs.Length();
        bits.Drain(lowest, n, [&](int32_t k) {
            const int32_t i = forward[k];
            double x = w[i];
            // A set bit only says that the cell was reached. Contributions may have cancelled
            // exactly, and such a cell is neither stored nor scattered.
            if (x == 0.0) return;
            w[i] = 0.0;
            x *= invPivot_[i];
            if (std::fabs(x) < tol) return;
            w2[i] = x;
            pattern2[count2++] = i;
            // The row's entries are scattered and their positions set in one
            // pass.
            const int32_t* index = rs.Index() + start[i];
            const double* value = rs.Value() + start[i];
            const int32_t rowLength = length[i];
            for (int32_t e = 0; e < rowLength; ++e) {
                const int32_t j = index[e];
                w[j] -= x * value[e];
                bits.Set(inverse[j]);
            }
            touched += rowLength;
        });
    }
    RecordSolve(slot, LuGroupU, count, count2, touched);
    recordForm(slot, LuGroupU, LuModeSemiSparse);
    return count2;
}

// Searches the row store for the reach and then treats the indices in that order. Inputs below the
// tolerance are cleared by the search and do not start one.
int32_t Lu::solveUTransposedDfs(int32_t count, int32_t* pattern, double* w, int32_t* pattern2, double* w2,
                                int32_t slot, double tol) {
    const int32_t n = dim_;
    const ULineStore& rs = uMatrix_.RowStore();
    SmartPtr<int32_t> result(*env_, PoolRows, kFile, 10076);
    int32_t leaves = 0;
    int64_t reachTouched = 0;
    const int32_t ordered =
        reachSearch(rs.Start(), rs.Length(), rs.Index(), count, pattern, w, tol, result.Get(), leaves, reachTouched);
    int32_t count2 = 0;
    for (int32_t o = ordered - 1; o >= 0; --o)
        uTransposedStep(result[o], w, w2, pattern2, count2, invPivot_, rs, tol);
    for (int32_t o = n - 1; o >= n - leaves; --o)
        uTransposedStep(result[o], w, w2, pattern2, count2, invPivot_, rs, tol);
    // The entries counted by the search stand in for the entries scattered. They are an upper
    // bound, because rows of dropped values are counted too.
    RecordSolve(slot, LuGroupU, count, count2, reachTouched);
    recordForm(slot, LuGroupU, LuModeDfs);
    stats_.Add(slot, LuGroupU, LuDfsNzOut, ordered);
    stats_.Add(slot, LuGroupU, LuDfsNzOut + LuTotalOffset, ordered);
    stats_.Add(slot, LuGroupU, LuDfsNzTouch, reachTouched);
    stats_.Add(slot, LuGroupU, LuDfsNzTouch + LuTotalOffset, reachTouched);
    return count2;
}

// ---- L-transpose stage: L positions downward along the row copy, into pairs ------------------

int32_t Lu::solveLTransposed(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                             double tol) {
    // The last stage of BTRAN: like solveU it empties the vector into index and value pairs and
    // returns how many there are.
    switch (ChooseSolveModeL(slot, count)) {
        case LuModeDfs:
            return solveLTransposedDfs(count, pattern, w, out, slot, tol);
        case LuModeSemiSparse:
            return solveLTransposedSemiSparse(count, pattern, w, out, slot, tol);
        default:
            return solveLTransposedDense(count, pattern, w, out, slot, tol);
    }
}

namespace {

// The common step of the L-transpose stage at index i: a value of at least
// tol is a result and row i of the copy is scattered. Returns the entries
// scattered, or -1 when nothing was kept.
inline int64_t lTransposedStep(int32_t i, double* w, IdxPair<double>* out, int32_t& outCount, const LStorage& l,
                               double tol) {
    const double x = w[i];
    // Unlike lStep, this clears the cell in every case, because the kept value moves to the pairs
    // and w must end up zero.
    w[i] = 0.0;
    if (!(std::fabs(x) >= tol)) return -1;
    out[outCount++] = {i, x};
    const int64_t* rowStart = l.RowStart();
    const int32_t* pivot = l.RowPivot();
    const double* value = l.RowValue();
    // Row i of the copy lists the pivots of the etas that hold index i. Subtracting along it does
    // for all those etas at once what the transposed product asks of each.
    luScatterSubtract(w, pivot + rowStart[i], value + rowStart[i], rowStart[i + 1] - rowStart[i], x);
    return rowStart[i + 1] - rowStart[i];
}

}  // namespace

// Treats positions from high to low. Those from firstRow upward may scatter; those between
// firstFactor and firstRow only receive, and are finished at the end; those before firstFactor are
// neither changed nor scattered.
int32_t Lu::solveLTransposedDense(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                                  double tol) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    const int32_t* position = l.PositionCopy();
    const int32_t* order = l.OrderCopy();
    const int32_t firstFactor = l.FirstFactorPosition();
    const int32_t firstRow = l.RowCopyFirstPosition();
    int32_t outCount = 0;
    int32_t top = -1;
    int32_t tail = 0;
    if (0.1 * n > count) {
        for (int32_t p = 0; p < count; ++p) {
            const int32_t i = pattern[p];
            const double v = w[i];
            if (std::fabs(v) < tol) {
                w[i] = 0.0;
                continue;
            }
            const int32_t k = position[i];
            if (k < firstFactor) {
                // Not a pivot of any eta: nothing reaches it.
                out[outCount++] = {i, v};
                w[i] = 0.0;
            } else {
                top = std::max(top, k);
            }
        }
        tail = firstFactor;
    } else {
        top = n - 1;
    }
    int64_t touched = 0;
    int32_t from = top;
    // The block is cut off at firstRow, since the positions below have nothing to scatter and
    // belong to the tail loop.
    const int32_t blockLow = std::max(denseLLow_, firstRow);
    if (denseLActive_ && denseLRowsActive_ && top >= blockLow) {
        // Copies, so that the counters below stay in registers.
        int32_t blockOut = outCount;
        int64_t blockTouched = touched;
        from = solveLTransposedDenseBlock(top, blockLow, w, out, blockOut, blockTouched, tol);
        outCount = blockOut;
        touched = blockTouched;
    }
    for (int32_t k = from; k >= firstRow; --k) {
        const int32_t i = order[k];
        if (w[i] == 0.0) continue;
        const int64_t t = lTransposedStep(i, w, out, outCount, l, tol);
        if (t > 0) touched += t;
    }
    // Nothing above top was ever nonzero, because rows scatter downward only. With firstRow = 40
    // and top = 25 the tail ends after position 25; with no position found, top is -1 and the tail
    // is empty.
    const int32_t tailEnd = std::min(firstRow, top + 1);
    for (int32_t k = tail; k < tailEnd; ++k) {
        const int32_t i = order[k];
        const double v = w[i];
        w[i] = 0.0;
        if (std::fabs(v) >= tol) out[outCount++] = {i, v};
    }
    RecordSolve(slot, LuGroupL, count, outCount, touched);
    recordForm(slot, LuGroupL, LuModeDense);
    return outCount;
}

// The counterpart of solveUSemiSparse on the row copy of L, with the same reversed bit numbers,
// markers and side list. Values are not scaled, as there is no pivot to divide by.
int32_t Lu::solveLTransposedSemiSparse(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out,
                                       int32_t slot, double tol) {
    const int32_t n = dim_;
    const LStorage& l = lStorage_;
    const int32_t* position = l.PositionCopy();
    const int32_t* order = l.OrderCopy();
    const int32_t firstFactor = l.FirstFactorPosition();
    const int32_t firstRow = l.RowCopyFirstPosition();
    const int64_t* rowStart = l.RowStart();
    const int32_t* rowPivot = l.RowPivot();
    const double* rowValue = l.RowValue();
    SmartPtrZero<int32_t> marker(*env_, PoolRows, kFile, 7200);
    LuBitmap bits(semiSparseMarks_, n);
    int32_t outCount = 0;
    int32_t side = 0;
    int32_t top = -1;
    for (int32_t p = 0; p < count; ++p) {
        const int32_t i = pattern[p];
        const double v = w[i];
        if (std::fabs(v) < tol) {
            w[i] = 0.0;
            continue;
        }
        if (marker[i]) continue;
        const int32_t k = position[i];
        if (k < firstFactor) {
            out[outCount++] = {i, v};
            w[i] = 0.0;
        } else if (k < firstRow) {
            // These positions have no entries in the row copy, so they wait in the side list until
            // every scatter that may change them is done.
            pattern[side++] = i;
            marker[i] = 1;
        } else {
            bits.Set(n - 1 - k);
            marker[i] = 1;
            top = std::max(top, k);
        }
    }
    int64_t touched = 0;
    if (top >= 0) {
        bits.Drain(n - 1 - top, n, [&](int32_t bit) {
            const int32_t i = order[n - 1 - bit];
            const double x = w[i];
            w[i] = 0.0;
            // Safe to reset before scattering, since rows reach only lower positions and cannot
            // queue this index again.
            marker[i] = 0;
            if (!(std::fabs(x) >= tol)) return;
            for (int64_t q = rowStart[i]; q < rowStart[i + 1]; ++q) {
                const int32_t j = rowPivot[q];
                if (!marker[j]) {
                    marker[j] = 1;
                    if (position[j] < firstRow)
                        pattern[side++] = j;
                    else
                        bits.Set(n - 1 - position[j]);
                }
                w[j] -= x * rowValue[q];
            }
            touched += rowStart[i + 1] - rowStart[i];
            out[outCount++] = {i, x};
        });
    }
    for (int32_t p = 0; p < side; ++p) {
        const int32_t i = pattern[p];
        const double v = w[i];
        w[i] = 0.0;
        marker[i] = 0;
        if (std::fabs(v) >= tol) out[outCount++] = {i, v};
    }
    RecordSolve(slot, LuGroupL, count, outCount, touched);
    recordForm(slot, LuGroupL, LuModeSemiSparse);
    return outCount;
}

// The search writes the values that no eta changes straight to out, so outCount already counts
// them when the steps begin.
int32_t Lu::solveLTransposedDfs(int32_t count, int32_t* pattern, double* w, IdxPair<double>* out, int32_t slot,
                                double tol) {
    SmartPtr<int32_t> result(*env_, PoolRows, kFile, 9551);
    int32_t outCount = 0;
    int64_t reachTouched = 0;
    const int32_t ordered = reachSearchPairs(count, pattern, w, tol, result.Get(), out, outCount, reachTouched);
    // One backward pass is enough here, because this search puts leaves and finished nodes in a
    // single list. A leaf is listed before the node that led to it is finished, so backwards it
    // still comes after that node.
    for (int32_t o = ordered - 1; o >= 0; --o) lTransposedStep(result[o], w, out, outCount, lStorage_, tol);
    RecordSolve(slot, LuGroupL, count, outCount, reachTouched);
    recordForm(slot, LuGroupL, LuModeDfs);
    stats_.Add(slot, LuGroupL, LuDfsNzOut, ordered);
    stats_.Add(slot, LuGroupL, LuDfsNzOut + LuTotalOffset, ordered);
    stats_.Add(slot, LuGroupL, LuDfsNzTouch, reachTouched);
    stats_.Add(slot, LuGroupL, LuDfsNzTouch + LuTotalOffset, reachTouched);
    return outCount;
}

}  // namespace mipsolver
