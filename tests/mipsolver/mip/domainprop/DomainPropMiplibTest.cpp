// Random sequences of the changes branch and bound makes (fixings at bounds,
// unfixings, tightenings, row activations, type changes, resets) on every
// MIPLIB 3 model: after every step the kept data equals the object's
// rebuilds, and regularly the definitions computed in the test.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "DomainPropSnapshot.h"
#include "ExcCapture.h"
#include "PeerSolvers.h"
#include "MiplibProblem.h"

namespace mipsolver::test {
namespace {

// One random step; returns its name for the failure message.
std::string miplibStep(std::mt19937& rng, DomainPropWorld& w, const Problem& p) {
    DomainProp& d = *w.dp;
    const RowColData& C = *d.GetColumnData();
    const RowColData& R = *d.GetRowData();
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    // One draw picks the step by rising thresholds, and a branch whose other conditions fail
    // passes the draw on. A draw of 0.30 on a fixed column therefore goes back to the source, and
    // 0.65 on a column without two distinct bounds ends in the relaxing branch. Reordering the
    // branches changes these shares.
    const double draw = u01(rng);
    // The max keeps the modulo from dividing by zero on a model without columns. There j is 0 but
    // indexes nothing, since the reads below and the column branches all test p.n > 0.
    const int32_t j = static_cast<int32_t>(rng() % std::max(p.n, 1));
    const int32_t pos = p.m + j;
    const uint8_t key = p.n > 0 ? C.GetBoundKeys()[j] : static_cast<uint8_t>(VnlBndFr);
    const double lo = p.n > 0 ? C.GetLowerBounds()[j] : 0.0;
    const double up = p.n > 0 ? C.GetUpperBounds()[j] : 0.0;
    if (p.n > 0 && draw < 0.45 && key != VnlBndFx) {
        // Fix at one of its bounds (or at 0 without one), as branching does.
        double v = HasLowerBound(key) ? lo : (HasUpperBound(key) ? up : 0.0);
        // With both bounds present the upper one is taken about half the time; a column with only
        // an upper bound gets it either way.
        if (HasUpperBound(key) && rng() % 2) v = up;
        d.SetBound(pos, VnlBndFx, v, v, true, true);
        return "fix " + std::to_string(j);
    }
    // This may widen as well as tighten: it undoes earlier fixings, tightenings and lost sides of
    // the column, whatever state it is in now. The type is left as it is.
    if (p.n > 0 && draw < 0.60) {
        d.SetBound(pos, p.colKey[j], p.colLo[j], p.colUp[j], true, true);
        return "back to the source " + std::to_string(j);
    }
    if (p.n > 0 && draw < 0.75 && HasLowerBound(key) && HasUpperBound(key) && up > lo) {
        // Tighten one side, integers to integers.
        const bool integer = C.GetTypes()[j] != VnlVarTypeCont && C.GetTypes()[j] != VnlVarTypeSemiCont;
        // For a continuous column in [0, 4], a draw of 0.7 gives 2.8; an integer one gets 2. On a
        // binary in [0, 1] the floor gives 0, so raising the lower side changes nothing and
        // lowering the upper side fixes the column at 0.
        double v = lo + u01(rng) * (up - lo);
        if (integer) v = std::floor(v);
        // When the new value meets the opposite bound the key has to become Fx, because the
        // interval has shrunk to one point; otherwise both sides stay in use under Ra.
        if (rng() % 2)
            d.SetBound(pos, v == up ? VnlBndFx : VnlBndRa, v == up ? up : v, up, true, true);
        else
            d.SetBound(pos, v == lo ? VnlBndFx : VnlBndRa, lo, v, true, true);
        return "tighten " + std::to_string(j);
    }
    if (p.n > 0 && draw < 0.80) {
        // Lose a side: Ra to Lo or Up, Lo or Up to Fr.
        const uint8_t k = key == VnlBndRa ? (rng() % 2 ? VnlBndLo : VnlBndUp) : VnlBndFr;
        // The new key k, not the old one, decides which sides survive: Ra [0, 4] turning into Lo
        // passes 0 and infinity. A fixed column can arrive here too and becomes Fr, losing both
        // sides in one step.
        d.SetBound(pos, k, HasLowerBound(k) ? lo : -kInf, HasUpperBound(k) ? up : kInf, true, true);
        return "relax " + std::to_string(j);
    }
    if (p.m > 0 && draw < 0.88) {
        const int32_t i = static_cast<int32_t>(rng() % p.m);
        const uint8_t rk = R.GetBoundKeys()[i];
        if (rk != p.rowKey[i])
            d.SetBound(i, p.rowKey[i], p.rowLo[i], p.rowUp[i], true, true);
        else if (rng() % 2)
            d.SetBound(i, VnlBndFr, -kInf, kInf, true, true);
        else
            d.SetBound(i, VnlBndRa, HasLowerBound(rk) ? R.GetLowerBounds()[i] : -1e6,
                       HasUpperBound(rk) ? R.GetUpperBounds()[i] : 1e6, true, true);
        return "row " + std::to_string(i);
    }
    if (p.n > 0 && draw < 0.93) {
        const uint8_t t = C.GetTypes()[j];
        // Any type other than Cont turns into Cont, and Cont turns into Int. A binary column hit
        // twice thus comes back as Int, not Bin. The random last argument exercises both the
        // marked and the unmarked form of the change.
        d.SetType(pos, t == VnlVarTypeCont ? VnlVarTypeInt : VnlVarTypeCont, rng() % 2);
        return "type " + std::to_string(j);
    }
    // With columns present only draws from 0.93 up get this far, as the type branch takes whatever
    // is left below that. Without columns, draws that no row branch takes land here as well.
    if (draw < 0.97) {
        d.ResetToSource(true);
        return "reset";
    }
    w.AdoptWorking();
    return "hand-over";
}

class DomainPropMiplibTest : public ::testing::TestWithParam<std::string> {};

// The work is spread by model size: up to 29999 entries every step is compared, and 45000 entries
// give every = 3. The full comparison with the definitions comes at multiples of 50 * every, so at
// steps 150 and 300 in that case, and beyond 300 steps only the one after loading remains.
TEST_P(DomainPropMiplibTest, RandomChangesKeepEverythingExact) {
    Problem p;
    ASSERT_TRUE(ReadMiplib(GetParam(), p)) << GetParam();
    // Large models are compared every few steps, so that each stays within a
    // second or two.
    const int32_t every = std::max<int32_t>(1, static_cast<int32_t>(p.entries.size() / 15000));
    // Each seed starts from a freshly loaded world, so the second run inherits no drift from the
    // first, and the fixed seeds let a failing step be reached again.
    for (uint32_t seed : {1u, 2u}) {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        ASSERT_EQ(Mismatch(d, p, w), "") << GetParam() << " after loading";
        std::mt19937 rng(seed);
        for (int32_t step = 1; step <= 300; ++step) {
            const std::string where = miplibStep(rng, w, p);
            // Skipping the comparison does not skip the change: the step has already been applied,
            // so errors of the steps in between add up and show at the next comparison.
            if (step % every != 0) continue;
            // Two measures come back: mismatches must be exactly zero, while sums updated term by
            // term may differ from rebuilt ones by rounding, hence the separate tolerance of 1e-9.
            const DomainPropDrift drift = d.MeasureDrift();
            ASSERT_EQ(drift.mismatches, 0) << GetParam() << " seed " << seed << " step " << step << " (" << where
                                           << "): " << drift.firstQuantity << " " << drift.firstIndex;
            ASSERT_LE(drift.largestSumDrift, 1e-9) << GetParam() << " seed " << seed << " step " << step;
            if (step % (50 * every) == 0) {
                ASSERT_EQ(Mismatch(d, p, w), "") << GetParam() << " seed " << seed << " step " << step;
            }
        }
    }
}

// The steps to a fixpoint keep the incremental data exact; probes of both
// sides of binaries leave every derived value as they found it, after the
// propagation as well; the reset to the source brings back the loaded state.
TEST_P(DomainPropMiplibTest, ProbesLeaveNoTraceAndResetsRestoreTheLoadedState) {
    Problem p;
    ASSERT_TRUE(ReadMiplib(GetParam(), p)) << GetParam();
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    // Has to be taken before the first probe or fixing, since the state after the final reset is
    // compared with it.
    const Snapshot loaded = Snapshot::Of(d);
    std::vector<int32_t> binaries;
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] == VnlVarTypeBin) binaries.push_back(j);
    std::mt19937 rng(5);
    // These three lists draw on the pools of w.env, so they are declared after w and are destroyed
    // before it.
    SparseVector<char> keys(w.env, p.n, PoolColumns, true);
    SparseVector<double> lowers(w.env, p.n, PoolColumns, true);
    SparseVector<double> uppers(w.env, p.n, PoolColumns, true);
    int32_t conflicts = 0;
    // The assertion inside returns from the lambda only; the test body then goes on with the
    // failure recorded.
    const auto probeSome = [&](const char* when) {
        for (int32_t k = 0; k < 20 && !binaries.empty(); ++k) {
            const int32_t j = binaries[rng() % binaries.size()];
            // The column may be fixed by the source, by the branching below or by propagation. A
            // skipped draw still counts, and columns are drawn with replacement, so at most 20 are
            // probed and some may be probed twice.
            if (d.GetColumnData()->GetBoundKeys()[j] == VnlBndFx) continue;
            for (const bool up : {false, true}) {
                // Taken anew for each side, so that a trace left by the first probe is reported
                // there and not blamed on the second.
                const Snapshot before = Snapshot::Of(d);
                keys.Clear();
                lowers.Clear();
                uppers.Clear();
                uint8_t cut = 0;
                // The two sides of a binary: the upper bound brought down to 0, or the lower bound
                // brought up to 1.
                const bool ok = up ? d.ProbeUpperBound(p.m + j, 0, 0, 3, 30, 100000, &keys, &lowers, &uppers, &cut)
                                   : d.ProbeLowerBound(p.m + j, 1, 0, 3, 30, 100000, &keys, &lowers, &uppers, &cut);
                conflicts += ok ? 0 : 1;
                // The comparison runs whether or not the probe ended in a conflict, since a probe
                // broken off halfway has to put everything back as well.
                const std::string diff = before.Difference(Snapshot::Of(d), true);
                ASSERT_TRUE(diff.empty()) << GetParam() << " " << when << " column " << j << ": " << diff;
            }
        }
    };
    probeSome("after loading");
    // Fix a few binaries as branching would, then propagate.
    for (int32_t k = 0; k < 5 && !binaries.empty(); ++k) {
        const int32_t j = binaries[rng() % binaries.size()];
        if (d.GetColumnData()->GetBoundKeys()[j] != VnlBndFx) d.SetBound(p.m + j, VnlBndFx, 0, 0, true, true);
    }
    // Fixing several binaries at 0 blindly can make the model infeasible, so a conflict is an
    // accepted result here. The drift is checked in either case, but the second round of probes
    // needs a state without conflict.
    const int32_t result = DomainPropTestAccess::RunSteps(d, false, 20);
    const DomainPropDrift drift = d.MeasureDrift();
    ASSERT_EQ(drift.mismatches, 0) << GetParam() << ": " << drift.firstQuantity << " " << drift.firstIndex;
    ASSERT_LE(drift.largestSumDrift, 1e-9) << GetParam();
    if (result == PropUnchanged || result == PropChanged) probeSome("after propagating");
    d.ResetToSource(true);
    // Bounds derived on the way passed through the sums; their terms can be
    // larger than the loaded ones, whose magnitudes scale the comparison.
    const std::string diff = loaded.Difference(Snapshot::Of(d), false, 1e-10);
    ASSERT_TRUE(diff.empty()) << GetParam() << " after the reset: " << diff;
}

// Without the data folder there is no model to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DomainPropMiplibTest);
// The model name becomes the suffix of the test name, for which GoogleTest accepts only letters,
// digits and underscores, without duplicates.
INSTANTIATE_TEST_SUITE_P(Models, DomainPropMiplibTest, ::testing::ValuesIn(MiplibModels()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// The column names of a model, in its order, read with GLPK's library.
std::vector<std::string> columnNames(const std::string& name) {
    std::vector<std::string> names;
    const std::string path = MiplibFolder() + "/" + name + ".mps.gz";
    // Silences GLPK's terminal output; nothing here turns it on again.
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    // Free MPS format is tried first and fixed format second, with the problem object emptied in
    // between. If both fail the list is returned empty, which the caller notices when it compares
    // the size with the column count.
    if (glp_read_mps(lp, GLP_MPS_FILE, nullptr, path.c_str()) != 0) {
        glp_erase_prob(lp);
        if (glp_read_mps(lp, GLP_MPS_DECK, nullptr, path.c_str()) != 0) {
            glp_delete_prob(lp);
            return names;
        }
    }
    // GLPK numbers columns from 1. The names belong to the problem object, so they are copied into
    // strings before it is deleted.
    for (int j = 1; j <= glp_get_num_cols(lp); ++j) names.push_back(glp_get_col_name(lp, j));
    glp_delete_prob(lp);
    return names;
}

class DomainPropCbcTest : public ::testing::TestWithParam<std::string> {};

// CBC's optimum survives the root propagation under the cutoff at its value
// + 1, and dives that fix 20 of its integer values never end in a conflict;
// the self-test passes after every call.
TEST_P(DomainPropCbcTest, PropagationKeepsCbcsOptimum) {
    const std::string model = GetParam();
    // Both conditions skip rather than fail, and they come before CBC is run, so a machine without
    // the models or the solver still passes.
    if (MiplibFolder().empty()) GTEST_SKIP() << "MIPLIB 3 is not in shared/data";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const PeerSolution cbc = RunCbcSolution(MiplibFolder() + "/" + model + ".mps.gz");
    ASSERT_TRUE(cbc.result.optimal) << cbc.result.output;
    Problem p;
    ASSERT_TRUE(ReadMiplib(model, p));
    const std::vector<std::string> names = columnNames(model);
    // Names are the only link between CBC's values and the columns of p, matched by position; a
    // differing count would pair values with wrong columns.
    ASSERT_EQ(static_cast<int32_t>(names.size()), p.n);
    std::map<std::string, double> byName(cbc.values.begin(), cbc.values.end());
    std::vector<double> x(p.n, 0.0);
    double objective = p.objConstant;
    for (int32_t j = 0; j < p.n; ++j) {
        const auto it = byName.find(names[j]);
        // A column missing from CBC's list counts as 0. Integer values are then rounded, so
        // 0.9999999 becomes 1, because the dives fix columns at exactly these values. The
        // objective is summed from the rounded point, constant included, so that the limit set
        // below fits it.
        x[j] = it == byName.end() ? 0.0 : it->second;
        if (p.colType[j] != VnlVarTypeCont) x[j] = std::round(x[j]);
        objective += p.colCost[j] * x[j];
    }
    // Tells whether x lies inside the working column bounds, testing only the sides the key uses.
    // With x = 3 a lower bound of 3.0000005 passes and 3.000002 does not. It serves the root
    // alone; the dives are judged by their status.
    const auto within = [&](const DomainProp& d, std::string* why) {
        const RowColData& C = *d.GetColumnData();
        for (int32_t j = 0; j < p.n; ++j) {
            const uint8_t k = C.GetBoundKeys()[j];
            if ((HasLowerBound(k) && x[j] < C.GetLowerBounds()[j] - 1e-6) ||
                (HasUpperBound(k) && x[j] > C.GetUpperBounds()[j] + 1e-6)) {
                *why = "column " + names[j] + " = " + std::to_string(x[j]) + " outside [" +
                       std::to_string(C.GetLowerBounds()[j]) + ", " + std::to_string(C.GetUpperBounds()[j]) + "]";
                return false;
            }
        }
        return true;
    };
    std::vector<int32_t> integers;
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] != VnlVarTypeCont && p.colKey[j] != VnlBndFx) integers.push_back(j);
    for (uint32_t seed = 0; seed < 5; ++seed) {
        DomainPropWorld w(p);
        DomainProp& d = *w.dp;
        // The limit lies 1 above the value of x, so x itself is not cut off by it, and a derived
        // bound that excludes x is wrong.
        d.SetIncumbentLimit(objective + 1);
        int32_t a = 0, b = 0, c = 0, e = 0;
        const int32_t root = d.DoDomainPropagation(&a, &b, &c, &e);
        ASSERT_TRUE(root == PropUnchanged || root == PropChanged) << model << " root status " << root;
        std::string why;
        ASSERT_TRUE(within(d, &why)) << model << " at the root: " << why;
        ASSERT_EQ(CodeOf([&] { d.CheckConsistency(false); }), 0) << model;
        w.AdoptWorking();
        std::mt19937 rng(seed);
        for (int32_t k = 0; k < 20 && !integers.empty(); ++k) {
            const int32_t j = integers[rng() % integers.size()];
            const RowColData& C = *d.GetColumnData();
            // Propagation may have fixed the column already. Such a draw is passed over but still
            // counted, so a dive makes at most 20 fixings.
            if (C.GetBoundKeys()[j] == VnlBndFx) continue;
            d.ChangeBound(p.m + j, C.GetBoundKeys()[j], C.GetLowerBounds()[j], C.GetUpperBounds()[j], VnlBndFx, x[j],
                          x[j], true, true);
            // The same fixing is entered in the owner's data by hand before the propagation; what
            // the propagation derives follows through AdoptWorking afterwards.
            w.cols.SetBoundKey(j, VnlBndFx);
            w.cols.SetLowerBound(j, x[j]);
            w.cols.SetUpperBound(j, x[j]);
            const int32_t status = d.DoDomainPropagation(&a, &b, &c, &e);
            // Every fixing takes its value from x, which stays feasible throughout, so a conflict
            // at any depth would mean a wrong derivation.
            ASSERT_TRUE(status == PropUnchanged || status == PropChanged)
                << model << " seed " << seed << " fixing " << k << ": status " << status;
            ASSERT_EQ(CodeOf([&] { d.CheckConsistency(false); }), 0) << model << " seed " << seed;
            w.AdoptWorking();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DomainPropCbcTest, ::testing::Values("p0033", "p0201", "lseu", "mod008"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Two objects on one model take the same dive of full and quick calls, each
// after fixing a random integer column at a bound, with an incumbent limit
// inside the objective's range. Before every call the second one forgets
// the kept largest reaches of its rows and of the objective, so that its
// derivations walk their rows: statuses, counts, work, counters and every
// bound stay the same, bit for bit.
class DomainPropKeptReachTest : public ::testing::TestWithParam<std::string> {};

// Stricter than ==: 0.0 and -0.0 count as different. Identical NaN patterns count as equal.
bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

TEST_P(DomainPropKeptReachTest, KeptReachesChangeNoOutcome) {
    const std::string model = GetParam();
    Problem p;
    ASSERT_TRUE(ReadMiplib(model, p)) << model;
    DomainPropWorld a(p), b(p);
    std::vector<int32_t> integers;
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] != VnlVarTypeCont && p.colKey[j] != VnlBndFx) integers.push_back(j);
    ASSERT_FALSE(integers.empty());
    const double lowest = a.dp->GetObjectiveMinActivity();
    const double highest = a.dp->GetObjectiveCutoff();
    // Set only if both ends are finite. A range from 0 to 100 gives the limit 30, tight enough for
    // the objective to take part. Both worlds must get the same value, or their outcomes would
    // differ for that reason alone.
    if (lowest > -DBL_MAX && highest < DBL_MAX) {
        a.dp->SetIncumbentLimit(lowest + 0.3 * (highest - lowest));
        b.dp->SetIncumbentLimit(lowest + 0.3 * (highest - lowest));
    }
    // Ends a dive by writing back the rows, types and column bounds that differ from the model.
    // The differences are looked up in the owner's data while the changes go through the
    // DomainProp, so the owner adopts the result at the end.
    const auto toRoot = [&](DomainPropWorld& w) {
        for (int32_t i = 0; i < p.m; ++i)
            if (w.rows.GetBoundKeys()[i] != p.rowKey[i] || w.rows.GetLowerBounds()[i] != p.rowLo[i] ||
                w.rows.GetUpperBounds()[i] != p.rowUp[i])
                w.dp->SetBound(i, p.rowKey[i], p.rowLo[i], p.rowUp[i], true, true);
        for (int32_t j = 0; j < p.n; ++j) {
            if (w.cols.GetTypes()[j] != p.colType[j]) w.dp->SetType(p.m + j, p.colType[j], true);
            if (w.cols.GetBoundKeys()[j] != p.colKey[j] || w.cols.GetLowerBounds()[j] != p.colLo[j] ||
                w.cols.GetUpperBounds()[j] != p.colUp[j])
                w.dp->SetBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], true, true);
        }
        w.AdoptWorking();
    };
    const auto setOwner = [](DomainPropWorld& w, int32_t j, uint8_t k, double lo, double up) {
        w.cols.SetBoundKey(j, k);
        w.cols.SetLowerBound(j, lo);
        w.cols.SetUpperBound(j, up);
    };
    std::mt19937 rng(2718);
    int32_t conflicts = 0, changed = 0;
    // call bounds the whole test, fixings the current dive. At 40 both worlds return to the root
    // and the same pass goes on with the first fixing of the next dive.
    for (int32_t call = 0, fixings = 0; call < 400; ++call, ++fixings) {
        if (fixings == 40) {
            toRoot(a);
            toRoot(b);
            fixings = 0;
        }
        int32_t j = -1;
        // All random choices are made once, outside the loop over the two worlds, and read from a
        // alone; drawing per world would send them down different dives.
        for (int32_t tries = 0; tries < 20 && j < 0; ++tries) {
            const int32_t c = integers[rng() % integers.size()];
            if (a.cols.GetBoundKeys()[c] != VnlBndFx) j = c;
        }
        if (j < 0) {
            // The loop's increment turns 39 into 40, so the next pass starts a new dive. The
            // current call is used up without any propagation.
            fixings = 39;
            continue;
        }
        const uint8_t k = a.cols.GetBoundKeys()[j];
        const double lo = a.cols.GetLowerBounds()[j], up = a.cols.GetUpperBounds()[j];
        double v = HasLowerBound(k) ? lo : (HasUpperBound(k) ? up : 0.0);
        if (HasUpperBound(k) && rng() % 2) v = up;
        int32_t outA[4] = {}, outB[4] = {}, status[2] = {};
        DomainPropWorld* worlds[2] = {&a, &b};
        for (int32_t side = 0; side < 2; ++side) {
            DomainPropWorld& w = *worlds[side];
            int32_t* out = side == 0 ? outA : outB;
            w.dp->ChangeBound(p.m + j, k, lo, up, VnlBndFx, v, v, true, true);
            setOwner(w, j, VnlBndFx, v, v);
            // Placed after the fixing and directly before the call, so that the call starts with
            // nothing kept, including anything the bound change touched.
            if (side == 1) DomainPropTestAccess::ForgetKeptReaches(*w.dp);
            // Calls 2, 5, 8 and so on are quick ones and the others full. The choice depends on
            // call only, so both worlds run the same kind.
            status[side] = call % 3 == 2 ? w.dp->QuickPropagation(&out[0], &out[1], &out[2], &out[3], 5)
                                         : w.dp->DoDomainPropagation(&out[0], &out[1], &out[2], &out[3]);
        }
        ASSERT_EQ(status[0], status[1]) << model << " call " << call;
        for (int32_t q = 0; q < 4; ++q) ASSERT_EQ(outA[q], outB[q]) << model << " call " << call << " count " << q;
        // Work has to agree too: a derivation answered from a kept reach must charge as much as
        // one that walks the row, or work limits would stop the two at different points.
        ASSERT_EQ(a.dp->GetWork(), b.dp->GetWork()) << model << " call " << call;
        for (int32_t c = 0; c < DomainProp::kNumCounters; ++c)
            ASSERT_EQ(a.dp->GetCounter(c), b.dp->GetCounter(c)) << model << " call " << call << " counter " << c;
        for (const bool rows : {false, true}) {
            const RowColData& x = rows ? *a.dp->GetRowData() : *a.dp->GetColumnData();
            const RowColData& y = rows ? *b.dp->GetRowData() : *b.dp->GetColumnData();
            for (int32_t q = 0; q < x.GetCount(); ++q) {
                ASSERT_EQ(x.GetBoundKeys()[q], y.GetBoundKeys()[q]) << model << " call " << call << " " << q;
                ASSERT_TRUE(sameBits(x.GetLowerBounds()[q], y.GetLowerBounds()[q])) << model << " call " << call;
                ASSERT_TRUE(sameBits(x.GetUpperBounds()[q], y.GetUpperBounds()[q])) << model << " call " << call;
            }
        }
        // After a conflict the fixing is taken back in the working and in the owner's data of both
        // worlds, and nothing is adopted. The dive then continues with another column, though the
        // attempt still counts among its 40.
        if (status[0] == PropCutoff || status[0] == PropInfeasible || status[0] == PropDualInfeasible) {
            ++conflicts;
            for (DomainPropWorld* w : worlds) {
                w->dp->ChangeBound(p.m + j, VnlBndFx, v, v, k, lo, up, true, true);
                setOwner(*w, j, k, lo, up);
            }
        } else {
            changed += status[0] == PropChanged;
            a.AdoptWorking();
            b.AdoptWorking();
        }
    }
    // The dives derive something, and the objective row takes part.
    EXPECT_GT(changed + conflicts, 20) << model;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DomainPropKeptReachTest);
INSTANTIATE_TEST_SUITE_P(Models, DomainPropKeptReachTest,
                         ::testing::Values("p0033", "lseu", "mod008", "p0201", "p0282", "bell5", "egout", "fixnet6",
                                           "misc03", "khb05250"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace mipsolver::test
