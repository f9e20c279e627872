#pragma once

#include <cstdint>
#include <vector>

#include "api/qzapi.h"
#include "modeler/SolverValues.h"
#include "modeler/Type.h"

namespace tarvek::qzp {

class QzModule;
class VEnumMember;
class VModel;
class VQzVector;
class VTarvek;
class VUserFunction;

// A QZP function registered as a solver callback (type "callback"). The
// flat interface holds only a raw pointer to it; the solver value's list
// holds the count.
class VQzCallback : public Reference {
public:
    VQzCallback(Type* type, VTarvek* solver, VUserFunction* function, VEnumMember* callbackType);
    ~VQzCallback() override;

    // Calls the function by its parameter count: none without arguments, one
    // with the callback type, two or more with the solver value and the type.
    // Errors leave to the solver's caller.
    void callback();
    VUserFunction* function() const { return function_; }
    VEnumMember* callbackType() const { return type_; }

    // The plain function given to qz_add_callback; the user data is the
    // callback value.
    static void trampoline(BSolver* solver, QzCallbackType type, void* callback);

private:
    VTarvek* solver_;
    VUserFunction* function_;  // counted
    VEnumMember* type_;        // counted
};

// The program's solver (type "tarvek", the global qz.current): it owns the
// solver handle, the callbacks the program registered, and the model,
// parameter, statistics, solution, inconsistency and phase values, each made
// on first use and then kept.
class VTarvek : public Reference {
public:
    // Creates the solver handle and installs, for the process, the exception
    // callback that throws every flat-interface error as a QzException.
    explicit VTarvek(QzModule& module);
    ~VTarvek() override;

    // The text of qz_solver_to_string.
    VString* toString() override;

    QzModule& module() const { return module_; }
    BSolver* solver() const { return solver_; }

    VModel* getModel();
    VParam* getParam();
    VStatistics* getStatistics();
    VSolution* getSolution();
    // The "state" member of the solver's state; nil for an unknown code.
    Value state();
    VString* info();
    int32_t nbPhases() const { return qz_nb_phases(solver_); }
    VQzVector* phases();
    VPhase* createPhase();
    VPhase* getPhase(int32_t index);
    void solve() { qz_solve(solver_); }
    void stop() { qz_stop(solver_); }
    VInconsistency* computeInconsistency();
    void saveEnvironment(VString* fileName);
    void loadEnvironment(VString* fileName);
    void addCallback(VEnumMember* type, VUserFunction* function);
    // Removes every registration of the function for the type that the flat
    // interface confirms; true when one was removed.
    bool removeCallback(VEnumMember* type, VUserFunction* function);

private:
    QzModule& module_;
    BSolver* solver_;
    std::vector<AutoRef<VQzCallback>> callbacks_;
    std::vector<AutoRef<VPhase>> phases_;
    AutoRef<VStatistics> statistics_;
    AutoRef<VInconsistency> inconsistency_;
    AutoRef<VParam> param_;
    AutoRef<VSolution> solution_;
    AutoRef<VModel> model_;
};

// The exception callback VTarvek installs: throws QzException(code, file,
// line, function, message).
[[noreturn]] void exceptionThrower(QzErrorCode code, const char* message, const char* file, const char* function,
                                   int line, void* userData);

}  // namespace tarvek::qzp
