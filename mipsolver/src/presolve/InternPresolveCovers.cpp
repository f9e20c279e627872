// Fixings from the cliques and covers of the Logics store: once k members of
// a cover of capacity k take their counting value, every other member must
// take the other one; more than k prove the problem infeasible.
#include <algorithm>
#include <cstdint>

#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

int32_t InternPresolve::FixFromCovers(PresolveWorkWrapper& w, int32_t& count) {
    if (!logics_) return 0;
    RowColData& cols = *colData_;
    CoverGraph* graphs[2] = {&logics_->GetCliqueGraph(), &logics_->GetCoverGraph()};
    const auto pending = [&] {
        for (CoverGraph* g : graphs)
            if (!g->GetTightCovers().empty() || !g->GetViolatedCovers().empty()) return true;
        return false;
    };
    // The member's column when it is a binary column, else -1.
    const auto columnOf = [&](const Cover& c, int32_t i) {
        const int32_t j = c.GetMemberIndices()[i] - numRows_;
        return j >= 0 && j < numCols_ && cols.GetTypes()[j] == VnlVarTypeBin ? j : -1;
    };
    // Fixes member i at the value that does not count.
    const auto fix = [&](const Cover& c, int32_t i, int32_t j) {
        const bool atLower = c.IsPositive(i);
        const uint8_t key = cols.GetBoundKeys()[j];
        PresolveFixVariable* record = NewFixVariable();
        ApplyOrRelease(record, [&] {
            PresolveFixVariable::Apply(record, j, runStats_, w, true, true, key, cols.GetLowerBounds()[j],
                                       cols.GetUpperBounds()[j], atLower, false, false);
        });
        Push(record);
        ++count;
    };
    while (pending()) {
        for (CoverGraph* graph : graphs) {
            for (CoverKeySet* set : {&graph->GetViolatedCovers(), &graph->GetTightCovers()}) {
                while (!set->empty()) {
                    const CoverKey entry = *set->begin();
                    int32_t result = 0;
                    if (Cover* c = graph->FindCover(entry)) {
                        int32_t ones = 0, zeros = 0, freeMember = -1;
                        bool usable = true;
                        const int32_t members = c->GetNumMembers();
                        for (int32_t i = 0; i < members && usable; ++i) {
                            const int32_t j = columnOf(*c, i);
                            if (j < 0) {
                                usable = false;
                            } else if (cols.GetBoundKeys()[j] == VnlBndFx) {
                                const bool one = cols.GetLowerBounds()[j] == 1.0;
                                ++((one == c->IsPositive(i)) ? ones : zeros);
                            } else {
                                freeMember = i;
                            }
                        }
                        if (usable) {
                            c->SetFixedOneCount(ones);
                            c->SetFixedZeroCount(zeros);
                            const int32_t k = c->GetCapacity();
                            if (ones > k) {
                                result = 2;
                            } else if (ones == k && freeMember >= 0 && MayReduce()) {
                                // Fixing tells the Logics store, which may
                                // take members out of this cover, file it
                                // anew under another key or drop it: the
                                // cover is looked up again after each fixing
                                // (filed anew, it comes back as tight or
                                // violated under its new key).
                                if (ones + zeros == members - 1) {
                                    fix(*c, freeMember, columnOf(*c, freeMember));
                                    c = graph->FindCover(entry);
                                } else {
                                    // Walk from the current last member.
                                    for (int32_t i = c->GetNumMembers() - 1; i >= 0 && MayReduce();) {
                                        const int32_t j = columnOf(*c, i);
                                        if (j >= 0 && cols.GetBoundKeys()[j] != VnlBndFx) fix(*c, i, j);
                                        c = graph->FindCover(entry);
                                        if (!c) break;
                                        i = std::min(i - 1, c->GetNumMembers() - 1);
                                    }
                                }
                            }
                            if (c && c->GetNumMembers() == 0) graph->RemoveCover(c, -1, true, -1);
                        }
                    }
                    set->erase(entry);
                    if (graph->IsInfeasible() || result == 2) return 2;
                }
            }
        }
        // A reduction limit reached leaves tight covers undrained.
        if (!MayReduce()) break;
    }
    return 0;
}

}  // namespace mipsolver
