// Random sequences of bound changes, type changes, fixings, unfixings, row
// activations, resets and rebuilds on random problems: after every step the
// data a DomainProp keeps equals the definitions computed in the test and a
// recomputation by its own rebuilds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../logics/LogicsTestSupport.h"
#include "DomainPropWorld.h"
#include "mip/logics/Logics.h"

namespace mipsolver::test {
namespace {

using A = DomainPropTestAccess;

// Applies one random step to the object (and sometimes to the owner's data);
// returns its name for the failure message.
std::string randomStep(std::mt19937& rng, DomainPropWorld& w, const Problem& p) {
    DomainProp& d = *w.dp;
    // R and C show the object's working values, not the owner's, so a step builds on what the
    // earlier steps left behind.
    const RowColData& R = *d.GetRowData();
    const RowColData& C = *d.GetColumnData();
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    const double draw = u01(rng);
    // Mostly recorded changes; now and then a mirrored one (queue 0).
    const bool queue = u01(rng) < 0.85;
    // With rows and columns present, the shares are 55% column bounds, 20% row bounds, 13% types,
    // 4% resets, 3% hand-overs, 2% rebuilds and 3% queue round trips. An empty side passes its
    // share down the chain: with n = 0 and m = 0 a draw of 0.3 falls through to the reset.
    if (p.n > 0 && draw < 0.55) {
        const int32_t j = static_cast<int32_t>(rng() % p.n);
        const uint8_t type = C.GetTypes()[j];
        uint8_t key;
        double lo, up;
        const double kind = u01(rng);
        if (kind < 0.35) {
            // Fix at a value inside the current domain where it has one.
            key = VnlBndFx;
            // Takes the lower bound if there is one, else the upper bound, else 0. The next line
            // moves half of the fixings to the upper bound where one exists, so a column in [1, 5]
            // is fixed at 1 or at 5.
            lo = HasLowerBound(C.GetBoundKeys()[j]) ? C.GetLowerBounds()[j]
                                                    : (HasUpperBound(C.GetBoundKeys()[j]) ? C.GetUpperBounds()[j] : 0.0);
            if (rng() % 2 && HasUpperBound(C.GetBoundKeys()[j])) lo = C.GetUpperBounds()[j];
            up = lo;
        } else {
            // key, lo and up get their values from this call. It is given the column's type but
            // not its present bounds, so the new domain is not tied to the old one and can release
            // a column fixed earlier.
            randomDomain(rng, type, key, lo, up, type != VnlVarTypeBin);
        }
        // The same change goes in by either of two entries: ChangeBound is handed the old key and
        // bounds, SetBound only the new ones. Both number the rows first, so column j sits at
        // position m + j.
        if (rng() % 2)
            d.ChangeBound(p.m + j, C.GetBoundKeys()[j], C.GetLowerBounds()[j], C.GetUpperBounds()[j], key, lo, up,
                          queue, true);
        else
            d.SetBound(p.m + j, key, lo, up, queue, true);
        return "column bound " + std::to_string(j) + " key " + std::to_string(key);
    }
    // Without columns this branch also receives the draws below 0.55.
    if (p.m > 0 && draw < 0.75) {
        const int32_t i = static_cast<int32_t>(rng() % p.m);
        uint8_t key;
        double lo, up;
        randomDomain(rng, VnlVarTypeCont, key, lo, up, true);
        d.ChangeBound(i, R.GetBoundKeys()[i], R.GetLowerBounds()[i], R.GetUpperBounds()[i], key, lo, up, queue, true);
        return "row bound " + std::to_string(i) + " key " + std::to_string(key);
    }
    if (p.n > 0 && draw < 0.88) {
        const int32_t j = static_cast<int32_t>(rng() % p.n);
        // Draws one of the codes 0 to 4 and leaves the bounds alone, so a column may get a type
        // that its present bounds were not drawn for. The last argument of the calls is random
        // too, so both values of that flag are exercised.
        const uint8_t type = static_cast<uint8_t>(rng() % 5);
        if (rng() % 2)
            d.ChangeType(p.m + j, C.GetTypes()[j], type, rng() % 2);
        else
            d.SetType(p.m + j, type, rng() % 2);
        return "column type " + std::to_string(j) + " to " + std::to_string(type);
    }
    // The reset goes to the owner's present data. After a hand-over that means the values adopted
    // then, not those the problem was loaded with.
    if (draw < 0.92) {
        d.ResetToSource(true);
        return "reset to source";
    }
    if (draw < 0.95) {
        // A hand-over: the owner takes the working values.
        w.AdoptWorking();
        return "hand-over";
    }
    if (draw < 0.97) {
        d.RebuildAndQueueAll();
        return "rebuild";
    }
    // Nothing happens between the two calls, so the restored queues are the ones just saved, and
    // the checks after the step must still find all kept data consistent.
    d.SaveQueues();
    d.RestoreQueues();
    return "queues saved and restored";
}

// The exports hold exactly the changed entries whose working values differ
// from the owner's.
std::string exportMismatch(const DomainProp& d, DomainPropWorld& w) {
    // A bound counts only where the key has one: key Lo with lower -3 agrees with another Lo at -3
    // whatever the two upper values are. Reading the key from one side is enough, since unequal
    // keys have already decided the result.
    const auto differs = [](const RowColData& a, const RowColData& b, int32_t k) {
        const uint8_t key = a.GetBoundKeys()[k];
        return a.GetTypes()[k] != b.GetTypes()[k] || key != b.GetBoundKeys()[k] ||
               (HasLowerBound(key) && a.GetLowerBounds()[k] != b.GetLowerBounds()[k]) ||
               (HasUpperBound(key) && a.GetUpperBounds()[k] != b.GetUpperBounds()[k]);
    };
    for (int side = 0; side < 2; ++side) {
        const bool rows = side == 0;
        const int32_t count = rows ? d.GetNumRows() : d.GetNumCols();
        // The extra slot keeps the arrays non-empty when a side has no rows or no columns.
        std::vector<int32_t> idx(count + 1);
        std::vector<uint8_t> types(count + 1), keys(count + 1);
        std::vector<double> lows(count + 1), ups(count + 1);
        const int32_t got = rows ? d.GetPropagatedRows(idx.data(), types.data(), keys.data(), lows.data(), ups.data())
                                 : d.GetPropagatedColumns(idx.data(), types.data(), keys.data(), lows.data(), ups.data());
        const IntIndexList& changed = rows ? A::changedRows(d) : A::changedCols(d);
        const RowColData& working = rows ? *d.GetRowData() : *d.GetColumnData();
        const RowColData& owner = rows ? w.rows : w.cols;
        int32_t expected = 0;
        // The export must follow the order of the changed list, and expected doubles as the next
        // export slot to check. If the list is 1, 2, 0 and entry 1 went back to the owner's value,
        // the export has to read 2, 0.
        for (int32_t p = 0; p < changed.Nnz(); ++p) {
            const int32_t k = changed.Items()[p];
            if (!differs(working, owner, k)) continue;
            // The count is tested first, so a slot the export did not fill is never compared.
            if (expected >= got || idx[expected] != k || keys[expected] != working.GetBoundKeys()[k])
                return std::string(rows ? "row" : "column") + " export differs at " + std::to_string(k);
            ++expected;
        }
        // An export that is too short already fails inside the loop; this catches one with surplus
        // entries at the end.
        if (expected != got) return "export count";
    }
    return {};
}

// Covers the seeds from first up to, but not including, first + count.
struct SeedRange {
    int32_t first;
    int32_t count;
};

class DomainPropRandomTest : public ::testing::TestWithParam<SeedRange> {};

TEST_P(DomainPropRandomTest, EveryStepMatchesTheDefinitionsAndTheRebuilds) {
    for (int32_t seed = GetParam().first; seed < GetParam().first + GetParam().count; ++seed) {
        // A fresh generator for each seed makes a failure repeatable from the seed in its message,
        // whatever ran before.
        std::mt19937 rng(static_cast<uint32_t>(seed));
        // m is 0 to 8 and n is 0 to 10, so problems without rows or without columns occur, which
        // is why randomStep tests both sizes before taking a remainder by them.
        const int32_t m = static_cast<int32_t>(rng() % 9);
        const int32_t n = static_cast<int32_t>(rng() % 11);
        const double density = std::uniform_real_distribution<double>(0.2, 0.8)(rng);
        const Problem p = RandomProblem(rng, m, n, density);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        std::string where = "after loading";
        // Step 0 changes nothing and checks the freshly loaded object; 80 random steps follow.
        for (int32_t step = 0; step <= 80; ++step) {
            if (step > 0) where = randomStep(rng, w, p);
            const std::string bad = Mismatch(d, p, w);
            ASSERT_EQ(bad, "") << "seed " << seed << " step " << step << " (" << where << ")";
            const DomainPropDrift drift = d.MeasureDrift();
            ASSERT_EQ(drift.mismatches, 0) << "seed " << seed << " step " << step << " (" << where << "): "
                                           << drift.firstQuantity << " " << drift.firstIndex;
            // Sums that are updated step by step collect rounding errors, so they get a tolerance,
            // while the mismatch count above must be exactly zero.
            ASSERT_LE(drift.largestSumDrift, 1e-9) << "seed " << seed << " step " << step;
            // The comparison leaves the object as it found it.
            ASSERT_EQ(Mismatch(d, p, w), "") << "seed " << seed << " step " << step << " after MeasureDrift";
            ASSERT_EQ(exportMismatch(d, w), "") << "seed " << seed << " step " << step << " (" << where << ")";
        }
    }
}

// The four blocks join without overlap and cover seeds 0 to 2999; each is a test of its own that
// can be run alone.
INSTANTIATE_TEST_SUITE_P(Seeds, DomainPropRandomTest,
                         ::testing::Values(SeedRange{0, 750}, SeedRange{750, 750}, SeedRange{1500, 750},
                                           SeedRange{2250, 750}));

// Rows of hundreds of entries: fixings, unfixings and row activations find
// their entries through the entry offset maps, which every exchange of the
// steps keeps; after every step the object still equals the definitions and
// the maps still agree with both matrices (a map that went wrong would be
// dropped for the walks, which this catches too).
TEST(DomainPropLongRowsRandomTest, TheEntryOffsetsFollowEveryStep) {
    for (int32_t seed = 0; seed < 12; ++seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed));
        const int32_t m = 2 + static_cast<int32_t>(rng() % 5);
        const int32_t n = 150 + static_cast<int32_t>(rng() % 150);
        const double density = std::uniform_real_distribution<double>(0.5, 0.9)(rng);
        const Problem p = RandomProblem(rng, m, n, density);
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        std::string where = "after loading";
        bool built = false;
        for (int32_t step = 0; step <= 400; ++step) {
            if (step > 0) where = randomStep(rng, w, p);
            ASSERT_EQ(Mismatch(d, p, w), "") << "seed " << seed << " step " << step << " (" << where << ")";
            // An empty text means that the maps exist and agree with the matrices. Before the
            // first build a non-empty one is accepted; once built is set, it fails the test.
            const std::string offsets = A::EntryOffsetMismatch(d);
            // Built at the first long walk, then kept.
            if (built || offsets.empty()) {
                ASSERT_EQ(offsets, "") << "seed " << seed << " step " << step << " (" << where << ")";
                built = true;
            }
        }
        // Without this check, a seed whose maps were never built would pass without having tested
        // them.
        EXPECT_TRUE(built) << "seed " << seed;
    }
}

// The fixed counts of every cover of a store that follows the object's
// fixings, against those of a store that counts the fixed binaries of the
// object's columns from scratch.
std::string logicsMismatch(Logics& kept, const std::vector<std::vector<Lit>>& covers,
                           const std::vector<int32_t>& capacities, const DomainProp& d, Env& env) {
    Logics exact(&env, d.GetNumRows(), d.GetNumCols());
    // The covers go in by the same order as in the kept store, so that slot c means the same cover
    // in both.
    for (size_t c = 0; c < covers.size(); ++c) addCover(exact.GetCoverGraph(), covers[c], capacities[c]);
    exact.RemoveFixedColumns(*d.GetColumnData(), false);
    const CoverList& a = kept.GetCoverGraph().GetCovers();
    const CoverList& b = exact.GetCoverGraph().GetCovers();
    if (a.size() != b.size()) return "cover count";
    for (size_t c = 0; c < a.size(); ++c) {
        // A slot can be empty. Both stores must agree on that before the counts are read through
        // it.
        if (!a[c] != !b[c]) return "cover slots";
        if (!a[c]) continue;
        if (a[c]->GetNumFixedOne() != b[c]->GetNumFixedOne() || a[c]->GetNumFixedZero() != b[c]->GetNumFixedZero())
            return "fixed counts of cover " + std::to_string(c);
    }
    if (kept.GetCoverGraph().GetTightCovers() != exact.GetCoverGraph().GetTightCovers()) return "tight covers";
    if (kept.GetCoverGraph().GetViolatedCovers() != exact.GetCoverGraph().GetViolatedCovers())
        return "violated covers";
    return {};
}

TEST(DomainPropLogicsRandomTest, TheStoresCountEveryFixingOfABinary) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 rng(seed);
        const int32_t m = 1 + static_cast<int32_t>(rng() % 4);
        const int32_t n = 2 + static_cast<int32_t>(rng() % 9);
        // Only the matrix and the row data of this problem are used as drawn; the loop below
        // replaces every column's type and bounds.
        Problem p = RandomProblem(rng, m, n, 0.5);
        // Binaries throughout, but for a few integers.
        for (int32_t j = 0; j < n; ++j) {
            const bool binary = rng() % 4 != 0;
            p.colType[j] = binary ? VnlVarTypeBin : VnlVarTypeInt;
            p.colKey[j] = VnlBndRa;
            p.colLo[j] = 0;
            p.colUp[j] = binary ? 1 : 3;
        }
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        std::vector<std::vector<Lit>> covers;
        std::vector<int32_t> capacities;
        for (int c = 0; c < 3; ++c) {
            std::vector<Lit> lits;
            for (int32_t j = 0; j < n; ++j)
                if (p.colType[j] == VnlVarTypeBin && rng() % 2) lits.push_back({m + j, rng() % 3 != 0});
            // Also keeps the next remainder valid, since a single literal would make its divisor
            // 0. The capacity ends between 1 and size - 1: four literals give 1, 2 or 3.
            if (lits.size() < 2) continue;
            covers.push_back(lits);
            capacities.push_back(1 + static_cast<int32_t>(rng() % (lits.size() - 1)));
        }
        Logics store(&w.env, m, n);
        for (size_t c = 0; c < covers.size(); ++c) addCover(store.GetCoverGraph(), covers[c], capacities[c]);
        d.SetLogics(&store, rng() % 2 == 0);
        // The switch is off in a new object, so attaching the store is not enough.
        d.SetUseLogics(true);
        for (int32_t step = 0; step < 60; ++step) {
            const int32_t j = static_cast<int32_t>(rng() % n);
            const uint8_t top = p.colType[j] == VnlVarTypeBin ? 1 : 3;
            const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            std::string what;
            if (draw < 0.5) {
                // v runs from 0 to top inclusive. A column that is already fixed may be fixed
                // again at another value, so a binary can go from 0 to 1 directly and its covers
                // must move it from one count to the other.
                const double v = static_cast<double>(rng() % (top + 1));
                d.SetBound(m + j, VnlBndFx, v, v, rng() % 4 != 0, true);
                what = "fix";
            } else if (draw < 0.85) {
                d.SetBound(m + j, VnlBndRa, 0, top, true, true);
                what = "unfix";
            } else {
                // No hand-over happens in this test, so the reset returns to the loaded ranges and
                // can release several fixings at once. Column j plays no part in it, though the
                // failure message names it.
                d.ResetToSource(true);
                what = "reset";
            }
            ASSERT_EQ(logicsMismatch(store, covers, capacities, d, w.env), "")
                << "seed " << seed << " step " << step << " (" << what << " " << j << ")";
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
