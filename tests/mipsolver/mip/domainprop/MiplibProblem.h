#pragma once

// MIPLIB 3 models (shared/data/miplib3, gzipped MPS) read with GLPK's library
// into the plain problem form of the domain propagation tests and benchmark.

#include <glpk.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DomainPropWorld.h"

namespace mipsolver::test {

// The folder of the models: beside the source tree, else the workplace's;
// empty when neither exists.
inline std::string MiplibFolder() {
    for (const char* folder : {"../shared/data/miplib3", "../../shared/data/miplib3", "/work/shared/data/miplib3"})
        if (std::filesystem::is_directory(folder)) return std::filesystem::path(folder).lexically_normal().string();
    return {};
}

// The model names of the folder (file names without ".mps.gz"), sorted.
inline std::vector<std::string> MiplibModels() {
    std::vector<std::string> names;
    const std::string folder = MiplibFolder();
    if (folder.empty()) return names;
    const std::string suffix = ".mps.gz";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a model: rows, columns, bounds, integrality, the minimisation
// objective (a maximisation is negated) and its constant. Returns false when
// GLPK cannot read the file.
inline bool ReadMiplib(const std::string& name, Problem& p) {
    const std::string path = MiplibFolder() + "/" + name + ".mps.gz";
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    if (glp_read_mps(lp, GLP_MPS_FILE, nullptr, path.c_str()) != 0) {
        glp_erase_prob(lp);
        if (glp_read_mps(lp, GLP_MPS_DECK, nullptr, path.c_str()) != 0) {
            glp_delete_prob(lp);
            return false;
        }
    }
    const auto keyOf = [](int type) -> uint8_t {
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
    const double sense = glp_get_obj_dir(lp) == GLP_MAX ? -1.0 : 1.0;
    p = Problem();
    const int m = glp_get_num_rows(lp);
    const int n = glp_get_num_cols(lp);
    for (int i = 1; i <= m; ++i) {
        const uint8_t key = keyOf(glp_get_row_type(lp, i));
        p.AddRow(key, HasLowerBound(key) ? glp_get_row_lb(lp, i) : -kInf,
                 HasUpperBound(key) ? glp_get_row_ub(lp, i) : kInf);
    }
    std::vector<int> idx(m + 1);
    std::vector<double> val(m + 1);
    for (int j = 1; j <= n; ++j) {
        const uint8_t key = keyOf(glp_get_col_type(lp, j));
        const double lo = HasLowerBound(key) ? glp_get_col_lb(lp, j) : -kInf;
        const double up = HasUpperBound(key) ? glp_get_col_ub(lp, j) : kInf;
        uint8_t type = VnlVarTypeCont;
        if (glp_get_col_kind(lp, j) != GLP_CV)
            type = key == VnlBndRa && lo == 0.0 && up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt;
        p.AddCol(type, key, lo, up, sense * glp_get_obj_coef(lp, j));
        const int len = glp_get_mat_col(lp, j, idx.data(), val.data());
        for (int k = 1; k <= len; ++k) p.Set(idx[k] - 1, j - 1, val[k]);
    }
    p.objConstant = sense * glp_get_obj_coef(lp, 0);
    glp_delete_prob(lp);
    return true;
}

}  // namespace mipsolver::test
