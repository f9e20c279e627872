#include "modeler/SolverValues.h"

#include <limits>
#include <string>

#include "kernel/KernelError.h"
#include "modeler/FlatText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VMap.h"
#include "modeler/VModel.h"
#include "modeler/VNode.h"
#include "modeler/VQzVector.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

// ---------------------------------------------------------------------------
// VParam

VString* VParam::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_param_to_string(solver_, b, n); });
}

VString* VParam::logFile() const {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_get_log_file(solver_, b, n); });
}

void VParam::setLogFile(VString* path) { qz_set_log_file(solver_, path->c_str()); }

bool VParam::isDoubleObjective(int32_t objective) {
    int32_t expression = qz_get_objective(solver_, objective);
    qz_check_not_running(solver_);
    qz_expr_check_index(solver_, expression);
    return qz_expr_is_double(solver_, expression);
}

Value VParam::getObjectiveBound(int32_t objective) {
    if (isDoubleObjective(objective)) return Value::real(qz_get_double_objective_bound(solver_, objective));
    return Value::integer(qz_get_int_objective_bound(solver_, objective));
}

void VParam::setObjectiveBound(int32_t objective, const Value& value) {
    if (isDoubleObjective(objective)) {
        if (!value.isNumber()) {
            throw kernelError(QZ_ERROR_MODELER,
                              "The objective bound must be an integer, a double or a boolean for objective ", objective);
        }
        qz_set_double_objective_bound(solver_, objective, value.toDouble());
        return;
    }
    if (!value.isInt()) {
        throw kernelError(QZ_ERROR_MODELER, "The objective bound must be an integer or a boolean for objective ",
                          objective);
    }
    qz_set_int_objective_bound(solver_, objective, value.i);
}

void VParam::setAdvancedParams(VMap* params) {
    ModuleRegistry& rt = type()->runtime();
    Value iterator;
    params->type()->makeIterator(Value::object(params), iterator);
    AutoValue hold(iterator);
    auto* it = iterator.as<VIterator>();
    while (it->next()) {
        Value key = it->key();
        Value value = it->value();
        if (!key.hasType(rt.stringType())) continue;
        if (value.isInt()) {
            // The flat setter takes 32 bits: a value beyond them is refused,
            // never cut to its low bits (syncIterations:4294967297 is not 1).
            if (value.i < std::numeric_limits<int32_t>::min() || value.i > std::numeric_limits<int32_t>::max()) {
                throw kernelError(QZ_ERROR_MODEL, "Invalid value (", value.i, ") for advanced parameter ",
                                  key.as<VString>()->view(), " : must be between -2147483648 and 2147483647.");
            }
            qz_set_advanced_param(solver_, key.as<VString>()->c_str(), static_cast<int>(value.i));
        } else if (value.hasType(rt.stringType())) {
            qz_set_advanced_str_param(solver_, key.as<VString>()->c_str(), value.as<VString>()->c_str());
        }
    }
}

// ---------------------------------------------------------------------------
// VStatistics, VPhase, VSolution

VString* VStatistics::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_stats_to_string(solver_, phase_, b, n); });
}

VString* VStatistics::info() const {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_stats_info(solver_, phase_, b, n); });
}

VString* VPhase::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_phase_to_string(solver_, index_, b, n); });
}

VStatistics* VPhase::statistics() {
    if (!statistics_) {
        qz_check_paused_or_stopped(solver_);
        statistics_ = new VStatistics(qzModule(type()->runtime()).statisticsType(), solver_, index_);
    }
    return statistics_.get();
}

Value VSolution::status() {
    return QzModule::memberOf(qzModule(type()->runtime()).solutionStatuses(), qz_get_solution_status(solver_));
}

Value VSolution::getValue(VNode* expression) { return expression->getValue(); }

void VSolution::setValue(VNode* expression, const Value& value) { expression->setValue(value); }

// ---------------------------------------------------------------------------
// VInconsistency

VInconsistency::VInconsistency(Type* type, BSolver* solver, VModel* model)
    : Reference(type), solver_(solver), model_(model) {
    model_->retain();
}

VInconsistency::~VInconsistency() { model_->release(); }

VString* VInconsistency::toString() {
    return flatText(type()->runtime(), [&](char* b, int n) { return qz_inconsistency_to_string(solver_, b, n); });
}

VNode* VInconsistency::getCause(int32_t i) { return model_->getExpression(qz_cause(solver_, i)); }

VQzVector* VInconsistency::causes() {
    return new VQzVectorTpl<VInconsistency>(
        qzModule(type()->runtime()).vectorType(), this, [](VInconsistency* c) { return c->nbCauses(); },
        [](VInconsistency* c, int32_t i) { return Value::object(c->getCause(i)); });
}

}  // namespace tarvek::qzp
