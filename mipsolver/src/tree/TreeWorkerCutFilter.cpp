// The cuts of the node LP: one cut in and out of the LP with its slot
// bookkeeping, the filter call that loads the best queue candidates within
// its budgets, purges useless new cuts and drops slack cut rows, and the cut
// rows' synchronisation when the LP is built.
#include <algorithm>
#include <cmath>
#include <iomanip>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver {

namespace {

// A factor this ill-conditioned takes no more cuts.
constexpr double kConditionLimit = 1e15;
// Slack cut rows below the root leave after this many counted re-solves.
constexpr int64_t kSlackAge = 15;

// Ids pass through `freeCutSlots` as signed values. The two casts undo each other, so an id with
// its top bit set also comes back unchanged.
uint64_t idOf(int64_t v) { return static_cast<uint64_t>(v); }
int64_t slotValueOf(uint64_t id) { return static_cast<int64_t>(id); }

}  // namespace

// ---- One cut in and out of the LP ----------------------------------------------------

void TreeWorker::AddCutToLp(uint64_t id, bool record) {
    // Only the bookkeeping changes here: the id moves from `offLpCuts` to `lpCutAdmitted`, two
    // sets that must stay disjoint. The row itself appears when `SyncLpCuts` runs, so `numLpCuts`
    // and `lpCutIds` still describe the last built LP after this call.
    Guarded([&] {
        TreeWorkerCutState& s = *cuts;
        const size_t room = static_cast<size_t>(cutRowRoom);
        if (s.lpCutAdmitted.size() > room || s.lpCutAdmitted.count(id) > 0 || s.offLpCuts.count(id) == 0)
            ThrowInternalError();
        s.offLpCuts.erase(id);
        s.lpCutAdmitted.insert(id);
        // The node log holds net changes. A cut that left earlier at this node and now returns is
        // erased from `nodeCutsLeft` and not logged as entered, since the node ends where it
        // began. `RemoveCutFromLp` mirrors this, so an id does not end up in both lists through
        // recorded moves.
        if (record && s.nodeCutsLeft.erase(id) == 0) s.nodeCutsEntered.insert(id);
        const auto countEntry = [&] {
            ++counters[64];
            ++counters[126];
            const int32_t m = cutMethodOf(id);
            if (m != CutMethodEnd) {
                ++cutStats[m][4];
                ++cutStats[m][10];
            }
        };
        const auto slot = s.lpCutSlot.find(id);
        // A cut without a slot has no row yet and waits in `pendingLpCuts`. If it leaves and
        // returns before the next build, its id is listed twice there, which `SyncLpCuts`
        // tolerates.
        if (slot == s.lpCutSlot.end()) {
            countEntry();
            s.pendingLpCuts.push_back(id);
        } else if (s.freeCutSlots.PositionOf(slot->second) >= 0) {
            // The cut takes its old row back; it counts as entering again, as
            // its removal counted as leaving.
            if (idOf(s.freeCutSlots.GetValue(slot->second)) != id) ThrowInternalError();
            // Taking the slot off the free list is enough to keep the row: its id, record and
            // basis status were never touched by the removal.
            s.freeCutSlots.Remove(slot->second);
            countEntry();
        }
        if (s.lpCutAdmitted.size() > room) ThrowInternalError();
        s.cutQueue.OnCutAddedToLp(id);
    });
}

// The counterpart of `AddCutToLp`. The row stays where it is and its slot is only marked as free,
// so callers may walk the slots 0 to `numLpCuts` - 1 while removing cuts. The slots close up in
// `SyncLpCuts`.
void TreeWorker::RemoveCutFromLp(uint64_t id, bool record) {
    Guarded([&] {
        TreeWorkerCutState& s = *cuts;
        if (s.lpCutAdmitted.count(id) == 0 || s.offLpCuts.count(id) > 0) ThrowInternalError();
        const auto slot = s.lpCutSlot.find(id);
        // A cut that was admitted but never built has no slot to free. Its id stays in
        // `pendingLpCuts`, and `SyncLpCuts` skips it because it is no longer admitted.
        if (slot != s.lpCutSlot.end()) {
            const int32_t k = slot->second;
            --counters[64];
            --counters[126];
            if (k < 0 || static_cast<size_t>(k) >= lpCutIds.size() || lpCutIds[static_cast<size_t>(k)] != id ||
                s.freeCutSlots.PositionOf(k) >= 0)
                ThrowInternalError();
            // The freed slot remembers its old cut. `AddCutToLp` needs the id to hand the row
            // back, and `SyncLpCuts` needs it to drop the right `lpCutSlot` entry.
            s.freeCutSlots.AppendNew(k, slotValueOf(id));
            const int32_t m = cutMethodOf(id);
            if (m != CutMethodEnd) {
                ++cutStats[m][5];
                ++cutStats[m][11];
            }
        }
        s.lpCutAdmitted.erase(id);
        s.offLpCuts.insert(id);
        if (record && s.nodeCutsEntered.erase(id) == 0) s.nodeCutsLeft.insert(id);
        s.cutQueue.Reset();
    });
}

void TreeWorker::GetPoolCut(int32_t cutClass, int32_t position, uint64_t& id, uint8_t& key, double& lower,
                            double& upper, int32_t& nnz, int32_t* indices, double* values) {
    Guarded([&] {
        // Classes 0 and 1 share `cutPool`; every other class reads `localCutPool`. The position
        // counts within that one pool, unlike the queue's positions, which run through both.
        CutPool& pool = cutClass == 0 || cutClass == 1 ? cuts->cutPool : cuts->localCutPool;
        if (position < 0 || position >= pool.GetNumCuts()) ThrowInternalError();
        id = pool.GetCutId(position);
        pool.GetCut(position, key, lower, upper, nnz, indices, values);
    });
}

// ---- The filter call ------------------------------------------------------------------

int32_t TreeWorker::FilterCuts(int32_t pass, bool removeOnly) {
    // The order matters: candidates enter first, then useless new cuts are purged from the pools,
    // then slack rows leave, and only then is the LP rebuilt. Until the rebuild, `lpSolution` and
    // the slots still match each other, so the duals can be read by row.
    return Guarded([&]() -> int32_t {
        TreeWorkerCutState& s = *cuts;
        const int32_t logLevel = intParams.Value(VnlPrmIntMipLogLevel);
        const int64_t F = counters[101];
        const int64_t R = counters[102];
        const int64_t C = counters[103];
        const bool atRoot = IsAtRoot();

        // The base allowance is 5 percent of F but at least 20, then capped by the parameter,
        // which may push it below 20. F = 1000 gives 50 and F = 200 gives 20, if the cap is not
        // smaller.
        int64_t a = std::max<int64_t>(20, static_cast<int64_t>(0.05 * static_cast<double>(F)));
        a = std::min<int64_t>(intParams.Value(VnlPrmIntMipCutsInLpPrRound), a);
        // The allowance grows with the number of cut calls R and filter calls C so far. With a =
        // 50, k = 3 leaves 50, k = 4 gives 75, k = 12 gives 150 and k = 31 or more gives 500.
        const int64_t k = R + C;
        int64_t limit = a;
        if (k >= 31)
            limit = 10 * a;
        else if (k >= 26)
            limit = 8 * a;
        else if (k >= 21)
            limit = 6 * a;
        else if (k >= 16)
            limit = 4 * a;
        else if (k >= 11)
            limit = 3 * a;
        else if (k >= 6)
            limit = 2 * a;
        else if (k >= 4)
            limit = static_cast<int64_t>(1.5 * static_cast<double>(a));

        // Without a valid factor there is nothing to estimate, and 1.0 passes the stability test
        // in `fillLpFromQueue`. The estimate belongs to the basis before this call's cuts.
        const double cond = luStartValid ? lu.EstimateCondition() : 1.0;
        int32_t status = CutsNothing;
        int32_t added = 0;
        if (!removeOnly) status = fillLpFromQueue(pass, limit, cond, added);
        if (!s.nodeNewCuts.empty()) purgeNodeCuts();

        int32_t removed = 0;
        // Counts the rows of the last built LP. Cuts admitted just above have no row yet, so the
        // solution is not expected to cover them.
        const int32_t rows = numLpRows + numLpCuts;
        // Below the root, rows are dropped only when this call also added cuts or was asked to
        // remove only. A stop status skips the step, and a solution without duals or with too few
        // rows cannot be used for the slack test.
        if (status != CutsStopCutting && (atRoot || removeOnly || added > 0) && lpSolution.IsDefined() &&
            lpSolution.GetNumRows() >= rows && lpSolution.GetKind() == MipSolution::PrimalAndDual) {
            const double tol = dbParams.Value(VnlPrmDbSimTolDual);
            const double* y = lpSolution.GetYConst();
            const int8_t* ks = lpSolution.GetKsConst();
            for (int32_t c = 0; c < numLpCuts; ++c) {
                const int32_t row = numLpRows + c;
                // A row is slack only if its dual is within the tolerance and its slack is basic.
                // Dropping such a row removes one row and one basic variable together, so the
                // remaining basis keeps its size.
                if (std::fabs(y[row]) > tol || ks[row] != VnlStaBa) continue;
                // The comparison is strict: below the root a row of age 15 stays and one of age 16
                // may go. At the root age does not count.
                if (!atRoot && s.lpCutRecords[static_cast<size_t>(c)].Age() <= kSlackAge) continue;
                const uint64_t id = lpCutIds[static_cast<size_t>(c)];
                // A row whose cut already left waits for the next build.
                if (s.lpCutAdmitted.count(id) == 0) continue;
                // For a cut that is new at this node the move is not recorded, so
                // `nodeCutsEntered` and `nodeCutsLeft` stay as they are for it.
                RemoveCutFromLp(id, s.nodeNewCuts.count(id) == 0);
                ++removed;
            }
        }
        // Any change to the admitted cuts needs a build to become rows. The status then reports
        // the change, even where `fillLpFromQueue` had asked to stop.
        if (added + removed > 0) {
            BuildNodeLp();
            BuildNodeLp();
            status = CutsLpChanged;
        }

        // `dbStats[21]` and `dbStats[22]` hold the condition at the previous and the current call,
        // so the shift must come before the store. The first call has no predecessor and sets all
        // three entries alike; `dbStats[20]` then keeps that first value.
        dbStats[21] = dbStats[22];
        dbStats[22] = cond;
        if (C == 0) {
            dbStats[20] = dbStats[21] = dbStats[22] = cond;
            counters[137] = F;
            dbStats[17] = dbStats[12];
        }
        counters[138] = F;
        dbStats[18] = dbStats[12];
        ++counters[63];
        // C was read at the start, so the allowance and the log of this call see the count of
        // earlier calls only.
        counters[103] = C + 1;
        counters[46] = counters[72];
        counters[131] = pass;
        counters[134] = added;
        counters[135] = removed;

        if (status == CutsLpChanged && logLevel > 8 && isCutLogging()) {
            const double scale = dbStats[16] != 0.0 ? dbStats[16] : 1.0;
            double objective = dbStats[12] / scale;
            if (intParams.Value(VnlPrmIntObjSense) == VnlObjSenseMax) objective = -objective;
            // The stream's flags and precision are saved and put back, so that later output on it
            // does not inherit the scientific format.
            std::ostream& out = lpEnv.Log(1, 11);
            const std::ios_base::fmtflags flags = out.flags();
            const std::streamsize precision = out.precision();
            out << "Cuts filtering called at LP objective " << std::scientific << std::setprecision(7) << objective;
            out.flags(flags);
            out.precision(precision);
            out << " ( filter calls = " << C << " cut calls = " << R << " ) " << '\n' << std::flush;
            lpEnv.Log(1, 11) << "Cuts filtering added " << added << " and removed " << removed
                             << " cuts from LP, total cuts in LP " << numLpCuts << '\n'
                             << std::flush;
        }
        if (logLevel > 8 && isCutLogging())
            env.Log(1, 11) << "  filter : limit " << limit << ", entered " << added << ", left " << removed
                           << ", still waiting " << s.cutQueue.Size() << ", discarded for orthogonality "
                           << s.cutQueue.DiscardedForOrthogonality() << ", for violation "
                           << s.cutQueue.DiscardedForViolation() << ", cut rows " << numLpCuts << " of room "
                           << cutRowRoom << ", cut nonzeros " << s.cutMatrix.GetStoredNonzeros() << " of budget "
                           << std::floor(static_cast<double>(lpColMatrix.GetStoredNonzeros()) *
                                         dbParams.Value(VnlPrmDbMipCutMaxAdd)) *
                                  3.0
                           << ", basis condition " << cond << '\n'
                           << std::flush;
        return status;
    });
}

// Admits the best-ranked candidates until a limit is hit: the count, the nonzero budget, the row
// room or an empty queue. `added` is raised per cut, and the caller must rebuild the LP if it is
// above zero.
int32_t TreeWorker::fillLpFromQueue(int32_t pass, int64_t limit, double cond, int32_t& added) {
    TreeWorkerCutState& s = *cuts;
    CutQueue& queue = s.cutQueue;
    const bool atRoot = IsAtRoot();
    // Starts from the nonzeros of the cut rows as last built and grows by the full length of each
    // admitted cut, including entries on columns outside the LP.
    int64_t f = s.cutMatrix.GetStoredNonzeros();
    // The floor is taken before the factor 3: with 1001 LP nonzeros and a parameter of 0.5, the
    // budget is 3 * 500 = 1500, not 1501.
    const int64_t budget = static_cast<int64_t>(
        std::floor(static_cast<double>(lpColMatrix.GetStoredNonzeros()) * dbParams.Value(VnlPrmDbMipCutMaxAdd)) *
        3.0);
    // A queue that is built and still matches the pools only takes over the new solution.
    // Otherwise its positions cannot be relied on and it is built again.
    if (queue.IsBuilt() && queue.IsCurrent()) {
        queue.UpdateSolution();
    } else {
        queue.Build();
        queue.SetBuilt(true);
    }
    int32_t status = CutsNothing;
    const double F = static_cast<double>(counters[101]);
    const size_t room = static_cast<size_t>(cutRowRoom);
    // An ill-conditioned basis admits nothing, but this alone does not set a stop status.
    if (cond > kConditionLimit) {
        if (intParams.Value(VnlPrmIntMipLogLevel) > 8 && isCutLogging())
            lpEnv.Log(1, 11) << "Cuts filtering stopped due to stability of basis ( est. basis cond " << cond << " ) "
                             << '\n'
                             << std::flush;
    } else if (pass - counters[130] > 2 && 0.05 * F > queue.Size() && (atRoot || counters[102] == 0)) {
        // Too few candidates are left to go on: with F = 1000, fewer than 50 in the queue, once
        // the pass is at least 3 beyond `counters[130]`. Below the root this also needs
        // `counters[102]` to be 0.
        status = CutsStopCutting;
    } else if (s.lpCutAdmitted.size() < room) {
        // The budget is tested before a cut is picked, so the last one may overshoot it: at 1490
        // of 1500, a cut with 40 nonzeros still enters and ends the loop at 1530.
        while (f <= budget && added < limit) {
            // `AddCutToLp` notifies the queue of every admission, so scores are refreshed before
            // each pick and not just once ahead of the loop.
            queue.RescoreChanged();
            if (queue.Size() == 0) break;
            int32_t p = -1;
            double scores[8];
            queue.GetBest(CutQueueTotal, p, scores);
            const int32_t G = s.cutPool.GetNumCuts();
            const int32_t L = s.localCutPool.GetNumCuts();
            int32_t cutClass = 0;
            int32_t position = p;
            if (p < 0 || p >= G + L) ThrowInternalError();
            // Queue positions number the global pool first and the local pool after it. With G =
            // 40, position 43 is cut 3 of the local pool.
            if (p >= G) {
                cutClass = 2;
                position = p - G;
            }
            const uint64_t id = (cutClass == 0 ? s.cutPool : s.localCutPool).GetCutId(position);
            if (s.lpCutAdmitted.count(id) > 0) ThrowInternalError();
            uint64_t read = 0;
            uint8_t key = 0;
            double lower = 0.0;
            double upper = 0.0;
            int32_t nnz = 0;
            GetPoolCut(cutClass, position, read, key, lower, upper, nnz, s.indices.data(), s.values.data());
            if (read != id) ThrowInternalError();
            f += nnz;
            AddCutToLp(id, true);
            ++added;
            if (s.lpCutAdmitted.size() >= room) break;
        }
    }
    // At the root the stop applies even if cuts were just admitted; `FilterCuts` then skips the
    // dropping of slack rows, and its rebuild turns the status into `CutsLpChanged`.
    if (atRoot && pass - counters[130] > 1) status = CutsStopCutting;
    return status;
}

// Deletes cuts from the pools, but only ones that are new at this node. Victims are collected as
// positions and removed at the end, because a removal in between would shift the positions that
// the queue and the two lists refer to.
void TreeWorker::purgeNodeCuts() {
    TreeWorkerCutState& s = *cuts;
    CutQueue& queue = s.cutQueue;
    // A queue whose numbering is not that of the pools is rebuilt first.
    if (!queue.IsCurrent() || !queue.IsBuilt()) queue.Build();
    const int32_t G = s.cutPool.GetNumCuts();
    const int32_t L = s.localCutPool.GetNumCuts();
    s.deleteGlobal.clear();
    s.deleteLocal.clear();
    const auto idAt = [&](int32_t p, uint64_t& id) {
        if (p < 0 || p >= G + L) return false;
        id = p < G ? s.cutPool.GetCutId(p) : s.localCutPool.GetCutId(p - G);
        return true;
    };
    // Only a cut outside the LP may be deleted, as a row's cut must stay findable in a pool.
    // Erasing the id from `nodeNewCuts` at once keeps the second phase from choosing it again and
    // keeps `CloseNodeCuts` from looking up a deleted cut.
    const auto remove = [&](uint64_t id) {
        if (s.offLpCuts.count(id) == 0) ThrowInternalError();
        s.offLpCuts.erase(id);
        s.nodeNewCuts.erase(id);
        const int32_t g = s.cutPool.FindById(id);
        if (g >= 0) {
            s.deleteGlobal.push_back(g);
            return;
        }
        const int32_t l = s.localCutPool.FindById(id);
        if (l < 0) ThrowInternalError();
        s.deleteLocal.push_back(l);
    };
    // Phase 1: every queue position of both pools.
    for (int32_t p = 0; p < G + L; ++p) {
        if (!queue.IsDiscarded(p) || queue.IsViolated(p)) continue;
        uint64_t id = 0;
        if (idAt(p, id) && s.nodeNewCuts.count(id) > 0) remove(id);
    }
    // Phase 2: the worst-ranked new cuts while the pools hold more than twice
    // the LP's cuts.
    if (G + L > 2 * numLpCuts) {
        // With 100 pooled cuts and 30 cut rows, up to 70 new cuts go. The pools still count the
        // victims of phase 1, while `nodeNewCuts` no longer does. Older cuts met in the ranking
        // are passed over without using up n.
        int64_t n = std::min<int64_t>(G + L - numLpCuts, static_cast<int64_t>(s.nodeNewCuts.size()));
        const auto& ranking = queue.GetEntries().get<1 + CutQueueTotal>();
        for (auto it = ranking.rbegin(); it != ranking.rend() && n > 0; ++it) {
            uint64_t id = 0;
            if (idAt(it->cut, id) && s.nodeNewCuts.count(id) > 0) {
                remove(id);
                --n;
            }
        }
    }
    bool deleted = false;
    if (!s.deleteGlobal.empty()) {
        // The queue's positions are void as soon as a pool shrinks, so it is marked as not built
        // before the removal.
        queue.SetBuilt(false);
        s.cutPool.RemoveCuts(static_cast<int32_t>(s.deleteGlobal.size()), s.deleteGlobal.data());
        deleted = true;
    }
    if (!s.deleteLocal.empty()) {
        queue.SetBuilt(false);
        s.localCutPool.RemoveCuts(static_cast<int32_t>(s.deleteLocal.size()), s.deleteLocal.data());
        deleted = true;
    }
    if (deleted) queue.Reset();
}

// ---- Cut rows of the node LP ----------------------------------------------------------

int32_t TreeWorker::admittedCutCount() const { return static_cast<int32_t>(cuts->lpCutAdmitted.size()); }
const Matrix& TreeWorker::cutRows() const { return cuts->cutMatrix; }

// Equal counts alone prove nothing: if one of five cuts leaves and another enters, there are still
// five. The free slots, the pending list and the restore flag reveal such an exchange.
bool TreeWorker::IsNodeLpCurrent() const {
    const TreeWorkerCutState& s = *cuts;
    return s.freeCutSlots.Nnz() == 0 && s.pendingLpCuts.empty() && !restoreLpCuts &&
           static_cast<int32_t>(s.lpCutAdmitted.size()) == numLpCuts;
}

// Turns the admitted set into dense rows 0 to K - 1 and then writes them over the n columns of the
// LP. `lpCutIds`, `lpCutRecords`, `lpCutSlot` and the cut part of `cutSolution` describe the same
// slots and must change together; `lpCutSlot[lpCutIds[p]]` equals p at the end.
void TreeWorker::SyncLpCuts(int32_t n) {
    TreeWorkerCutState& s = *cuts;
    MemVector<uint64_t>& ids = lpCutIds;
    MemVector<LpCutRecord>& records = s.lpCutRecords;
    const int32_t K = static_cast<int32_t>(s.lpCutAdmitted.size());
    if (K > cutRowRoom) ThrowInternalError();
    // Cut slot p sits at `numRows` + p in `cutSolution`, counted from all rows and not from
    // `numLpRows`. Slots are written only if the solution has a primal part and space for the full
    // room.
    const bool slotKeys = cutSolution.GetKind() != MipSolution::DualOnly && cutSolution.GetNumRows() >= numRows + cutRowRoom;
    const bool slotDuals = slotKeys && cutSolution.GetKind() == MipSolution::PrimalAndDual;
    const auto setSlot = [&](int32_t p, int8_t key, double activity, double dual, double slackDual) {
        if (!slotKeys) return;
        const int32_t r = numRows + p;
        cutSolution.GetKs()[r] = key;
        cutSolution.GetXs()[r] = activity;
        if (slotDuals) {
            cutSolution.GetY()[r] = dual;
            cutSolution.GetYs()[r] = slackDual;
        }
    };
    const auto copySlot = [&](int32_t to, int32_t from) {
        if (!slotKeys) return;
        const int32_t a = numRows + to;
        const int32_t b = numRows + from;
        cutSolution.GetKs()[a] = cutSolution.GetKsConst()[b];
        cutSolution.GetXs()[a] = cutSolution.GetXsConst()[b];
        if (slotDuals) {
            cutSolution.GetY()[a] = cutSolution.GetYConst()[b];
            cutSolution.GetYs()[a] = cutSolution.GetYsConst()[b];
        }
    };
    const auto newRecord = [&] {
        LpCutRecord r;
        r.rootMarker = currentNode && currentNode->IsRoot() ? 0 : -1;
        r.node = currentNode ? currentNode->GetNumber() : 0;
        return r;
    };

    // Restoring replaces the current rows by the reference list. All outdated slot entries are
    // erased before any is written, since a cut may change place: from ids 7, 8, 9 to reference 7,
    // 9, the entries of 8 and 9 go first, then 9 is entered at slot 1. Erasing later would lose
    // that new entry.
    if (restoreLpCuts) {
        for (int32_t p = 0; p < std::min(numLpCuts, K); ++p)
            if (refLpCutIds[static_cast<size_t>(p)] != ids[static_cast<size_t>(p)] &&
                s.lpCutSlot.erase(ids[static_cast<size_t>(p)]) == 0)
                ThrowInternalError();
        for (int32_t p = K; p < numLpCuts; ++p) s.lpCutSlot.erase(ids[static_cast<size_t>(p)]);
        const bool refKeys = cutSolution2.GetKind() != MipSolution::DualOnly &&
                             cutSolution2.GetNumRows() >= numRows + cutRowRoom && slotKeys;
        for (int32_t p = 0; p < K && refKeys; ++p) {
            const int32_t r = numRows + p;
            cutSolution.GetKs()[r] = cutSolution2.GetKsConst()[r];
            cutSolution.GetXs()[r] = cutSolution2.GetXsConst()[r];
            if (slotDuals && cutSolution2.GetKind() == MipSolution::PrimalAndDual) {
                cutSolution.GetY()[r] = cutSolution2.GetYConst()[r];
                cutSolution.GetYs()[r] = cutSolution2.GetYsConst()[r];
            }
        }
        ids.resize(static_cast<size_t>(K));
        records.resize(static_cast<size_t>(K));
        for (int32_t p = 0; p < K; ++p) {
            ids[static_cast<size_t>(p)] = refLpCutIds[static_cast<size_t>(p)];
            s.lpCutSlot[refLpCutIds[static_cast<size_t>(p)]] = p;
        }
        // Id 0 marks an unused reference slot. A nonzero id past K means that the reference list
        // and the admitted set disagree.
        for (int32_t p = K; p < cutRowRoom; ++p)
            if (refLpCutIds[static_cast<size_t>(p)] != 0) ThrowInternalError();
        // Frees and waiting cuts refer to the rows just replaced, so they must not be applied to
        // the restored ones.
        s.freeCutSlots.Clear();
        s.pendingLpCuts.clear();
    } else {
        for (const uint64_t id : s.pendingLpCuts) {
            // Skips ids that were removed again before the build, and the second listing of an id
            // that already got its row.
            if (s.lpCutAdmitted.count(id) == 0 || s.lpCutSlot.count(id) > 0) continue;
            if (s.freeCutSlots.Nnz() == 0) {
                const int32_t p = static_cast<int32_t>(ids.size());
                ids.push_back(id);
                records.push_back(newRecord());
                s.lpCutSlot[id] = p;
                // A new row enters with its slack basic, which adds one basic variable for one row
                // and keeps the basis square.
                setSlot(p, VnlStaBa, 0.0, 0.0, 0.0);
            } else {
                // A freed slot is reused before the list grows, which avoids moving rows later.
                // The old cut loses its slot entry, and the record starts anew so that the new cut
                // does not inherit the old one's age.
                const int32_t p = s.freeCutSlots.Items()[0].index;
                const uint64_t old = idOf(s.freeCutSlots.Items()[0].value);
                s.freeCutSlots.Remove(p);
                const auto at = s.lpCutSlot.find(old);
                if (p < 0 || static_cast<size_t>(p) >= ids.size() || ids[static_cast<size_t>(p)] != old ||
                    at == s.lpCutSlot.end() || at->second != p)
                    ThrowInternalError();
                s.lpCutSlot.erase(at);
                ids[static_cast<size_t>(p)] = id;
                s.lpCutSlot[id] = p;
                records[static_cast<size_t>(p)] = newRecord();
                setSlot(p, VnlStaBa, 0.0, 0.0, 0.0);
            }
        }
        s.pendingLpCuts.clear();
    }

    // Freed slots left over: the last cut row moves into each.
    while (s.freeCutSlots.Nnz() > 0) {
        const int32_t p = s.freeCutSlots.Items()[0].index;
        const uint64_t id = idOf(s.freeCutSlots.Items()[0].value);
        s.freeCutSlots.Remove(p);
        const auto at = s.lpCutSlot.find(id);
        if (at == s.lpCutSlot.end()) continue;
        if (at->second != p || static_cast<size_t>(p) >= ids.size() || ids[static_cast<size_t>(p)] != id)
            ThrowInternalError();
        const int32_t last = static_cast<int32_t>(ids.size()) - 1;
        if (p != last) {
            const uint64_t moved = ids[static_cast<size_t>(last)];
            std::swap(ids[static_cast<size_t>(p)], ids[static_cast<size_t>(last)]);
            std::swap(records[static_cast<size_t>(p)], records[static_cast<size_t>(last)]);
            copySlot(p, last);
            // The last row may itself be free, and its mark must then move with it. If slots 1 and
            // 3 are free above, 14 lands in slot 1, which is marked free again; the next turn
            // moves 13 there and leaves 11, 13.
            if (s.freeCutSlots.PositionOf(last) >= 0 && idOf(s.freeCutSlots.GetValue(last)) == moved) {
                s.freeCutSlots.Remove(last);
                s.freeCutSlots.AppendNew(p, slotValueOf(moved));
            }
            s.lpCutSlot[moved] = p;
        }
        // The vacated slot is cleared so that no status or value of a former row stays behind the
        // last one.
        setSlot(last, VnlStaUn, 0.0, 0.0, 0.0);
        ids.pop_back();
        records.pop_back();
        s.lpCutSlot.erase(id);
    }
    s.freeCutSlots.Clear();

    numLpCuts = static_cast<int32_t>(ids.size());
    // Each admitted cut must have ended up with one row, whichever branch ran.
    if (numLpCuts != K) ThrowInternalError();

    // The rows over the LP's columns; columns outside it sit at their local
    // lower bound and shift the sides.
    Matrix& m = s.cutMatrix;
    // The matrix is held transposed: every cut is appended as a column whose n rows are the LP's
    // columns. Appending in slot order makes column p the cut of slot p.
    m.Clear();
    m.AddRows(n);
    const double* lowerBounds = localColBounds.GetLowerBounds();
    for (int32_t p = 0; p < numLpCuts; ++p) {
        const uint64_t id = ids[static_cast<size_t>(p)];
        CutPool* pool = &s.cutPool;
        int32_t position = pool->FindById(id);
        if (position < 0) {
            pool = &s.localCutPool;
            position = pool->FindById(id);
        }
        if (position < 0 || p >= cutRowBounds.GetCount()) ThrowInternalError();
        uint8_t key = 0;
        double lower = 0.0;
        double upper = 0.0;
        int32_t nnz = 0;
        int32_t* idx = s.indices.data();
        double* val = s.values.data();
        pool->GetCut(position, key, lower, upper, nnz, idx, val);
        double shift = 0.0;
        int32_t kept = 0;
        for (int32_t e = 0; e < nnz; ++e) {
            // A mapped index of n or more marks a column outside the LP. Entries are compacted in
            // place in the scratch arrays, which works because `kept` never runs ahead of e.
            const int32_t q = colToLp[static_cast<size_t>(idx[e])];
            if (q < n) {
                idx[kept] = q;
                val[kept] = val[e];
                ++kept;
            } else {
                shift += lowerBounds[idx[e]] * val[e];
            }
        }
        rowFixedShift[static_cast<size_t>(numRows + p)] = shift;
        lpRowFixedShift[static_cast<size_t>(numRows + p)] = shift;
        // For 2x + 3y <= 10 with y outside the LP at lower bound 1, the shift is 3 and the row
        // becomes 2x <= 7. A side that the key does not declare is left alone, as its value is no
        // real bound.
        if (HasLowerBound(key)) lower -= shift;
        if (HasUpperBound(key)) upper -= shift;
        cutRowBounds.SetType(p, VnlVarTypeCont);
        cutRowBounds.SetCost(p, 0.0);
        cutRowBounds.SetBoundKey(p, key);
        cutRowBounds.SetLowerBound(p, lower);
        cutRowBounds.SetUpperBound(p, upper);
        cutRowBounds.SetBranchWeight(p, 0.0);
        m.AppendColumn(kept, idx, val, false);
    }
    m.SetOrientationFlag(false);
    m.FlushPending();
}

}  // namespace mipsolver
