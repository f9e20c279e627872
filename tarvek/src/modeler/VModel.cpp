/*
 * Connects program values to a solver model: it wraps solver expressions as nodes and turns maps,
 * ranges and functions into expressions. An expression is known by its index, and node also
 * records the source line that first produced it, so that solver errors can point back to the
 * program. Maps become empty array expressions at first, and close fills them in before it closes
 * the solver's model. Native functions go the other way: the solver calls an adapter, which runs
 * the program's function under the interpreter lock. The caches here keep maps, functions and
 * adapters alive for as long as the solver may refer to them.
 */
#include "modeler/VModel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "api/qzexception.h"
#include "kernel/KernelError.h"
#include "modeler/FlatText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VEnum.h"
#include "modeler/VException.h"
#include "modeler/VMap.h"
#include "modeler/VNode.h"
#include "modeler/VQzVector.h"
#include "modeler/VRange.h"
#include "modeler/VirtualMachine.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

// Holds the interpreter lock for a scope.
class InterpreterLockGuard {
public:
    explicit InterpreterLockGuard(InterpreterLock& lock) : lock_(lock) { lock_.lock(); }
    ~InterpreterLockGuard() { lock_.unlock(); }
    InterpreterLockGuard(const InterpreterLockGuard&) = delete;
    InterpreterLockGuard& operator=(const InterpreterLockGuard&) = delete;

private:
    InterpreterLock& lock_;
};

[[noreturn]] void throwMapConversion(const std::string& reason, const std::string& source) {
    std::string message = "Cannot convert the map to a solver expression: " + reason;
    // The source may be unknown, and the message then ends with the reason.
    if (!source.empty()) message += " (map used at " + source + ")";
    throw KernelError(QZ_ERROR_MODELER, message);
}

}  // namespace

// ---------------------------------------------------------------------------
// NativeFunctionAdapter

VModel::NativeFunctionAdapter::NativeFunctionAdapter(VirtualMachine& machine, const Value& function)
    : machine_(machine), function_(function) {
    // The solver may call the function long after the program has dropped it, so the adapter holds
    // its own count until it is destroyed.
    function_.retain();
}

VModel::NativeFunctionAdapter::~NativeFunctionAdapter() {
    for (const Value& v : arguments_) v.release();
    function_.release();
}

// The solver takes a plain function pointer, so the object travels as the void pointer that
// createNativeFunction registered with it.
double VModel::NativeFunctionAdapter::call(BSolver* solver, ExternalBuffer* buffer, void* adapter) {
    return static_cast<NativeFunctionAdapter*>(adapter)->evaluate(solver, buffer);
}

double VModel::NativeFunctionAdapter::evaluate(BSolver* solver, ExternalBuffer* buffer) {
    // Everything counted is created and released under the lock: a failure
    // leaves as a KernelError carrying only its text, made before the lock
    // is released.
    std::optional<KernelError> failure;
    double result = 0;
    {
        InterpreterLockGuard guard(machine_.interpreterLock());
        try {
            // The argument vector is kept between calls to reuse its memory, so what the last call
            // left there is released first.
            for (const Value& v : arguments_) v.release();
            arguments_.clear();
            // Slot 0 is a nil placeholder in front of the arguments, and the machine receives a
            // pointer to slot 1. functionToExpression builds the same layout.
            arguments_.push_back(Value());
            int n = qz_buffer_size(solver, buffer);
            for (int i = 0; i < n; ++i) {
                arguments_.push_back(qz_buffer_is_int(solver, buffer, i)
                                         ? Value::integer(qz_buffer_get_int_value(solver, buffer, i))
                                         : Value::real(qz_buffer_get_double_value(solver, buffer, i)));
            }
            Value r;
            machine_.callFunction(r, function_, arguments_.data() + 1, static_cast<uint32_t>(n));
            // The held copy keeps the result alive while its kind is examined, and the release
            // gives up the count that came with r. This way the result is freed on the throwing
            // path too.
            AutoValue held(r);
            r.release();
            if (r.isDouble()) {
                result = r.d;
            } else if (r.isInt()) {
                result = static_cast<double>(r.i);
            } else {
                std::string name = "(unknown)";
                // The cast to VFunction is valid only for something callable, hence the test and
                // the fallback name.
                if (function_.callKind() != kNotCallable) name = function_.as<VFunction>()->name()->view();
                throw KernelError(QZ_ERROR_MODELER,
                                  "Native function '" + name + "' must return a boolean, an integer or a double");
            }
        } catch (const KernelError& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = KernelError(QZ_ERROR_MODELER, e.what());
        } catch (...) {
            failure = KernelError(QZ_ERROR_MODELER, "(Unknown exception)");
        }
    }
    if (failure) throw *failure;
    return result;
}

// ---------------------------------------------------------------------------
// VModel: conversions

VModel::VModel(QzModule& module, BSolver* solver) : Reference(module.modelType()), module_(module), solver_(solver) {
    // The solver's own notes name where the program made an expression too.
    // The solver object deletes the solver before it releases its model, so
    // the solver never calls a model that is gone.
    qz_set_expression_origin(solver_, &VModel::originOf, this);
}

int VModel::originOf(BSolver*, int expr, char* buffer, int size, void* userData) {
    try {
        const std::string text = static_cast<const VModel*>(userData)->builderOrigin(expr);
        if (buffer != nullptr && size > 0) std::strncpy(buffer, text.c_str(), static_cast<size_t>(size));
        // Returns the full length even when the buffer is null or shorter than the text, and 0
        // when no origin is known.
        return static_cast<int>(text.size());
    } catch (...) {
        return 0;  // nothing leaves through the solver's C frames
    }
}

VModel::~VModel() { releaseCaches(); }

void VModel::releaseCaches() {
    // The solver holds the raw addresses of these adapters, so it must not evaluate a native
    // function after this.
    adapters_.clear();
    nativeFunctions_.clear();
    nativeFunctionKeys_.clear();
    mapArrayIndex_.clear();
    // Moved out first: releasing a map may release expressions of this model.
    auto maps = std::move(mapArrays_);
    mapArrays_.clear();
    // The moved maps are released at the closing brace, when the tables are already empty. Code
    // that runs because of their release finds no entry for a map that is going away.
    mapArraySources_.clear();
}

VString* VModel::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_model_to_string(solver_, b, n); });
}

VNode* VModel::node(int32_t index) {
    recordBuilder(index);
    // Each call makes a new wrapper, so two VNode objects can stand for one expression; the index
    // tells whether they are the same.
    return new VNode(module_.nodeType(), this, index);
}

void VModel::recordBuilder(int32_t index) {
    if (index < 0) return;
    auto i = static_cast<size_t>(index);
    if (i < builderLines_.size() && builderLines_[i] != 0) return;
    VString* file = nullptr;
    uint32_t line = 0;
    if (!type()->runtime().machine().sourceLine(file, line) || line == 0) return;
    // Nearly every expression comes from the file of the one before.
    size_t fileIndex = lastBuilderFile_;
    // Files are compared by address. builderFiles_ keeps each string alive, so its address cannot
    // be reused by another file name. The size test covers the first call, when the list is still
    // empty.
    if (fileIndex >= builderFiles_.size() || builderFiles_[fileIndex].get() != file) {
        fileIndex = 0;
        while (fileIndex < builderFiles_.size() && builderFiles_[fileIndex].get() != file) ++fileIndex;
        if (fileIndex == builderFiles_.size()) {
            // File indices are stored in 16 bits, so 65535 is the last that fits. Expressions from
            // further files stay without an origin rather than get a wrong one.
            if (fileIndex > UINT16_MAX) return;
            builderFiles_.emplace_back(file);
        }
        lastBuilderFile_ = fileIndex;
    }
    if (i >= builderLines_.size()) {
        // Grown by doubling: expressions are made one after the other.
        const size_t size = std::max(i + 1, 2 * builderLines_.size());
        builderLines_.resize(size, 0);
        builderFileIndices_.resize(size, 0);
    }
    builderLines_[i] = line;
    builderFileIndices_[i] = static_cast<uint16_t>(fileIndex);
}

std::string VModel::builderNote(const std::string& message) const {
    static constexpr std::string_view kMark = "expression #";
    size_t at = message.find(kMark);
    // The kernel names the origin itself where it asked for it.
    if (at == std::string::npos || message.find(" built at ", at) != std::string::npos) return {};
    size_t digits = at + kMark.size();
    // Ten digits are enough for INT32_MAX, 2147483647, and keep stoull from overflowing. A
    // ten-digit number above that limit is rejected below.
    size_t end = digits;
    while (end < message.size() && end - digits < 10 && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    if (end == digits) return {};
    uint64_t index = std::stoull(message.substr(digits, end - digits));
    if (index > static_cast<uint64_t>(INT32_MAX)) return {};
    std::string origin = builderOrigin(static_cast<int32_t>(index));
    if (origin.empty()) return {};
    return " (expression #" + std::to_string(index) + " built at " + origin + ")";
}

std::string VModel::builderOrigin(int32_t expr) const {
    if (expr < 0) return {};
    const auto index = static_cast<size_t>(expr);
    if (index >= builderLines_.size() || builderLines_[index] == 0) return {};
    const VString* file = builderFiles_[builderFileIndices_[index]].get();
    return "line " + std::to_string(builderLines_[index]) + ", file '" +
           std::string(file ? file->view() : std::string_view("(unknown)")) + "'";
}

void VModel::markShared(int32_t index) {
    auto i = static_cast<uint64_t>(index);
    // Sized for all current expressions at once, with one word to spare: 130 expressions give 193
    // / 64 + 1 = 4 words. Index 130 is then bit 2 of word 2.
    if (i >= shared_.size() * 64) shared_.resize((static_cast<uint64_t>(qz_nb_expressions(solver_)) + 63) / 64 + 1);
    // Tested again after the resize, because a negative index becomes a huge unsigned number that
    // no resize reaches.
    if (i < shared_.size() * 64) shared_[i / 64] |= uint64_t{1} << (i % 64);
}

bool VModel::isShared(int32_t index) const {
    auto i = static_cast<uint64_t>(index);
    return i < shared_.size() * 64 && ((shared_[i / 64] >> (i % 64)) & 1);
}

// The array expression is made without operands, which fillMapArrays adds at close. The program
// can therefore go on filling the map after its first use in an expression, and using the same map
// again gives the same array.
VNode* VModel::mapToArray(VMap* map) {
    auto found = mapArrayIndex_.find(map);
    if (found != mapArrayIndex_.end()) return node(mapArrays_[found->second].second);
    return node(newMapArray(map, type()->runtime().machine().sourcePosition()));
}

int32_t VModel::newMapArray(VMap* map, std::string source) {
    int32_t array = qz_create_expression(solver_, QZ_OP_ARRAY);
    // The size before the append is the position of the new entry. mapArrays_ and mapArraySources_
    // must grow together, since one index serves both.
    mapArrayIndex_.emplace(map, mapArrays_.size());
    mapArrays_.emplace_back(map, array);
    mapArraySources_.push_back(std::move(source));
    return array;
}

void VModel::fillMapArrays() {
    struct Pending {
        VMap* map;
        int32_t array;
        size_t source;  // into mapArraySources_
    };
    std::vector<Pending> work;
    work.reserve(mapArrays_.size());
    for (size_t i = 0; i < mapArrays_.size(); ++i) work.push_back({mapArrays_[i].first.get(), mapArrays_[i].second, i});
    Type* nodeType = module_.nodeType();
    while (!work.empty()) {
        // Taken by value, because pushing nested maps below may move the vector's storage. The
        // explicit list also keeps deep nesting off the call stack.
        auto [map, array, sourceIndex] = work.back();
        work.pop_back();
        // Copied: new nested arrays grow the table.
        const std::string source = mapArraySources_[sourceIndex];
        // An array that already has operands is left as it is. This ends the walk for a map that
        // contains itself, and keeps a map reached by two paths from being filled twice.
        if (qz_expr_nb_operands(solver_, array) > 0) continue;
        AutoRef<VMap> hold(map);
        Value iterator;
        map->type()->makeIterator(Value::object(map), iterator);
        AutoValue holdIterator(iterator);
        auto* it = iterator.as<VIterator>();
        std::optional<int64_t> previous;
        while (it->next()) {
            Value key = it->key();
            Value value = it->value();
            if (!key.isInt()) {
                throwMapConversion(std::string("All keys must be integers. Type found: '") + key.typeName() + "'", source);
            }
            if (!previous && key.i != 0) {
                throwMapConversion("The first key must be 0. Key found: '" + std::to_string(key.i) + "'", source);
            }
            // Operand positions stand for the keys, so a gap would shift the later elements. For
            // the keys 0, 1, 3 the error expects '2' and reports '3'. The addition cannot
            // overflow, as the keys have been counted up from 0.
            if (previous && key.i != *previous + 1) {
                throwMapConversion("Keys are not in a continuous range. Next key expected '" +
                                   std::to_string(*previous + 1) + "', key found: '" + std::to_string(key.i) + "'", source);
            }
            previous = key.i;
            int32_t operand;
            if (value.isInt()) {
                operand = qz_create_int_constant(solver_, value.i);
            } else if (value.isDouble()) {
                operand = qz_create_double_constant(solver_, value.d);
            } else if (value.hasType(nodeType)) {
                operand = value.as<VNode>()->index();
            } else if (value.hasType(type()->runtime().mapType())) {
                // A nested map is named by where its outer map was used.
                auto* inner = value.as<VMap>();
                // A map met before keeps its array, so maps shared between several outer maps are
                // converted once.
                auto found = mapArrayIndex_.find(inner);
                if (found != mapArrayIndex_.end()) {
                    operand = mapArrays_[found->second].second;
                } else {
                    operand = newMapArray(inner, source);
                }
                work.push_back({inner, operand, mapArrayIndex_.at(inner)});
            } else {
                throwMapConversion(
                    std::string("Values must be doubles, integers, booleans, maps or expressions. Type found: '") +
                    value.typeName() + "'", source);
            }
            // Added in key order, which makes operand i the value of key i.
            qz_expr_add_operand(solver_, array, operand);
        }
    }
}

VNode* VModel::rangeToExpression(const VRange& range) {
    int32_t e = qz_create_expression(solver_, QZ_OP_RANGE);
    qz_expr_add_operand(solver_, e, qz_create_int_constant(solver_, range.start()));
    // The second operand is one past the end of the range: 1..3 becomes 1 and 4.
    qz_expr_add_operand(solver_, e, qz_create_int_constant(solver_, range.end() + 1));
    return node(e);
}

// Runs the function once, at modelling time, with argument expressions in place of numbers, and
// takes what it returns as the body. The operands are the arguments in order, then the body: a
// function of two parameters gives three operands.
VNode* VModel::functionToExpression(const Value& function) {
    int32_t f = qz_create_expression(solver_, QZ_OP_FUNCTION);
    // Held so that the node is released if the call below throws; detach hands it to the caller at
    // the end.
    AutoRef<VNode> result(node(f));
    // Only a user function tells its number of parameters here; anything else is called without
    // arguments.
    uint32_t nbArgs = function.callKind() == kUserCall ? function.as<VUserFunction>()->code()->nbArgs : 0;
    std::vector<AutoValue> arguments;
    arguments.emplace_back(Value());
    for (uint32_t i = 0; i < nbArgs; ++i) {
        int32_t a = qz_create_expression(solver_, QZ_OP_ARGUMENT);
        qz_expr_add_operand(solver_, f, a);
        arguments.emplace_back(Value::object(node(a)));
    }
    std::vector<Value> slots;
    // The machine needs a contiguous row of plain values. These copies are not counted, so the
    // arguments vector must outlive the call.
    for (const AutoValue& a : arguments) slots.push_back(a.get());
    Value r;
    VirtualMachine& machine = type()->runtime().machine();
    machine.callFunction(r, function, slots.data() + 1, nbArgs);
    AutoValue body(r);
    r.release();
    if (r.isDouble()) {
        qz_expr_add_operand(solver_, f, qz_create_double_constant(solver_, r.d));
    } else if (r.isInt()) {
        qz_expr_add_operand(solver_, f, qz_create_int_constant(solver_, r.i));
    } else if (r.hasType(module_.nodeType())) {
        qz_expr_add_operand(solver_, f, r.as<VNode>()->index());
    } else {
        AutoRef<VString> text(r.toString(type()->runtime()));
        throw KernelError(QZ_ERROR_MODELER, "The function must return a number or a value of type qzexpression but " +
                                                std::string(text->view()) + " provided.");
    }
    return result.detach();
}

VNode* VModel::createNativeFunction(const Value& function) {
    auto* key = function.as<VFunction>();
    auto found = nativeFunctions_.find(key);
    // One function object gives one native expression, however often it is used.
    if (found != nativeFunctions_.end()) return node(found->second);
    auto adapter = std::make_unique<NativeFunctionAdapter>(type()->runtime().machine(), function);
    NativeFunctionAdapter* raw = adapter.get();
    // Stored before the solver learns its address. The adapter is a separate heap object, so
    // growth of adapters_ does not move it and the raw pointer stays valid.
    adapters_.push_back(std::move(adapter));
    int32_t e = qz_create_native_function(solver_, &NativeFunctionAdapter::call, raw);
    nativeFunctionKeys_.emplace_back(key);
    nativeFunctions_.emplace(key, e);
    return node(e);
}

// ---------------------------------------------------------------------------
// VModel: members

VNode* VModel::getExpression(int32_t index) {
    qz_check_not_running(solver_);
    qz_expr_check_index(solver_, index);
    // Marked only after the index has been checked. Decisions, constraints, objectives and
    // constants pass through here too, so they are marked as well.
    markShared(index);
    return node(index);
}

VNode* VModel::getDecision(int32_t position) { return getExpression(qz_get_decision(solver_, position)); }
VNode* VModel::getConstraint(int32_t position) { return getExpression(qz_get_constraint(solver_, position)); }
VNode* VModel::getObjective(int32_t position) { return getExpression(qz_get_objective(solver_, position)); }

Value VModel::objectiveDirection(int32_t position) {
    return QzModule::memberOf(module_.objectiveDirections(), qz_get_objective_direction(solver_, position));
}

int32_t VModel::nbExpressions() const { return qz_nb_expressions(solver_); }
int32_t VModel::nbDecisions() const { return qz_nb_decisions(solver_); }
int32_t VModel::nbConstraints() const { return qz_nb_constraints(solver_); }
int32_t VModel::nbObjectives() const { return qz_nb_objectives(solver_); }
int32_t VModel::nbOperands() const { return qz_nb_operands(solver_); }

namespace {
constexpr const char* kHeader = "include/api/qzexpression";
}

void VModel::addConstraint(VNode* expression) {
    // An index has a meaning only within its own solver. A node of another model would name an
    // unrelated expression here, so ownership is checked before the index is used.
    qzCheckOwnership(solver_, expression->solver(), kHeader, __LINE__, "tarvek::QzModel::addConstraint");
    qz_add_constraint(solver_, expression->index());
}

void VModel::addObjective(VEnumMember* direction, VNode* expression) {
    qzCheckOwnership(solver_, expression->solver(), kHeader, __LINE__, "tarvek::QzModel::addObjective");
    // The cast relies on the members of the direction enum having the same order as the numbers of
    // QzObjectiveDirection.
    qz_add_objective(solver_, expression->index(), static_cast<QzObjectiveDirection>(direction->ordinal()));
}

void VModel::removeConstraint(int32_t position) { qz_remove_constraint(solver_, position); }
void VModel::removeObjective(int32_t position) { qz_remove_objective(solver_, position); }
bool VModel::isClosed() const { return qz_is_closed(solver_); }

void VModel::close() {
    // Must come first, because until now the arrays made from maps have no operands. If a map
    // cannot be converted, this throws and the solver's model is not closed.
    fillMapArrays();
    try {
        qz_close(solver_);
    } catch (const QzException& e) {
        // The close names expressions by index; the program knows them by
        // the line that built them.
        std::string note = builderNote(e.message());
        if (note.empty()) throw;
        // Keeps the code and the location of the solver's error and adds only the note. Without a
        // note the original exception goes on unchanged.
        throw QzException(e.code(), e.fileName(), e.line(), e.functionName(), e.message() + note);
    }
}

void VModel::open() { qz_open(solver_); }

VNode* VModel::createIntConstant(int64_t value) { return getExpression(qz_create_int_constant(solver_, value)); }
VNode* VModel::createDoubleConstant(double value) { return getExpression(qz_create_double_constant(solver_, value)); }

// The vector gets functions instead of a copied list of elements. They are plain pointers, so the
// lambdas passed in must not capture anything and receive the model as an argument.
VQzVector* VModel::view(int32_t (*count)(VModel*), Value (*element)(VModel*, int32_t)) {
    return new VQzVectorTpl<VModel>(module_.vectorType(), this, count, element);
}

VQzVector* VModel::expressions() {
    return view([](VModel* m) { return m->nbExpressions(); },
                [](VModel* m, int32_t i) { return Value::object(m->getExpression(i)); });
}

VQzVector* VModel::decisions() {
    return view([](VModel* m) { return m->nbDecisions(); },
                [](VModel* m, int32_t i) { return Value::object(m->getDecision(i)); });
}

VQzVector* VModel::constraints() {
    return view([](VModel* m) { return m->nbConstraints(); },
                [](VModel* m, int32_t i) { return Value::object(m->getConstraint(i)); });
}

VQzVector* VModel::objectives() {
    return view([](VModel* m) { return m->nbObjectives(); },
                [](VModel* m, int32_t i) { return Value::object(m->getObjective(i)); });
}

VQzVector* VModel::objectiveDirections() {
    // Has one entry per objective, so position i here belongs to position i of objectives.
    return view([](VModel* m) { return m->nbObjectives(); },
                [](VModel* m, int32_t i) { return m->objectiveDirection(i); });
}

}  // namespace tarvek::qzp
