/*
 * Turns a solver's model and state into a sequence of token calls on a writer, so one traversal
 * produces both the text and the binary form. The two free functions at the end build a writer
 * over the stream and run the traversal once. Names go through the writer's cache: a property or
 * string is registered first and then used by the index returned, and operator names keep their
 * indices in a table shared across expressions. Expressions are written in index order without
 * their index, so operands, constraints and objectives refer to them by position. Phases,
 * parameters and solution follow only for a closed model.
 */
#include "io/ModelWriter.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "io/BinaryWriter.h"
#include "io/IoText.h"
#include "io/TextWriter.h"
#include "kernel/AdvancedParam.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Operator.h"

namespace tarvek {

const char* const kModelFileVersion = "7.0.20170728-Linux64";

namespace {

// The processor signature of CPUID function 1 (stepping, model, family), 0
// where the instruction does not exist.
int64_t processorSignature() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) return static_cast<int64_t>(eax);
#endif
    // Also reached on other architectures, where the block above is compiled out and no CPUID
    // exists.
    return 0;
}

// Parameters a loaded environment must not apply: they would make loading
// or the next solve write files.
bool isDumpParam(const std::string& name) { return name == "dumpEnabled" || name == "dumpFile"; }

}  // namespace

// Keeps references only: the solver, its model and the writer must outlive this object.
ModelWriter::ModelWriter(BSolver& solver, QZMWriter& writer)
    : solver_(solver), model_(solver.model()), out_(writer) {}

// Registers the name and pushes the index it gets back, so what is written next is that property's
// value. Loops over many expressions register their names once beforehand instead and push the
// indices.
void ModelWriter::pushNew(const char* name) { out_.pushProperty(out_.cacheProperty(name)); }

void ModelWriter::write() {
    // The cached indices belong to one run through the writer, so each write starts with an empty
    // table.
    operatorNames_.clear();
    out_.openMap();
    writeInfo();
    writeExpressions();
    writeOperands();
    writeConstraints();
    writeObjectives();
    // An open model stops after its objectives; phases, parameters and solution are written only
    // once it is closed.
    if (model_.isClosed()) {
        writePhases();
        writeParameters();
        writeSolution();
    }
    out_.closeMap();
}

void ModelWriter::writeInfo() {
    pushNew("info");
    out_.openMap();
    pushNew("version");
    out_.writeString(kModelFileVersion);
    pushNew("cpuid");
    out_.writeLongLong(processorSignature());
    out_.closeMap();
}

void ModelWriter::writeExpressions() {
    const uint32_t type = out_.cacheProperty("type");
    const uint32_t name = out_.cacheProperty("name");
    const uint32_t value = out_.cacheProperty("value");
    const uint32_t expressions = out_.cacheProperty("expressions");
    out_.pushProperty(expressions);
    out_.openMap();
    // Entries carry no index of their own: the position in this map is the expression's index,
    // which writeOperands, writeConstraints and writeObjectives rely on. Skipping an expression
    // here would shift all later references.
    for (uint32_t e = 0; e < model_.expressionCount(); ++e) {
        const ExpressionRecord& r = model_.record(e);
        out_.openMap();
        // Grows the table to reach this operator: code 12 on an empty table gives 13 entries of
        // -1. The reference below is taken after the resize, because growing may move the storage.
        if (r.op >= operatorNames_.size()) operatorNames_.resize(r.op + 1u, -1);
        int32_t& cached = operatorNames_[r.op];
        if (cached < 0) cached = static_cast<int32_t>(out_.cacheString(Operator::get(r.op).name));
        out_.pushProperty(type);
        out_.writeCachedString(static_cast<uint32_t>(cached));
        if (model_.isNamed(e)) {
            out_.pushProperty(name);
            out_.writeString(model_.getName(e));
        }
        // Only constants carry a value. A double is stored as its bit pattern and has to be
        // reinterpreted, not converted; other constants are written as integers.
        if (r.op == QZ_OP_CONST) {
            out_.pushProperty(value);
            if (r.type == kTypeDouble) {
                out_.writeDouble(std::bit_cast<double>(r.payload.bits));
            } else {
                out_.writeLongLong(r.payload.intValue);
            }
        }
        out_.closeMap();
    }
    out_.closeMap();
}

void ModelWriter::writeOperands() {
    pushNew("operands");
    out_.openMap();
    // Runs over the same range as writeExpressions, so the n-th list belongs to the n-th
    // expression. An expression without operands still gets an empty map to hold its place.
    for (uint32_t e = 0; e < model_.expressionCount(); ++e) {
        out_.openMap();
        const uint32_t* operands = model_.operands(e);
        const uint32_t count = model_.operandCount(e);
        for (uint32_t k = 0; k < count; ++k) out_.writeLong(static_cast<int32_t>(operands[k]));
        out_.closeMap();
    }
    out_.closeMap();
}

void ModelWriter::writeConstraints() {
    const uint32_t idx = out_.cacheProperty("idx");
    pushNew("constraints");
    out_.openMap();
    for (uint32_t c : model_.constraints()) {
        out_.openMap();
        out_.pushProperty(idx);
        out_.writeLong(static_cast<int32_t>(c));
        out_.closeMap();
    }
    out_.closeMap();
}

void ModelWriter::writeObjectives() {
    const uint32_t idx = out_.cacheProperty("idx");
    const uint32_t dir = out_.cacheProperty("dir");
    // Both direction words are registered before the loop, so each objective only refers to one of
    // them by index.
    const uint32_t maximize = out_.cacheString("maximize");
    const uint32_t minimize = out_.cacheString("minimize");
    pushNew("objectives");
    out_.openMap();
    for (uint32_t k = 0; k < model_.objectiveCount(); ++k) {
        out_.openMap();
        out_.pushProperty(idx);
        out_.writeLong(static_cast<int32_t>(model_.objective(k)));
        out_.pushProperty(dir);
        out_.writeCachedString(model_.objectiveDirection(k) == QZ_OBJECTIVE_MAXIMIZE ? maximize : minimize);
        out_.closeMap();
    }
    out_.closeMap();
}

void ModelWriter::writePhases() {
    pushNew("phases");
    out_.openMap();
    // Phases are told apart by position alone, in the order the solver holds them.
    for (const auto& phase : solver_.phases()) {
        out_.openMap();
        pushNew("iterationLimit");
        out_.writeLongLong(phase->iterationLimit);
        pushNew("timeLimit");
        out_.writeLong(phase->timeLimit);
        pushNew("optimizedObjective");
        out_.writeLong(phase->optimizedObjective);
        pushNew("isEnabled");
        out_.writeBool(phase->enabled);
        out_.closeMap();
    }
    out_.closeMap();
}

void ModelWriter::writeParameters() {
    const BParam& param = solver_.param();
    pushNew("parameters");
    out_.openMap();
    pushNew("seed");
    out_.writeLong(param.seed());
    pushNew("nbThreads");
    out_.writeLong(param.nbThreads());
    pushNew("annealingLevel");
    out_.writeLong(param.annealingLevel());
    pushNew("verbosity");
    out_.writeLong(param.verbosity());
    pushNew("timeBetweenDisplays");
    out_.writeLong(param.timeBetweenDisplays());
    pushNew("objectiveBounds");
    out_.openMap();
    // Stops at the shorter of the two counts, so an objective without a stored bound is never
    // looked up.
    for (uint32_t k = 0; k < model_.objectiveCount() && k < model_.objectiveBoundCount(); ++k) {
        const uint8_t type = model_.record(model_.objective(k)).type;
        // The slot is 64 raw bits whose meaning depends on the objective's type: the bits of 1.0
        // read as an integer would give 4607182418800017408, so the type is tested before writing.
        const uint64_t slot = model_.objectiveBoundSlot(k);
        if (type == kTypeDouble) {
            out_.writeDouble(std::bit_cast<double>(slot));
        } else if (type == kTypeBool || type == kTypeInt) {
            out_.writeLongLong(static_cast<int64_t>(slot));
        }
    }
    out_.closeMap();
    pushNew("logFile");
    out_.writeString(param.getLogFile());
    writeAdvancedParams();
    out_.closeMap();
}

void ModelWriter::writeAdvancedParams() {
    pushNew("advancedParams");
    out_.openMap();
    for (const auto& [name, entry] : solver_.param().advancedParams()) {
        // Parameters left unmodified are omitted, which keeps the file to what was changed; the
        // dump parameters are omitted even when modified.
        if (!entry.isModified() || isDumpParam(name)) continue;
        pushNew(name.c_str());
        // The stored type picks the token: Boolean is reduced to 0 or 1, so a scalar of 5 is
        // written as 1, Integer is narrowed to 32 bits, Long keeps 64, and a list becomes a nested
        // map of its elements.
        switch (entry.type()) {
            case AdvancedParamType::Boolean:
                out_.writeLong(entry.scalar() != 0 ? 1 : 0);
                break;
            case AdvancedParamType::Integer:
                out_.writeLong(static_cast<int32_t>(entry.scalar()));
                break;
            case AdvancedParamType::Long:
                out_.writeLongLong(entry.scalar());
                break;
            case AdvancedParamType::String:
                out_.writeString(entry.string());
                break;
            case AdvancedParamType::IntList:
                out_.openMap();
                for (int32_t v : entry.list()) out_.writeLong(v);
                out_.closeMap();
                break;
        }
    }
    out_.closeMap();
}

void ModelWriter::writeSolution() {
    BSolution& solution = solver_.solution();
    pushNew("solution");
    out_.openMap();
    // The status is computed before it is read, so the word written matches the solution as it
    // stands now.
    solution.computeStatus();
    const char* status = statusWord(solution.status());
    // A status without a word ends the write with an error before any decision is written.
    if (status == nullptr) throw KernelError(QZ_ERROR_FILE, "Solution status not supported");
    pushNew("status");
    out_.writeString(status);
    pushNew("decisions");
    out_.openMap();
    // Values follow the order of the model's decisions and carry no expression index. Each is
    // computed before it is read; a collection becomes a nested map of its elements, a double is
    // rebuilt from its bits and the rest are written as integers.
    for (uint32_t d : model_.decisions()) {
        solution.computeValue(d);
        const uint8_t type = model_.record(d).type;
        if (type == kTypeCollection) {
            out_.openMap();
            for (int64_t v : solution.collection(d).values()) out_.writeLongLong(v);
            out_.closeMap();
        } else if (type == kTypeDouble) {
            out_.writeDouble(std::bit_cast<double>(solution.word(d)));
        } else {
            out_.writeLongLong(static_cast<int64_t>(solution.word(d)));
        }
    }
    out_.closeMap();
    out_.closeMap();
}

// The writer is declared first and so outlives the temporary ModelWriter that refers to it.
void writeTextModel(BSolver* solver, std::ostream& out) {
    TextWriter writer(out);
    ModelWriter(*solver, writer).write();
}

void writeBinaryModel(BSolver* solver, std::ostream& out) {
    BinaryWriter writer(out);
    ModelWriter(*solver, writer).write();
}

}  // namespace tarvek
