// Merging the covers of one cover graph into another, with or without index
// translation.
#include "mip/logics/CoverGraph.h"

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

namespace {

// The working arrays draw on the environment's memory manager, so they belong to the same pool as
// the graph's other tree work.
template <class T>
MemVector<T> workVector(Env* env) {
    return MemVector<T>(MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipTreeWorkers));
}

}  // namespace

// Rebuilds one cover in this graph's indices and offers it to AddCover. The scratch cover and
// arrays are shared by all calls of a merge, so each call empties them first. A negative result of
// translate drops the member.
template <class Translate>
void CoverGraph::addTranslated(const Cover& src, Translate&& translate, int32_t newRow, Cover& scratch,
                               MemVector<int32_t>& members, MemVector<int32_t>& flags, MemVector<double>& lowers,
                               MemVector<double>& uppers) {
    scratch.Clear();
    members.clear();
    flags.clear();
    lowers.clear();
    uppers.clear();
    for (int32_t p = 0; p < src.numMembers_; ++p) {
        const int32_t v = translate(src.members_[p]);
        // Dropping a member leaves the capacity valid: if at most 2 of four literals can be 1,
        // then at most 2 of the remaining three can.
        if (v < 0) continue;
        members.push_back(v);
        flags.push_back(src.IsPositive(p) ? 1 : 0);
        // Thresholds are optional and are pushed only for kept members, so they stay aligned with
        // the members; an empty array is handed on as null.
        if (!src.lowerThresholds_.empty()) lowers.push_back(src.lowerThresholds_[p]);
        if (!src.upperThresholds_.empty()) uppers.push_back(src.upperThresholds_[p]);
    }
    if (members.empty()) return;
    scratch.SetMembers(static_cast<int32_t>(members.size()), members.data(), flags.data(), src.capacity_, newRow,
                       lowers.empty() ? nullptr : lowers.data(), uppers.empty() ? nullptr : uppers.data());
    scratch.numFixedZero_ = src.numFixedZero_;
    scratch.numFixedOne_ = src.numFixedOne_;
    // The result is not needed: AddCover itself turns away duplicates, dominated covers and those
    // left with a single member.
    AddCover(scratch);
}

void CoverGraph::Merge(const CoverGraph& other, const int32_t* memberMap, const int32_t* rowMap) {
    // Covers added during the walk (merging a graph into itself) are not
    // walked again.
    const size_t slots = other.covers_.size();
    // Without a member map the indices are taken over unchanged, which requires equal variable
    // counts. Source rows are kept as they are, and rowMap is not consulted.
    if (!memberMap) {
        if (other.numVariables_ != numVariables_) ThrowInternalError();
        for (size_t s = 0; s < slots; ++s)
            if (const Cover* c = other.covers_[s]) AddCover(*c);
        return;
    }
    if (!rowMap) ThrowInternalError();
    Guarded([&] {
        Cover scratch(env_, numVariables_);
        MemVector<int32_t> members = workVector<int32_t>(env_);
        MemVector<int32_t> flags = workVector<int32_t>(env_);
        MemVector<double> lowers = workVector<double>(env_);
        MemVector<double> uppers = workVector<double>(env_);
        // Every member must have a counterpart here.
        const auto translate = [&](int32_t v) {
            const int32_t mapped = memberMap[v];
            // Unlike MergeTranslated, which drops such members, an index outside this graph is an
            // internal error here.
            if (mapped < 0 || mapped >= numVariables_) ThrowInternalError();
            return mapped;
        };
        for (size_t s = 0; s < slots; ++s) {
            const Cover* c = other.covers_[s];
            if (!c || c->numMembers_ == 0) continue;
            // A cover without a source row keeps -1, and rowMap is never read at a negative index.
            const int32_t row = c->sourceRow_ >= 0 ? rowMap[c->sourceRow_] : -1;
            addTranslated(*c, translate, row, scratch, members, flags, lowers, uppers);
        }
    });
}

// Merges a graph whose variables are numbered rows first, then columns, into one with m rows and n
// columns. Members and source rows without a counterpart here are dropped instead of raising an
// error.
void CoverGraph::MergeTranslated(const CoverGraph& other, int32_t m, int32_t n, int32_t otherRows,
                                 int32_t /*otherColumns*/, const int32_t* memberMap, const int32_t* rowMap) {
    // The sum is formed in 64 bits so that large m and n cannot overflow before the comparison.
    if (m < 0 || n < 0 || static_cast<int64_t>(m) + n != numVariables_) ThrowInternalError();
    const size_t slots = other.covers_.size();
    Guarded([&] {
        Cover scratch(env_, numVariables_);
        MemVector<int32_t> members = workVector<int32_t>(env_);
        MemVector<int32_t> flags = workVector<int32_t>(env_);
        MemVector<double> lowers = workVector<double>(env_);
        MemVector<double> uppers = workVector<double>(env_);
        // -1 for a member without a counterpart among the m + n variables.
        const auto translate = [&](int32_t v) -> int32_t {
            // Without a map, row indices stay and column indices shift by the difference in row
            // counts. With otherRows = 3 and m = 5, index 2 stays 2 and index 3, the first column,
            // becomes 5. With m = 2, index 2 has no counterpart and index 3 becomes 2.
            int64_t mapped;
            if (memberMap)
                mapped = memberMap[v];
            else if (v < otherRows)
                mapped = v < m ? v : -1;
            else
                mapped = static_cast<int64_t>(v) + m - otherRows;
            return mapped >= 0 && mapped < numVariables_ ? static_cast<int32_t>(mapped) : -1;
        };
        for (size_t s = 0; s < slots; ++s) {
            const Cover* c = other.covers_[s];
            if (!c) continue;
            int32_t row = c->sourceRow_;
            // A source row that does not map into 0 to m - 1 becomes -1, but the cover is still
            // merged; only its link to a row is lost.
            if (row >= 0) {
                if (rowMap)
                    row = rowMap[row] >= 0 && rowMap[row] < m ? rowMap[row] : -1;
                else
                    row = row < otherRows && row < m ? row : -1;
            }
            addTranslated(*c, translate, row, scratch, members, flags, lowers, uppers);
        }
    });
}

}  // namespace mipsolver
