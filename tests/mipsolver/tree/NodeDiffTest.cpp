// Node difference records: apply then revert restores a recording worker,
// compression, the packed status codes, the weight floor, node cuts and the
// branching records of children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "ExcCapture.h"
#include "cuts/cutpool/CutPool.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "tree/Node.h"
#include "tree/NodeDiff.h"

namespace mipsolver::test {
namespace {

// A worker that only keeps what a record touches, checking every call the
// way the tree worker does.
struct RecordingWorker {
    // One position numbering serves the arrays: rows come first, then columns from m on, then cut
    // slots from m + n on. Only statuses and weights reach into the slots. With 7 rows, 11 columns
    // and 5 slots, column 0 is position 7 and slot 0 is position 18.
    RecordingWorker(int32_t m, int32_t n, int32_t slots)
        : rows(m), cols(n), cutSlots(slots), keys(m + n, VnlBndRa), types(m + n, VnlVarTypeCont),
          lowers(m + n, 0.0), uppers(m + n, 10.0), statuses(m + n + slots, VnlStaLo), weights(m + n + slots, 1.0),
          slotIds(slots, 0) {}

    int32_t GetNumRows() const { return rows; }
    int32_t GetNumCols() const { return cols; }
    // The flags are ignored; only the range of the position is checked, and a slot position is
    // rejected because slots have no bounds here.
    void SetLocalBound(int32_t p, uint8_t key, double lower, double upper, bool, bool, bool, bool, bool) {
        if (p < 0 || p >= rows + cols) ThrowInternalError();
        keys[p] = key;
        lowers[p] = lower;
        uppers[p] = upper;
    }
    void SetVarType(int32_t p, uint8_t type, bool, bool, bool) {
        if (p < 0 || p >= rows + cols) ThrowInternalError();
        types[p] = type;
    }
    void SetBasisStatus(int32_t p, int8_t status, double, double) {
        if (p < 0 || p >= rows + cols + cutSlots) ThrowInternalError();
        statuses[p] = status;
    }
    // Hands out the raw array, so weight changes get no range check, unlike the setters.
    double* GetEdgeWeightArray() { return weights.data(); }
    void AddNodeCuts(int32_t, const CutPool& pool) {
        // A node's cuts arrive inactive, and an id already known on either side is an error.
        // ApplyTo must therefore add the pools before it activates cuts from them.
        for (int32_t i = 0; i < pool.GetNumCuts(); ++i)
            if (!inactive.insert(pool.GetCutId(i)).second || active.count(pool.GetCutId(i))) ThrowInternalError();
    }
    void RemoveNodeCuts(int32_t, const CutPool& pool) {
        // Only inactive cuts can be removed. A cut activated at its own node must be deactivated
        // again before RevertTo takes its pool away, or this throws.
        for (int32_t i = 0; i < pool.GetNumCuts(); ++i)
            if (inactive.erase(pool.GetCutId(i)) != 1) ThrowInternalError();
    }
    void ActivateCut(uint64_t id, bool) {
        // Activation moves an id between the sets, so a cut that is unknown or already active
        // throws. This exposes a record replayed twice or in the wrong order.
        if (inactive.erase(id) != 1) ThrowInternalError();
        active.insert(id);
    }
    void DeactivateCut(uint64_t id, bool) {
        if (active.erase(id) != 1) ThrowInternalError();
        inactive.insert(id);
    }
    void SetCutSlot(int32_t slot, uint64_t, uint64_t id) {
        if (slot < 0 || slot >= cutSlots) ThrowInternalError();
        slotIds[slot] = id;
    }

    int32_t rows, cols, cutSlots;
    std::vector<uint8_t> keys, types;
    std::vector<double> lowers, uppers;
    std::vector<int8_t> statuses;
    std::vector<double> weights;
    std::vector<uint64_t> slotIds;
    // An id is in at most one of the two sets.
    std::set<uint64_t> active, inactive;
};

// Everything but the weights must come back exactly; a weight that never
// reached the floor comes back up to rounding.
void ExpectSame(const RecordingWorker& a, const RecordingWorker& b, const char* when) {
    EXPECT_EQ(a.keys, b.keys) << when;
    EXPECT_EQ(a.lowers, b.lowers) << when;
    EXPECT_EQ(a.uppers, b.uppers) << when;
    EXPECT_EQ(a.types, b.types) << when;
    EXPECT_EQ(a.statuses, b.statuses) << when;
    EXPECT_EQ(a.slotIds, b.slotIds) << when;
    EXPECT_EQ(a.active, b.active) << when;
    EXPECT_EQ(a.inactive, b.inactive) << when;
    // A fatal check, because the loop below indexes both arrays by the size of the first. It
    // leaves only this helper, not the calling test.
    ASSERT_EQ(a.weights.size(), b.weights.size());
    for (size_t k = 0; k < a.weights.size(); ++k)
        EXPECT_NEAR(a.weights[k], b.weights[k], 1e-12 * std::max(1.0, std::fabs(b.weights[k]))) << when << " " << k;
}

class NodeDiffTest : public ::testing::Test {
protected:
    NodeDiffTest() : env(&root) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(40, 40, 80);
    }
    // Bytes the module holds at this moment; tests compare readings taken before and after.
    int64_t Bytes(MemModule m) { return env.GetMemory()->Manager().Statistics().CurBytes(m); }
    RootEnv root;
    Env env;
};

// What one processed node does to the worker: its branching, then random
// changes of every kind, each recorded into the record as the worker would.
struct Branching {
    // The branching is not part of the record, so it is kept here: RevertTo is given the old
    // values, ApplyTo the new ones.
    int32_t p;
    uint8_t oldKey, newKey;
    double oldLower, oldUpper, newLower, newUpper;
};

// Worker and record move in step: each change is recorded with the worker's current value as the
// old one, and only then made. Setting the worker first would record the new value as the old. The
// id counter is a reference, so cut ids stay unique along the whole path.
Branching ProcessNode(RecordingWorker& w, NodeDiff& d, std::mt19937& rng, int64_t sequence, uint64_t& nextId) {
    const int32_t m = w.rows, n = w.cols, total = m + n;
    // Gives 0 to count - 1; count must be positive, as the remainder by zero is undefined.
    const auto pick = [&](int32_t count) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(count)); };
    Branching b{};
    b.p = pick(total);
    b.oldKey = w.keys[b.p];
    b.oldLower = w.lowers[b.p];
    b.oldUpper = w.uppers[b.p];
    b.newKey = VnlBndFx;
    // The bounds in this test are whole numbers, so the floor fixes the variable at its old lower
    // bound.
    b.newLower = b.newUpper = std::floor(b.oldLower);
    // The branching comes first and goes only to the worker. If a bound change below hits the same
    // position, its recorded old value is the branched one, so ApplyTo must set the branching
    // before the recorded bounds, and RevertTo must restore it after them.
    w.SetLocalBound(b.p, b.newKey, b.newLower, b.newUpper, false, true, true, true, true);
    // Bound changes, a position changed more than once now and then.
    for (int32_t k = 0, count = pick(12); k < count; ++k) {
        const int32_t p = pick(total);
        const uint8_t key = static_cast<uint8_t>(pick(5));
        // Lower is -99 to 0 and upper 0 to 99, so the two never cross.
        const double lower = -static_cast<double>(pick(100)), upper = static_cast<double>(pick(100));
        // Goes into the record only; the worker keeps no such value.
        const double value = 0.25 * pick(40);
        if (p < m)
            d.AddRowBound(p, w.keys[p], key, w.lowers[p], lower, w.uppers[p], upper, value);
        else
            d.AddColBound(p - m, w.keys[p], key, w.lowers[p], lower, w.uppers[p], upper, value);
        w.SetLocalBound(p, key, lower, upper, false, true, true, true, true);
    }
    for (int32_t k = 0, count = pick(4); k < count; ++k) {
        const int32_t p = pick(total);
        const uint8_t type = static_cast<uint8_t>(pick(5));
        if (p < m)
            d.AddRowType(p, w.types[p], type);
        else
            d.AddColType(p - m, w.types[p], type);
        w.types[p] = type;
    }
    for (int32_t k = 0, count = pick(25); k < count; ++k) {
        const int32_t p = pick(total + w.cutSlots);
        // Draws 0 to 5, the range AddStatus accepts.
        const int8_t status = static_cast<int8_t>(pick(6));
        d.AddStatus(p, w.statuses[p], status);
        w.statuses[p] = status;
    }
    for (int32_t k = 0, count = pick(6); k < count; ++k) {
        const int32_t p = pick(total + w.cutSlots);
        const double now = 0.01 + 0.5 * pick(20);
        // The record holds old minus new: going from 1.0 to 0.51 stores 0.49, which ApplyTo
        // subtracts and RevertTo adds back. New weights lie between 0.01 and 9.51, well above the
        // floor, so only rounding separates the results.
        d.AddWeight(p, w.weights[p] - now);
        w.weights[p] = now;
    }
    // Cuts made at the node join the worker's inactive cuts; then some cuts,
    // old or new, change sides.
    for (int32_t k = 0, count = pick(3); k < count; ++k) {
        const int32_t kind = 2 + pick(2);
        // The second index is 1 to n - 1, so the two are distinct, ascending and within the
        // columns; n must be at least 2.
        const int32_t idx[2] = {0, 1 + pick(n - 1)};
        const double val[2] = {1.0, 1.0 + pick(3)};
        const uint64_t id = nextId++;
        EXPECT_TRUE(d.AddCut(sequence, n, kind, CutMethodGomory, id, VnlBndUp, 0.0, 4.0 + k, 2, idx, val));
        // Mirrors what AddNodeCuts does when the record is applied later.
        w.inactive.insert(id);
    }
    for (int32_t k = 0, count = pick(4); k < count; ++k) {
        // An odd draw, or an empty inactive set, falls through to deactivation; if no cut is
        // active either, the round records nothing.
        if (rng() % 2 == 0 && !w.inactive.empty()) {
            auto it = w.inactive.begin();
            std::advance(it, pick(static_cast<int32_t>(w.inactive.size())));
            // Copied out, because ActivateCut erases the element the iterator points to.
            const uint64_t id = *it;
            d.AddCutActivated(pick(2), id);
            w.ActivateCut(id, true);
        } else if (!w.active.empty()) {
            auto it = w.active.begin();
            std::advance(it, pick(static_cast<int32_t>(w.active.size())));
            const uint64_t id = *it;
            d.AddCutDeactivated(pick(2), id);
            w.DeactivateCut(id, true);
        }
    }
    for (int32_t k = 0, count = pick(4); k < count; ++k) {
        const int32_t slot = pick(w.cutSlots);
        // About a third of the draws empty the slot with id 0. The others take 1 to 50, unrelated
        // to the cut sets, since the worker does not compare slot ids with them.
        const uint64_t id = rng() % 3 == 0 ? 0 : 1 + rng() % 50;
        d.AddCutSlot(slot, w.slotIds[slot], id);
        w.slotIds[slot] = id;
    }
    // Compressing about half of the records sends both raw and merged lists through the same
    // checks.
    if (rng() % 2 == 0) d.Compress(m, n);
    return b;
}

// Random paths of records: applying each record from the parent's state
// reaches the state the node left, and reverting the path, deepest first,
// restores every bound, key, type, status, slot and cut side, and every
// weight up to rounding.
TEST_F(NodeDiffTest, ApplyThenRevertRestoresTheRecordingWorker) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The generator's sequence is fixed by the standard, so a reported seed repeats the same
        // draws.
        std::mt19937 rng(seed);
        RecordingWorker w(7, 11, 5);
        // Cuts the worker knows from above the path.
        for (uint64_t id = 1000; id < 1006; ++id) (id % 2 ? w.active : w.inactive).insert(id);
        // Holds 1001, 1003 and 1005 as active and 1000, 1002 and 1004 as inactive, so nodes can
        // also move cuts they did not make.
        const RecordingWorker start = w;
        const int32_t depth = 1 + static_cast<int32_t>(rng() % 5);
        std::vector<std::unique_ptr<NodeDiff>> diffs;
        std::vector<Branching> branchings;
        std::vector<RecordingWorker> after;
        // A path has at most five nodes with two new cuts each, so these ids stay far below 1000
        // and cannot clash with the cuts from above.
        uint64_t nextId = 1;
        for (int32_t k = 0; k < depth; ++k) {
            diffs.push_back(std::make_unique<NodeDiff>(&env, w.rows, w.cols));
            branchings.push_back(ProcessNode(w, *diffs.back(), rng, k + 1, nextId));
            // A full copy of the worker as this node left it, compared when the record is applied
            // on the way down.
            after.push_back(w);
        }
        // Back to the start (the worker left the path), then down again.
        for (int32_t k = depth - 1; k >= 0; --k) {
            // Deepest first, because a record's old values are those its parent left behind.
            const Branching& b = branchings[static_cast<size_t>(k)];
            diffs[static_cast<size_t>(k)]->RevertTo(w, b.p, b.oldKey, b.oldLower, b.oldUpper, 0, nullptr, nullptr,
                                                     nullptr, nullptr);
        }
        ExpectSame(w, start, "path reverted");
        for (int32_t k = 0; k < depth; ++k) {
            const Branching& b = branchings[static_cast<size_t>(k)];
            diffs[static_cast<size_t>(k)]->ApplyTo(w, b.p, b.newKey, b.newLower, b.newUpper, 0, nullptr, nullptr,
                                                    nullptr, nullptr);
            ExpectSame(w, after[static_cast<size_t>(k)], "applied");
        }
        for (int32_t k = depth - 1; k >= 0; --k) {
            const Branching& b = branchings[static_cast<size_t>(k)];
            diffs[static_cast<size_t>(k)]->RevertTo(w, b.p, b.oldKey, b.oldLower, b.oldUpper, 0, nullptr, nullptr,
                                                     nullptr, nullptr);
        }
        ExpectSame(w, start, "reverted again");
        // Stops at the first bad seed and names it; the checks above are mostly non-fatal and
        // would otherwise carry on into the next seed.
        if (HasFailure()) FAIL() << "seed " << seed;
    }
}

TEST_F(NodeDiffTest, AnEmptyRecordChangesOnlyTheBranchingInEitherForm) {
    RecordingWorker w(2, 3, 1);
    const RecordingWorker start = w;
    NodeDiff d(&env, 2, 3);
    d.ApplyTo(w, 3, VnlBndFx, 1.0, 1.0, 0, nullptr, nullptr, nullptr, nullptr);
    RecordingWorker want = start;
    // With 2 rows, position 3 is column 1.
    want.keys[3] = VnlBndFx;
    want.lowers[3] = want.uppers[3] = 1.0;
    ExpectSame(w, want, "single");
    const int32_t idx[2] = {1, 4};
    const uint8_t keys[2] = {VnlBndLo, VnlBndUp};
    const double lo[2] = {-1.0, -2.0}, up[2] = {3.0, 4.0};
    // With a count of 2 the list replaces the single branching: position 0 and its free key are
    // ignored, so the expected state leaves position 0 alone. Position 3 keeps its earlier fixing.
    d.ApplyTo(w, 0, VnlBndFr, 0.0, 0.0, 2, idx, keys, lo, up);
    want.keys[1] = VnlBndLo;
    want.lowers[1] = -1.0;
    want.uppers[1] = 3.0;
    want.keys[4] = VnlBndUp;
    want.lowers[4] = -2.0;
    want.uppers[4] = 4.0;
    ExpectSame(w, want, "list");
    // A branching position beyond the rows and columns; in the list form the
    // entries before the bad one are set.
    EXPECT_EQ(CodeOf([&] { d.ApplyTo(w, 5, VnlBndFx, 0.0, 0.0, 0, nullptr, nullptr, nullptr, nullptr); }), 33);
    EXPECT_EQ(CodeOf([&] { d.RevertTo(w, -1, VnlBndFx, 0.0, 0.0, 0, nullptr, nullptr, nullptr, nullptr); }), 33);
    // There are 5 positions, 0 to 4: the first entry is valid and set, the second throws.
    const int32_t bad[2] = {2, 5};
    EXPECT_EQ(CodeOf([&] { d.ApplyTo(w, 0, VnlBndFr, 0.0, 0.0, 2, bad, keys, lo, up); }), 33);
    EXPECT_EQ(w.keys[2], VnlBndLo);
}

TEST_F(NodeDiffTest, CompressionKeepsFirstOldAndLastNewValuesAndShrinksBeyondFivePercent) {
    NodeDiff d(&env, 10, 4);
    d.AddRowBound(5, VnlBndRa, VnlBndRa, 0, 2, 9, 9, 0.5);
    d.AddRowBound(7, VnlBndRa, VnlBndLo, 1, 3, 9, 8, 0.7);
    // Index 5 now has two entries. Merged, it keeps the old side of the first (range key, lower 0)
    // and the new side of this one (fixed key, both bounds 4). The extra value also stays with the
    // first entry, 0.5 rather than 0.9.
    d.AddRowBound(5, VnlBndRa, VnlBndFx, 2, 4, 9, 4, 0.9);
    const int64_t capacity = d.GetRowBounds().Capacity();
    d.Compress(10, 4);
    const BoundDiffList& l = d.GetRowBounds();
    ASSERT_EQ(l.Size(), 2);
    EXPECT_EQ(l.Indices()[0], 5);
    EXPECT_EQ(l.OldKeys()[0], VnlBndRa);
    EXPECT_EQ(l.NewKeys()[0], VnlBndFx);
    EXPECT_EQ(l.OldLowers()[0], 0);
    EXPECT_EQ(l.NewLowers()[0], 4);
    EXPECT_EQ(l.NewUppers()[0], 4);
    EXPECT_EQ(l.Values()[0], 0.5);
    EXPECT_EQ(l.Indices()[1], 7);
    EXPECT_EQ(l.NewLowers()[1], 3);
    // Three entries became two, and 3 x 0.95 = 2.85 is above 2, so the storage is cut to the size.
    EXPECT_EQ(l.Capacity(), 2);
    EXPECT_GT(capacity, 2);
    // Twenty entries, one index twice: nineteen, and 20 x 0.95 is not above
    // 19, so the storage stays.
    NodeDiff e(&env, 4, 30);
    // The last entry returns to index 3, going from 19 to 20. Its first entry went from 3 to 4, so
    // the merged one must read 3 to 20.
    for (int32_t k = 0; k < 20; ++k) e.AddColBound(k == 19 ? 3 : k, VnlBndLo, VnlBndLo, k, k + 1, 0, 0, 0);
    const int64_t before = e.GetColBounds().Capacity();
    e.Compress(4, 30);
    EXPECT_EQ(e.GetColBounds().Size(), 19);
    EXPECT_EQ(e.GetColBounds().Capacity(), before);
    EXPECT_EQ(e.GetColBounds().OldLowers()[3], 3);
    EXPECT_EQ(e.GetColBounds().NewLowers()[3], 20);
    // An entry whose net change is none stays.
    NodeDiff f(&env, 3, 1);
    f.AddRowBound(1, VnlBndLo, VnlBndLo, 0, 2, 0, 0, 0);
    // The lower bound goes 0 to 2 and back to 0; the merged entry runs from 0 to 0.
    f.AddRowBound(1, VnlBndLo, VnlBndLo, 2, 0, 0, 0, 0);
    f.Compress(3, 1);
    ASSERT_EQ(f.GetRowBounds().Size(), 1);
    EXPECT_EQ(f.GetRowBounds().OldLowers()[0], f.GetRowBounds().NewLowers()[0]);
    // An index outside the count is an inconsistency.
    NodeDiff g(&env, 3, 1);
    // With 3 rows the valid indices are 0 to 2.
    g.AddRowBound(3, VnlBndLo, VnlBndLo, 0, 2, 0, 0, 0);
    g.AddRowBound(3, VnlBndLo, VnlBndLo, 0, 2, 0, 0, 0);
    EXPECT_EQ(CodeOf([&] { g.Compress(3, 1); }), 33);
}

TEST_F(NodeDiffTest, StatusesTakeThreeBitsEachInTheirCodes) {
    NodeDiff d(&env, 3, 3);
    for (int32_t k = 1; k <= 12; ++k) {
        d.AddStatus(k, static_cast<int8_t>(k % 6), static_cast<int8_t>((k + 1) % 6));
        EXPECT_EQ(d.GetSolDiff().GetBitCount(), 6 * k);
        // The word count rounds up: five pairs take 30 bits and one word, six take 36 bits and two
        // words.
        EXPECT_EQ(d.GetSolDiff().GetNumWords(), (6 * k + 31) / 32);
    }
    for (int32_t k = 0; k < 12; ++k) {
        // The flag selects the side, false for old and true for new. Entry k was added in round k
        // + 1, hence the shift by one in both expectations.
        EXPECT_EQ(d.GetSolDiff().GetStatus(k, false), (k + 1) % 6);
        EXPECT_EQ(d.GetSolDiff().GetStatus(k, true), (k + 2) % 6);
    }
    // Three bits could hold a 6, but statuses end at 5, so the value is refused rather than
    // stored.
    EXPECT_EQ(CodeOf([&] { d.AddStatus(0, 6, 0); }), 33);
    EXPECT_EQ(CodeOf([&] { d.AddStatus(0, 0, -1); }), 33);
    // The two refused calls must leave no half-written entry behind.
    EXPECT_EQ(d.GetSolDiff().GetNumStatuses(), 12);
}

TEST_F(NodeDiffTest, WeightsAreFlooredBothWays) {
    RecordingWorker w(1, 1, 0);
    w.weights[0] = 0.5;
    NodeDiff d(&env, 1, 1);
    // Applying gives 0.5 - 0.7 = -0.2, which is raised to the floor of 1e-10. Reverting adds 0.7
    // to the floor and not to -0.2, so the original 0.5 is not recovered.
    d.AddWeight(0, 0.7);
    // The branching repeats the bounds column 0 already has, so only the weight matters.
    d.ApplyTo(w, 1, VnlBndRa, 0, 10, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.weights[0], 1e-10);
    d.RevertTo(w, 1, VnlBndRa, 0, 10, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.weights[0], 0.7 + 1e-10);
}

TEST_F(NodeDiffTest, ASlotChangedTwiceEndsOnTheLastIdAndRevertsToTheFirst) {
    RecordingWorker w(1, 1, 2);
    w.slotIds[1] = 11;
    NodeDiff d(&env, 1, 1);
    // Asking for slot changes before one is recorded is an error, not an empty list.
    EXPECT_EQ(CodeOf([&] { d.GetCutSlots(); }), 33);
    d.AddCutSlot(1, 11, 22);
    // Both entries are kept in order. ApplyTo must run forwards to end on 33 and RevertTo
    // backwards to end on 11; a forward revert would finish on 22.
    d.AddCutSlot(1, 22, 33);
    d.ApplyTo(w, 1, VnlBndRa, 0, 10, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.slotIds[1], 33u);
    d.RevertTo(w, 1, VnlBndRa, 0, 10, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(w.slotIds[1], 11u);
}

TEST_F(NodeDiffTest, NodeCutsGoToTheirKindsPoolOnly) {
    NodeDiff d(&env, 2, 3);
    const int32_t idx[2] = {0, 2};
    const double val[2] = {1.0, 2.0};
    // Kinds 1 and 4 are turned down with false instead of an error, and no pool is created for
    // them.
    EXPECT_FALSE(d.AddCut(4, 3, 1, CutMethodMir, 7, VnlBndUp, 0, 1, 2, idx, val));
    EXPECT_FALSE(d.AddCut(4, 3, 4, CutMethodMir, 7, VnlBndUp, 0, 1, 2, idx, val));
    EXPECT_FALSE(d.HasCutPool2());
    EXPECT_FALSE(d.HasCutPool3());
    EXPECT_EQ(CodeOf([&] { d.GetCutPool3(); }), 33);
    EXPECT_TRUE(d.AddCut(4, 3, 3, CutMethodMir, 7, VnlBndUp, 0, 1, 2, idx, val));
    // Pools are created one at a time: a cut of kind 3 leaves the other pool absent.
    EXPECT_FALSE(d.HasCutPool2());
    ASSERT_TRUE(d.HasCutPool3());
    EXPECT_EQ(d.GetCutPool3().GetNumCuts(), 1);
    EXPECT_EQ(d.GetCutPool3().GetCutId(0), 7u);
    // A second, equal cut is kept too: the pool detects no duplicates.
    EXPECT_TRUE(d.AddCut(4, 3, 3, CutMethodMir, 8, VnlBndUp, 0, 1, 2, idx, val));
    EXPECT_EQ(d.GetCutPool3().GetNumCuts(), 2);
    // Adding cuts does not count as activating them, so there are still no activations to return.
    EXPECT_EQ(CodeOf([&] { d.GetCutActivations(); }), 33);
}

TEST_F(NodeDiffTest, RecordsAllocateUnderTheirModulesAndGiveEverythingBack) {
    const MemModule modules[4] = {MemModuleMipTreeNodeDiff, MemModuleMipTreeNodeDiffBound,
                                  MemModuleMipTreeNodeDiffSol, MemModuleMipTreeNodeDiffWei};
    int64_t before[4];
    for (int32_t k = 0; k < 4; ++k) before[k] = Bytes(modules[k]);
    {
        // The inner scope destroys the record before the final reading, which must match the first
        // to the byte.
        NodeDiff d(&env, 3, 3);
        d.AddRowBound(1, VnlBndLo, VnlBndLo, 0, 1, 0, 0, 0);
        d.AddColType(1, VnlVarTypeInt, VnlVarTypeCont);
        d.AddStatus(1, VnlStaLo, VnlStaBa);
        d.AddWeight(1, 0.5);
        for (int32_t k = 0; k < 4; ++k) EXPECT_GT(Bytes(modules[k]), before[k]) << k;
    }
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Bytes(modules[k]), before[k]) << k;
}

TEST(BranchVarTest, GettersOfTheWrongFormFailAndCopiesOwnTheirLists) {
    // The single form: index 3 at value 1.5 goes from the range 0 to 4 to the range 0 to 1, with
    // child bound 7.
    BranchVar single(3, 1.5, VnlBndRa, 0, 4, VnlBndRa, 0, 1, 7.0, 1);
    EXPECT_FALSE(single.HasList());
    EXPECT_EQ(single.GetNewUpper(), 1);
    EXPECT_EQ(single.GetChildBound(), 7.0);
    EXPECT_EQ(CodeOf([&] { single.GetList(); }), 33);
    const int32_t idx[2] = {3, 5};
    const double val[2] = {1.0, 0.0};
    const uint8_t ok[2] = {VnlBndRa, VnlBndRa}, nk[2] = {VnlBndFx, VnlBndFx};
    const double ol[2] = {0, 0}, ou[2] = {1, 1}, nl[2] = {1, 0}, nu[2] = {1, 0};
    // The list form fixes position 3 at 1 and position 5 at 0. The index and direction can still
    // be read, while the getters for a single bound change throw.
    BranchVar list(3, 1.0, 2, idx, val, ok, ol, ou, nk, nl, nu, 2.0, 0);
    EXPECT_TRUE(list.HasList());
    EXPECT_EQ(list.GetIndex(), 3);
    EXPECT_EQ(list.GetDirection(), 0);
    EXPECT_EQ(CodeOf([&] { list.GetNewLower(); }), 33);
    EXPECT_EQ(CodeOf([&] { list.GetOldKey(); }), 33);
    // Once a list is set, neither setter may replace it.
    EXPECT_EQ(CodeOf([&] { list.SetSingle(1, 0, VnlBndRa, 0, 1, VnlBndRa, 0, 0, 0, 1); }), 33);
    EXPECT_EQ(CodeOf([&] { list.SetList(2, idx, val, ok, ol, ou, nk, nl, nu); }), 33);
    BranchVar copy = list;
    // Writing through the copy must leave the source at 0, which fails if the two share one list.
    // The move below then has to carry the changed 9 along.
    copy.list[1].upperAfter = 9;
    EXPECT_EQ(list.GetList()[1].upperAfter, 0);
    BranchVar moved = std::move(copy);
    EXPECT_EQ(moved.GetList()[1].upperAfter, 9);
}

}  // namespace
}  // namespace mipsolver::test
