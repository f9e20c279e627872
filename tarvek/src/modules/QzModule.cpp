/*
 * Builds the types and enumerations through which QZP programs reach the solver, and binds their
 * members to C++ functions. The constructor creates the types, then the enumerations, then the
 * solver value; registerNatives later fills the types with members and publishes the solver value
 * and enumerations as constants. A member call from a program lands in a small free function here
 * or in a method of a wrapper class, and many of the free functions pass a node's solver handle
 * and index on to the qz_ functions. Codes that come back become enumeration members by position,
 * so the name tables must follow the codes.
 */
#include "modules/QzModule.h"

#include "api/qzexception.h"
#include "modeler/FlatText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/SolverValues.h"
#include "modeler/VMap.h"
#include "modeler/VModel.h"
#include "modeler/VNode.h"
#include "modeler/VQzVector.h"
#include "modeler/VTarvek.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"
#include "modules/ExpressionBuilders.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// The members of the enumerations, in the order of their codes.
constexpr const char* kStates[] = {"MODELING", "RUNNING", "PAUSED", "STOPPED"};
// A name's place is its code: BOOL is 0, SUM is 3, ARRAY is 23 and RANGE, the last, is 47. A name
// inserted in the middle shifts all later ones, and nodeOperator would then report the wrong
// member for their codes.
constexpr const char* kOperators[] = {
    "BOOL", "FLOAT", "CONST", "SUM", "SUB", "PROD", "MAX", "MIN", "EQ", "NEQ", "GEQ", "LEQ",
    "GT", "LT", "IF", "NOT", "AND", "OR", "XOR", "ABS", "DIST", "DIV", "MOD", "ARRAY",
    "AT", "SCALAR", "CEIL", "FLOOR", "ROUND", "SQRT", "LOG", "EXP", "POW", "COS", "SIN", "TAN",
    "INT", "PIECEWISE", "LIST", "COUNT", "INDEXOF", "PARTITION", "DISJOINT", "NATIVE_FUNCTION", "CALL", "FUNCTION",
    "ARGUMENT", "RANGE"};
constexpr const char* kCallbackTypes[] = {"PHASE_STARTED", "PHASE_ENDED", "DISPLAY", "TIME_TICKED",
                                          "ITERATION_TICKED"};
constexpr const char* kSolutionStatuses[] = {"INCONSISTENT", "INFEASIBLE", "FEASIBLE", "OPTIMAL"};
constexpr const char* kObjectiveDirections[] = {"MINIMIZE", "MAXIMIZE"};

// N is deduced from the table, so a name added to a table needs no separate count. Ordinals run
// from 0 in table order, which is what memberOf relies on. The caller takes over the new object;
// here that is an AutoRef field.
template <size_t N>
VEnum* makeEnum(VModule& module, const char* name, const char* const (&members)[N]) {
    auto* e = new VEnum(module, name);
    for (size_t i = 0; i < N; ++i) e->addMember(members[i], static_cast<int64_t>(i));
    return e;
}

// ---- Members of "qzexpression" ----

VString* nodeInfo(VNode* n) {
    // The lambda binds the node's solver and index, leaving only the buffer and its size for
    // flatText to supply.
    return flatText(n->type()->runtime(),
                    [&](char* b, int size) { return qz_expr_info(n->solver(), n->index(), b, size); });
}
// The code from the solver is looked up in the module's own enumeration, so programs get the same
// member objects as through the "operators" constant.
Value nodeOperator(VNode* n) {
    return QzModule::memberOf(n->model().module().operators(), qz_expr_get_operator(n->solver(), n->index()));
}
int32_t nodeIndex(VNode* n) { return n->index(); }
int32_t nodeNbOperands(VNode* n) { return qz_expr_nb_operands(n->solver(), n->index()); }
// The vector gets the node and two functions, one for the count and one for the element at an
// index, instead of a list filled here. The lambda captures nothing; the node reaches it as its
// parameter e.
VQzVector* nodeOperands(VNode* n) {
    return new VQzVectorTpl<VNode>(
        n->model().module().vectorType(), n, &nodeNbOperands,
        [](VNode* e, int32_t i) { return Value::object(e->getOperand(i)); });
}
void setNodeName(VNode* n, VString* name) { qz_expr_set_name(n->solver(), n->index(), name->c_str()); }
Value nodeValue(VNode* n) { return n->getValue(); }
void setNodeValue(VNode* n, const Value& v) { n->setValue(v); }
VNode* nodeOperand(VNode* n, int32_t i) { return n->getOperand(i); }

constexpr const char* kExpressionHeader = "include/api/qzexpression";

// An index means something only within its own solver. Without this check, the index of an operand
// from another solver would silently select whichever expression has that number in the solver of
// n. It therefore has to run before operand->index() is passed on.
void checkSameSolver(VNode* n, VNode* operand, int line, const char* function) {
    qzCheckOwnership(n->solver(), operand->solver(), kExpressionHeader, line, function);
}

// The number is first made a constant expression, since operands are expression indices. It is
// created in the solver of n itself, so no ownership check is needed, unlike in addNodeOperand.
void addIntOperand(VNode* n, int64_t v) {
    qz_expr_add_operand(n->solver(), n->index(), qz_create_int_constant(n->solver(), v));
}
void addDoubleOperand(VNode* n, double v) {
    qz_expr_add_operand(n->solver(), n->index(), qz_create_double_constant(n->solver(), v));
}
void addNodeOperand(VNode* n, VNode* operand) {
    checkSameSolver(n, operand, __LINE__, "tarvek::QzExpression::addOperand");
    qz_expr_add_operand(n->solver(), n->index(), operand->index());
}
// The constant is an argument of the call, so it is created before qz_expr_set_operand sees the
// position; a position refused there leaves the constant already made.
void setIntOperand(VNode* n, int32_t position, int64_t v) {
    qz_expr_set_operand(n->solver(), n->index(), position, qz_create_int_constant(n->solver(), v));
}
void setDoubleOperand(VNode* n, int32_t position, double v) {
    qz_expr_set_operand(n->solver(), n->index(), position, qz_create_double_constant(n->solver(), v));
}
void setNodeOperand(VNode* n, int32_t position, VNode* operand) {
    checkSameSolver(n, operand, __LINE__, "tarvek::QzExpression::setOperand");
    qz_expr_set_operand(n->solver(), n->index(), position, operand->index());
}

// Turns a qz_ predicate on solver and index into a function on a node. The predicate is a template
// argument, so each one yields its own plain function that can be registered as a method.
template <bool (*Test)(BSolver*, int)>
bool nodeTest(VNode* n) {
    return Test(n->solver(), n->index());
}

// ---- Members of "model" ----

VNode* createNativeFromUser(VModel* m, VUserFunction* f) {
    // The AutoRef holds the node from createNativeFunction only until the function returns. The
    // program is given the node that getExpression finds for the same index, and that lookup runs
    // while n is still held.
    AutoRef<VNode> n(m->createNativeFunction(Value::object(f)));
    return m->getExpression(n->index());
}
// Same steps as for a user function; a separate function exists because the overload is selected
// by the parameter's type.
VNode* createNativeFromNative(VModel* m, VNativeFunction* f) {
    AutoRef<VNode> n(m->createNativeFunction(Value::object(f)));
    return m->getExpression(n->index());
}

// ---- Others ----

int32_t vectorCount(VQzVector* v) { return v->count(); }
VStatistics* phaseStatistics(VPhase* p) { return p->statistics(); }

}  // namespace

// The cast is not checked at run time: it is valid only if the module registered as the runtime's
// solver is a QzModule.
QzModule& qzModule(ModuleRegistry& runtime) { return *static_cast<QzModule*>(runtime.solver()); }

// Expects the core module to be in the registry already, since its iterator type becomes the
// parent of both iterator types. Only empty types are made here; their members follow in
// registerNatives.
QzModule::QzModule(VirtualMachine& machine) : VModule(machine, "qz") {
    Type* iterator = registry().core().iteratorType();
    node_ = new TNode(*this);
    vector_ = new TQzVector(*this);
    vectorIterator_ = new Type(*this, "qzvector-iterator");
    vectorIterator_->setParent(iterator);
    collection_ = new TSolverCollection(*this);
    collectionIterator_ = new Type(*this, "solvercollection-iterator");
    collectionIterator_->setParent(iterator);
    tarvekType_ = new Type(*this, "tarvek");
    phase_ = new Type(*this, "phase");
    model_ = new Type(*this, "model");
    statistics_ = new Type(*this, "statistics");
    inconsistency_ = new Type(*this, "inconsistency");
    param_ = new Type(*this, "param");
    solution_ = new Type(*this, "solution");
    callback_ = new Type(*this, "callback");
    // The enumerations must exist before registerTypeMembers, which asks two of them for their
    // member type.
    states_ = makeEnum(*this, "state", kStates);
    operators_ = makeEnum(*this, "operator", kOperators);
    callbackTypes_ = makeEnum(*this, "callback-types", kCallbackTypes);
    solutionStatuses_ = makeEnum(*this, "solution-status", kSolutionStatuses);
    objectiveDirections_ = makeEnum(*this, "objective-directions", kObjectiveDirections);
    // Comes last because VTarvek receives this module: by now every type and enumeration it could
    // ask for is set.
    tarvek_ = new VTarvek(*this);
}

QzModule::~QzModule() {
    // The solver first: destroying it releases values of the types below.
    tarvek_.reset();
    // From here on the order is the exact reverse of the constructor's. A field added there should
    // be released at the mirrored place, so that nothing outlives a type created before it.
    objectiveDirections_.reset();
    solutionStatuses_.reset();
    callbackTypes_.reset();
    operators_.reset();
    states_.reset();
    callback_.reset();
    solution_.reset();
    param_.reset();
    inconsistency_.reset();
    statistics_.reset();
    model_.reset();
    phase_.reset();
    tarvekType_.reset();
    collectionIterator_.reset();
    collection_.reset();
    vectorIterator_.reset();
    vector_.reset();
    node_.reset();
}

VModel& QzModule::model() const { return *tarvek_->getModel(); }

// With kSolutionStatuses, code 2 gives FEASIBLE, while 4 and -1 give nil. The negative test has to
// come before the cast, which would turn -1 into a huge unsigned number.
Value QzModule::memberOf(const VEnum& enumeration, int64_t code) {
    const auto& members = enumeration.members();
    if (code < 0 || static_cast<uint64_t>(code) >= members.size()) return Value();
    return Value::object(members[static_cast<size_t>(code)].get());
}

// The result tells whether a conversion took place; out is written only when it is true.
bool QzModule::toModelExpression(const Value& value, Value& out) {
    // Integers are tested apart from doubles so that 3 becomes an int constant and 3.0 a double
    // one. The solver returns an index, which m.node turns into the node object for programs.
    if (value.isInt()) {
        VModel& m = model();
        out = Value::object(m.node(qz_create_int_constant(m.solver(), value.i)));
        return true;
    }
    if (value.isDouble()) {
        VModel& m = model();
        out = Value::object(m.node(qz_create_double_constant(m.solver(), value.d)));
        return true;
    }
    if (value.hasType(registry().mapType())) {
        out = Value::object(model().mapToArray(value.as<VMap>()));
        return true;
    }
    // Other values, such as strings or existing expressions, are left to the caller, and the model
    // is not touched for them.
    return false;
}

void QzModule::registerNatives() {
    registerTypeMembers();
    NativeTableBuilder(*this)
        .constant("current", Value::object(tarvek_.get()))
        .constant("status", Value::object(solutionStatuses_.get()))
        .constant("states", Value::object(states_.get()))
        .constant("operators", Value::object(operators_.get()))
        .constant("callbackTypes", Value::object(callbackTypes_.get()))
        .constant("objectiveDirections", Value::object(objectiveDirections_.get()));
}

// In each chain the mapType calls tie a C++ class to its runtime type ahead of the members that
// use it. A field given one function can only be read; a second function is its setter. The
// callback type and the two iterator types receive no members here.
void QzModule::registerTypeMembers() {
    ModuleRegistry& rt = registry();
    Type* stringType = rt.stringType();
    Type* userFunction = rt.core().userFunctionType();
    Type* nativeFunction = rt.core().nativeFunctionType();

    // VEnumMember is tied to the member type of callbackTypes_ here but to that of
    // objectiveDirections_ for the model below, so each builder needs its own mapping.
    NativeTableBuilder(*tarvekType_)
        .mapType<VString>(stringType)
        .mapType<VEnumMember>(callbackTypes_->memberType())
        .mapType<VUserFunction>(userFunction)
        .field("state", &VTarvek::state)
        .field("statistics", &VTarvek::getStatistics)
        .field("info", &VTarvek::info)
        .field("param", &VTarvek::getParam)
        .field("solution", &VTarvek::getSolution)
        .field("model", &VTarvek::getModel)
        .field("nbPhases", &VTarvek::nbPhases)
        .field("phases", &VTarvek::phases)
        .method("solve", &VTarvek::solve)
        .method("stop", &VTarvek::stop)
        .method("createPhase", &VTarvek::createPhase)
        .method("getPhase", &VTarvek::getPhase)
        .method("computeInconsistency", &VTarvek::computeInconsistency)
        .method("loadEnvironment", &VTarvek::loadEnvironment)
        .method("saveEnvironment", &VTarvek::saveEnvironment)
        .method("addCallback", &VTarvek::addCallback)
        .method("removeCallback", &VTarvek::removeCallback);

    // A free function is bound like a method: its first parameter is the object the member is
    // called on.
    NativeTableBuilder(*vector_).method("count", &vectorCount);

    NativeTableBuilder(*collection_)
        .method("count", &VSolverCollection::count)
        .method("clear", &VSolverCollection::clear)
        .method("add", &VSolverCollection::add);

    // Statistics is the one field here without a setter; the other four can be written as well as
    // read.
    NativeTableBuilder(*phase_)
        .field("statistics", &phaseStatistics)
        .field("optimizedObjective", &VPhase::optimizedObjective, &VPhase::setOptimizedObjective)
        .field("timeLimit", &VPhase::timeLimit, &VPhase::setTimeLimit)
        .field("iterationLimit", &VPhase::iterationLimit, &VPhase::setIterationLimit)
        .field("enabled", &VPhase::isEnabled, &VPhase::setEnabled);

    using IntConstant = VNode* (VModel::*)(int64_t);
    using DoubleConstant = VNode* (VModel::*)(double);
    // Kept in a variable because the overload groups and registerModelBuilders go on adding to the
    // same builder. Within this function the name hides the method model().
    NativeTableBuilder model(*model_);
    model.mapType<VNode>(node_.get())
        .mapType<VEnumMember>(objectiveDirections_->memberType())
        .mapType<VUserFunction>(userFunction)
        .mapType<VNativeFunction>(nativeFunction)
        .field("expressions", &VModel::expressions)
        .field("decisions", &VModel::decisions)
        .field("constraints", &VModel::constraints)
        .field("objectives", &VModel::objectives)
        .field("objectiveDirections", &VModel::objectiveDirections)
        .field("nbDecisions", &VModel::nbDecisions)
        .field("nbConstraints", &VModel::nbConstraints)
        .field("nbObjectives", &VModel::nbObjectives)
        .field("nbExpressions", &VModel::nbExpressions)
        .field("nbOperands", &VModel::nbOperands)
        .method("addConstraint", &VModel::addConstraint)
        .method("getConstraint", &VModel::getConstraint)
        .method("removeConstraint", &VModel::removeConstraint)
        .method("addObjective", &VModel::addObjective)
        .method("getObjective", &VModel::getObjective)
        .method("getObjectiveDirection", &VModel::objectiveDirection)
        .method("removeObjective", &VModel::removeObjective)
        .method("getDecision", &VModel::getDecision)
        .method("getExpression", &VModel::getExpression)
        .method("isClosed", &VModel::isClosed)
        .method("close", &VModel::close)
        .method("open", &VModel::open);
    // The argument's type decides: createConstant(3) leads to createIntConstant and
    // createConstant(3.0) to createDoubleConstant.
    model.overloads<VModel>("createConstant")
        .overload(static_cast<IntConstant>(&VModel::createIntConstant))
        .overload(static_cast<DoubleConstant>(&VModel::createDoubleConstant))
        .end();
    model.overloads<VModel>("createNativeFunction")
        .overload(&createNativeFromUser)
        .overload(&createNativeFromNative)
        .end();
    // Runs on the builder that already holds the mappings for nodes, enumeration members and both
    // function types, so it must stay after them.
    registerModelBuilders(model);

    NativeTableBuilder expression(*node_);
    expression.mapType<VNode>(node_.get())
        .mapType<VString>(stringType)
        .field("info", &nodeInfo)
        .field("operator", &nodeOperator)
        .field("index", &nodeIndex)
        .field("operands", &nodeOperands)
        .field("nbOperands", &nodeNbOperands)
        .field("name", &VNode::name, &setNodeName)
        .field("value", &nodeValue, &setNodeValue);
    // Numbers and expressions are accepted alike: a number goes through a new constant, an
    // expression through the ownership check.
    expression.overloads<VNode>("addOperand")
        .overload(&addIntOperand)
        .overload(&addDoubleOperand)
        .overload(&addNodeOperand)
        .end();
    expression.overloads<VNode>("setOperand")
        .overload(&setIntOperand)
        .overload(&setDoubleOperand)
        .overload(&setNodeOperand)
        .end();
    // Each test asks the solver at the time of the call, through its own instance of nodeTest; no
    // answer is stored in the node.
    expression.method("getOperand", &nodeOperand)
        .method("isDecision", &nodeTest<qz_expr_is_decision>)
        .method("isConstraint", &nodeTest<qz_expr_is_constraint>)
        .method("isObjective", &nodeTest<qz_expr_is_objective>)
        .method("isConstant", &nodeTest<qz_expr_is_constant>)
        .method("isInt", &nodeTest<qz_expr_is_int>)
        .method("isDouble", &nodeTest<qz_expr_is_double>)
        .method("isBool", &nodeTest<qz_expr_is_bool>)
        .method("isViolated", &nodeTest<qz_expr_is_violated>)
        .method("isUndefined", &nodeTest<qz_expr_is_undefined>)
        .method("isArray", &nodeTest<qz_expr_is_array>)
        .method("isFunction", &nodeTest<qz_expr_is_function>)
        .method("isNamed", &nodeTest<qz_expr_is_named>);

    // No field has a setter, so programs can read the statistics but not assign them.
    NativeTableBuilder(*statistics_)
        .field("runningTime", &VStatistics::runningTime)
        .field("nbIterations", &VStatistics::nbIterations)
        .field("nbMoves", &VStatistics::nbMoves)
        .field("nbAcceptedMoves", &VStatistics::nbAcceptedMoves)
        .field("nbImprovingMoves", &VStatistics::nbImprovingMoves)
        .field("nbRejectedMoves", &VStatistics::nbRejectedMoves)
        .field("nbInfeasibleMoves", &VStatistics::nbInfeasibleMoves)
        .field("percentAcceptedMoves", &VStatistics::percentAcceptedMoves)
        .field("percentImprovingMoves", &VStatistics::percentImprovingMoves)
        .field("percentRejectedMoves", &VStatistics::percentRejectedMoves)
        .field("percentInfeasibleMoves", &VStatistics::percentInfeasibleMoves)
        .field("info", &VStatistics::info);

    NativeTableBuilder(*inconsistency_)
        .field("nbCauses", &VInconsistency::nbCauses)
        .field("causes", &VInconsistency::causes)
        .method("getCause", &VInconsistency::getCause);

    // Every field has a getter and a setter, while the objective bound is reached through a pair
    // of methods instead.
    NativeTableBuilder(*param_)
        .mapType<VString>(stringType)
        .field("nbThreads", &VParam::nbThreads, &VParam::setNbThreads)
        .field("verbosity", &VParam::verbosity, &VParam::setVerbosity)
        .field("seed", &VParam::seed, &VParam::setSeed)
        .field("annealingLevel", &VParam::annealingLevel, &VParam::setAnnealingLevel)
        .field("timeBetweenDisplays", &VParam::timeBetweenDisplays, &VParam::setTimeBetweenDisplays)
        .field("timeBetweenTicks", &VParam::timeBetweenTicks, &VParam::setTimeBetweenTicks)
        .field("iterationBetweenTicks", &VParam::iterationBetweenTicks, &VParam::setIterationBetweenTicks)
        .field("logFile", &VParam::logFile, &VParam::setLogFile)
        .method("getObjectiveBound", &VParam::getObjectiveBound)
        .method("setObjectiveBound", &VParam::setObjectiveBound);

    NativeTableBuilder(*solution_)
        .mapType<VNode>(node_.get())
        .field("status", &VSolution::status)
        .method("getValue", &VSolution::getValue)
        .method("setValue", &VSolution::setValue);
}

}  // namespace tarvek::qzp
