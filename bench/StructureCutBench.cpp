// Root cut loop of the structure separators: coefficient, implied-bound,
// knapsack cover and flow cover cuts.
//
//   StructureCutBench [--small] [--rounds R] [model ...]
//
// Per MIPLIB 3 model (the 18 of the set below by default): the LP relaxation
// is solved with GLPK's simplex (the branch-and-cut driver that would run our
// own node LP is not on this branch), the logical structures are detected from
// the rows, and up to R rounds (20; 3 with --small) run the four separators at
// the root on the LP point, add their cuts as rows and their bound changes to
// the LP, and solve again, until a round adds nothing. Printed per model:
//   the gap closed, (bound - LP value) / (optimum - LP value), with the
//   catalogue's optimum and LP value; CBC's gap closed at its default root
//   ("cbc FILE -heuristics off -maxNodes 0 -solve -quit": its root bound is
//   the "Cuts at root node changed objective from A to B" value B, or the LP
//   value when no cut changed it), side by side;
//   the cuts in the final LP by family, and the bound changes;
//   our separation time (the four separators, logics detection and LP solves
//   left out) beside CBC's total time;
//   an ablation: our gap closed with each family switched off in turn.
// The last lines give the median gap closed, ours and CBC's, and their ratio
// (target at least 0.85), and the summed separation time against CBC's
// summed time (target at most 2x). CBC runs every family of its own (Gomory
// and MIR among them): the comparison is of the whole root, ours has only the
// structure families here.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glpk.h>

#include "BenchSize.h"
#include "StructureWorld.h"
#include "cuts/FlowCoverSeparator.h"
#include "cuts/KnapsackCoverSeparator.h"
#include "cuts/SeparatorContext.h"
#include "model/BoundKey.h"

using namespace mipsolver;
using mipsolver::test::StructureColumn;
using mipsolver::test::StructureRow;
using mipsolver::test::StructureWorld;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Catalogue {
    const char* name;
    double optimum;
    double lpValue;
};

// Optimum and LP value of the MIPLIB 3 catalogue (../shared/data/miplib3/README).
constexpr Catalogue kCatalogue[] = {
    {"p0033", 3089, 2520.57},        {"p0201", 7615, 6875.0},          {"p0282", 258411, 176867.50},
    {"p0548", 8691, 315.29},         {"mod008", 307, 290.93},          {"misc03", 3360, 1910.0},
    {"stein27", 18, 13.0},           {"enigma", 0.0, 0.0},             {"bell5", 8966406.49, 8608417.95},
    {"vpm2", 13.75, 9.8892645972},   {"lseu", 1120, 834.68},           {"fixnet6", 3983, 1200.88},
    {"khb05250", 106940226, 95919464.0}, {"egout", 568.101, 149.589}, {"flugpl", 1201500, 1167185.73},
    {"gt2", 21166.000, 13460.233074}, {"rgn", 82.1999, 48.7999},       {"pk1", 11.0, 0.0},
};

const Catalogue* catalogue(const std::string& name) {
    for (const Catalogue& c : kCatalogue)
        if (name == c.name) return &c;
    return nullptr;
}

std::string miplibFolder() {
    for (const char* folder : {"../shared/data/miplib3", "../../shared/data/miplib3", "../../../shared/data/miplib3",
                               "/work/shared/data/miplib3"})
        if (std::filesystem::is_directory(folder)) return folder;
    return {};
}

double gapClosed(double bound, const Catalogue& c) {
    const double gap = c.optimum - c.lpValue;
    if (std::fabs(gap) < 1e-9) return NAN;
    return (bound - c.lpValue) / gap;
}

// Families, in the order the cut round calls them.
enum Family { Coeff = 0, Implied = 1, Knapsack = 2, Flow = 3, NumFamilies = 4 };
constexpr const char* kFamilyNames[] = {"coeff", "implied", "knapsack", "flow"};

int familyOf(CutMethod method) {
    switch (method) {
        case CutMethodTightCoeff: return Coeff;
        case CutMethodImpliedBnd:
        case CutMethodImpliedSlackBnd: return Implied;
        case CutMethodDantzig: return Knapsack;
        default: return Flow;
    }
}

struct LoopResult {
    bool ok = false;
    double lpValue = 0;
    double bound = 0;
    std::array<int32_t, NumFamilies> cuts{};
    int32_t boundChanges = 0;
    double separation = 0;
    int32_t rounds = 0;
};

uint8_t keyOf(int type) {
    switch (type) {
        case GLP_FR: return VnlBndFr;
        case GLP_LO: return VnlBndLo;
        case GLP_UP: return VnlBndUp;
        case GLP_DB: return VnlBndRa;
        default: return VnlBndFx;
    }
}

bool solve(glp_prob* lp) {
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    if (glp_simplex(lp, &parm) != 0 || glp_get_status(lp) != GLP_OPT) {
        glp_adv_basis(lp, 0);
        if (glp_simplex(lp, &parm) != 0) return false;
    }
    return glp_get_status(lp) == GLP_OPT;
}

// The cut loop with the families of the mask on.
LoopResult cutLoop(const std::string& path, uint32_t mask, int32_t maxRounds) {
    LoopResult result;
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    if (glp_read_mps(lp, GLP_MPS_FILE, nullptr, path.c_str()) != 0 || !solve(lp)) {
        glp_delete_prob(lp);
        return result;
    }
    result.ok = true;
    result.lpValue = result.bound = glp_get_obj_val(lp);
    const int n = glp_get_num_cols(lp);
    std::vector<int> idx(static_cast<size_t>(n) + 1);
    std::vector<double> val(static_cast<size_t>(n) + 1);
    for (int32_t round = 0; round < maxRounds; ++round) {
        const int m = glp_get_num_rows(lp);
        std::vector<StructureColumn> cols;
        for (int j = 1; j <= n; ++j) {
            const uint8_t key = keyOf(glp_get_col_type(lp, j));
            const double lo = HasLowerBound(key) ? glp_get_col_lb(lp, j) : -INFINITY;
            const double up = HasUpperBound(key) ? glp_get_col_ub(lp, j) : INFINITY;
            const int kind = glp_get_col_kind(lp, j);
            cols.push_back({kind == GLP_BV ? VnlVarTypeBin : kind == GLP_IV ? VnlVarTypeInt : VnlVarTypeCont, lo, up});
        }
        std::vector<StructureRow> rows;
        std::vector<double> duals;
        for (int i = 1; i <= m; ++i) {
            const uint8_t key = keyOf(glp_get_row_type(lp, i));
            StructureRow r{key, HasLowerBound(key) ? glp_get_row_lb(lp, i) : -INFINITY,
                           HasUpperBound(key) ? glp_get_row_ub(lp, i) : INFINITY, {}};
            const int len = glp_get_mat_row(lp, i, idx.data(), val.data());
            for (int k = 1; k <= len; ++k) r.entries.push_back({idx[k] - 1, val[k]});
            rows.push_back(r);
            duals.push_back(glp_get_row_dual(lp, i));
        }
        StructureWorld world(cols, rows);
        world.DetectLogics();
        std::vector<double> x;
        for (int j = 1; j <= n; ++j) x.push_back(glp_get_col_prim(lp, j));
        world.SetPoint(x, duals);

        const Clock::time_point start = Clock::now();
        int32_t cuts = 0;
        int32_t progress = 0;
        constexpr int32_t budget = 0x7fffffff;
        constexpr int32_t effort = 5;  // the root level of the default cut setting
        if (mask >> Coeff & 1U) SeparateCoeffCuts(world, round, effort, budget, cuts, progress);
        if (mask >> Implied & 1U) SeparateImpliedBoundCuts(world, round, effort, budget, cuts, progress);
        if (mask >> Knapsack & 1U) SeparateKnapsackCoverCuts(world, round, effort, budget, cuts, progress);
        if (mask >> Flow & 1U) SeparateFlowCoverCuts(world, round, effort, budget, cuts, progress);
        result.separation += seconds(start);
        ++result.rounds;

        int32_t changes = 0;
        for (int j = 1; j <= n; ++j) {
            const RowColData& b = world.globalCols;
            const uint8_t key = b.GetBoundKeys()[j - 1];
            const double lo = b.GetLowerBounds()[j - 1];
            const double up = b.GetUpperBounds()[j - 1];
            const bool changedLower = HasLowerBound(key) && (!HasLowerBound(keyOf(glp_get_col_type(lp, j))) ||
                                                            lo > glp_get_col_lb(lp, j) + 1e-9);
            const bool changedUpper = HasUpperBound(key) && (!HasUpperBound(keyOf(glp_get_col_type(lp, j))) ||
                                                            up < glp_get_col_ub(lp, j) - 1e-9);
            if (!changedLower && !changedUpper) continue;
            ++changes;
            const int type = HasLowerBound(key) && HasUpperBound(key) ? (lo == up ? GLP_FX : GLP_DB)
                             : HasLowerBound(key)                     ? GLP_LO
                             : HasUpperBound(key)                     ? GLP_UP
                                                                      : GLP_FR;
            glp_set_col_bnds(lp, j, type, lo, up);
        }
        result.boundChanges += changes;
        int32_t added = 0;
        for (const StructureWorld::Cut& cut : world.cuts) {
            if (cut.row.empty()) continue;
            const int i = glp_add_rows(lp, 1);
            int len = 0;
            for (const auto& [j, v] : cut.row) {
                idx[++len] = j + 1;
                val[len] = v;
            }
            glp_set_mat_row(lp, i, len, idx.data(), val.data());
            const bool lower = HasLowerBound(cut.key);
            const bool upper = HasUpperBound(cut.key);
            glp_set_row_bnds(lp, i, lower && upper ? GLP_DB : lower ? GLP_LO : GLP_UP, cut.lower, cut.upper);
            ++result.cuts[familyOf(cut.method)];
            ++added;
        }
        if (added == 0 && changes == 0) break;
        if (!solve(lp)) break;
        const double bound = glp_get_obj_val(lp);
        const bool stalled = bound < result.bound + 1e-6 * (1 + std::fabs(result.bound));
        result.bound = std::max(result.bound, bound);
        if (stalled && changes == 0) break;
    }
    glp_delete_prob(lp);
    return result;
}

struct CbcRoot {
    bool ok = false;
    double bound = 0;
    double seconds = 0;
};

CbcRoot runCbc(const std::string& path) {
    CbcRoot r;
    const std::string plain = (std::filesystem::temp_directory_path() / "structure_cut_bench.mps").string();
    if (std::system(("zcat '" + path + "' > '" + plain + "' 2>/dev/null").c_str()) != 0) return r;
    const std::string command = "cbc '" + plain + "' -heuristics off -maxNodes 0 -solve -quit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string out;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    std::remove(plain.c_str());
    size_t at = out.find("Continuous objective value is ");
    if (at == std::string::npos) return r;
    r.bound = std::atof(out.c_str() + at + 30);
    at = out.find("Cuts at root node changed objective from ");
    if (at != std::string::npos) {
        const size_t to = out.find(" to ", at + 41);
        if (to != std::string::npos) r.bound = std::atof(out.c_str() + to + 4);
    }
    // A root that proves optimality reports the optimum itself.
    at = out.find("Optimal - objective value ");
    if (at != std::string::npos) r.bound = std::max(r.bound, std::atof(out.c_str() + at + 26));
    at = out.find("Total time (CPU seconds):");
    if (at != std::string::npos) r.seconds = std::atof(out.c_str() + at + 25);
    r.ok = true;
    return r;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
#ifndef NDEBUG
    std::printf("built with assertions on: the times are not those of the optimised solver\n");
#endif
    int32_t rounds = small ? 3 : 20;
    std::vector<std::string> problems;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--rounds" && k + 1 < argc)
            rounds = std::atoi(argv[++k]);
        else
            problems.emplace_back(argv[k]);
    }
    if (problems.empty()) {
        if (small)
            problems = {"p0033", "lseu"};
        else
            for (const Catalogue& c : kCatalogue) problems.emplace_back(c.name);
    }
    const std::string folder = miplibFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "no MIPLIB 3 folder\n");
        return 1;
    }
    const bool haveCbc = std::system("cbc -quit >/dev/null 2>&1") == 0;
    if (!haveCbc) std::printf("cbc is not installed (coinor-cbc): its column stays empty\n");
    std::printf("%-9s %7s %7s %6s | %5s %5s %5s %5s %5s | %7s %7s | %7s %7s %7s %7s\n", "problem", "ours", "cbc",
                "ratio", "coeff", "impl", "knap", "flow", "bnds", "sep s", "cbc s", "-coeff", "-impl", "-knap",
                "-flow");
    std::vector<double> ours;
    std::vector<double> theirs;
    double separationTotal = 0;
    double cbcTotal = 0;
    int failures = 0;
    for (const std::string& problem : problems) {
        const Catalogue* c = catalogue(problem);
        const std::string path = folder + "/" + problem + ".mps.gz";
        const LoopResult all = cutLoop(path, 0xF, rounds);
        if (!c || !all.ok) {
            std::printf("%-9s not solved\n", problem.c_str());
            ++failures;
            continue;
        }
        std::array<double, NumFamilies> ablation{};
        for (int f = 0; f < NumFamilies; ++f)
            ablation[f] = gapClosed(cutLoop(path, 0xFU & ~(1U << f), rounds).bound, *c);
        const CbcRoot cbc = haveCbc ? runCbc(path) : CbcRoot{};
        const double g = gapClosed(all.bound, *c);
        // A bound beyond the optimum means a cut or a bound change was wrong.
        if (all.bound > c->optimum + 1e-6 * (1 + std::fabs(c->optimum))) {
            std::printf("%-9s bound %.6g above the optimum %.6g\n", problem.c_str(), all.bound, c->optimum);
            ++failures;
        }
        const double h = cbc.ok ? gapClosed(cbc.bound, *c) : NAN;
        ours.push_back(g);
        theirs.push_back(h);
        separationTotal += all.separation;
        cbcTotal += cbc.seconds;
        std::printf("%-9s %6.1f%% %6.1f%% %6.2f | %5d %5d %5d %5d %5d | %7.3f %7.3f | %6.1f%% %6.1f%% %6.1f%% %6.1f%%\n",
                    problem.c_str(), 100 * g, 100 * h, g / h, all.cuts[Coeff], all.cuts[Implied], all.cuts[Knapsack],
                    all.cuts[Flow], all.boundChanges, all.separation, cbc.seconds, 100 * ablation[0],
                    100 * ablation[1], 100 * ablation[2], 100 * ablation[3]);
    }
    const double mo = median(ours);
    const double mt = median(theirs);
    std::printf("median gap closed: ours %.1f%%, cbc %.1f%%, ratio %.2f (target >= 0.85)\n", 100 * mo, 100 * mt,
                mo / mt);
    std::printf("separation time: ours %.3f s, cbc root %.3f s, ratio %.2f (target <= 2)\n", separationTotal,
                cbcTotal, cbcTotal > 0 ? separationTotal / cbcTotal : NAN);
    return failures == 0 ? 0 : 1;
}
