#pragma once

// Loads the netlib LP collection (and MIPLIB 3 models) into LP/MIP models,
// for the tests that hand the solver's problems to other solvers.
//
// A file is read by the project's MPS reader through an LpCreator that fills
// a MipModel by the builder's rules (free rows kept as free rows, an integer
// column without an upper bound in [0, 1], a continuous column whose only
// bound is a negative upper bound free below); a file that reader refuses
// (forplan, whose names hold blanks) is read by GLPK's library instead.
//
// Objective constant: the project's reader takes a right-hand side on the
// objective row as minus the constant (the common reading), GLPK's library
// as the constant. The loaded model keeps no constant on either path;
// glpkObjectiveConstant tells what GLPK (and so glpsol) reads, so that a
// test can compare peers' optima on the original file with the loaded model.

#include <memory>
#include <string>
#include <vector>

#include "model/Env.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"

namespace tarvek::test {

struct NetlibModel {
    std::unique_ptr<mipsolver::RootEnv> root;
    std::unique_ptr<mipsolver::MipModel> model;
    bool throughGlpk = false;
    double glpkObjectiveConstant = 0.0;
};

// The netlib folder: shared/data/netlib beside the source tree, else the
// workplace's; empty when neither exists.
std::string NetlibFolder();

// The problem names of the folder (file names without ".mps.gz"), sorted.
std::vector<std::string> NetlibProblems();

// The path of a problem's file.
std::string NetlibPath(const std::string& problem);

// Loads a problem; throws std::runtime_error when neither reader can.
NetlibModel LoadNetlib(const std::string& problem);

// Loads an MPS file (gzipped or not) by the same readers.
NetlibModel LoadFile(const std::string& path);

// Reads an LP or MPS file (by its extension, ".gz" compressed or not) by the
// project's reader of that format alone; its errors (KernelError) pass.
NetlibModel ReadProblemFile(const std::string& path);

// The MIPLIB 3 folder (shared/data/miplib3 beside the source tree, else the
// workplace's; empty when neither exists), a model's path, and its loading
// by the same readers. Integer columns keep the integer type, with the bounds
// the file gives.
std::string MiplibFolder();
std::string MiplibPath(const std::string& problem);
NetlibModel LoadMiplib(const std::string& problem);

// A loaded model copied into the facade, as a user of the facade states it:
// rows, columns, their bounds, the costs and the coefficients row by row.
void CopyIntoSolver(mipsolver::MipModel& from, mipsolver::MipSolver& to);

}  // namespace tarvek::test
