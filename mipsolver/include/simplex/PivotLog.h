#pragma once

#include <cstdint>

namespace mipsolver {

class Env;

// Statistics of the pivots in which each row left the basis, apart for the
// two directions the leaving variable goes (to its lower or to its upper
// bound), with totals over all rows. The dual simplex owns one per run; its
// pricing objects record every pivot under the row identity that follows the
// row through basis permutations. Arrays come from the pools of one category
// (sized to the rows); nothing is allocated per record.
class PivotLog {
public:
    // One direction's per-row counts and sums and their totals.
    struct Half {
        int32_t* count = nullptr;
        double* gainSum = nullptr;
        double* dropSum = nullptr;
        double* workSum = nullptr;
        int64_t totalCount = 0;
        double totalGain = 0.0;
        double totalDrop = 0.0;
        double totalWork = 0.0;
    };

    // Binds the log to the pools of env's category for rows rows; no arrays.
    PivotLog(Env* env, int32_t category, int32_t rows) : env_(env), category_(category), rows_(rows) {}
    ~PivotLog() { Release(); }
    PivotLog(const PivotLog&) = delete;
    PivotLog& operator=(const PivotLog&) = delete;

    // Takes the eight arrays and clears both halves.
    void Allocate();
    // Gives every array taken back; safe to call twice.
    void Release();
    void ClearToLower() { clear(toLower_); }
    void ClearToUpper() { clear(toUpper_); }

    // One pivot of row k: the objective gain (a negative change counts 0),
    // the drop of the infeasible-row count and the work of the iteration.
    // Returns the row's new work sum in that direction. A row outside
    // [0, rows) is VnlRetPosBug.
    double RecordToLower(int32_t k, double gain, double drop, double work) { return record(toLower_, k, gain, drop, work); }
    double RecordToUpper(int32_t k, double gain, double drop, double work) { return record(toUpper_, k, gain, drop, work); }

    const Half& ToLower() const { return toLower_; }
    const Half& ToUpper() const { return toUpper_; }
    int32_t Rows() const { return rows_; }
    bool IsAllocated() const { return toLower_.count != nullptr; }

private:
    void clear(Half& half);
    double record(Half& half, int32_t k, double gain, double drop, double work);
    void giveBack(Half& half);

    Env* env_;
    int32_t category_;
    int32_t rows_;
    Half toLower_;
    Half toUpper_;
};

}  // namespace mipsolver
