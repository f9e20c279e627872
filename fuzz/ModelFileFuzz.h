#pragma once

// The model-file targets: a file loaded from memory or through a gzip file,
// then saved, reloaded and saved again. A load may fail only with a
// KernelError; a file that loads once must save, and its saved form must load
// and save to the same bytes; a model that closes must also be exported as a
// QZP program that states it again.

#include <zlib.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "api/qzapi.h"
#include "io/FileFormatRegistry.h"
#include "io/LpQzCreator.h"
#include "io/ModelReader.h"
#include "io/ModelWriter.h"
#include "io/QzpExporter.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"
#include "modeler/VException.h"
#include "modeler/VModel.h"
#include "modeler/VTarvek.h"
#include "modules/QzModule.h"

namespace tarvek::fuzz {

struct SolverHandle {
    BSolver* s = qz_create_solver();
    SolverHandle() { qz_set_verbosity(s, 0); }
    ~SolverHandle() { qz_delete_solver(s); }
    SolverHandle(const SolverHandle&) = delete;
    SolverHandle& operator=(const SolverHandle&) = delete;
};

struct ModelFormat {
    void (*read)(BSolver*, std::istream&);
    void (*write)(BSolver*, std::ostream&);
    const char* gzipFileName;  // in the working directory
};

inline std::string saved(const ModelFormat& format, BSolver* s) {
    std::ostringstream out;
    format.write(s, out);
    return out.str();
}

// Writes the bytes as a file; compressed by zlib unless they are gzip already.
inline void writeGzipFile(const char* path, std::string_view bytes) {
    bool isGzip = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
                  static_cast<unsigned char>(bytes[1]) == 0x8B;
    gzFile file = gzopen(path, isGzip ? "wbT" : "wb6");
    require(file != nullptr, std::string("cannot write ") + path);
    if (!bytes.empty()) gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(file);
}

// Loads the input (through a gzip file when it is gzip data, and for one
// input in four); true when it loaded.
inline bool load(const ModelFormat& format, BSolver* s, std::string_view bytes) {
    bool gzipData = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
                    static_cast<unsigned char>(bytes[1]) == 0x8B;
    try {
        if (gzipData || bytes.size() % 4 == 1) {
            writeGzipFile(format.gzipFileName, bytes);
            FileFormatRegistry().read(s, format.gzipFileName);
        } else {
            std::istringstream in{std::string(bytes)};
            format.read(s, in);
        }
        return true;
    } catch (const KernelError&) {
        return false;
    }
}

// The solver's saved form loaded into a new solver.
inline void reload(const ModelFormat& format, const std::string& bytes, BSolver* into) {
    try {
        std::istringstream in(bytes);
        format.read(into, in);
    } catch (const KernelError& e) {
        fail("a saved file does not load: " + e.message());
    }
}

// The round trip of a loaded solver: saved, reloaded and saved again, the same
// bytes. One change is allowed: a constant the file gave without a value is
// a constant 0 of its own, saved with the value 0, which a reload shares with
// an existing constant 0; the model then has fewer expressions and is saved
// the same way from there on.
inline void checkRoundTrip(const ModelFormat& format, BSolver* s) {
    std::string first;
    try {
        first = saved(format, s);
    } catch (const KernelError& e) {
        fail("a loaded file cannot be saved: " + e.message());
    }
    SolverHandle again;
    reload(format, first, again.s);
    const std::string second = saved(format, again.s);
    if (second == first) return;
    if (qz_nb_expressions(again.s) < qz_nb_expressions(s)) {
        SolverHandle third;
        reload(format, second, third.s);
        if (saved(format, third.s) == second) return;
    }
    size_t at = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
    size_t from = at < 40 ? 0 : at - 40;
    fail("a saved file does not save to the same bytes (" + std::to_string(first.size()) + " then " +
         std::to_string(second.size()) + " bytes); at byte " + std::to_string(at) + ":\n" + first.substr(from, 120) +
         "\nthen:\n" + second.substr(from, 120));
}

// The QZP export of a loaded model that closes: the program must compile,
// its function `model` must run without error, and the model it states must
// close, with the same decisions, constraints, objectives and names. A model
// the export refuses (functions, what no program can state) or that fails
// its close (such as a float decision without bounds) is passed over.
inline void checkQzpExport(BSolver* s) {
    std::ostringstream out;
    try {
        if (!s->model().isClosed()) s->model().close();
        exportQzp(s, out);
    } catch (const KernelError&) {
        return;
    }
    const std::string program = out.str();
    qzp::VirtualMachine vm;
    qzp::ModuleRegistry& rt = vm.registry();
    auto failing = [&](const std::string& what) { fail("the exported program " + what + "\n" + program); };
    try {
        compile(rt, program, program.size(), "exported.qzp");
        callIfDefined(vm, rt.mainModule(), "model");
        qzp::VTarvek& solver = qzp::qzModule(rt).tarvek();
        solver.getModel()->close();
        const BModel& a = s->model();
        const BModel& b = solver.solver()->model();
        if (a.decisionCount() != b.decisionCount() || a.constraintCount() != b.constraintCount() ||
            a.objectiveCount() != b.objectiveCount() || a.nameCount() != b.nameCount()) {
            failing("states another model (decisions, constraints, objectives or names)");
        }
    } catch (const KernelError& e) {
        failing("fails: " + e.message());
    } catch (const qzp::UncaughtException& e) {
        failing(std::string("fails: ") + e.what());
    } catch (const qzp::ThrownValue& e) {
        failing(std::string("fails: ") + e.what());
    }
}

// The model builder of the LP and MPS readers, noting when the reader hands
// it the whole file (errors raised from then on have no line).
class TrackedBuilder final : public LpCreator {
public:
    explicit TrackedBuilder(LpQzCreator& builder) : to_(builder) {}
    bool building() const { return building_; }

    int32_t getOrCreateVariable(const std::string& name) override { return to_.getOrCreateVariable(name); }
    int32_t addVariable() override { return to_.addVariable(); }
    int32_t findVariable(const std::string& name) const override { return to_.findVariable(name); }
    int32_t addRow(int32_t sense) override { return to_.addRow(sense); }
    int32_t getOrCreateRow(const std::string& name, int32_t sense) override { return to_.getOrCreateRow(name, sense); }
    int32_t findRow(const std::string& name) const override { return to_.findRow(name); }
    void setRowName(int32_t row, const std::string& name) override { to_.setRowName(row, name); }
    void setRhs(int32_t row, double value) override { to_.setRhs(row, value); }
    void setRange(int32_t row, double value) override { to_.setRange(row, value); }
    void addRowTerm(int32_t row, double c, int32_t x) override { to_.addRowTerm(row, c, x); }
    void addRowTerms(int32_t row, std::span<const double> c, std::span<const int32_t> x) override {
        to_.addRowTerms(row, c, x);
    }
    void addRowQuadTerm(int32_t row, double c, int32_t x, int32_t y) override { to_.addRowQuadTerm(row, c, x, y); }
    void addRowQuadTerms(int32_t row, std::span<const double> c, std::span<const int32_t> x,
                         std::span<const int32_t> y) override {
        to_.addRowQuadTerms(row, c, x, y);
    }
    void setVariableName(int32_t x, const std::string& name) override { to_.setVariableName(x, name); }
    void setVariableType(int32_t x, int32_t type) override { to_.setVariableType(x, type); }
    void setUpperBound(int32_t x, double value) override { to_.setUpperBound(x, value); }
    void setLowerBound(int32_t x, double value) override { to_.setLowerBound(x, value); }
    void setObjectiveName(const std::string& name) override { to_.setObjectiveName(name); }
    void setObjectiveSense(int32_t sense) override { to_.setObjectiveSense(sense); }
    void setObjectiveConstant(double value) override { to_.setObjectiveConstant(value); }
    void addObjectiveTerm(double c, int32_t x) override { to_.addObjectiveTerm(c, x); }
    void addObjectiveTerms(std::span<const double> c, std::span<const int32_t> x) override {
        to_.addObjectiveTerms(c, x);
    }
    void addObjectiveQuadTerm(double c, int32_t x, int32_t y) override { to_.addObjectiveQuadTerm(c, x, y); }
    void addObjectiveQuadTerms(std::span<const double> c, std::span<const int32_t> x,
                               std::span<const int32_t> y) override {
        to_.addObjectiveQuadTerms(c, x, y);
    }
    void buildModel() override {
        building_ = true;
        to_.buildModel();
    }

private:
    LpQzCreator& to_;
    bool building_ = false;
};

// The LP and MPS targets: the input read by the reader (`run`) into a new
// solver through the model builder; only a KernelError may leave it, and it
// names its line unless the builder raised it once the whole file was read.
inline void readProblem(const uint8_t* data, size_t size, double integerUpperDefault,
                        void (*run)(LpCreator&, std::istream&)) {
    SolverHandle solver;
    std::istringstream in{std::string(reinterpret_cast<const char*>(data), size)};
    LpQzCreator builder(*solver.s, integerUpperDefault);
    TrackedBuilder tracked(builder);
    try {
        run(tracked, in);
    } catch (const KernelError& e) {
        require(tracked.building() || e.message().rfind("At line ", 0) == 0,
                "a reader error without its line: " + e.message());
    }
}

}  // namespace tarvek::fuzz
