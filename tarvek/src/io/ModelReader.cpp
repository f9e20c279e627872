/*
 * Loads a saved model into a solver by pulling tokens from a reader and replaying them as calls on
 * the model, its phases, parameters and solution. The expressions come first and fill indices_,
 * the table through which operands, constraints and objectives turn file positions into model
 * expressions. The first section of phases, parameters or solution closes the model, after which
 * the sections that change it are refused. Positions taken just before a token are kept as marks,
 * so that a check made later can still point at it. Text and binary input share this path and
 * differ only in the token reader.
 */
#include "io/ModelReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "io/BinaryReader.h"
#include "kernel/AdvancedParam.h"
#include "io/TextReader.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Operator.h"

namespace tarvek {

namespace {

// Runs a checked parameter setter; its refusal keeps the setter's message and
// becomes a file error.
template <typename Setter>
void applyChecked(Setter&& set) {
    // Changes only the error code. The place in the file is added by at(), which surrounds the
    // calls to this helper, so the nesting order matters: at() passes on whatever code it
    // receives, here already QZ_ERROR_FILE.
    try {
        set();
    } catch (const KernelError& e) {
        throw KernelError(QZ_ERROR_FILE, e.message());
    }
}

// A boolean advanced parameter takes the 64-bit values of a file's integers
// (an integer one refuses them by its type), but the ones beyond 32 bits are
// no value a writer writes.
bool isBooleanParam(const BParam& param, const std::string& name) {
    // A name without an entry answers false; the end test must come first, since the iterator is
    // dereferenced after it.
    auto it = param.advancedParams().find(name);
    return it != param.advancedParams().end() && it->second.type() == AdvancedParamType::Boolean;
}

// Advanced parameters that would make loading, or the next solve, write files.
bool writesFiles(const std::string& name) {
    // Names matched here are skipped by readAdvancedParams without being applied. A new parameter
    // that switches on or names an output file has to be added to this list, or loading a model
    // would set it.
    return name == "dumpEnabled" || name == "dumpFile" || name == "dumpGlobalLpEnabled" ||
           name == "dumpGlobalLpFile";
}

}  // namespace

// Holds references only, so the solver and the token reader must outlive this object. The tables
// filled while reading belong to one file, hence one ModelReader for each load.
ModelReader::ModelReader(BSolver& solver, QZMReader& reader)
    : solver_(solver), model_(solver.model()), in_(reader) {}

void ModelReader::failAt(uint64_t mark, const std::string& message, int code) const {
    throw KernelError(code, in_.located(mark, message));
}

void ModelReader::fileErrorAt(uint64_t mark, const std::string& message) const {
    failAt(mark, message, QZ_ERROR_FILE);
}

void ModelReader::failUnknown(uint64_t mark, std::string_view property, const char* map) const {
    fileErrorAt(mark, "Unknown property '" + std::string(property) + "' in " + map);
}

void ModelReader::failTwice(uint64_t mark, std::string_view property, const char* map) const {
    fileErrorAt(mark, "Property '" + std::string(property) + "' is given twice in " + map);
}

void ModelReader::once(uint32_t& seen, uint32_t bit, uint64_t mark, std::string_view property, const char* map) const {
    // The caller keeps `seen` as a local of one map, so a property may come back in another map.
    // With seen = 1, bit 2 gives 3; bit 1 after that is refused.
    if ((seen & bit) != 0) failTwice(mark, property, map);
    seen |= bit;
}

template <typename Step>
auto ModelReader::at(uint64_t mark, Step&& step) -> decltype(step()) {
    // Catches KernelError alone; other exceptions pass through untouched. The callers read a value
    // first and wrap only its use, so that the mark stays that of the value even though the reader
    // has moved past it.
    try {
        return step();
    } catch (const KernelError& e) {
        failAt(mark, e.message(), e.code());
    }
}

void ModelReader::read() {
    in_.readOpenMap();
    // An "info" map may precede the expressions, and its content is skipped whatever it holds.
    // After it the expressions are mandatory, because the other sections refer to them by
    // position.
    if (in_.isProperty("info")) {
        in_.readProperty();
        in_.skipElement();
    }
    readExpressions();
    // A file that has none of the sections "phases", "parameters" and "solution" never reaches
    // closeModelIfOpen, so its model is left open.
    while (in_.isProperty()) {
        // Taken before the name is read, so that it points at the name itself. The section readers
        // use it for errors that belong to no single token, such as a cycle or a section that
        // comes too late.
        sectionMark_ = in_.position();
        const std::string section = in_.readProperty();
        // Sections other than "expressions" may repeat: each applies again.
        if (section == "expressions") {
            fileErrorAt(sectionMark_, "The section 'expressions' is given twice");
        } else if (section == "info") {
            in_.skipElement();
        } else if (section == "operands") {
            readOperands();
        } else if (section == "constraints") {
            readConstraints();
        } else if (section == "objectives") {
            readObjectives();
        } else if (section == "phases") {
            readPhases();
        } else if (section == "parameters") {
            readParameters();
        } else if (section == "solution") {
            readSolution();
        } else {
            // What the reader cannot use would be lost without a word.
            fileErrorAt(sectionMark_, "Unknown section '" + section + "'");
        }
    }
    in_.readEndMap();
}

const Operator& ModelReader::operatorNamed(std::string_view name) {
    // A linear search is enough, as the list holds one entry for each distinct operator name and
    // not one for each expression. It keeps addresses, so the operators returned by getByName must
    // outlive this reader.
    for (const Operator* op : seenOperators_) {
        if (op->name == name) return *op;
    }
    const Operator& op = Operator::getByName(std::string(name));
    seenOperators_.push_back(&op);
    return op;
}

void ModelReader::readExpressions() {
    in_.readProperty("expressions");
    in_.readOpenMap();
    std::string name;
    // The order of the maps is the numbering that the rest of the file uses: the first map is
    // expression 0, and a map without a name still counts.
    while (in_.isOpenMap()) {
        const uint64_t start = in_.position();
        in_.readOpenMap();
        const Operator* op = nullptr;
        enum { kNoValue, kIntValue, kDoubleValue } value = kNoValue;
        int64_t intValue = 0;
        double doubleValue = 0.0;
        // The marks start at the map itself and move to the property's value once it is read.
        uint64_t typeMark = start;
        uint64_t nameMark = start;
        uint64_t valueMark = start;
        bool named = false;
        name.clear();
        // Names are compared in place: a million expressions make these the hot
        // loop. A property given twice would leave the file two meanings.
        constexpr const char* kExpression = "an expression";
        while (in_.isProperty()) {
            if (in_.isProperty("type")) {
                // The pointer doubles as the flag for "type already seen". The text is taken
                // before readProperty, while the property name is still the current token.
                if (op != nullptr) failTwice(in_.position(), in_.text(), kExpression);
                in_.readProperty();
                typeMark = in_.position();
                if (!in_.isString()) in_.readString();  // fails: a type is a string
                // The explicit return type keeps the result a reference through at(). Without it
                // the lambda would return a copy, whose address could not be taken here. The type
                // is looked up from the reader's text without consuming the token, which is why
                // skipValue follows.
                op = &at(typeMark, [&]() -> const Operator& { return operatorNamed(in_.text()); });
                in_.skipValue();
            } else if (in_.isProperty("name")) {
                if (named) failTwice(in_.position(), in_.text(), kExpression);
                in_.readProperty();
                nameMark = in_.position();
                name = in_.readString();
                named = true;
            } else if (in_.isProperty("value")) {
                if (value != kNoValue) failTwice(in_.position(), in_.text(), kExpression);
                in_.readProperty();
                valueMark = in_.position();
                if (in_.isDouble()) {
                    doubleValue = in_.readDouble();
                    value = kDoubleValue;
                } else {
                    intValue = in_.readLongLong();
                    value = kIntValue;
                }
            } else {
                failUnknown(in_.position(), in_.text(), kExpression);
            }
        }
        in_.readEndMap();
        if (op == nullptr) fileErrorAt(start, "Property 'type' is required to define an expression");
        // This check waits for the end of the map because "value" may come before "type", when the
        // operator is not known yet.
        if (value != kNoValue && op->code != QZ_OP_CONST) {
            fileErrorAt(valueMark, "Property 'value' is given to an expression of type '" + std::string(op->name) +
                                       "': only constants have a value");
        }
        uint32_t e = 0;
        if (op->code == QZ_OP_CONST && value == kDoubleValue) {
            // The model holds no NaN constant: qz_create_double_constant refuses one too.
            if (std::isnan(doubleValue)) fileErrorAt(valueMark, "Cannot use NaN (Not a Number) as a double constant.");
            e = model_.doubleConstant(doubleValue);
        } else if (op->code == QZ_OP_CONST && value == kIntValue) {
            e = model_.intConstant(intValue);
        } else if (op->code == QZ_OP_NATIVE_FUNCTION) {
            // A native function is a pointer into the process that saved it.
            fileErrorAt(typeMark, "The input file format cannot handle native functions");
        } else {
            // Also reached by a constant that was given no value, since both constant branches
            // above need one. That case makes a new expression instead of going through
            // intConstant, so its type has to be set by hand below.
            e = model_.createExpression(op->code);
            if (op->code == QZ_OP_CONST) {
                // The constant 0, typed as the shared constant 0 would be.
                ExpressionRecord& r = model_.record(e);
                r.type = kTypeBool;
                r.elementType = kTypeBool;
            }
        }
        // An empty name counts as no name and setName is not called, yet a second "name" in the
        // same map is still refused, because the test above uses the `named` flag.
        if (!name.empty()) at(nameMark, [&] { model_.setName(e, name); });
        // The file's number and the model's index may differ, so this table must get exactly one
        // entry for each map, even when a constant resolves to an expression that already exists.
        indices_.push_back(e);
        // Grows the table up to e and fills any gap with the same place. With 2 entries and e = 4
        // it gets 5, and entries 2, 3 and 4 hold `start`. An e that is already covered keeps its
        // earlier mark.
        if (marks_.size() <= e) marks_.resize(e + 1, start);
    }
    in_.readEndMap();
}

uint32_t ModelReader::expressionAt(int64_t i, uint64_t mark) const {
    // With 3 expressions, 0 to 2 are accepted, while -1 and 3 are refused. The sign is tested
    // before the cast to unsigned.
    if (i < 0 || static_cast<uint64_t>(i) >= indices_.size()) {
        fileErrorAt(mark, "Trying to get an expression with index out of bounds");
    }
    return indices_[static_cast<size_t>(i)];
}

void ModelReader::requireOpenModel(const char* section, uint64_t mark) const {
    if (!model_.isClosed()) return;
    fileErrorAt(mark, std::string("The section '") + section +
                          "' must come before the sections 'phases', 'parameters' and 'solution'");
}

void ModelReader::closeModelIfOpen(uint64_t mark) {
    // The sections that need a closed model may come in any order and may repeat: the first one
    // closes it and the later ones return here.
    if (model_.isClosed()) return;
    try {
        model_.close();
    } catch (const KernelError& e) {
        const std::optional<uint32_t> culprit = model_.closeFailure();
        // The failing expression may be unknown or lie beyond the expressions that the file made;
        // the error is then reported at the section that caused the closing. The bound test also
        // keeps the index inside marks_.
        failAt(culprit && *culprit < marks_.size() ? marks_[*culprit] : mark, e.message(), e.code());
    }
}

void ModelReader::readOperands() {
    requireOpenModel("operands", sectionMark_);
    in_.readOpenMap();
    // Entries match expressions by position: entry 0 gives the operands of expression 0. Fewer
    // entries than expressions are accepted, and the remaining ones get nothing. A repeated
    // section starts again at 0 and calls addOperand on the same expressions.
    size_t k = 0;
    while (in_.isOpenMap()) {
        if (k >= indices_.size()) {
            fileErrorAt(in_.position(), "The section 'operands' has more entries than the section 'expressions'");
        }
        in_.readOpenMap();
        const uint32_t e = indices_[k];
        while (in_.isInt()) {
            const uint64_t mark = in_.position();
            // All expressions exist by now, so an operand may refer to one defined later in the
            // file than its user.
            const uint32_t operand = expressionAt(in_.readInt(), mark);
            // A constant keeps its value where other expressions keep operands.
            if (model_.record(e).op == QZ_OP_CONST) fileErrorAt(mark, "A constant expression cannot have operands");
            at(mark, [&] {
                const ExpressionRecord& bound = model_.record(operand);
                // Only an integer decision with a constant that is not a double gets this range
                // check; the type test comes before constantIntValue, which reads the value as an
                // integer. The check precedes addOperand, so a refused bound is not attached.
                if (model_.record(e).op == QZ_OP_INT && bound.op == QZ_OP_CONST && bound.type != kTypeDouble)
                    checkIntDecisionBound(model_.constantIntValue(operand));
                model_.addOperand(e, operand);
            });
        }
        in_.readEndMap();
        ++k;
    }
    in_.readEndMap();
    // Every later use of the model walks its operands: a cycle would never end.
    at(sectionMark_, [&] { model_.checkCycles(); });
}

void ModelReader::readConstraints() {
    requireOpenModel("constraints", sectionMark_);
    in_.readOpenMap();
    while (in_.isOpenMap()) {
        const uint64_t start = in_.position();
        in_.readOpenMap();
        // The optional tells "not given" from index 0, and so serves both the duplicate test and
        // the required test.
        std::optional<int32_t> idx;
        uint64_t mark = start;
        while (in_.isProperty()) {
            if (!in_.isProperty("idx")) failUnknown(in_.position(), in_.text(), "a constraint");
            if (idx) failTwice(in_.position(), in_.text(), "a constraint");
            in_.readProperty();
            mark = in_.position();
            idx = in_.readInt();
        }
        in_.readEndMap();
        if (!idx) fileErrorAt(start, "Property 'idx' is required to define a constraint");
        const uint32_t e = expressionAt(*idx, mark);
        at(mark, [&] { model_.addConstraint(e); });
    }
    in_.readEndMap();
}

void ModelReader::readObjectives() {
    requireOpenModel("objectives", sectionMark_);
    in_.readOpenMap();
    while (in_.isOpenMap()) {
        const uint64_t start = in_.position();
        in_.readOpenMap();
        std::optional<int32_t> idx;
        uint64_t mark = start;
        int direction = QZ_OBJECTIVE_MINIMIZE;  // without "dir"
        uint32_t seen = 0;
        while (in_.isProperty()) {
            const uint64_t where = in_.position();
            const std::string property = in_.readProperty();
            if (property == "idx") {
                once(seen, 1, where, property, "an objective");
                mark = in_.position();
                idx = in_.readInt();
            } else if (property == "dir") {
                once(seen, 2, where, property, "an objective");
                const uint64_t dirMark = in_.position();
                const std::string dir = in_.readString();
                if (dir == "maximize") {
                    direction = QZ_OBJECTIVE_MAXIMIZE;
                } else if (dir != "minimize") {
                    fileErrorAt(dirMark,
                                "The direction '" + dir + "' of an objective is neither 'maximize' nor 'minimize'");
                }
            } else {
                failUnknown(where, property, "an objective");
            }
        }
        in_.readEndMap();
        if (!idx) fileErrorAt(start, "Property 'idx' is required to define an objective");
        // Resolved after the map has ended, so "idx" and "dir" may come in either order.
        // Objectives are added in file order.
        const uint32_t e = expressionAt(*idx, mark);
        at(mark, [&] { model_.addObjective(e, direction); });
    }
    in_.readEndMap();
}

void ModelReader::readPhases() {
    // Once the model is closed, a later "objectives" section is refused, so the objective count
    // tested below is final.
    closeModelIfOpen(sectionMark_);
    in_.readOpenMap();
    while (in_.isOpenMap()) {
        in_.readOpenMap();
        // The phase is added before its properties are read; a property that the map leaves out
        // keeps the value addPhase gave it.
        BPhase& phase = solver_.addPhase();
        // The values pass the checks of the phase setters: a negative limit
        // or an objective the model lacks would fail only at the solve.
        uint32_t seen = 0;
        while (in_.isProperty()) {
            const uint64_t where = in_.position();
            const std::string property = in_.readProperty();
            const uint64_t mark = in_.position();
            if (property == "iterationLimit") {
                once(seen, 1, where, property, "a phase");
                phase.iterationLimit = in_.readLongLong();
                if (phase.iterationLimit < 0) fileErrorAt(mark, "Argument iterationLimit must be positive.");
            } else if (property == "timeLimit") {
                once(seen, 2, where, property, "a phase");
                phase.timeLimit = in_.readInt();
                if (phase.timeLimit < 0) fileErrorAt(mark, "Argument timeLimit must be positive.");
            } else if (property == "optimizedObjective") {
                once(seen, 4, where, property, "a phase");
                phase.optimizedObjective = in_.readInt();
                // The negative case must be tested before the cast to unsigned. With 2 objectives,
                // 0 and 1 pass and 2 is refused; with none, any index written in the file is
                // refused.
                if (phase.optimizedObjective < 0 ||
                    static_cast<uint32_t>(phase.optimizedObjective) >= model_.objectiveCount()) {
                    fileErrorAt(mark, indexError("Objective", phase.optimizedObjective, model_.objectiveCount())
                                          .message());
                }
            } else if (property == "isEnabled") {
                once(seen, 8, where, property, "a phase");
                phase.enabled = in_.readBool();
            } else {
                failUnknown(where, property, "a phase");
            }
        }
        in_.readEndMap();
    }
    in_.readEndMap();
}

void ModelReader::readParameters() {
    closeModelIfOpen(sectionMark_);
    BParam& param = solver_.param();
    in_.readOpenMap();
    // The position in this list gives the property's bit in `seen`, so it can hold at most 32
    // names. A name added here also needs its own branch below, or it would fall into the last one
    // and be read as advanced parameters.
    static constexpr std::string_view kNames[] = {"seed",      "nbThreads",           "annealingLevel",
                                                  "verbosity", "timeBetweenDisplays", "logFile",
                                                  "objectiveBounds", "advancedParams"};
    uint32_t seen = 0;
    while (in_.isProperty()) {
        const uint64_t where = in_.position();
        const std::string property = in_.readProperty();
        const uint64_t mark = in_.position();
        const auto known = std::find(std::begin(kNames), std::end(kNames), property);
        if (known == std::end(kNames)) failUnknown(where, property, "the parameters");
        // "verbosity" is at position 3 and gets bit 8. The shift relies on failUnknown not
        // returning, as an unknown name would give a position past the list.
        once(seen, 1u << (known - std::begin(kNames)), where, property, "the parameters");
        if (property == "seed") {
            const int32_t v = in_.readInt();
            // The inner wrapper turns the setter's refusal into a file error and the outer one
            // adds the place. The other numeric parameters below follow the same pattern.
            at(mark, [&] { applyChecked([&] { param.setSeed(v); }); });
        } else if (property == "nbThreads") {
            const int32_t v = in_.readInt();
            at(mark, [&] { applyChecked([&] { param.setNbThreads(v); }); });
        } else if (property == "annealingLevel") {
            const int32_t v = in_.readInt();
            at(mark, [&] { applyChecked([&] { param.setAnnealingLevel(v); }); });
        } else if (property == "verbosity") {
            const int32_t v = in_.readInt();
            at(mark, [&] { applyChecked([&] { param.setVerbosity(v); }); });
        } else if (property == "timeBetweenDisplays") {
            const int32_t v = in_.readInt();
            at(mark, [&] { applyChecked([&] { param.setTimeBetweenDisplays(v); }); });
        } else if (property == "logFile") {
            in_.readString();  // opening it would create or truncate a file
        } else if (property == "objectiveBounds") {
            readObjectiveBounds();
        } else {  // "advancedParams", the last known name
            readAdvancedParams();
        }
    }
    in_.readEndMap();
}

void ModelReader::readObjectiveBounds() {
    in_.readOpenMap();
    uint32_t k = 0;
    // Bounds match objectives by position. Fewer bounds than objectives are accepted, and the
    // slots left over are not touched. Any token other than a number ends the loop and is left to
    // readEndMap.
    while (in_.isDouble() || in_.isLongLong()) {
        if (k >= model_.objectiveCount()) {
            fileErrorAt(in_.position(), "The section 'objectiveBounds' has more values than the model has objectives");
        }
        // A slot is one 64-bit word with no record of its kind, so the objective's type decides
        // how it is written and must also decide how it is read.
        uint64_t& slot = model_.objectiveBoundSlot(k);
        if (model_.record(model_.objective(k)).type == kTypeDouble) {
            const uint64_t mark = in_.position();
            const double bound = in_.readDouble();
            // As qz_set_double_objective_bound refuses it.
            if (std::isnan(bound)) failAt(mark, "Cannot use NaN (Not a Number) as objective bound.", QZ_ERROR_MODEL);
            // Stores the bit pattern and not a converted number: 1.0 becomes 0x3FF0000000000000,
            // where a cast would store 1.
            slot = std::bit_cast<uint64_t>(bound);
        } else {
            // The conversion wraps modulo 2^64, so -1 is stored as all ones and gives -1 again
            // when cast back to a signed word.
            slot = static_cast<uint64_t>(in_.readLongLong());
        }
        ++k;
    }
    in_.readEndMap();
}

void ModelReader::readAdvancedParams() {
    BParam& param = solver_.param();
    in_.readOpenMap();
    std::vector<std::string> seen;
    while (in_.isProperty()) {
        const uint64_t where = in_.position();
        const std::string name = in_.readProperty();
        const uint64_t mark = in_.position();
        // Existence and duplicates are tested before the names that write files are skipped, so
        // those names are held to both rules too.
        if (!param.hasAdvancedParam(name)) {
            fileErrorAt(where, "The advanced parameter '" + name + "' does not exist");
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) failTwice(where, name, "the advanced parameters");
        seen.push_back(name);
        // Skips the value whatever its type is, so neither its type nor its range is checked.
        if (writesFiles(name)) {
            in_.skipElement();
        } else if (in_.isBool()) {
            const bool v = in_.readBool();
            at(mark, [&] {
                // Only the range check is turned into a file error. A refusal by the setter itself
                // keeps its own code and just gains the place; the integer branches work the same
                // way.
                applyChecked([&] { param.checkAdvancedParamValue(name, v ? 1 : 0); });
                param.setBoolAdvancedParam(name, v);
            });
        } else if (in_.isInt()) {
            const int32_t v = in_.readInt();
            at(mark, [&] {
                applyChecked([&] { param.checkAdvancedParamValue(name, v); });
                param.setAdvancedParam(name, v);
            });
        } else if (in_.isLongLong()) {
            // Reached only by integers that isInt has refused, so the order of these two branches
            // matters: it sends values that fit 32 bits to setAdvancedParam.
            const int64_t v = in_.readLongLong();
            at(mark, [&] {
                // For example, 3000000000 is refused here for a boolean parameter. The throw sits
                // inside the step so that at() adds the place.
                if (isBooleanParam(param, name)) {
                    throw kernelError(QZ_ERROR_FILE, "Invalid value (", v, ") for advanced parameter ", name,
                                      " : must be between ", INT32_MIN, " and ", INT32_MAX, ".");
                }
                applyChecked([&] { param.checkAdvancedParamValue(name, v); });
                param.setLongAdvancedParam(name, v);
            });
        } else if (in_.isString()) {
            const std::string v = in_.readString();
            at(mark, [&] { param.setAdvancedStrParam(name, v); });
        } else if (in_.isOpenMap()) {
            in_.readOpenMap();
            std::vector<int32_t> list;
            // Loops until the map ends and not while integers follow, so that a wrong element is
            // reported by its own place and does not simply stop the loop.
            while (in_.moreInMap()) {
                const uint64_t element = in_.position();
                if (in_.isInt()) {
                    list.push_back(in_.readInt());
                } else if (in_.isLongLong()) {
                    // Dropping it would load another list than the file's.
                    fileErrorAt(element, "Invalid value (" + std::to_string(in_.readLongLong()) +
                                             ") in the list of advanced parameter " + name + " : must be between " +
                                             std::to_string(INT32_MIN) + " and " + std::to_string(INT32_MAX) + ".");
                } else {
                    fileErrorAt(element, "Invalid value in the list of advanced parameter " + name +
                                             " : must be an integer.");
                }
            }
            in_.readEndMap();
            // The list is handed over whole after its end, so a bad element leaves the parameter
            // as it was. An empty map passes an empty list.
            at(mark, [&] { param.setIntListAdvancedParam(name, list); });
        } else if (in_.isDouble() || in_.isNil()) {
            // No advanced parameter takes one: skipping it would load the default.
            failAt(mark,
                   "Incompatible advanced parameter type. (advanced parameter '" + name + "' takes no " +
                       (in_.isDouble() ? "double" : "nil") + ")",
                   QZ_ERROR_MODEL);
        } else {
            in_.skipValue();  // fails unless the input has ended: no value follows the name
        }
    }
    in_.readEndMap();
}

void ModelReader::readSolution() {
    // Closed first, because the values below are matched to the model's decisions by their index
    // and type.
    closeModelIfOpen(sectionMark_);
    in_.readOpenMap();
    uint32_t seen = 0;
    while (in_.isProperty()) {
        const uint64_t where = in_.position();
        const std::string property = in_.readProperty();
        if (property == "decisions") {
            once(seen, 1, where, property, "the solution");
            readDecisions();
        } else if (property == "status") {
            // Not read back (the solve computes it), but it must be one a writer writes.
            once(seen, 2, where, property, "the solution");
            const uint64_t mark = in_.position();
            const std::string status = in_.readString();
            if (status != "inconsistent" && status != "infeasible" && status != "feasible" && status != "optimal") {
                fileErrorAt(mark, "The solution status '" + status +
                                      "' is none of 'inconsistent', 'infeasible', 'feasible' and 'optimal'");
            }
        } else {
            failUnknown(where, property, "the solution");
        }
    }
    in_.readEndMap();
}

void ModelReader::readDecisions() {
    BSolution& solution = solver_.solution();
    in_.readOpenMap();
    // Values match decisions by position. Fewer values than decisions are accepted, and the
    // decisions left over are not touched.
    uint32_t k = 0;
    while (in_.isLongLong() || in_.isDouble() || in_.isOpenMap()) {
        const uint64_t mark = in_.position();
        if (k >= model_.decisionCount()) {
            fileErrorAt(mark, "The section 'decisions' has more values than the model has decisions");
        }
        const uint32_t d = model_.decision(k);
        // The value must have the decision's kind: its word is read by that kind.
        const uint8_t type = model_.record(d).type;
        if (type == kTypeCollection) {
            in_.readOpenMap();
            // Emptied first so that the file's list replaces the earlier content instead of being
            // added to it. An empty map therefore gives an empty collection.
            solution.clearCollection(d);
            BCollection& collection = solution.collection(d);
            while (in_.moreInMap()) {
                const uint64_t element = in_.position();
                // Each element has its own mark, so a value that the collection refuses is
                // reported where it stands and not at the start of the map.
                const int64_t v = in_.readLongLong();
                at(element, [&] { collection.add(v); });
            }
            in_.readEndMap();
        } else if (type == kTypeDouble) {
            const double v = in_.readDouble();
            at(mark, [&] { solution.setDoubleValue(d, v); });
        } else {
            // Decisions that are neither collections nor doubles take this path and are read as
            // 64-bit integers.
            const int64_t v = in_.readLongLong();
            at(mark, [&] { solution.setIntValue(d, v); });
        }
        ++k;
    }
    in_.readEndMap();
}

void readTextModel(BSolver* solver, std::istream& in) {
    TextReader reader(in);
    // The solver must not be null, as it is dereferenced at once. The reader is a local that lives
    // until read() has returned, which the references in ModelReader need.
    ModelReader(*solver, reader).read();
}

void readBinaryModel(BSolver* solver, std::istream& in) {
    BinaryReader reader(in);
    ModelReader(*solver, reader).read();
}

}  // namespace tarvek
