#pragma once

#include "modeler/VEnum.h"
#include "modeler/VModule.h"

namespace tarvek::qzp {

class VTarvek;
class VModel;

// The module "qz": the solver as QZP values. It owns the program's one
// solver value (the read-only global "current"), the types of every value
// that wraps a part of the solver (expressions, model, phases, parameters,
// statistics, solutions, inconsistencies, callbacks, vectors, collections)
// and the enumerations of the flat interface. Every member ends in a call of
// the flat interface on the solver handle the value holds.
class QzModule : public VModule {
public:
    explicit QzModule(VirtualMachine& machine);
    ~QzModule() override;
    void registerNatives() override;
    // A number becomes a constant expression, a map its array expression.
    bool toModelExpression(const Value& value, Value& out) override;

    VTarvek& tarvek() const { return *tarvek_; }
    // The model of the solver value, made on first use.
    VModel& model() const;

    Type* nodeType() const { return node_.get(); }
    Type* vectorType() const { return vector_.get(); }
    Type* vectorIteratorType() const { return vectorIterator_.get(); }
    Type* collectionType() const { return collection_.get(); }
    Type* collectionIteratorType() const { return collectionIterator_.get(); }
    Type* tarvekType() const { return tarvekType_.get(); }
    Type* phaseType() const { return phase_.get(); }
    Type* modelType() const { return model_.get(); }
    Type* statisticsType() const { return statistics_.get(); }
    Type* inconsistencyType() const { return inconsistency_.get(); }
    Type* paramType() const { return param_.get(); }
    Type* solutionType() const { return solution_.get(); }
    Type* callbackType() const { return callback_.get(); }

    VEnum& states() const { return *states_; }
    VEnum& operators() const { return *operators_; }
    VEnum& callbackTypes() const { return *callbackTypes_; }
    VEnum& solutionStatuses() const { return *solutionStatuses_; }
    VEnum& objectiveDirections() const { return *objectiveDirections_; }

    // The member of the enumeration whose ordinal is the code; nil for a
    // negative code or one without a member.
    static Value memberOf(const VEnum& enumeration, int64_t code);

private:
    void registerTypeMembers();

    AutoRef<Type> node_;
    AutoRef<Type> vector_;
    AutoRef<Type> vectorIterator_;
    AutoRef<Type> collection_;
    AutoRef<Type> collectionIterator_;
    AutoRef<Type> tarvekType_;
    AutoRef<Type> phase_;
    AutoRef<Type> model_;
    AutoRef<Type> statistics_;
    AutoRef<Type> inconsistency_;
    AutoRef<Type> param_;
    AutoRef<Type> solution_;
    AutoRef<Type> callback_;
    AutoRef<VEnum> states_;
    AutoRef<VEnum> operators_;
    AutoRef<VEnum> callbackTypes_;
    AutoRef<VEnum> solutionStatuses_;
    AutoRef<VEnum> objectiveDirections_;
    AutoRef<VTarvek> tarvek_;
};

// The solver module of a runtime.
QzModule& qzModule(ModuleRegistry& runtime);

}  // namespace tarvek::qzp
