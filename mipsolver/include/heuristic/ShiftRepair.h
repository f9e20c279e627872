#pragma once

#include <cstdint>

#include "heuristic/LpRounding.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

class LcgRandom;

// The shift-and-repair heuristic over the node LP for one call: rounds every
// integer column of the work solution, then removes the row violations by
// shifting single columns (integer singletons by whole units, then
// continuous columns, then, when that helped, any column), each as far as it
// lowers the total violation without pushing a satisfied row out of its
// bounds. Borrows the LP's data; owns only its work values, activities and
// candidate lists. A missing bound reads as -1e30 or 1e30.
class ShiftRepair {
public:
    enum : int32_t { Running = 0, Success = 4, Stopped = 9 };

    ShiftRepair(const LpRoundingData& data, MipSolution& w);
    ShiftRepair(const ShiftRepair&) = delete;
    ShiftRepair& operator=(const ShiftRepair&) = delete;

    // The whole heuristic; the status (0, 4 or 9).
    int32_t Run();
    // From now on a point counts as found (4, written back) only when its
    // LP objective with the given constant lies below cutoff; a point that
    // does not leaves the solution unchanged and the status 0.
    void SetCutoff(double offset, double cutoff);
    // The LP objective of the work values with the constant: row activities
    // times row costs, then column values times column costs, summed in the
    // order the solution's own primal objective sums them.
    double Objective(double offset) const;
    double GetObjective() const { return objective; }

    // The steps, in the order Run takes them.
    void InitCandidateLists();
    bool Continue();
    void Shift(int32_t j, double d);
    void LoadSolution();
    void ClampAndRecompute();
    double TotalViolation() const;
    void RoundIntegers();
    // v > 0: above the upper bound by v; v < 0: below the lower bound by -v.
    bool RepairRowBySingleton(int32_t r, double v);
    double RepairRowsBySingletons();
    // Whether column j can move: its direction (-1 or +1) and the violation
    // removed per unit.
    bool FindShift(int32_t j, int32_t& dir, double& gain) const;
    double StepLength(int32_t j, int32_t dir) const;
    bool ShiftContinuous(double& v);
    void ShiftAll(double& v);
    void WriteBack();

    int32_t GetStatus() const { return status; }
    double GetValue(int32_t j) const { return x[j]; }
    double GetActivity(int32_t r) const { return activity[r]; }

private:
    double lower(const uint8_t* keys, const double* lo, int32_t i) const;
    double upper(const uint8_t* keys, const double* up, int32_t i) const;
    double colLower(int32_t j) const { return lower(colKeys, colLo, j); }
    double colUpper(int32_t j) const { return upper(colKeys, colUp, j); }
    double rowLower(int32_t r) const { return lower(rowKeys, rowLo, r); }
    double rowUpper(int32_t r) const { return upper(rowKeys, rowUp, r); }
    // The signed violation of row r (0 when satisfied): below its lower bound
    // negative, above its upper bound positive.
    double violationOf(int32_t r) const;
    bool isIntegerColumn(int32_t j) const;
    // One step of the continuous and general passes; the gain it made.
    double tryShift(int32_t j);

    MipSolution* solution;
    const uint8_t* colTypes;
    const uint8_t* colKeys;
    const double* colLo;
    const double* colUp;
    const double* colCost;
    const double* rowCost;
    const uint8_t* rowKeys;
    const double* rowLo;
    const double* rowUp;
    Env* env;
    LcgRandom* random;
    double tolInt;
    double tolPrim;
    int32_t nCols;
    int32_t nIntCands = 0;
    SmartPtr<int32_t> intCands;
    int32_t nContCands = 0;
    SmartPtr<int32_t> contCands;
    int32_t nRows;
    const double* colValues;
    const int32_t* colIndices;
    const int64_t* colBegins;
    const int32_t* colLengths;
    const double* rowValues;
    const int32_t* rowIndices;
    const int64_t* rowBegins;
    const int32_t* rowLengths;
    SmartPtr<double> x;
    SmartPtr<double> activity;
    int32_t status = Running;
    bool hasCutoff = false;
    double objectiveOffset = 0.0;
    double cutoff = 0.0;
    double objective = 0.0;
    HeuristicCallback callback;
    void* callbackContext;
    void* callbackUserData;
};

}  // namespace mipsolver
