// The Logics store's detection of logical structures from the rows, its merge
// and its fixing of a binary, on the MIPLIB 3 models the tests use
// (shared/data/miplib3, read by the tests' loader; integer columns in [0, 1]
// taken as binaries) and on seeded instances of 10^5 rows: set-packing rows
// (2 to 10 binaries, one in ten coefficients -1, a tenth of the rows
// equalities and a tenth cardinality rows ">= 1") and knapsack rows (3 to 12
// binaries with weights 1 to 30 and capacity 40% of their sum, a fifth of the
// rows ">= 30%", a fifth with a continuous column, and one row in twenty a
// variable upper bound x <= 10 y).
//
// Per instance, in one run:
//   pass: one plain pass over the row-wise matrix (every entry's coefficient
//   and its column's type and bound key read, every row's bound key);
//   per step (variable bounds, implications, cliques, clique extension,
//   covers, cover extension, run in that order on a fresh store): the time,
//   the structures stored and the rows read per microsecond; then the six
//   steps together and their ratio to the pass (target: 20 or less);
//   merge: Merge of the filled store into an empty store of the same size,
//   beside a copy of the same data (every cover's members and sign words and
//   every non-empty table list copied into new arrays), and their ratio
//   (target: 3 or less), and Merge through a compression map that drops every
//   tenth column into a store of the remaining columns.
// Then FixVariable of a binary held by 10^3 cliques (of 3 to 6 members), at 0
// and at 1, on fresh stores: microseconds per call.
// Usage: LogicsBench [--small] [instance ...]; --small runs two models and
// instances of 10^4 rows briefly. Built with assertions on (./test.sh's
// build) it says so first: the graphs then recheck themselves and its times
// are not the store's; ./run.sh builds it optimised in build/release/bench.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "rowcol/RowColData.h"

using namespace mipsolver;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs the body until at least the given time has passed; seconds per run.
template <class Body>
double timePerRun(double atLeast, Body&& body) {
    int64_t count = 0;
    const Clock::time_point start = Clock::now();
    double elapsed;
    do {
        body();
        ++count;
        elapsed = seconds(start);
    } while (elapsed < atLeast);
    return elapsed / static_cast<double>(count);
}

// One problem with its own environment: row and column data and both
// orientations of the matrix.
struct Instance {
    Instance(const std::string& name, int32_t m, int32_t n)
        : name(name),
          m(m),
          n(n),
          env(std::make_unique<Env>(&root)),
          rows(std::make_unique<RowColData>(env.get())),
          columns(std::make_unique<RowColData>(env.get())),
          rowMatrix(std::make_unique<Matrix>(env.get(), MemModuleMatrix)),
          columnMatrix(std::make_unique<Matrix>(env.get(), MemModuleMatrix)) {
        env->SetConsoleOutput(false);
        env->GetMemory()->Resize(static_cast<uint64_t>(m), static_cast<uint64_t>(n),
                                 static_cast<uint64_t>(m) + static_cast<uint64_t>(n));
    }
    // Declared first, destroyed last.
    RootEnv root;
    std::string name;
    int32_t m;
    int32_t n;
    std::unique_ptr<Env> env;
    std::unique_ptr<RowColData> rows;
    std::unique_ptr<RowColData> columns;
    std::unique_ptr<Matrix> rowMatrix;
    std::unique_ptr<Matrix> columnMatrix;
};

// Rows given as (column, coefficient) lists, each row stored as a major
// vector and the matrix then read by rows.
void fillMatrices(Instance& inst, const std::vector<std::vector<std::pair<int32_t, double>>>& rowEntries) {
    Matrix& rows = *inst.rowMatrix;
    rows.AddRows(inst.n);
    std::vector<int32_t> index;
    std::vector<double> value;
    for (const auto& entries : rowEntries) {
        index.clear();
        value.clear();
        for (const auto& [c, a] : entries) {
            index.push_back(c);
            value.push_back(a);
        }
        rows.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
    }
    rows.SetOrientationFlag(false);
    inst.columnMatrix->MakeTranspose(rows, false);
}

std::unique_ptr<Instance> loadModel(const std::string& name) {
    if (tarvek::test::MiplibFolder().empty()) return nullptr;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(name);
    MipModel& model = *loaded.model;
    const int32_t m = model.NumRows();
    const int32_t n = model.NumColumns();
    auto inst = std::make_unique<Instance>(name, m, n);
    const RowColData& rows = model.GetRowData();
    const RowColData& columns = model.GetColumnData();
    inst->rows->Append(m);
    for (int32_t i = 0; i < m; ++i) {
        inst->rows->SetBoundKey(i, rows.GetBoundKeys()[i]);
        inst->rows->SetLowerBound(i, rows.GetLowerBounds()[i]);
        inst->rows->SetUpperBound(i, rows.GetUpperBounds()[i]);
    }
    inst->columns->Append(n);
    for (int32_t j = 0; j < n; ++j) {
        uint8_t type = columns.GetTypes()[j];
        const uint8_t key = columns.GetBoundKeys()[j];
        if (IsIntegerType(type) && key == VnlBndRa && columns.GetLowerBounds()[j] == 0 &&
            columns.GetUpperBounds()[j] == 1)
            type = VnlVarTypeBin;
        inst->columns->SetType(j, type);
        inst->columns->SetBoundKey(j, key);
        inst->columns->SetLowerBound(j, columns.GetLowerBounds()[j]);
        inst->columns->SetUpperBound(j, columns.GetUpperBounds()[j]);
    }
    std::vector<std::vector<std::pair<int32_t, double>>> entries(static_cast<size_t>(m));
    std::vector<int32_t> index(static_cast<size_t>(n));
    std::vector<double> value(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i) {
        int32_t count = 0;
        model.GetRow(i, &count, index.data(), value.data());
        for (int32_t k = 0; k < count; ++k) entries[i].emplace_back(index[k], value[k]);
    }
    fillMatrices(*inst, entries);
    return inst;
}

// Distinct columns near a base half of the time, as in real rows.
std::vector<int32_t> drawColumns(std::mt19937& random, int32_t count, int32_t binaries) {
    std::vector<int32_t> out;
    const int32_t base = static_cast<int32_t>(random() % static_cast<uint32_t>(binaries));
    while (static_cast<int32_t>(out.size()) < count) {
        const int32_t c = random() % 2 == 0 ? (base + static_cast<int32_t>(random() % 200)) % binaries
                                            : static_cast<int32_t>(random() % static_cast<uint32_t>(binaries));
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

std::unique_ptr<Instance> setPacking(int32_t m, uint32_t seed) {
    const int32_t n = m / 2;
    auto inst = std::make_unique<Instance>("packing " + std::to_string(m), m, n);
    std::mt19937 random(seed);
    inst->columns->Append(n);
    for (int32_t j = 0; j < n; ++j) {
        inst->columns->SetType(j, VnlVarTypeBin);
        inst->columns->SetBoundKey(j, VnlBndRa);
        inst->columns->SetUpperBound(j, 1);
    }
    inst->rows->Append(m);
    std::vector<std::vector<std::pair<int32_t, double>>> entries(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        int32_t negatives = 0;
        for (const int32_t c : drawColumns(random, 2 + static_cast<int32_t>(random() % 9), n)) {
            const bool negative = random() % 10 == 0;
            entries[i].emplace_back(c, negative ? -1.0 : 1.0);
            negatives += negative ? 1 : 0;
        }
        const int32_t kind = static_cast<int32_t>(random() % 10);
        const double packing = 1.0 - negatives;
        if (kind == 0) {
            inst->rows->SetBoundKey(i, VnlBndFx);
            inst->rows->SetLowerBound(i, packing);
            inst->rows->SetUpperBound(i, packing);
        } else if (kind == 1) {
            inst->rows->SetBoundKey(i, VnlBndLo);
            inst->rows->SetLowerBound(i, 1.0 - negatives);
        } else {
            inst->rows->SetBoundKey(i, VnlBndUp);
            inst->rows->SetUpperBound(i, packing);
        }
    }
    fillMatrices(*inst, entries);
    return inst;
}

std::unique_ptr<Instance> knapsack(int32_t m, uint32_t seed) {
    const int32_t binaries = m / 2;
    const int32_t continuous = m / 100;
    const int32_t n = binaries + continuous;
    auto inst = std::make_unique<Instance>("knapsack " + std::to_string(m), m, n);
    std::mt19937 random(seed);
    inst->columns->Append(n);
    for (int32_t j = 0; j < n; ++j) {
        inst->columns->SetType(j, j < binaries ? VnlVarTypeBin : VnlVarTypeCont);
        inst->columns->SetBoundKey(j, VnlBndRa);
        inst->columns->SetUpperBound(j, j < binaries ? 1 : 10);
    }
    inst->rows->Append(m);
    std::vector<std::vector<std::pair<int32_t, double>>> entries(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        const int32_t continuousColumn = binaries + static_cast<int32_t>(random() % static_cast<uint32_t>(continuous));
        if (random() % 20 == 0) {
            // x <= 10 y.
            entries[i] = {{continuousColumn, 1.0},
                          {static_cast<int32_t>(random() % static_cast<uint32_t>(binaries)), -10.0}};
            inst->rows->SetBoundKey(i, VnlBndUp);
            inst->rows->SetUpperBound(i, 0);
            continue;
        }
        double sum = 0;
        for (const int32_t c : drawColumns(random, 3 + static_cast<int32_t>(random() % 10), binaries)) {
            const double w = 1 + static_cast<double>(random() % 30);
            entries[i].emplace_back(c, w);
            sum += w;
        }
        if (random() % 5 == 0) entries[i].emplace_back(continuousColumn, 1.0 + static_cast<double>(random() % 5));
        if (random() % 5 == 0) {
            inst->rows->SetBoundKey(i, VnlBndLo);
            inst->rows->SetLowerBound(i, std::floor(0.3 * sum));
        } else {
            inst->rows->SetBoundKey(i, VnlBndUp);
            inst->rows->SetUpperBound(i, std::floor(0.4 * sum));
        }
    }
    fillMatrices(*inst, entries);
    return inst;
}

constexpr int kSteps = 6;
const char* const kStepNames[kSteps] = {"variable bounds", "implications",   "cliques",
                                        "clique extension", "covers", "cover extension"};

int64_t runStep(int step, Instance& inst, Logics& store) {
    Env* env = inst.env.get();
    const RowColData& rows = *inst.rows;
    const RowColData& columns = *inst.columns;
    const Matrix& cm = *inst.columnMatrix;
    const Matrix& rm = *inst.rowMatrix;
    constexpr double tol = 1e-10;
    constexpr double primalTol = 1e-6;
    switch (step) {
        case 0: return store.FindVariableBounds(env, inst.m, inst.n, rows, columns, cm, rm, tol);
        case 1: return store.FindImplications(env, inst.m, inst.n, rows, columns, cm, rm, tol);
        case 2: return store.FindCliques(env, inst.m, inst.n, rows, columns, cm, rm, tol);
        case 3: return store.ExtendCliques(env, inst.m, inst.n, rows, columns, cm, rm, tol, primalTol);
        case 4: return store.FindCovers(env, inst.m, inst.n, rows, columns, cm, rm, tol);
        default: return store.ExtendCovers(env, inst.m, inst.n, rows, columns, cm, rm, tol, primalTol);
    }
}

// What the pass reads: every row's key, every entry's coefficient and its
// column's type and key.
double plainPass(const Instance& inst) {
    const Matrix& rm = *inst.rowMatrix;
    const int64_t* begins = rm.GetBegins();
    const int32_t* lengths = rm.GetLengths();
    const int32_t* index = rm.GetIndices();
    const double* value = rm.GetValues();
    const uint8_t* rowKeys = inst.rows->GetBoundKeys();
    const uint8_t* types = inst.columns->GetTypes();
    const uint8_t* keys = inst.columns->GetBoundKeys();
    double sum = 0;
    for (int32_t i = 0; i < inst.m; ++i) {
        if (rowKeys[i] == VnlBndFr) continue;
        const int64_t start = begins[i];
        for (int32_t e = 0; e < lengths[i]; ++e) {
            const int32_t c = index[start + e];
            if (keys[c] != VnlBndFx && types[c] == VnlVarTypeBin) sum += std::fabs(value[start + e]);
        }
    }
    return sum;
}

// The copy the merge is measured against: the same covers and lists, each
// into new arrays.
struct Copy {
    std::vector<std::vector<int32_t>> members;
    std::vector<std::vector<uint32_t>> signs;
    std::vector<std::vector<int32_t>> partners;
    std::vector<std::vector<double>> coefficients;
    std::vector<std::vector<double>> constants;
};

int64_t copyStore(const Logics& store, Copy& copy) {
    int64_t entries = 0;
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&store.GetCliqueGraph()), &store.GetCoverGraph()})
        for (const Cover* c : g->GetCovers()) {
            if (!c) continue;
            copy.members.emplace_back(c->GetMemberIndices().begin(), c->GetMemberIndices().end());
            copy.signs.emplace_back(c->GetPositiveBits().begin(), c->GetPositiveBits().end());
            entries += c->GetNumMembers();
        }
    for (int32_t side = 0; side < 2; ++side)
        for (const VariableBoundsTable* t : {&store.GetVariableBounds(side), &store.GetBackwardVariableBounds(side)})
            for (int32_t i = 0; i < t->GetNumVariables(); ++i) {
                const VariableBoundsElem& l = t->Get(i);
                if (l.Size() == 0) continue;
                copy.partners.emplace_back(l.GetIndices().begin(), l.GetIndices().end());
                copy.coefficients.emplace_back(l.GetCoefficients().begin(), l.GetCoefficients().end());
                copy.constants.emplace_back(l.GetConstants().begin(), l.GetConstants().end());
                entries += l.Size();
            }
    for (int32_t v = 0; v < 2; ++v)
        for (const ImplicationTable* t : {&store.GetImplications(v), &store.GetBackwardImplications(v)})
            for (int32_t i = 0; i < t->GetNumVariables(); ++i)
                for (int32_t side = 0; side < 2; ++side) {
                    const ImplicationElem& l = t->Get(side, i);
                    if (l.Size() == 0) continue;
                    copy.partners.emplace_back(l.GetIndices().begin(), l.GetIndices().end());
                    copy.constants.emplace_back(l.GetValues().begin(), l.GetValues().end());
                    entries += l.Size();
                }
    return entries;
}

struct Figures {
    double pass = 0;
    double step[kSteps] = {};
    int64_t stored[kSteps] = {};
    double merge = 0, copy = 0, mergeMapped = 0;
    int64_t entries = 0;
};

Figures measure(Instance& inst, bool small) {
    const double atLeast = small ? 0.02 : 0.5;
    Figures f;
    volatile double sink = 0;
    f.pass = timePerRun(atLeast, [&] { sink = sink + plainPass(inst); });

    // The six steps on fresh stores, each step timed on its own.
    int64_t runs = 0;
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Logics> filled;
    do {
        auto store = std::make_unique<Logics>(inst.env.get(), inst.m, inst.n);
        for (int s = 0; s < kSteps; ++s) {
            const Clock::time_point t = Clock::now();
            f.stored[s] = runStep(s, inst, *store);
            f.step[s] += seconds(t);
        }
        ++runs;
        filled = std::move(store);
    } while (seconds(start) < atLeast);
    for (double& s : f.step) s /= static_cast<double>(runs);

    // Merge into an empty store, beside a copy of the same data.
    double mergeSeconds = 0;
    int64_t mergeRuns = 0;
    const Clock::time_point mergeStart = Clock::now();
    do {
        Logics empty(inst.env.get(), inst.m, inst.n);
        const Clock::time_point t = Clock::now();
        empty.Merge(*filled, nullptr, nullptr);
        mergeSeconds += seconds(t);
        ++mergeRuns;
    } while (seconds(mergeStart) < atLeast);
    f.merge = mergeSeconds / static_cast<double>(mergeRuns);
    double copySeconds = 0;
    int64_t copyRuns = 0;
    const Clock::time_point copyStart = Clock::now();
    do {
        Copy copy;
        const Clock::time_point t = Clock::now();
        f.entries = copyStore(*filled, copy);
        copySeconds += seconds(t);
        ++copyRuns;
    } while (seconds(copyStart) < atLeast);
    f.copy = copySeconds / static_cast<double>(copyRuns);

    // Through a compression map: every tenth column goes.
    std::vector<int32_t> map(static_cast<size_t>(inst.m) + static_cast<size_t>(inst.n));
    int32_t kept = inst.m;
    for (int32_t i = 0; i < inst.m; ++i) map[i] = i;
    const int32_t keptColumns = inst.n - (inst.n + 9) / 10;
    const int32_t dropped = inst.m + keptColumns;
    for (int32_t c = 0; c < inst.n; ++c) map[inst.m + c] = c % 10 == 0 ? dropped : kept++;
    double mappedSeconds = 0;
    int64_t mappedRuns = 0;
    const Clock::time_point mappedStart = Clock::now();
    do {
        Logics compressed(inst.env.get(), inst.m, keptColumns);
        const Clock::time_point t = Clock::now();
        compressed.Merge(*filled, map.data(), map.data());
        mappedSeconds += seconds(t);
        ++mappedRuns;
    } while (seconds(mappedStart) < atLeast);
    f.mergeMapped = mappedSeconds / static_cast<double>(mappedRuns);
    return f;
}

// FixVariable of binary 0 held by 1000 cliques; microseconds per call at 0
// and at 1.
void measureFixing(bool small) {
    constexpr int32_t kCliques = 1000;
    constexpr int32_t kBinaries = 20000;
    RootEnv root;
    Env env(&root);
    env.SetConsoleOutput(false);
    env.GetMemory()->Resize(0, kBinaries, kBinaries);
    std::mt19937 random(17);
    std::vector<std::vector<int32_t>> cliques;
    for (int32_t k = 0; k < kCliques; ++k) {
        std::vector<int32_t> members = {0};
        const int32_t size = 3 + static_cast<int32_t>(random() % 4);
        while (static_cast<int32_t>(members.size()) < size) {
            const int32_t v = 1 + static_cast<int32_t>(random() % (kBinaries - 1));
            if (std::find(members.begin(), members.end(), v) == members.end()) members.push_back(v);
        }
        cliques.push_back(members);
    }
    const int repeats = small ? 3 : 50;
    for (const double at : {0.0, 1.0}) {
        double total = 0;
        int64_t remaining = 0;
        for (int r = 0; r < repeats; ++r) {
            Logics store(&env, 0, kBinaries);
            Clique clique(&env, kBinaries);
            for (std::vector<int32_t> members : cliques) {
                std::vector<int32_t> signs(members.size(), 1);
                clique.Clear();
                clique.SetMembers(static_cast<int32_t>(members.size()), members.data(), signs.data(), -1);
                store.GetCliqueGraph().AddClique(clique);
            }
            const Clock::time_point t = Clock::now();
            store.FixVariable(0, at, true, false, false, false);
            total += seconds(t);
            remaining = store.GetCliqueGraph().GetNumCovers();
        }
        std::printf("FixVariable of a binary in %d cliques at %.0f: %.1f us per call (%lld cliques left)\n", kCliques,
                    at, 1e6 * total / repeats, static_cast<long long>(remaining));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> chosen(argv + 1, argv + argc);
#ifndef NDEBUG
    std::printf("Built with assertions on: the graphs recheck themselves; these times are not theirs.\n");
#endif
    const std::vector<std::string> models = small ? std::vector<std::string>{"p0033", "lseu"}
                                                  : std::vector<std::string>{"p0033", "p0201", "lseu", "mod008",
                                                                             "p0282", "p0548"};
    const int32_t rows = small ? 10000 : 100000;
    const auto wanted = [&](const std::string& name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    std::vector<std::unique_ptr<Instance>> instances;
    for (const std::string& name : models) {
        if (!wanted(name)) continue;
        auto inst = loadModel(name);
        if (inst)
            instances.push_back(std::move(inst));
        else
            std::printf("%s: MIPLIB 3 not found\n", name.c_str());
    }
    if (wanted("packing")) instances.push_back(setPacking(rows, 101));
    if (wanted("knapsack")) instances.push_back(knapsack(rows, 202));

    bool stepsMet = true, mergeMet = true;
    for (const auto& inst : instances) {
        const Figures f = measure(*inst, small);
        std::printf("%s: %d rows, %d columns, %lld entries; pass %.3f ms\n", inst->name.c_str(), inst->m, inst->n,
                    static_cast<long long>(inst->rowMatrix->GetStoredNonzeros()), 1e3 * f.pass);
        std::printf("  %-17s %10s %9s %9s\n", "step", "ms", "stored", "rows/us");
        double all = 0;
        for (int s = 0; s < kSteps; ++s) {
            all += f.step[s];
            std::printf("  %-17s %10.3f %9lld %9.2f\n", kStepNames[s], 1e3 * f.step[s],
                        static_cast<long long>(f.stored[s]), f.step[s] > 0 ? inst->m / (1e6 * f.step[s]) : 0.0);
        }
        const double stepRatio = all / f.pass;
        const double mergeRatio = f.merge / f.copy;
        std::printf("  six steps %.3f ms = %.1f x the pass (target <= 20)\n", 1e3 * all, stepRatio);
        std::printf("  merge into an empty store %.3f ms, copy of the same %lld entries %.3f ms: %.2f x (target <= 3); "
                    "through a compression map %.3f ms\n",
                    1e3 * f.merge, static_cast<long long>(f.entries), 1e3 * f.copy, mergeRatio, 1e3 * f.mergeMapped);
        stepsMet = stepsMet && stepRatio <= 20;
        mergeMet = mergeMet && mergeRatio <= 3;
    }
    measureFixing(small);
    std::printf("six steps within 20 x the pass: %s; merge within 3 x the copy: %s\n", stepsMet ? "met" : "NOT met",
                mergeMet ? "met" : "NOT met");
    return 0;
}
