#pragma once

// MIPLIB 3 models (shared/data/miplib3, gzipped MPS) read with GLPK's library
// into a MipProblem in the model's own sense, and CBC's optimum of a model.

#include <glpk.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MipProblem.h"

namespace mipsolver::test {

inline std::string MiplibMipFolder() {
    for (const char* folder : {"../shared/data/miplib3", "../../shared/data/miplib3", "/work/shared/data/miplib3"})
        if (std::filesystem::is_directory(folder)) return std::filesystem::path(folder).lexically_normal().string();
    return {};
}

inline std::string MiplibMipPath(const std::string& name) { return MiplibMipFolder() + "/" + name + ".mps.gz"; }

// The problem GLPK holds, in its own sense, as a MipProblem (without the
// objective's constant).
inline void FromGlpk(glp_prob* lp, MipProblem& p) {
    constexpr double kInf = 1e30;
    const auto keyOf = [](int type) -> int32_t {
        switch (type) {
            case GLP_FR:
                return VnlBndFr;
            case GLP_LO:
                return VnlBndLo;
            case GLP_UP:
                return VnlBndUp;
            case GLP_DB:
                return VnlBndRa;
            default:
                return VnlBndFx;
        }
    };
    p = MipProblem();
    p.maximise = glp_get_obj_dir(lp) == GLP_MAX;
    const int m = glp_get_num_rows(lp);
    const int n = glp_get_num_cols(lp);
    for (int i = 1; i <= m; ++i) {
        const int32_t key = keyOf(glp_get_row_type(lp, i));
        p.AddRow(key, HasLowerBound(static_cast<uint8_t>(key)) ? glp_get_row_lb(lp, i) : -kInf,
                 HasUpperBound(static_cast<uint8_t>(key)) ? glp_get_row_ub(lp, i) : kInf);
    }
    std::vector<int> idx(static_cast<size_t>(m) + 1);
    std::vector<double> val(static_cast<size_t>(m) + 1);
    for (int j = 1; j <= n; ++j) {
        const int32_t key = keyOf(glp_get_col_type(lp, j));
        const double lo = HasLowerBound(static_cast<uint8_t>(key)) ? glp_get_col_lb(lp, j) : -kInf;
        const double up = HasUpperBound(static_cast<uint8_t>(key)) ? glp_get_col_ub(lp, j) : kInf;
        int32_t type = VnlVarTypeCont;
        if (glp_get_col_kind(lp, j) != GLP_CV)
            type = key == VnlBndRa && lo == 0.0 && up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt;
        p.AddCol(type, key, lo, up, glp_get_obj_coef(lp, j));
        const int len = glp_get_mat_col(lp, j, idx.data(), val.data());
        for (int k = 1; k <= len; ++k) p.Set(idx[static_cast<size_t>(k)] - 1, j - 1, val[static_cast<size_t>(k)]);
    }
}

// False when GLPK cannot read the file.
inline bool ReadMiplibMip(const std::string& name, MipProblem& p) {
    const std::string path = MiplibMipPath(name);
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    if (glp_read_mps(lp, GLP_MPS_FILE, nullptr, path.c_str()) != 0) {
        glp_erase_prob(lp);
        if (glp_read_mps(lp, GLP_MPS_DECK, nullptr, path.c_str()) != 0) {
            glp_delete_prob(lp);
            return false;
        }
    }
    FromGlpk(lp, p);
    p.objConstant = glp_get_obj_coef(lp, 0);
    glp_delete_prob(lp);
    return true;
}

// An LP file's text read by GLPK's library; false when it cannot be read.
inline bool ReadLpText(const std::string& text, MipProblem& p) {
    char path[] = "/tmp/lp-text-XXXXXX.lp";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return false;
    close(fd);
    std::ofstream(path) << text;
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    const bool read = glp_read_lp(lp, nullptr, path) == 0;
    std::remove(path);
    if (read) FromGlpk(lp, p);
    glp_delete_prob(lp);
    return read;
}

// Whether x meets the model's rows, bounds and integrality within tol,
// scaled by the magnitude of each side: a row's activity within
// tol * (1 + |side|) of each side it has.
inline bool MeetsModel(const MipProblem& p, const std::vector<double>& x, double tol) {
    if (x.size() != static_cast<size_t>(p.n)) return false;
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0);
    for (const MipProblem::Entry& e : p.entries)
        activity[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    const auto within = [&](int32_t key, double lo, double up, double v) {
        if (std::isnan(v)) return false;
        if (HasLowerBound(static_cast<uint8_t>(key)) && v < lo - tol * (1.0 + std::fabs(lo))) return false;
        return !(HasUpperBound(static_cast<uint8_t>(key)) && v > up + tol * (1.0 + std::fabs(up)));
    };
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<size_t>(i);
        if (!within(p.rowKey[k], p.rowLo[k], p.rowUp[k], activity[k])) return false;
    }
    for (int32_t j = 0; j < p.n; ++j) {
        const auto k = static_cast<size_t>(j);
        if (!within(p.colKey[k], p.colLo[k], p.colUp[k], x[k])) return false;
        if (p.colType[k] != VnlVarTypeCont && std::fabs(x[k] - std::round(x[k])) > 1e-5) return false;
    }
    return true;
}

// The returned solution and every incumbent of the pool that miss the model
// at tol (MeetsModel), named ("solution", "pool 2"); empty when none does.
inline std::string IncumbentsMissingModel(const MipProblem& p, const MipOutcome& o, double tol) {
    std::string missing;
    if (o.InfoInt(VnlInfoIntMipNumSol) > 0 && !MeetsModel(p, o.x, tol)) missing += " solution";
    for (size_t k = 0; k < o.pool.size(); ++k)
        if (!MeetsModel(p, o.pool[k], tol)) missing += " pool " + std::to_string(k);
    return missing;
}

// CBC's run of a file ("cbc FILE OPTIONS -solve -quit"): its status, optimum,
// nodes and wall-clock seconds; nodes -1 when it could not be run.
struct CbcResult {
    bool optimal = false;
    double objective = 0.0;
    int64_t nodes = -1;
    double seconds = 0.0;
    // The LP relaxation of the file as read ("Continuous objective value")
    // and the root bound after CBC's last round of root cuts (its last
    // "At root node, ... changed objective from A to B" line), NaN when the
    // log has none.
    double lpBound = std::nan("");
    double rootBound = std::nan("");
    int64_t rootCuts = -1;
    int64_t rootPasses = -1;
};

inline CbcResult RunCbc(const std::string& file, const std::string& options) {
    CbcResult r;
    const std::string command = "cbc " + file + " " + options + " -solve -quit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        long long n;
        double t;
        if (std::sscanf(line, "Enumerated nodes: %lld", &n) == 1) r.nodes = n;
        if (std::sscanf(line, "Time (Wallclock seconds): %lf", &t) == 1) r.seconds = t;
        if (std::sscanf(line, "Objective value: %lf", &t) == 1) r.objective = t;
        if (std::string(line).find("Optimal solution found") != std::string::npos) r.optimal = true;
        if (std::sscanf(line, "Continuous objective value is %lf", &t) == 1) r.lpBound = t;
        double from, to;
        long long passes;
        if (std::sscanf(line, "Cbc0013I At root node, %lld cuts changed objective from %lf to %lf in %lld passes", &n,
                        &from, &to, &passes) == 4) {
            r.rootCuts = n;
            r.rootBound = to;
            r.rootPasses = passes;
        }
    }
    pclose(pipe);
    return r;
}

}  // namespace mipsolver::test
