#pragma once

#include <cstdint>

#include "presolve/PresolveAction.h"

namespace mipsolver {

class MipSolution;
class PresolveWorkWrapper;

// An equation a(k) x(k) + a(j) x(j) = r whose column k has no other live
// entry: k's bounds become bounds of j through the equation, then k and the
// equation leave together (nested PresolveColumnSingleton), and j is fixed
// (nested PresolveFixVariable) when its bounds met. Postsolve lets the
// nested records rebuild k, then, where j sits at a bound that came from k,
// makes j basic and k nonbasic at the bound that produced it.
class PresolveRowDoubletonWithSingleton : public PresolveAction {
public:
    PresolveRowDoubletonWithSingleton() : PresolveAction(PresolveTypeRowDoubletonWithSingleton) {}

    // VnlRetPosBug when either column is fixed, before any change.
    static void Apply(PresolveRowDoubletonWithSingleton* record, int32_t row, int32_t singleton,
                      uint8_t singletonKey, double singletonLower, double singletonUpper, double singletonCoefficient,
                      int32_t other, uint8_t otherKey, double otherLower, double otherUpper, double otherCoefficient,
                      PresolveStatistics* stats, PresolveWorkWrapper& wrapper, bool updateActivities);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;
    void RestoreSolution(MipSolution& s, bool lowerDerived, bool upperDerived, PostsolveContext& context) const;

    int32_t row = -1;
    int32_t singleton = -1;
    int32_t other = -1;
    uint8_t singletonKey = 0;
    double singletonLower = 0.0;
    double singletonUpper = 0.0;
    uint8_t otherKey = 0;
    double otherLower = 0.0;
    double otherUpper = 0.0;
    double singletonCoefficient = 0.0;
    double otherCoefficient = 0.0;
    double otherCost = 0.0;
    double singletonCost = 0.0;
    double objectiveConstant = 0.0;
    bool singletonRemoved = false;
    bool otherFixed = false;
};

}  // namespace mipsolver
