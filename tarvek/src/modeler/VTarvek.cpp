/*
 * Wraps one solver handle of the flat qz interface as a counted runtime value. Getters check the
 * solver's state when they have to build a part, then keep it in an AutoRef and return an
 * uncounted pointer. A solver event takes the opposite path: the flat interface calls trampoline
 * with a raw VQzCallback pointer, and callback runs the QZP function on the machine. Errors
 * reported by the flat interface become C++ exceptions through exceptionThrower.
 */
#include "modeler/VTarvek.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "api/qzexception.h"
#include "modeler/FlatText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VEnum.h"
#include "modeler/VFunction.h"
#include "modeler/VModel.h"
#include "modeler/VQzVector.h"
#include "modeler/VirtualMachine.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

void exceptionThrower(QzErrorCode code, const char* message, const char* file, const char* function, int line,
                      void*) {
    // The flat interface reports an allocation failure as this text; as an
    // allocation failure it reaches the machine, which spends its reserve on
    // the error.
    if (code == QZ_ERROR_INTERNAL && message && std::strcmp(message, "bad allocation") == 0) throw std::bad_alloc();
    throw QzException(code, file ? file : "", line, function ? function : "", message ? message : "");
}

// ---------------------------------------------------------------------------
// VQzCallback

VQzCallback::VQzCallback(Type* type, VTarvek* solver, VUserFunction* function, VEnumMember* callbackType)
    : Reference(type), solver_(solver), function_(function), type_(callbackType) {
    // solver_ is left uncounted: the solver value already counts its callbacks, and a count in
    // return would form a cycle that never reaches zero.
    function_->retain();
    type_->retain();
}

VQzCallback::~VQzCallback() {
    type_->release();
    function_->release();
}

void VQzCallback::callback() {
    // callUserFunction reads the receiver from args[-1], so each call passes a pointer past its
    // receiver. With two parameters, args[0] is the module as receiver and args[1] and args[2] are
    // the arguments; with one, args[1] is the receiver and args[2] the argument.
    Value args[3] = {Value(), Value::object(solver_), Value::object(type_)};
    uint32_t declared = function_->code()->nbArgs;
    Value result;
    VirtualMachine& machine = function_->runtime().machine();
    if (declared >= 2) {
        args[0] = Value::object(function_->module());
        machine.callUserFunction(result, function_, args + 1, 2);
    } else if (declared == 1) {
        args[1] = Value::object(solver_);
        args[2] = Value::object(type_);
        machine.callUserFunction(result, function_, args + 2, 1);
    } else {
        machine.callUserFunction(result, function_, args + 1, 0);
    }
    // The result arrives with a count that belongs to this caller; without the release a returned
    // object would leak.
    result.release();
}

void VQzCallback::trampoline(BSolver*, QzCallbackType, void* callback) {
    static_cast<VQzCallback*>(callback)->callback();
}

// ---------------------------------------------------------------------------
// VTarvek

VTarvek::VTarvek(QzModule& module) : Reference(module.tarvekType()), module_(module), solver_(qz_create_solver()) {
    qz_set_exception_callback(&exceptionThrower, nullptr);
}

VTarvek::~VTarvek() {
    // The handle goes first because it holds raw pointers to the objects in callbacks_, which must
    // outlive it.
    qz_delete_solver(solver_);
    solver_ = nullptr;
    if (model_) model_->releaseCaches();
    model_.reset();
    solution_.reset();
    param_.reset();
    inconsistency_.reset();
    statistics_.reset();
    phases_.clear();
    callbacks_.clear();
}

VString* VTarvek::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_solver_to_string(solver_, b, n); });
}

VModel* VTarvek::getModel() {
    if (!model_) {
        // The state matters only for building the model; one that already exists is returned in
        // any state.
        qz_check_not_running(solver_);
        model_ = new VModel(module_, solver_);
    }
    return model_.get();
}

VParam* VTarvek::getParam() {
    if (!param_) {
        qz_check_not_running(solver_);
        param_ = new VParam(module_.paramType(), solver_);
    }
    return param_.get();
}

VStatistics* VTarvek::getStatistics() {
    if (!statistics_) {
        qz_check_paused_or_stopped(solver_);
        statistics_ = new VStatistics(module_.statisticsType(), solver_, -1);
    }
    return statistics_.get();
}

VSolution* VTarvek::getSolution() {
    if (!solution_) {
        qz_check_paused_or_stopped(solver_);
        solution_ = new VSolution(module_.solutionType(), solver_);
    }
    return solution_.get();
}

Value VTarvek::state() { return QzModule::memberOf(module_.states(), qz_get_state(solver_)); }

VString* VTarvek::info() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_solver_info(solver_, b, n); });
}

VQzVector* VTarvek::phases() {
    return new VQzVectorTpl<VTarvek>(
        module_.vectorType(), this, [](VTarvek* t) { return t->nbPhases(); },
        [](VTarvek* t, int32_t i) { return Value::object(t->getPhase(i)); });
}

VPhase* VTarvek::createPhase() {
    // Brings the list level with the solver before adding, leaving empty slots for phases not yet
    // asked for, so that emplace_back lands at the new index. With two phases and one stored
    // value, slot 1 stays empty and the new phase takes slot 2.
    phases_.resize(static_cast<size_t>(qz_nb_phases(solver_)));
    int32_t index = qz_add_phase(solver_);
    qz_check_paused_or_stopped(solver_);
    qz_phase_check_index(solver_, index);
    phases_.emplace_back(new VPhase(module_.phaseType(), solver_, index));
    return phases_.back().get();
}

VPhase* VTarvek::getPhase(int32_t index) {
    qz_check_paused_or_stopped(solver_);
    qz_phase_check_index(solver_, index);
    auto i = static_cast<size_t>(index);
    if (i < phases_.size() && phases_[i]) return phases_[i].get();
    // Empty slots are filled on demand, so asking again for an index returns the same object.
    phases_.resize(std::max(phases_.size(), static_cast<size_t>(qz_nb_phases(solver_))));
    phases_[i] = new VPhase(module_.phaseType(), solver_, index);
    return phases_[i].get();
}

VInconsistency* VTarvek::computeInconsistency() {
    qz_compute_inconsistency(solver_);
    qz_check_paused_or_stopped(solver_);
    // Unlike the other parts, this one is rebuilt on every call; the previous object lives on only
    // if someone else counts it.
    inconsistency_ = new VInconsistency(module_.inconsistencyType(), solver_, getModel());
    return inconsistency_.get();
}

void VTarvek::saveEnvironment(VString* fileName) { qz_save_environment(solver_, fileName->c_str()); }
void VTarvek::loadEnvironment(VString* fileName) { qz_load_environment(solver_, fileName->c_str()); }

void VTarvek::addCallback(VEnumMember* type, VUserFunction* function) {
    auto* callback = new VQzCallback(module_.callbackType(), this, function, type);
    // The list takes its count before the raw pointer is handed out. Adding the same function
    // twice makes two entries with separate user data.
    callbacks_.emplace_back(callback);
    qz_add_callback(solver_, static_cast<QzCallbackType>(type->ordinal()), &VQzCallback::trampoline, callback);
}

bool VTarvek::removeCallback(VEnumMember* type, VUserFunction* function) {
    std::vector<AutoRef<VQzCallback>> kept;
    bool removed = false;
    for (const AutoRef<VQzCallback>& c : callbacks_) {
        // Only a registration the flat interface confirms as removed loses its count here; the
        // others are kept, since their raw pointer may still be in use.
        if (c->function() == function && c->callbackType() == type &&
            qz_remove_callback_2(solver_, static_cast<QzCallbackType>(type->ordinal()), &VQzCallback::trampoline,
                                 c.get())) {
            removed = true;
            continue;
        }
        kept.push_back(c);
    }
    callbacks_ = std::move(kept);
    return removed;
}

}  // namespace tarvek::qzp
