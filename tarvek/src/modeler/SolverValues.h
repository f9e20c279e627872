#pragma once

#include <cstdint>

#include "api/qzapi.h"
#include "modeler/Type.h"

namespace tarvek::qzp {

class VEnumMember;
class VMap;
class VModel;
class VNode;
class VQzVector;

// The parameters of the solver (type "param"): every field reads or writes
// one flat parameter, so the value always shows the solver's settings.
class VParam : public Reference {
public:
    VParam(Type* type, BSolver* solver) : Reference(type), solver_(solver) {}
    // The text of qz_param_to_string.
    VString* toString() override;

    int32_t nbThreads() const { return qz_get_nb_threads(solver_); }
    void setNbThreads(int32_t n) { qz_set_nb_threads(solver_, n); }
    int32_t verbosity() const { return qz_get_verbosity(solver_); }
    void setVerbosity(int32_t v) { qz_set_verbosity(solver_, v); }
    int32_t seed() const { return qz_get_seed(solver_); }
    void setSeed(int32_t seed) { qz_set_seed(solver_, seed); }
    int32_t annealingLevel() const { return qz_get_annealing_level(solver_); }
    void setAnnealingLevel(int32_t level) { qz_set_annealing_level(solver_, level); }
    int32_t timeBetweenDisplays() const { return qz_get_time_between_displays(solver_); }
    void setTimeBetweenDisplays(int32_t seconds) { qz_set_time_between_displays(solver_, seconds); }
    int32_t timeBetweenTicks() const { return qz_get_time_between_ticks(solver_); }
    void setTimeBetweenTicks(int32_t seconds) { qz_set_time_between_ticks(solver_, seconds); }
    int64_t iterationBetweenTicks() const { return qz_get_iteration_between_ticks(solver_); }
    void setIterationBetweenTicks(int64_t n) { qz_set_iteration_between_ticks(solver_, n); }
    VString* logFile() const;
    void setLogFile(VString* path);

    // The bound of objective i: a double for a double objective, else an int.
    Value getObjectiveBound(int32_t objective);
    // A double objective takes an int or a double, any other an int only.
    void setObjectiveBound(int32_t objective, const Value& value);
    // Every entry with a string key: an int value sets an integer advanced
    // parameter, a string value a string one; other entries are skipped.
    void setAdvancedParams(VMap* params);

private:
    // Whether objective i is a double expression (after the wrapper checks).
    bool isDoubleObjective(int32_t objective);

    BSolver* solver_;
};

// The statistics of one phase, or of the whole solve for phase -1 (type
// "statistics"); every field reads the flat interface.
class VStatistics : public Reference {
public:
    VStatistics(Type* type, BSolver* solver, int32_t phase) : Reference(type), solver_(solver), phase_(phase) {}
    // The text of qz_stats_to_string.
    VString* toString() override;

    int32_t runningTime() const { return qz_stats_get_running_time(solver_, phase_); }
    int64_t nbIterations() const { return qz_stats_get_nb_iterations(solver_, phase_); }
    int64_t nbMoves() const { return qz_stats_get_nb_moves(solver_, phase_); }
    int64_t nbAcceptedMoves() const { return qz_stats_get_nb_accepted_moves(solver_, phase_); }
    int64_t nbImprovingMoves() const { return qz_stats_get_nb_improving_moves(solver_, phase_); }
    int64_t nbRejectedMoves() const { return qz_stats_get_nb_rejected_moves(solver_, phase_); }
    int64_t nbInfeasibleMoves() const { return qz_stats_get_nb_infeasible_moves(solver_, phase_); }
    double percentAcceptedMoves() const { return qz_stats_get_percent_accepted_moves(solver_, phase_); }
    double percentImprovingMoves() const { return qz_stats_get_percent_improving_moves(solver_, phase_); }
    double percentRejectedMoves() const { return qz_stats_get_percent_rejected_moves(solver_, phase_); }
    double percentInfeasibleMoves() const { return qz_stats_get_percent_infeasible_moves(solver_, phase_); }
    VString* info() const;

private:
    BSolver* solver_;
    int32_t phase_;
};

// One phase of the solver (type "phase"), tied to its index for life.
class VPhase : public Reference {
public:
    VPhase(Type* type, BSolver* solver, int32_t index) : Reference(type), solver_(solver), index_(index) {}
    // The text of qz_phase_to_string.
    VString* toString() override;

    int32_t index() const { return index_; }
    // The statistics of this phase, made on first read (paused or stopped).
    VStatistics* statistics();
    int32_t optimizedObjective() const { return qz_phase_get_optimized_objective(solver_, index_); }
    void setOptimizedObjective(int32_t objective) { qz_phase_set_optimized_objective(solver_, index_, objective); }
    int32_t timeLimit() const { return qz_phase_get_time_limit(solver_, index_); }
    void setTimeLimit(int32_t seconds) { qz_phase_set_time_limit(solver_, index_, seconds); }
    int64_t iterationLimit() const { return qz_phase_get_iteration_limit(solver_, index_); }
    void setIterationLimit(int64_t limit) { qz_phase_set_iteration_limit(solver_, index_, limit); }
    bool isEnabled() const { return qz_phase_is_enabled(solver_, index_); }
    void setEnabled(bool enabled) { qz_phase_set_enabled(solver_, index_, enabled); }

private:
    BSolver* solver_;
    int32_t index_;
    AutoRef<VStatistics> statistics_;
};

// The solver's current solution (type "solution").
class VSolution : public Reference {
public:
    VSolution(Type* type, BSolver* solver) : Reference(type), solver_(solver) {}

    // The "solution-status" member of the status; nil for an unknown code.
    Value status();
    Value getValue(VNode* expression);
    void setValue(VNode* expression, const Value& value);

private:
    BSolver* solver_;
};

// The last inconsistency core computed (type "inconsistency"); its causes are
// wrapped as expressions of the model it holds.
class VInconsistency : public Reference {
public:
    VInconsistency(Type* type, BSolver* solver, VModel* model);
    ~VInconsistency() override;
    // The text of qz_inconsistency_to_string.
    VString* toString() override;

    int32_t nbCauses() const { return qz_nb_causes(solver_); }
    // Cause i, marked shared in the model.
    VNode* getCause(int32_t i);
    VQzVector* causes();

private:
    BSolver* solver_;
    VModel* model_;  // counted
};

}  // namespace tarvek::qzp
