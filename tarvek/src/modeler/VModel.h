#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/qzapi.h"
#include "modeler/Type.h"

namespace tarvek::qzp {

class QzModule;
class VEnumMember;
class VFunction;
class VMap;
class VNode;
class VQzVector;
class VRange;
class VirtualMachine;

// The model of the run's solver as a QZP value (type "model"). Besides its
// members it turns QZP values into expressions: a map becomes one ARRAY
// expression (filled with the map's contents when the model closes), a
// function used as a native function one NATIVE_FUNCTION expression, a QZP
// function used as an operand a traced FUNCTION expression, a range a RANGE
// expression. It records the expressions a program reached by index: those
// are never grown in place.
class VModel : public Reference {
public:
    // Evaluates a QZP function for the solver, on whichever thread evaluates
    // the expression, under the interpreter lock.
    class NativeFunctionAdapter {
    public:
        NativeFunctionAdapter(VirtualMachine& machine, const Value& function);
        ~NativeFunctionAdapter();
        NativeFunctionAdapter(const NativeFunctionAdapter&) = delete;
        NativeFunctionAdapter& operator=(const NativeFunctionAdapter&) = delete;

        // The flat interface's native function; the user data is the adapter.
        static double call(BSolver* solver, ExternalBuffer* buffer, void* adapter);

    private:
        double evaluate(BSolver* solver, ExternalBuffer* buffer);

        VirtualMachine& machine_;
        Value function_;                // counted
        std::vector<Value> arguments_;  // slot 0 the receiver (nil); counted
    };

    VModel(QzModule& module, BSolver* solver);
    ~VModel() override;

    // The text of qz_model_to_string.
    VString* toString() override;

    QzModule& module() const { return module_; }
    BSolver* solver() const { return solver_; }

    // A new value on expression i (not marked shared).
    VNode* node(int32_t index);
    // Records that a program reached the expression by index.
    void markShared(int32_t index);
    bool isShared(int32_t index) const;

    // The ARRAY expression of the map (one per map object).
    VNode* mapToArray(VMap* map);
    // Fills the map arrays that have no operand yet; fails with "Cannot
    // convert the map to a solver expression: ...".
    void fillMapArrays();
    // RANGE(start, end + 1).
    VNode* rangeToExpression(const VRange& range);
    // A new FUNCTION expression traced by calling the function once with
    // ARGUMENT expressions.
    VNode* functionToExpression(const Value& function);
    // The NATIVE_FUNCTION expression of the function (one per function).
    VNode* createNativeFunction(const Value& function);
    // Drops the maps, functions and adapters the model keeps: the run's last
    // act, which breaks the cycles through expressions stored in those maps.
    void releaseCaches();

    // ---- Members ----
    // Expression i after the checks (not running, index exists), marked shared.
    VNode* getExpression(int32_t index);
    VNode* getDecision(int32_t position);
    VNode* getConstraint(int32_t position);
    VNode* getObjective(int32_t position);
    // The "objective-directions" member of objective i; nil for a negative code.
    Value objectiveDirection(int32_t position);
    int32_t nbExpressions() const;
    int32_t nbDecisions() const;
    int32_t nbConstraints() const;
    int32_t nbObjectives() const;
    int32_t nbOperands() const;
    void addConstraint(VNode* expression);
    void addObjective(VEnumMember* direction, VNode* expression);
    void removeConstraint(int32_t position);
    void removeObjective(int32_t position);
    bool isClosed() const;
    // Fills the map arrays, then closes.
    void close();
    void open();
    VNode* createIntConstant(int64_t value);
    VNode* createDoubleConstant(double value);
    VQzVector* expressions();
    VQzVector* decisions();
    VQzVector* constraints();
    VQzVector* objectives();
    VQzVector* objectiveDirections();

private:
    // A view of count elements read by the element function.
    VQzVector* view(int32_t (*count)(VModel*), Value (*element)(VModel*, int32_t));

    QzModule& module_;
    BSolver* solver_;
    std::vector<std::pair<AutoRef<VMap>, int32_t>> mapArrays_;
    // Where the program turned each map into an array ("line 3, file 'm.qzp'"),
    // parallel to mapArrays_: the map is read only at close, when that code has
    // long returned, and a map that cannot be an array is named by this.
    std::vector<std::string> mapArraySources_;

    // A new ARRAY expression for the map, filled at close.
    int32_t newMapArray(VMap* map, std::string source);
    // Records where the program runs as the line that built expression i,
    // unless one is recorded.
    void recordBuilder(int32_t index);
    // " (expression #5 built at line 3, file 'm.qzp')" for the first
    // expression a close message names, when the program built it and the
    // message does not say where already; "".
    std::string builderNote(const std::string& message) const;
    // "line 3, file 'm.qzp'" for an expression the program built; "".
    std::string builderOrigin(int32_t expr) const;
    // The solver's account of where an expression was made (user data: the
    // model).
    static int originOf(BSolver* solver, int expr, char* buffer, int size, void* userData);

    // Per expression: the line that built it (0 when unknown) and the file,
    // as an index into builderFiles_; kept small, one pair per expression.
    std::vector<uint32_t> builderLines_;
    std::vector<uint16_t> builderFileIndices_;
    std::vector<AutoRef<VString>> builderFiles_;
    size_t lastBuilderFile_ = 0;
    std::unordered_map<const VMap*, size_t> mapArrayIndex_;
    std::vector<AutoRef<VFunction>> nativeFunctionKeys_;
    std::unordered_map<const VFunction*, int32_t> nativeFunctions_;
    std::vector<std::unique_ptr<NativeFunctionAdapter>> adapters_;
    std::vector<uint64_t> shared_;
};

}  // namespace tarvek::qzp
