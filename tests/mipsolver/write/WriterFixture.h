#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/BoundKey.h"
#include "model/MipModel.h"
#include "write/ProblemWriter.h"

namespace mipsolver::test {

// A model over its own root environment, with its log kept off the console.
struct TestModel {
    TestModel() : model(std::make_unique<MipModel>(&root)) { model->GetEnv().SetConsoleOutput(false); }

    // Adds a column with key, bounds, cost and type; returns its index.
    int32_t Column(const char* name, int32_t key, double lower, double upper, double cost, int32_t type) {
        const int32_t j = model->NumColumns();
        model->AddColumns(1);
        std::vector<int32_t> keys(static_cast<size_t>(j + 1)), types(keys.size());
        std::vector<double> lowers(keys.size()), uppers(keys.size()), costs(keys.size());
        model->GetColumnBoundKeys(keys.data());
        model->GetColumnTypes(types.data());
        model->GetColumnLowerBounds(lowers.data());
        model->GetColumnUpperBounds(uppers.data());
        model->GetColumnCosts(costs.data());
        keys[j] = key;
        types[j] = type;
        lowers[j] = lower;
        uppers[j] = upper;
        costs[j] = cost;
        model->SetColumnBoundKeys(keys.data());
        model->SetColumnTypes(types.data());
        model->SetColumnLowerBounds(lowers.data());
        model->SetColumnUpperBounds(uppers.data());
        model->SetColumnCosts(costs.data());
        if (name) model->SetColumnName(j, name);
        return j;
    }

    // Adds a row with key, bounds and entries; returns its index.
    int32_t Row(const char* name, int32_t key, double lower, double upper, std::vector<int32_t> indices,
                std::vector<double> values) {
        const int32_t i = model->NumRows();
        model->AddRow(key, lower, upper, static_cast<int32_t>(indices.size()), indices.data(), values.data());
        if (name) model->SetRowName(i, name);
        return i;
    }

    RootEnv root;
    std::unique_ptr<MipModel> model;
};

// The fixture: min x - y - z + 2b + 0.5v + 4 with c1: x+y+k+z >= 1,
// c2: x+2y-3z+b <= 4, c3: 2 <= x+z+b <= 5, c4: y+w = 2, x >= 1, y >= 0
// integer, k in [0, 5] integer, z <= 3 free below, b binary, w free, v = 2.
// Its minimum is -3; maximised, 10.5.
inline void BuildPeerFixture(TestModel& t, bool maximise) {
    const int32_t x = t.Column("x", VnlBndLo, 1, 0, 1, VnlVarTypeCont);
    const int32_t y = t.Column("y", VnlBndLo, 0, 0, -1, VnlVarTypeInt);
    const int32_t k = t.Column("k", VnlBndRa, 0, 5, 0, VnlVarTypeInt);
    const int32_t z = t.Column("z", VnlBndUp, 0, 3, -1, VnlVarTypeCont);
    const int32_t b = t.Column("b", VnlBndRa, 0, 1, 2, VnlVarTypeBin);
    const int32_t w = t.Column("w", VnlBndFr, 0, 0, 0, VnlVarTypeCont);
    t.Column("v", VnlBndFx, 2, 2, 0.5, VnlVarTypeCont);
    t.Row("c1", VnlBndLo, 1, 0, {x, y, k, z}, {1, 1, 1, 1});
    t.Row("c2", VnlBndUp, 0, 4, {x, y, z, b}, {1, 2, -3, 1});
    t.Row("c3", VnlBndRa, 2, 5, {x, z, b}, {1, 1, 1});
    t.Row("c4", VnlBndFx, 2, 2, {y, w}, {1, 1});
    t.model->SetObjConstant(4);
    if (maximise) t.model->SetPrmInt(VnlPrmIntObjSense, VnlObjSenseMax);
}

// A fresh path under the temporary directory with the given ending.
inline std::string TempPath(const std::string& tail) {
    char pattern[] = "/tmp/mipwrite-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
        close(fd);
        std::remove(pattern);
    }
    return std::string(pattern) + tail;
}

// The whole of a file.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The LP or MPS text the writer gives the model.
inline std::string LpText(MipModel& model) {
    std::ostringstream out;
    WriteLpFile(model, model.GetEnv(), out, 1);
    return out.str();
}
inline std::string MpsText(MipModel& model) {
    std::ostringstream out;
    WriteMpsFile(model, model.GetEnv(), out, 1);
    return out.str();
}

}  // namespace mipsolver::test
