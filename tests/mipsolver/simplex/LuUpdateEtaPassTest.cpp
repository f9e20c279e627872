// The forward pass over the update etas that visits only the etas a sparse
// vector reaches, against the scan of every eta: the same solves and spikes to
// the last bit along chains of updates, across a refactorisation and a copy
// of the factor, and less work on sparse right-hand sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "LuTestSupport.h"

namespace mipsolver::test {
namespace {

struct EtaPassCase {
    int32_t rows;
    int32_t maxPerColumn;
    uint32_t seed;
    int32_t mode;  // the forced form of the triangular stages, -1 chosen
};

class LuUpdateEtaPass : public ::testing::TestWithParam<EtaPassCase> {};

// The entries of a solve in index order, so that two solves compare exactly.
std::vector<std::pair<int32_t, double>> sorted(const SparseVector<double>& v) {
    std::vector<std::pair<int32_t, double>> items;
    for (int32_t p = 0; p < v.Nnz(); ++p) items.emplace_back(v.Items()[p].index, v.Items()[p].value);
    std::sort(items.begin(), items.end());
    return items;
}

int64_t etaWork(const Lu& lu) {
    return lu.Stats().Counter(LuSlotEnteringColumn, LuGroupLUpd, LuNzTouch + LuTotalOffset).Value();
}

// A factor that scans every update eta, one that visits the reached etas
// only, and one that chooses (and may give the rest of a pass to the scan),
// kept on the same basis.
struct Twins {
    Twins(LuWorld& world, int32_t n, int32_t mode)
        : scan(&world.env, &world.matrix), visit(&world.env, &world.matrix), chosen(&world.env, &world.matrix) {
        for (Lu* lu : all()) {
            lu->Reset(n);
            lu->ForceSolveMode(mode);
        }
        scan.ForceUpdateEtaPass(0);
        visit.ForceUpdateEtaPass(1);
    }
    std::vector<Lu*> all() { return {&scan, &visit, &chosen}; }
    Lu scan;
    Lu visit;
    Lu chosen;
};

// FTRANs of random right-hand sides from one to every entry: both factors
// give the same result to the last bit; returns how many were compared.
int32_t expectSameForwardSolves(Twins& twins, LuWorld& world, int32_t n, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> position(0, n - 1);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    SparseVector<double> rhs(world.env, n, PoolRows, true);
    SparseVector<double> a(world.env, n, PoolRows, true);
    SparseVector<double> b(world.env, n, PoolRows, true);
    SparseVector<double> c(world.env, n, PoolRows, true);
    int32_t compared = 0;
    for (const int32_t entries : {1, 2, 5, 20, 80, n}) {
        rhs.Clear();
        for (int32_t k = 0; k < entries; ++k) {
            const int32_t i = entries == n ? k : position(rng);
            if (rhs.FindValue(i) == 0.0) rhs.Set(i, value(rng));
        }
        twins.scan.Ftran(rhs, a, LuSlotEnteringColumn, 1e-14, nullptr, false);
        twins.visit.Ftran(rhs, b, LuSlotEnteringColumn, 1e-14, nullptr, false);
        twins.chosen.Ftran(rhs, c, LuSlotEnteringColumn, 1e-14, nullptr, false);
        EXPECT_EQ(sorted(a), sorted(b)) << entries << " entries";
        EXPECT_EQ(sorted(a), sorted(c)) << entries << " entries, chosen pass";
        ++compared;
    }
    return compared;
}

// Random replacements through the Forrest-Tomlin update on both factors, the
// entering column's spike compared on the way, forward solves compared every
// tenth update; halfway the visiting factor is replaced by a copy of itself,
// and after the chain both refactorise and go on.
TEST_P(LuUpdateEtaPass, GivesTheScansSolvesAlongUpdateChains) {
    const EtaPassCase c = GetParam();
    std::mt19937 rng(c.seed);
    const int32_t n = c.rows;
    const int32_t columns = 2 * n;
    LuWorld world(n, RandomColumns(n, columns, c.maxPerColumn, rng));
    Twins twins(world, n, c.mode);
    std::vector<int32_t> head = RandomHead(n, columns, 0.5, rng);
    FactorWithRepair(twins.scan, head);
    // Both factorise the same sound head in the same order.
    for (Lu* lu : twins.all()) {
        std::vector<int32_t> same = head;
        ASSERT_EQ(lu->Factor(same.data(), false), 0);
    }

    std::vector<bool> basic(static_cast<size_t>(n + columns), false);
    for (int32_t v : head) basic[v] = true;
    std::uniform_int_distribution<int32_t> variable(0, n + columns - 1);
    SparseVector<double> column(world.env, n, PoolRows, true);
    SparseVector<double> a(world.env, n, PoolRows, true);
    SparseVector<double> b(world.env, n, PoolRows, true);
    SparseVector<double> spikeA(world.env, n, PoolRows, true);
    SparseVector<double> spikeB(world.env, n, PoolRows, true);
    SparseVector<double> third(world.env, n, PoolRows, true);
    SparseVector<double> spikeC(world.env, n, PoolRows, true);
    int32_t compared = 0;
    for (int32_t round = 0; round < 2; ++round) {
        int32_t updates = 0;
        for (int32_t attempt = 0; updates < 120; ++attempt) {
            ASSERT_LT(attempt, 20000) << "too few usable pivots";
            const int32_t entering = variable(rng);
            if (basic[entering]) continue;
            LoadVariable(world.matrix, n, entering, column);
            twins.scan.FtranForUpdate(column, a, spikeA, LuSlotEnteringColumn, 1e-12);
            twins.visit.FtranForUpdate(column, b, spikeB, LuSlotEnteringColumn, 1e-12);
            ASSERT_EQ(sorted(a), sorted(b)) << "entering column after " << updates << " updates";
            ASSERT_EQ(sorted(spikeA), sorted(spikeB)) << "spike after " << updates << " updates";
            twins.chosen.FtranForUpdate(column, third, spikeC, LuSlotEnteringColumn, 1e-12);
            ASSERT_EQ(sorted(a), sorted(third)) << "chosen pass's entering column after " << updates << " updates";
            ASSERT_EQ(sorted(spikeA), sorted(spikeC)) << "chosen pass's spike after " << updates << " updates";
            double largest = 0.0;
            int32_t q = -1;
            for (int32_t p = 0; p < a.Nnz(); ++p) {
                if (std::fabs(a.Items()[p].value) > largest) {
                    largest = std::fabs(a.Items()[p].value);
                    q = a.Items()[p].index;
                }
            }
            if (largest < 1e-3) {
                spikeA.Clear();
                spikeB.Clear();
                spikeC.Clear();
                continue;
            }
            const double alpha = a.FindValue(q);
            const int32_t leaving = twins.scan.GetHeadEntry(q);
            ASSERT_EQ(twins.scan.Update(q, entering, alpha, spikeA, 1e-12), 0);
            ASSERT_EQ(twins.visit.Update(q, entering, alpha, spikeB, 1e-12), 0);
            ASSERT_EQ(twins.chosen.Update(q, entering, alpha, spikeC, 1e-12), 0);
            basic[leaving] = false;
            basic[entering] = true;
            ++updates;
            if (updates % 10 == 0) compared += expectSameForwardSolves(twins, world, n, rng);
            if (updates == 60) {
                Lu copy(&world.env, &world.matrix);
                copy.CopyFrom(twins.visit);
                twins.visit.CopyFrom(copy);
                twins.visit.ForceUpdateEtaPass(1);
                compared += expectSameForwardSolves(twins, world, n, rng);
            }
        }
        std::vector<int32_t> again(twins.scan.GetHead(), twins.scan.GetHead() + n);
        for (Lu* lu : twins.all()) {
            std::vector<int32_t> same = again;
            ASSERT_EQ(lu->Factor(same.data(), false), 0);
        }
    }
    EXPECT_GT(compared, 60);
    EXPECT_TRUE(twins.visit.IsBitmapClear());
    EXPECT_TRUE(RowZeroPoolsClean(world.env, n));
}

std::string etaPassCaseName(const ::testing::TestParamInfo<EtaPassCase>& info) {
    static const char* kModes[] = {"Dfs", "Sort", "SemiSparse", "Dense"};
    return "n" + std::to_string(info.param.rows) + "_s" + std::to_string(info.param.seed) + "_" +
           (info.param.mode < 0 ? "Chosen" : kModes[info.param.mode]);
}

const EtaPassCase kEtaPassCases[] = {
    {80, 3, 21, -1}, {400, 4, 22, -1}, {400, 4, 22, LuModeDfs}, {400, 6, 23, LuModeDense}, {1500, 5, 24, -1},
};

INSTANTIATE_TEST_SUITE_P(RandomBases, LuUpdateEtaPass, ::testing::ValuesIn(kEtaPassCases), etaPassCaseName);

// Unit right-hand sides on a factor with a hundred update etas: visiting the
// reached etas does a small part of the scan's work, and so does the choice
// left to the factor; a dense right-hand side is left to the scan.
TEST(LuUpdateEtaPassWork, SparseRightHandSidesVisitFewEtas) {
    std::mt19937 rng(31);
    const int32_t n = 1000;
    const int32_t columns = 2 * n;
    LuWorld world(n, RandomColumns(n, columns, 4, rng));
    Lu scan(&world.env, &world.matrix);
    Lu visit(&world.env, &world.matrix);
    Lu chosen(&world.env, &world.matrix);
    for (Lu* lu : {&scan, &visit, &chosen}) lu->Reset(n);
    std::vector<int32_t> head = RandomHead(n, columns, 0.6, rng);
    FactorWithRepair(scan, head);
    for (Lu* lu : {&scan, &visit, &chosen}) {
        std::vector<int32_t> same = head;
        ASSERT_EQ(lu->Factor(same.data(), false), 0);
    }
    scan.ForceUpdateEtaPass(0);
    visit.ForceUpdateEtaPass(1);

    std::vector<bool> basic(static_cast<size_t>(n + columns), false);
    for (int32_t v : head) basic[v] = true;
    std::uniform_int_distribution<int32_t> variable(n, n + columns - 1);
    SparseVector<double> column(world.env, n, PoolRows, true);
    SparseVector<double> result(world.env, n, PoolRows, true);
    SparseVector<double> spike(world.env, n, PoolRows, true);
    for (int32_t updates = 0, attempt = 0; updates < 100; ++attempt) {
        ASSERT_LT(attempt, 20000);
        const int32_t entering = variable(rng);
        if (basic[entering]) continue;
        LoadVariable(world.matrix, n, entering, column);
        int32_t q = -1;
        double alpha = 0.0;
        int32_t leaving = -1;
        for (Lu* lu : {&scan, &visit, &chosen}) {
            lu->FtranForUpdate(column, result, spike, LuSlotUpdate, 1e-12);
            if (lu == &scan) {
                for (int32_t p = 0; p < result.Nnz(); ++p)
                    if (std::fabs(result.Items()[p].value) > std::fabs(alpha)) {
                        alpha = result.Items()[p].value;
                        q = result.Items()[p].index;
                    }
                if (std::fabs(alpha) < 1e-3) break;
                leaving = scan.GetHeadEntry(q);
            }
            ASSERT_EQ(lu->Update(q, entering, alpha, spike, 1e-12), 0);
        }
        spike.Clear();
        if (std::fabs(alpha) < 1e-3) continue;
        basic[leaving] = false;
        basic[entering] = true;
        ++updates;
    }
    ASSERT_EQ(scan.GetUpdateCount(), 100);
    ASSERT_EQ(chosen.GetUpdateCount(), 100);

    SparseVector<double> rhs(world.env, n, PoolRows, true);
    const int64_t before[3] = {etaWork(scan), etaWork(visit), etaWork(chosen)};
    for (int32_t i = 0; i < n; i += 10) {
        rhs.Clear();
        rhs.Set(i, 1.0);
        for (Lu* lu : {&scan, &visit, &chosen}) lu->Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
    }
    const int64_t scanWork = etaWork(scan) - before[0];
    EXPECT_GT(scanWork, 0);
    EXPECT_LT(10 * (etaWork(visit) - before[1]), scanWork);
    EXPECT_LT(10 * (etaWork(chosen) - before[2]), scanWork);

    // Every entry set: the factor's choice scans.
    rhs.Clear();
    for (int32_t i = 0; i < n; ++i) rhs.Set(i, 1.0 + i % 7);
    const int64_t scanBefore = etaWork(scan), chosenBefore = etaWork(chosen);
    scan.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
    chosen.Ftran(rhs, result, LuSlotEnteringColumn, 1e-14, nullptr, false);
    EXPECT_EQ(etaWork(chosen) - chosenBefore, etaWork(scan) - scanBefore);
}

}  // namespace
}  // namespace mipsolver::test
