// Gomory cuts: for a fractional integer variable basic in the node LP, the
// row of the basis inverse at its basis position weights the LP rows into a
// tableau row; it yields a Gomory mixed-integer and a mixed-integer rounding
// cut (the better one is offered) and a Chvátal-Gomory and a strengthened
// Chvátal-Gomory cut (the strengthened one is offered). Variables are tried
// by a score that learns from their earlier success.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "cuts/Cuts.h"
#include "cuts/TableauCutWorker.h"
#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "numeric/LcgRandom.h"
#include "numeric/Numeric.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {

namespace {

// A variable whose tableau rows gave nothing is tried again after this many
// skips, or while it has been tried fewer than kFreeTries times or succeeded
// in more than kSuccessRate of its tries.
constexpr int32_t kSkipLimit = 10;
constexpr int32_t kFreeTries = 3;
constexpr double kSuccessRate = 0.1;
// Share of picks by random rank rather than by score, for diversity.
constexpr double kRandomPick = 0.1;
constexpr double kMinEdgeWeight = 1e-8;

std::unique_ptr<SparseVector<double>> makeMultipliers(Env& env, int32_t capacity) {
    const MemPools* pools = env.GetMemory();
    const bool pooled = pools && pools->GetDimension(PoolRowsAndColumns) >= static_cast<uint64_t>(capacity);
    return std::make_unique<SparseVector<double>>(env, capacity, PoolRowsAndColumns, pooled);
}

// The state of the Gomory separator of one tree worker: success history per
// position and the derivation workspace.
class GomorySeparator : public SeparatorState {
public:
    explicit GomorySeparator(TableauCutWorker& worker)
        : worker_(worker),
          skip_(MemStl<int32_t>(&worker.GetEnv().GetMemory()->Manager(), MemModuleMipCuts)),
          tried_(MemStl<int32_t>(&worker.GetEnv().GetMemory()->Manager(), MemModuleMipCuts)),
          success_(MemStl<int32_t>(&worker.GetEnv().GetMemory()->Manager(), MemModuleMipCuts)),
          scratch_(MemStl<IdxPair<double>>(&worker.GetEnv().GetMemory()->Manager(), MemModuleMipCuts)) {
        ensureCapacity();
    }

    // The counters cover every position, and the multiplier vectors every
    // LP row, as the node LP grows.
    void ensureCapacity() {
        const auto positions = static_cast<size_t>(worker_.GetNumPositions());
        if (skip_.size() < positions) {
            skip_.resize(positions, 0);
            tried_.resize(positions, 0);
            success_.resize(positions, 0);
        }
        const int32_t rows = std::max(worker_.GetNumPositions(), worker_.GetNumLpRows());
        if (!multipliers0_ || multipliers0_->Capacity() < rows) {
            cuts_.reset();
            multipliers1_.reset();
            multipliers0_.reset();
            multipliers0_ = makeMultipliers(worker_.GetEnv(), rows);
            multipliers1_ = makeMultipliers(worker_.GetEnv(), rows);
            cuts_ = std::make_unique<Cuts>(worker_, *multipliers0_, *multipliers1_);
        }
    }

    TableauCutWorker& worker_;
    MemVector<int32_t> skip_;
    MemVector<int32_t> tried_;
    MemVector<int32_t> success_;
    MemVector<IdxPair<double>> scratch_;
    std::unique_ptr<SparseVector<double>> multipliers0_;
    std::unique_ptr<SparseVector<double>> multipliers1_;
    std::unique_ptr<Cuts> cuts_;
};

void toProblemRows(const TableauCutWorker& worker, SparseVector<double>& multipliers, MemVector<IdxPair<double>>& scratch) {
    const int32_t* lpToRow = worker.GetLpToRowMap();
    const int32_t m = worker.GetNumRows();
    scratch.clear();
    for (int32_t q = 0; q < multipliers.Nnz(); ++q) {
        const IdxPair<double> e = multipliers.Items()[q];
        const int32_t r = lpToRow[e.index];
        if (r >= 0 && r < m) scratch.push_back({r, e.value});
    }
    multipliers.Clear();
    for (const IdxPair<double>& e : scratch) multipliers.Set(e.index, e.value);
}

struct FamilyLimits {
    int64_t rounds;
    int64_t roundLimit;
    int64_t cutLimit;
    int64_t lengthLimit;
};

FamilyLimits familyLimits(const TableauCutWorker& worker, int32_t method, bool root, int64_t fractionals) {
    FamilyLimits f;
    f.rounds = worker.GetSepRounds(method);
    f.roundLimit = worker.GetSepIntSetting(method, root ? 0 : 5);
    const int64_t perFractional =
        saturateToInt64(worker.GetSepDbSetting(method, root ? 0 : 1) * static_cast<double>(fractionals));
    f.cutLimit = std::min<int64_t>(worker.GetSepIntSetting(method, root ? 3 : 8), std::max<int64_t>(5, perFractional));
    f.lengthLimit = worker.GetSepIntSetting(method, root ? 4 : 9);
    return f;
}

int32_t separate(TableauCutWorker& worker, int32_t effort, int32_t budget, int32_t& cutsFound,
                 int32_t& otherProgress) {
    const bool gomoryOn = worker.GetIntParameter(VnlPrmIntMipGomoryCuts) != 0;
    const bool fractionalOn = worker.GetIntParameter(VnlPrmIntMipGomoryFractionalCuts) != 0;
    const bool root = worker.IsAtRoot();
    const int64_t fractionals = worker.GetFractionalCount();
    const FamilyLimits g = familyLimits(worker, TableauCutGomory, root, fractionals);
    const FamilyLimits f = familyLimits(worker, TableauCutGfc, root, fractionals);

    // Combined limits; with only the fractional family on, its own values.
    const bool onlyFractional = !gomoryOn && fractionalOn;
    const int32_t settingsFamily = onlyFractional ? TableauCutGfc : TableauCutGomory;
    int64_t length = onlyFractional ? f.lengthLimit : std::min(g.lengthLimit, f.lengthLimit);
    int64_t cutLimit = onlyFractional ? f.cutLimit : std::max(g.cutLimit, f.cutLimit);
    const int64_t roundLimit = onlyFractional ? f.roundLimit : std::max(g.roundLimit, f.roundLimit);
    cutLimit = std::min<int64_t>(cutLimit, budget);
    const bool localAllowed =
        worker.GetSepIntSetting(TableauCutGomory, 12) > 0 || worker.GetSepIntSetting(TableauCutGfc, 12) > 0;

    const bool cutsOn = root ? worker.GetIntParameter(VnlPrmIntMipCuts) != 0
                             : worker.GetIntParameter(VnlPrmIntMipLocalNodeCuts) != 0;
    const bool gomoryRuns = gomoryOn && g.rounds < g.roundLimit;
    const bool fractionalRuns = fractionalOn && f.rounds < f.roundLimit;
    if (effort <= 0 || std::max(g.rounds, f.rounds) >= roundLimit || cutLimit <= 0 || !cutsOn ||
        !(gomoryRuns || fractionalRuns))
        return 0;

    worker.StartCutClock();
    SeparatorState* held = worker.GetSeparator(TableauCutGomory);
    GomorySeparator* state = dynamic_cast<GomorySeparator*>(held);
    if (held && !state) ThrowInternalError();
    if (!state) {
        auto created = std::make_unique<GomorySeparator>(worker);
        GomorySeparator* stored = created.get();
        worker.SetSeparator(TableauCutGomory, std::move(created));
        if (worker.GetSeparator(TableauCutGomory) != stored) ThrowInternalError();
        state = stored;
    }
    state->ensureCapacity();
    Env& env = worker.GetEnv();
    LcgRandom& random = env.GetRandom();

    if (!worker.IsDualStartValid()) {
        worker.SolveNodeLp();
        worker.CollectFractionals();
        // An LP that ended without a basis has no tableau to read.
        if (!worker.IsDualStartValid()) {
            worker.StopCutClock();
            return 0;
        }
    }
    const int32_t count = worker.GetFracCount();
    const int32_t* positions = worker.GetFracVars();
    const int32_t* basisPositions = worker.GetFracLpPositions();
    const double* parts = worker.GetFracParts();
    const double* scores = worker.GetFracScores();
    const double smallestFraction = worker.GetSepDbSetting(settingsFamily, 5);

    // Heap ids are candidate numbers, blocks of the rows-and-columns pools.
    if (env.GetMemory()->GetDimension(PoolRowsAndColumns) < static_cast<uint64_t>(count)) ThrowInternalError();
    BinaryHeap<int32_t> byRank(env, PoolRowsAndColumns);
    BinaryHeap<double> byScore(env, PoolRowsAndColumns);
    byRank.Allocate();
    byScore.Allocate();
    int32_t* skip = state->skip_.data();
    int32_t* tried = state->tried_.data();
    int32_t* success = state->success_.data();
    for (int32_t c = 0; c < count; ++c) {
        const int32_t p = positions[c];
        const double fraction = std::min(parts[c], 1.0 - parts[c]);
        if (!(fraction > smallestFraction)) {
            ++skip[p];
            continue;
        }
        const double rate = static_cast<double>(success[p]) / (tried[p] + 1);
        if (tried[p] < kFreeTries || skip[p] > kSkipLimit || rate > kSuccessRate) {
            skip[p] = 0;
            byRank.PushMin(c, worker.GetRandomRank(p));
            const double r = random.NextDouble();
            byScore.PushMax(c, (0.1 * r + 1.0) * scores[c] * (rate + 1.0));
        } else {
            ++skip[p];
        }
    }

    Cuts& cuts = *state->cuts_;
    cuts.SetIntSetting(Cuts::IntNodeLp, localAllowed ? 1 : 0);
    cuts.SetIntSetting(Cuts::IntVariableBounds, 1);
    cuts.SetIntSetting(Cuts::IntMaxLength, saturateToInt32(static_cast<double>(length)));
    cuts.SetDbSetting(Cuts::DbRelaxTolerance, 1e-12);
    cuts.SetDbSetting(Cuts::DbFailTolerance, 1e-10);
    cuts.SetDbSetting(Cuts::DbMaxCoefficient, worker.GetSepDbSetting(settingsFamily, 2));
    cuts.SetDbSetting(Cuts::DbMinCoefficient, worker.GetSepDbSetting(settingsFamily, 3));
    cuts.SetDbSetting(Cuts::DbMaxFraction, worker.GetSepDbSetting(settingsFamily, 4));
    cuts.SetDbSetting(Cuts::DbMinFraction, worker.GetSepDbSetting(settingsFamily, 5));
    SparseVector<double>& mult0 = *state->multipliers0_;
    SparseVector<double>& mult1 = *state->multipliers1_;
    double* edgeWeights = worker.GetEdgeWeights();

    int64_t added = 0;
    int32_t boundChanges = 0;
    // Offers slot k: a stored cut or a bound change counts as a success of
    // the position.
    auto offer = [&](int32_t k, int32_t method, int32_t p) {
        uint8_t sense;
        double lower, upper;
        cuts.GetRowSides(k, sense, lower, upper);
        int32_t changed = 0;
        const int32_t result =
            worker.OfferCut(method, cuts.GetRow(k), sense, lower, upper, localAllowed, cuts.IsLocal(k), changed);
        // The offer may have tightened bounds that the next derivations read.
        cuts.ForgetBoundChoices();
        boundChanges += changed;
        if (result == 2) ++added;
        if (result == 1) ++boundChanges;
        if (result == 1 || result == 2) ++success[p];
    };

    while (!byRank.Empty() && added < cutLimit) {
        // A bound that an offered cut tightened drops the LP's basis: the
        // remaining candidates' rows would be read from a factor that no
        // longer exists (or belongs to another basis).
        if (!worker.IsDualStartValid()) break;
        int32_t c;
        if (random.NextDouble() < kRandomPick) {
            c = byRank.PopMin();
            byScore.RemoveMax(c);
        } else {
            c = byScore.PopMax();
            byRank.RemoveMin(c);
        }
        const int32_t p = positions[c];
        cuts.Reset();
        mult0.Clear();
        mult1.Clear();
        worker.ComputeBasisInverseRow(basisPositions[c], mult0);
        ++tried[p];
        // On the global problem the multipliers weight problem rows: LP rows
        // are renumbered and cut rows have no place.
        if (!localAllowed) toProblemRows(worker, mult0, state->scratch_);
        if (edgeWeights) edgeWeights[basisPositions[c]] = std::max(kMinEdgeWeight, mult0.SquaredNorm());
        mult1.CopyFrom(mult0, 0.0);

        if (gomoryRuns) {
            cuts.BuildBaseRow(Cuts::SlotBase);
            for (int32_t pass = 0; pass < 2; ++pass) {
                if (cuts.GetStatus(Cuts::SlotBase) != Cuts::StatusUsable) break;
                if (pass == 1 && !cuts.CanRetry(Cuts::SlotGmi)) break;
                cuts.DeriveCut(Cuts::SlotMir, pass == 1, 1.0);
                cuts.DeriveCut(Cuts::SlotGmi, pass == 1, 1.0);
                const bool gmi = cuts.GetStatus(Cuts::SlotGmi) == Cuts::StatusUsable;
                const bool mir = cuts.GetStatus(Cuts::SlotMir) == Cuts::StatusUsable;
                int32_t chosen = -1;
                if (gmi && (!mir || cuts.GetStatistic(Cuts::SlotGmi, Cuts::StatScore) >
                                        cuts.GetStatistic(Cuts::SlotMir, Cuts::StatScore)))
                    chosen = Cuts::SlotGmi;
                else if (mir)
                    chosen = Cuts::SlotMir;
                if (chosen < 0) continue;
                cuts.TightenBoundsFromSlot(chosen == Cuts::SlotGmi ? Cuts::SlotMir : Cuts::SlotGmi, boundChanges);
                offer(chosen, TableauCutGomory, p);
            }
        }
        if (fractionalRuns) {
            cuts.BuildBaseRow(Cuts::SlotFractionalBase);
            for (int32_t pass = 0; pass < 2; ++pass) {
                if (cuts.GetStatus(Cuts::SlotFractionalBase) != Cuts::StatusUsable) break;
                if (pass == 1 && !cuts.CanRetry(Cuts::SlotCg)) break;
                cuts.DeriveCut(Cuts::SlotCg, pass == 1, 1.0);
                cuts.DeriveCut(Cuts::SlotStrongCg, pass == 1, 1.0);
                cuts.TightenBoundsFromSlot(Cuts::SlotCg, boundChanges);
                if (cuts.GetStatus(Cuts::SlotStrongCg) == Cuts::StatusUsable) offer(Cuts::SlotStrongCg, TableauCutGfc, p);
            }
        }
    }
    byRank.Destroy();
    byScore.Destroy();

    if (gomoryRuns) worker.AddSepRound(TableauCutGomory);
    if (fractionalRuns) worker.AddSepRound(TableauCutGfc);
    cutsFound += static_cast<int32_t>(added);
    otherProgress += boundChanges;
    worker.StopCutClock();
    if (added > 0) return 2;
    return boundChanges > 0 ? 1 : 0;
}

}  // namespace

int32_t SeparateGomoryCuts(TableauCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t budget,
                           int32_t& cutsFound, int32_t& otherProgress) {
    try {
        return separate(worker, effort, budget, cutsFound, otherProgress);
    } catch (const Exc&) {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(2);
    } catch (...) {
        ThrowInternalError();
    }
}

}  // namespace mipsolver
