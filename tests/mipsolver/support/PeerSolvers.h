#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mipsolver::test {

// What an independent LP/MIP solver made of a problem file.
struct PeerResult {
    bool optimal = false;  // it reported an optimum
    double objective = 0;  // the optimum, as it printed it
    std::string output;    // what it printed, for failure messages
};

// Whether the peers are installed (glpk-utils, coinor-cbc).
bool PeersAvailable();

// GLPK's glpsol on the file; readerFlag chooses its reader: "--lp",
// "--freemps" or "--mps" (fixed columns).
PeerResult RunGlpsol(const std::string& file, const std::string& readerFlag);

// CBC on the file (the format by its extension; ".gz" is read compressed),
// with primal and dual tolerances of 1e-9.
PeerResult RunCbc(const std::string& file);

// CBC's optimum of a MIP file with the value of every column by name, as
// written in its solution file ("-solu"); empty values unless optimal.
struct PeerSolution {
    PeerResult result;
    std::vector<std::pair<std::string, double>> values;  // in the file's column order
};
PeerSolution RunCbcSolution(const std::string& file);

// CBC's optimum of the file's LP relaxation (integrality dropped), with the
// tolerances of RunCbc.
PeerResult RunCbcRelaxation(const std::string& file);

// The glpsol reader flag for a written file: "--lp" for ".lp" and ".lp.gz",
// else "--freemps".
std::string GlpsolFlagFor(const std::string& file);

// Whether CLP is installed (coinor-clp).
bool ClpAvailable();

// CLP's dual simplex on the file ("clp FILE -dualsimplex").
PeerResult RunClp(const std::string& file);
// CLP with further options before the solve (e.g. "-presolve off").
PeerResult RunClp(const std::string& file, const std::string& options);

// What CBC and GLPK together make of a MIP given as an LP file: its optimum
// when both find the same one (within 1e-6, relative), infeasible or
// unbounded when both say so, and undecided otherwise. A relaxation either
// finds unbounded is settled by the feasibility question alone
// (feasibilityFile: the same rows without the objective): feasible means
// unbounded, infeasible means infeasible.
struct PeerVerdict {
    enum Kind { Optimal, Infeasible, Unbounded, Undecided };
    Kind kind = Undecided;
    double objective = 0;  // the optimum, for Optimal
    std::string output;    // what the peers printed, for failure messages
};
PeerVerdict JudgeByPeers(const std::string& lpFile, const std::string& feasibilityFile);

// |a - b| within tolerance, relative to max(1, |b|).
bool CloseRelative(double a, double b, double tolerance);

}  // namespace mipsolver::test
