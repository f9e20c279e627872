// One-node solves of MIPLIB 3 models over many seeds, with the settings the
// local search's sub-MIP move gives the solver (one node, 10,000 simplex
// iterations per LP): how often the root node alone ends with a point, and
// how good it is. Models: p0282, gt2, p0548, lseu, mas76, p0201 and bell5
// (--small: p0201 with 3 seeds; models named on the command line: those
// alone, and NAME=OPTIMUM names another file of the data folder).
// --seeds N sets the seed count (default 20); --log S prints the solver's
// log of seed S; --no-submips turns RINS, RENS, SINS and root probing off, so
// that the root's points come from the dives and the LP-solution step alone.
// --start solves every seed a second time (seed + 1000) from a start put
// into the pool, as the local search's sub-MIP move does: the point of the
// seed's first solve of the model as read, in the equation form with each
// activity column at its row's activity. It prints how often that second
// root node improves on its start.
//
// Each model is solved twice per seed: as read, and in the form the local
// search's linear-relaxation builder loads it, where every row is an
// equation whose activity is carried by a continuous zero-cost column with
// the row's bounds (row i: a_i x - t_i = 0, lo_i <= t_i <= up_i).
//
// Printed per model and form: the seeds whose root found a point, the mean
// and worst gap to the optimum and the mean objective over those (gaps in
// percent of max(1, |optimum|)),
// the return codes met (0 solved, 38 node limit, ...) and the mean seconds;
// then the mean root bound after the cut rounds and the sources of the best
// points (the incumbent pool's origin codes: 0 a start or the LP, 2 lock
// rounding, 3 greedy repair, 4 shift-and-repair, 6 diving, 11 RINS, 12
// RENS, 14 pair shift, ...).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "MiplibMip.h"
#include "model/MipModel.h"
#include "solution/MipSolution.h"

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

struct Model {
    std::string name;
    double optimum;
};

const std::vector<Model> kModels = {{"p0282", 258411.0}, {"gt2", 21166.0},   {"p0548", 8691.0},
                                    {"lseu", 1120.0},    {"mas76", 40005.054}, {"p0201", 7615.0},
                                    {"bell5", 8966406.49}};

// Every row becomes an equation with a bounded column for its activity.
MipProblem equationForm(const MipProblem& p) {
    MipProblem q = p;
    for (int32_t i = 0; i < p.m; ++i) {
        const int32_t t = q.AddCol(VnlVarTypeCont, p.rowKey[static_cast<size_t>(i)], p.rowLo[static_cast<size_t>(i)],
                                   p.rowUp[static_cast<size_t>(i)], 0.0);
        q.Set(i, t, -1.0);
        q.rowKey[static_cast<size_t>(i)] = VnlBndFx;
        q.rowLo[static_cast<size_t>(i)] = q.rowUp[static_cast<size_t>(i)] = 0.0;
    }
    return q;
}

struct Tally {
    int32_t found = 0;
    int32_t started = 0, improved = 0;
    double startGapSum = 0.0;
    double rootBoundSum = 0.0;
    std::map<int64_t, int32_t> origins;
    double gapSum = 0.0, worst = 0.0, seconds = 0.0, objectiveSum = 0.0;
    std::map<int32_t, int32_t> codes;
};

void print(const std::string& name, const char* form, const Tally& t, int32_t seeds) {
    std::string codes;
    for (const auto& [code, count] : t.codes) codes += std::to_string(code) + "x" + std::to_string(count) + " ";
    std::printf("%-8s %-9s %5d/%-3d %10.2f %10.2f %14.2f %8.3f  %s\n", name.c_str(), form, t.found, seeds,
                t.found > 0 ? t.gapSum / t.found : 0.0, t.worst, t.found > 0 ? t.objectiveSum / t.found : 0.0,
                t.seconds / seeds, codes.c_str());
    std::string origins;
    for (const auto& [origin, count] : t.origins) origins += std::to_string(origin) + "x" + std::to_string(count) + " ";
    std::printf("%-8s %-9s mean root bound after cuts %.6g, best points by source %s\n", name.c_str(), form,
                t.rootBoundSum / seeds, origins.c_str());
    if (t.started > 0)
        std::printf("%-8s %-9s from a start: %d of %d improved it, start mean gap %.2f%%\n", name.c_str(), form,
                    t.improved, t.started, t.startGapSum / t.started);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    int32_t seeds = small ? 3 : 20;
    int32_t logSeed = 0;
    bool noSubMips = false;
    bool fromStart = false;
    std::vector<Model> models = small ? std::vector<Model>{{"p0201", 7615.0}} : kModels;
    std::vector<Model> chosen;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--seeds") == 0 && k + 1 < argc) {
            seeds = std::atoi(argv[++k]);
        } else if (std::strcmp(argv[k], "--log") == 0 && k + 1 < argc) {
            logSeed = std::atoi(argv[++k]);
        } else if (std::strcmp(argv[k], "--no-submips") == 0) {
            noSubMips = true;
        } else if (std::strcmp(argv[k], "--start") == 0) {
            fromStart = true;
        } else if (argv[k][0] != '-') {
            const std::string arg = argv[k];
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) chosen.push_back({arg.substr(0, eq), std::atof(arg.c_str() + eq + 1)});
            for (const Model& m : kModels)
                if (m.name == arg) chosen.push_back(m);
        }
    }
    if (!chosen.empty()) models = chosen;
    std::printf("RootNodeSeedsBench: one node, 10,000 simplex iterations per LP, seeds 1-%d%s%s\n", seeds,
                noSubMips ? ", RINS, RENS, SINS and root probing off" : "",
                fromStart ? ", second solves from the first one's point" : "");
    std::printf("%-8s %-9s %9s %10s %10s %14s %8s  %s\n", "model", "form", "points", "mean gap%", "worst gap%",
                "mean objective", "mean s", "codes");
    int32_t total = 0;
    for (const Model& m : models) {
        MipProblem read;
        if (!ReadMiplibMip(m.name, read)) {
            std::printf("%-8s cannot read\n", m.name.c_str());
            continue;
        }
        const MipProblem equations = equationForm(read);
        std::map<int32_t, MipOutcome> readPoints;
        for (const MipProblem* p : {static_cast<const MipProblem*>(&read), &equations}) {
            Tally t;
            for (int32_t seed = 1; seed <= seeds; ++seed) {
                MipSettings s;
                s.ints = {{VnlPrmIntMipMaxNodes, 1}, {VnlPrmIntSimMaxIter, 10000}, {VnlPrmIntRandomSeed, seed}};
                if (noSubMips)
                    s.ints.insert(s.ints.end(), {{VnlPrmIntMipRootHeuristicRins, 0},
                                                 {VnlPrmIntMipRootHeuristicRens, 0},
                                                 {VnlPrmIntMipRootHeuristicSins, 0},
                                                 {VnlPrmIntMipPresolveRootProbing, 0}});
                if (seed == logSeed) {
                    s.ints.emplace_back(VnlPrmIntLogLevel, 10);
                    s.ints.emplace_back(VnlPrmIntMipLogLevel, 9);
                }
                MipOutcome o = SolveMip(*p, s);
                if (fromStart && p == &read) readPoints[seed] = o;
                const auto gapOf = [&](double z) {
                    return 100.0 * std::fabs(z - m.optimum) / std::max(1.0, std::fabs(m.optimum));
                };
                const auto first = readPoints.find(seed);
                if (fromStart && first != readPoints.end() && first->second.InfoInt(VnlInfoIntMipNumSol) > 0) {
                    std::vector<double> x = first->second.x;
                    const double z0 = first->second.objective;
                    if (p == &equations) {
                        x.resize(static_cast<size_t>(p->n), 0.0);
                        for (const MipProblem::Entry& e : read.entries)
                            x[static_cast<size_t>(read.n + e.row)] += e.a * first->second.x[static_cast<size_t>(e.col)];
                    }
                    MipSettings again = s;
                    for (auto& [item, value] : again.ints)
                        if (item == VnlPrmIntRandomSeed) value = seed + 1000;
                    again.beforeSolve = [&](MipModel& model) {
                        MipSolution start(&model.GetEnv());
                        start.AddRows(p->m);
                        start.AddColumns(p->n);
                        std::copy(x.begin(), x.end(), start.GetXx());
                        model.GetSolutionPool().Insert(start, model.GetRowData(), model.GetColumnData(), 0.0,
                                                       nullptr, 0, 0, true);
                    };
                    o = SolveMip(*p, again);
                    ++t.started;
                    t.startGapSum += gapOf(z0);
                    if (o.InfoInt(VnlInfoIntMipNumSol) > 0 &&
                        (p->maximise ? o.objective > z0 + 1e-6 : o.objective < z0 - 1e-6))
                        ++t.improved;
                }
                ++t.codes[o.code];
                t.rootBoundSum += o.Info(VnlInfoDbMipRootFinalBound);
                t.seconds += o.Info(VnlInfoDbMipTime);
                if (seed == logSeed) std::printf("%s\n", o.log.c_str());
                if (o.InfoInt(VnlInfoIntMipNumSol) == 0) continue;
                ++t.found;
                ++t.origins[o.InfoInt(VnlInfoIntMipIntBestFound)];
                const double gap = gapOf(o.objective);
                t.gapSum += gap;
                t.objectiveSum += o.objective;
                t.worst = std::max(t.worst, gap);
            }
            total += t.found;
            print(m.name, p == &read ? "as read" : "equations", t, seeds);
        }
        std::fflush(stdout);
    }
    // The small run checks that the solves ran and found something.
    return small && total == 0 ? 1 : 0;
}
