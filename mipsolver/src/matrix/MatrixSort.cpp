// Order of the stored entries of the sparse matrix: sorting and shuffling the
// major vectors, and the search for parallel columns.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

// A null list sorts every vector and ignores n. One buffer serves all calls, so it is allocated
// rarely.
void Matrix::SortVectors(int32_t n, const int32_t* list) {
    Guarded([&] {
        MemVector<IdxPair<double>> buffer{MemStl<IdxPair<double>>(&memory(), module_)};
        const int32_t count = list ? n : vecnum_;
        for (int32_t k = 0; k < count; ++k) SortVector(list ? list[k] : k, buffer);
    });
}

// Reorders stored entries only; pending insertions are not touched. std::sort is not stable, so
// entries that repeat an index may change places.
void Matrix::SortVector(int32_t j, MemVector<IdxPair<double>>& buffer) {
    Guarded([&] {
        int32_t* idx = idx_ + begin_[j];
        double* val = val_ + begin_[j];
        const int32_t length = size_[j];
        if (isSortedAscending(idx, length)) return;
        // A vector that stores an index twice may be longer than vecdim_.
        buffer.resize(static_cast<size_t>(std::max(vecdim_, length)));
        for (int32_t p = 0; p < length; ++p) buffer[p] = {idx[p], val[p]};
        std::sort(buffer.begin(), buffer.begin() + length,
                  [](const IdxPair<double>& a, const IdxPair<double>& b) { return a.index < b.index; });
        for (int32_t p = 0; p < length; ++p) {
            idx[p] = buffer[p].index;
            val[p] = buffer[p].value;
        }
    });
}

// Ascending order is generally lost afterwards, so code that needs it has to call SortVector, as
// FindParallelVectors does.
void Matrix::ShuffleVectors() {
    Guarded([&] {
        // Fisher-Yates from the last position down: a vector of L entries
        // takes L - 1 draws of the environment's generator.
        for (int32_t k = 0; k < vecnum_; ++k) {
            int32_t* idx = idx_ + begin_[k];
            double* val = val_ + begin_[k];
            for (int32_t p = size_[k] - 1; p >= 1; --p) {
                const int32_t r = env_->RandomInt(p + 1);
                std::swap(idx[p], idx[r]);
                std::swap(val[p], val[r]);
            }
        }
    });
}

void Matrix::FindParallelColumns(int32_t nCand, const int32_t* cand, int32_t nRows, const int32_t* rows,
                                 int32_t& count, int32_t* starts, int32_t* members, double* factors) {
    // The search reads only the stored entries, so insertions are merged first; the orientation is
    // then set so that the vectors are columns.
    FlushPending();
    if (!colwise_) SwitchOrientation();
    FindParallelVectors(nCand, cand, nRows, rows, count, starts, members, factors);
}

// Group g occupies members and factors from starts[g] up to starts[g + 1]. Its first member is the
// reference with factor 1.0; any other member times its factor gives the reference over the listed
// minor indices. With a single listed entry of 6.0 in the reference and 3.0 in the member, the
// factor is 2.0.
void Matrix::FindParallelVectors(int32_t nCand, const int32_t* cand, int32_t nMinor, const int32_t* minor,
                                 int32_t& count, int32_t* starts, int32_t* members, double* factors) {
    Guarded([&] {
        count = 0;
        // starts is not written on this path, so callers must test count first.
        if (nCand <= 0 || nMinor <= 0) return;
        const auto dim = static_cast<uint64_t>(std::max(vecdim_, 0));
        const auto pairs = static_cast<uint64_t>(2) * static_cast<uint64_t>(nCand);
        SmartArray<int32_t> minorMark(*env_, module_, dim, kFile, 130);
        SmartArray<int32_t> vectorMark(*env_, module_, static_cast<uint64_t>(vecnum_), kFile, 131);
        SmartArray<double> weight(*env_, module_, dim, kFile, 132);
        SmartArray<int32_t> run(*env_, module_, pairs, kFile, 133);
        SmartArray<IdxPair<double>> keys(*env_, module_, pairs, kFile, 134);
        MemVector<IdxPair<double>> buffer{MemStl<IdxPair<double>>(&memory(), module_)};

        for (int32_t k = 0; k < nCand; ++k) vectorMark[cand[k]] = 1;
        for (int32_t t = 0; t < nMinor; ++t) {
            minorMark[minor[t]] = 1;
            weight[minor[t]] = (env_->GetRandom().NextDouble() + 1.0) * 1000.0;
        }

        // Keys: a weighted sum over the listed minor indices and its negation,
        // so that a vector meets its negation; a single listed entry is keyed
        // by its (negated) minor index, whatever its value.
        int32_t npairs = 0;
        for (int32_t k = 0; k < nCand; ++k) {
            const int32_t v = cand[k];
            int32_t entries = 0;
            int32_t last = -1;
            double sum = 0.0;
            for (int64_t p = begin_[v]; p < begin_[v] + size_[v]; ++p) {
                if (!minorMark[idx_[p]]) continue;
                ++entries;
                sum += val_[p] * weight[idx_[p]];
                last = idx_[p];
            }
            // Vectors with no listed entry, or with several whose sum is within 1e-8 of zero, get
            // no key and join no group. The two keys of one vector differ by more than 2e-8, so
            // they never fall into the same run.
            if (entries == 1) {
                keys[npairs++] = {v, -static_cast<double>(last)};
            } else if (std::fabs(sum) > 1e-8) {
                keys[npairs++] = {v, sum};
                keys[npairs++] = {v, -sum};
            }
        }
        // The sort is stable, so among equal keys the earliest candidate comes first and can
        // become the reference.
        std::stable_sort(keys.Get(), keys.Get() + npairs,
                         [](const IdxPair<double>& a, const IdxPair<double>& b) { return a.value < b.value; });

        // Whether m equals the reference times a factor over the listed minor
        // indices; both vectors sorted.
        auto parallel = [&](int32_t ref, int32_t m, double& factor) {
            const int64_t refEnd = begin_[ref] + size_[ref];
            const int64_t mEnd = begin_[m] + size_[m];
            // The first pass checks that both vectors hold the same listed indices and takes the
            // factor from the first nonzero ratio; the second compares each ratio with it.
            for (int pass = 0; pass < 2; ++pass) {
                int64_t p = begin_[ref];
                int64_t q = begin_[m];
                while (true) {
                    while (p < refEnd && !minorMark[idx_[p]]) ++p;
                    while (q < mEnd && !minorMark[idx_[q]]) ++q;
                    if (p == refEnd || q == mEnd) {
                        if (p != refEnd || q != mEnd) return false;
                        break;
                    }
                    if (idx_[p] != idx_[q]) return false;
                    // A stored zero in m gives an infinite or NaN ratio, which the negated test in
                    // the second pass rejects.
                    const double ratio = val_[p] / val_[q];
                    if (pass == 0) {
                        if (factor == 0.0 && ratio != 0.0) factor = ratio;
                    } else if (!(std::fabs(ratio - factor) <= 1e-12)) {
                        return false;
                    }
                    ++p;
                    ++q;
                }
                if (pass == 0 && factor == 0.0) return false;
            }
            return true;
        };

        int32_t written = 0;
        int32_t runLength = 0;
        double runKey = 0.0;
        auto closeRun = [&] {
            if (runLength < 2) return;
            // parallel walks two vectors in step and needs them ascending. Sorting only here
            // spares the vectors that share no key.
            for (int32_t t = 0; t < runLength; ++t) SortVector(run[t], buffer);
            const int32_t ref = run[0];
            const int32_t place = written;
            starts[count] = place;
            members[written] = ref;
            factors[written] = 1.0;
            ++written;
            bool joined = false;
            for (int32_t t = 1; t < runLength; ++t) {
                double factor = 0.0;
                if (!parallel(ref, run[t], factor)) continue;
                members[written] = run[t];
                factors[written] = factor;
                ++written;
                // Its negated key, if still ahead, is then skipped. A reference that nobody joined
                // keeps its mark and may yet match under its other key.
                vectorMark[run[t]] = 0;
                joined = true;
            }
            if (joined) {
                vectorMark[ref] = 0;
                ++count;
            } else {
                // Takes back the reference written in advance.
                written = place;
            }
        };
        for (int32_t q = 0; q < npairs; ++q) {
            const int32_t v = keys[q].index;
            if (!vectorMark[v]) continue;
            // The pair that closes a run by its key starts the next one, even
            // when closing took its vector into a group.
            if (runLength > 0 && !(std::fabs(keys[q].value - runKey) < 1e-10)) {
                closeRun();
                runLength = 0;
            }
            // Later keys are compared with this first one, not with their predecessor, so a run
            // spans less than 1e-10: keys at 5, 5 + 0.6e-10 and 5 + 1.2e-10 put the third into a
            // new run.
            if (runLength == 0) runKey = keys[q].value;
            run[runLength++] = v;
        }
        // The last run has no following key to close it.
        closeRun();
        // Marks the end of the last group: groups of 2 and 3 members give starts 0, 2, 5, so
        // starts needs count + 1 places.
        starts[count] = written;
    });
}

}  // namespace mipsolver
