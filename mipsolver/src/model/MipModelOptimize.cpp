/*
 * Runs a solve from the stated model to the recorded result. Optimize enters runOptimizer, which
 * brings the matrix into column order, checks the numbers, adjusts the parameters and hands the
 * model's own members to a driver through runDriver. An LP run that ends in numerical trouble goes
 * on to recoverNumerical, which solves again with cleaned data and other settings. Parameters are
 * changed in place during the solve, so they are saved before it and copied back on success and on
 * failure alike. Quality and size figures come last, before a bad return code is thrown.
 */
#include <cmath>
#include <ostream>
#include <string>

#include "MipModelFrame.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/OptimizeDriver.h"
#include "model/ReturnCode.h"
#include "presolve/PresolveScratch.h"

namespace mipsolver {

namespace {

// The pending-insertion pool a model keeps across solves (nodes).
constexpr int64_t kKeptCacheNodes = 65536;

// Thresholds of the cleaning rounds: entries and row bounds whose magnitude
// lies below small or above large are cleaned.
struct Thresholds {
    double small, large;
};
// Each round narrows the accepted range by a factor of ten at both ends: round 0 keeps magnitudes
// from 1e-8 to 1e11, round 3 only those from 1e-5 to 1e8. The early rounds thus alter the data
// least.
constexpr Thresholds kRounds[4] = {{1e-8, 1e11}, {1e-7, 1e10}, {1e-6, 1e9}, {1e-5, 1e8}};

// Values exactly on a threshold are kept. With the first round's limits 5e-9 and -3e11 are outside
// while 1e-8 is not; 0 counts as outside too, being below small.
bool outside(double v, const Thresholds& t) { return t.small > std::fabs(v) || std::fabs(v) > t.large; }

// The replacement of a cleaned value: the large threshold with its sign, or 0.
double cleaned(double v, const Thresholds& t) { return std::fabs(v) > t.large ? std::copysign(t.large, v) : 0.0; }

// Position and old value of a coefficient, noted before cleaning so that it can be written back
// after the run.
struct CleanedEntry {
    int32_t row, column;
    double value;
};

// The same for one side of a row's bounds; lower and upper bounds are kept in separate lists, so
// the side need not be stored.
struct CleanedBound {
    int32_t row;
    double value;
};

}  // namespace

// The flush gets the message out before the caller goes on, which matters where a throw follows
// directly.
void MipModel::logInfo(const std::string& text) { env_.Log(VnlStrInfo, 0) << text << '\n' << std::flush; }

// Clears the interrupt on the root environment before the solve begins; runOptimizer does not do
// this itself.
void MipModel::Optimize() {
    frame([&] {
        if (rootEnv_) rootEnv_->ClearInterrupt();
        runOptimizer();
    });
}

// Checks that each bound key agrees with its bounds, for rows and columns alike, and throws at the
// first mismatch after logging its index. runOptimizer calls it only under the debug switch.
void MipModel::validateBounds() {
    const double tol = prmDb_.Value(VnlPrmDbSimTolPrim);
    const auto check = [&](const RowColData& data, int32_t count, const char* what) {
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t key = data.GetBoundKeys()[k];
            const double lo = data.GetLowerBounds()[k];
            const double up = data.GetUpperBounds()[k];
            const char* message = nullptr;
            if (key == VnlBndFx) {
                // Fixed bounds may differ by up to the primal tolerance: with 1e-6, bounds of 1
                // and 1.0000001 pass, while 1 and 1.001 do not.
                if (std::fabs(up - lo) > tol) message = " is declared fixed but bounds diviate";
            } else {
                // A key that promises a finite bound must not come with a magnitude of 1e30 or
                // more, whatever its sign. Keys that promise none are not tested.
                if ((key == VnlBndLo || key == VnlBndRa) && std::fabs(lo) >= 1e30)
                    message = " has lower bound but is VnlInfinity";
                else if ((key == VnlBndUp || key == VnlBndRa) && std::fabs(up) >= 1e30)
                    message = " has upper bound but is VnlInfinity";
            }
            if (message) {
                logInfo(what + std::to_string(k) + message);
                ThrowExc(VnlRetBoundError);
            }
        }
    };
    check(rows_, numRows_, "Constraint ");
    check(columns_, numColumns_, "Variable ");
}

void MipModel::validateNumbers() {
    // The optimizers work in doubles: a coefficient or cost that is not
    // finite, or a bound that is NaN, gives no answer but a wrong one or an
    // internal error deep inside; it is refused here, named, whatever the
    // debug switch.
    const auto refuse = [&](const std::string& what) {
        logInfo(what);
        ThrowExc(VnlRetNan);
    };
    // Reads matrix_ directly and takes each vector for a column and each index for a row. It
    // therefore has to run after runOptimizer has made the matrix column major and flushed its
    // pending entries.
    const Matrix& m = matrix_;
    for (int32_t j = 0; j < m.GetNumVectors(); ++j) {
        const int64_t begin = m.GetBegins()[j];
        for (int32_t k = 0; k < m.GetLengths()[j]; ++k) {
            const double a = m.GetValues()[begin + k];
            if (!std::isfinite(a))
                refuse("Constraint " + std::to_string(m.GetIndices()[begin + k]) + " has a coefficient of variable " +
                       std::to_string(j) + " that is not finite");
        }
    }
    for (int32_t j = 0; j < numColumns_; ++j) {
        if (!std::isfinite(columns_.GetCosts()[j])) refuse("Variable " + std::to_string(j) + " has a cost that is not finite");
        // Only NaN is refused for bounds, since an infinite bound is a legitimate way to say there
        // is none; costs and coefficients must be finite.
        if (std::isnan(columns_.GetLowerBounds()[j]) || std::isnan(columns_.GetUpperBounds()[j]))
            refuse("Variable " + std::to_string(j) + " has a bound that is NaN");
    }
    for (int32_t i = 0; i < numRows_; ++i)
        if (std::isnan(rows_.GetLowerBounds()[i]) || std::isnan(rows_.GetUpperBounds()[i]))
            refuse("Constraint " + std::to_string(i) + " has a bound that is NaN");
}

// Builds a fresh driver for one run and returns its code. The driver works on the model's own
// members through pointers, so solutions, pools and info items are filled in place and nothing is
// copied back here. The matrix is passed as it stands, so callers flush and order it first.
int32_t MipModel::runDriver(bool mip) {
    OptimizeDriver driver(&env_, numRows_, numColumns_, &prmInt_, &prmDb_, &rows_, &columns_, objConstant_, &matrix_,
                          &auxMatrix_, setCount_, &setList_, setMatrix_.get(), &simplexRunHistory_, &mipRunHistory_,
                          &lu_, &solution_, &solutionPool_, &auxPool1_, &auxPool2_, &infoInt_, &infoDb_,
                          refSolution_.get(), callback_, callbackUser_);
    driver.SetSubMipLevel(subMipLevel_);
    driver.restartDepth = restartDepth_;
    // Created at the first run and kept by the model, so the repeated runs of recoverNumerical
    // share one scratch object.
    if (!presolveScratch_) presolveScratch_ = std::make_unique<PresolveScratch>(&env_);
    driver.presolveScratch = presolveScratch_.get();
    if (mip)
        driver.OptimizeMip();
    else
        driver.OptimizeLp();
    return driver.GetReturnCode();
}

// Tries to get an answer after a numerical failure. Two passes of up to four cleaning rounds solve
// altered data, and a success there is followed by a solve of the original data. A last attempt
// changes the settings only. Any code other than VnlRetNumerical ends the rounds; parameter
// changes made here stay until runOptimizer copies the saved values back.
int32_t MipModel::recoverNumerical() {
    const auto dumpSettings = [&] {
        prmInt_.Entry(VnlPrmIntSimScale).value = 1;
        prmInt_.Entry(VnlPrmIntSimSolveUnscaled).value = 0;
        for (const auto& [k, least] : {std::pair{VnlPrmDbSimTolMarko, 0.2}, std::pair{VnlPrmDbSimTolPrim, 1e-6},
                                       std::pair{VnlPrmDbSimTolDual, 1e-6}}) {
            double& v = prmDb_.Entry(k).value;
            // Tolerances are only ever raised: a primal tolerance of 1e-9 becomes 1e-6, while 1e-5
            // stays.
            v = std::max(v, least);
        }
        // Drops the current solution, so that the next run does not start from the one that led to
        // trouble.
        solution_.Reset();
    };
    const auto sortMatrices = [&] {
        matrix_.SortVectors(matrix_.GetNumVectors(), nullptr);
        auxMatrix_.SortVectors(auxMatrix_.GetNumVectors(), nullptr);
    };
    MemStl<CleanedEntry> entryAlloc(&env_.GetMemory()->Manager(), MemModuleApi);
    MemStl<CleanedBound> boundAlloc(&env_.GetMemory()->Manager(), MemModuleApi);
    MemVector<CleanedEntry> entries(entryAlloc);
    MemVector<CleanedBound> lowers(boundAlloc), uppers(boundAlloc);
    int32_t code = VnlRetNumerical;
    for (int32_t pass = 0; pass < 2 && code == VnlRetNumerical; ++pass) {
        for (int32_t round = 0; round < 4 && code == VnlRetNumerical; ++round) {
            const Thresholds& t = kRounds[round];
            // The first pass keeps the settings and the current solution; the second repeats the
            // same four thresholds with both changed.
            if (pass == 1) dumpSettings();
            entries.clear();
            lowers.clear();
            uppers.clear();
            // Row order makes the outer loop index the row and GetIndices the column, which is how
            // CleanedEntry stores them.
            matrix_.MakeRowMajor();
            matrix_.FlushPending();
            for (int32_t i = 0; i < numRows_; ++i) {
                const int64_t b = matrix_.GetBegins()[i];
                for (int32_t e = 0; e < matrix_.GetLengths()[i]; ++e) {
                    const double a = matrix_.GetValues()[b + e];
                    // Entries are only collected here and written later through SetCoefficient, so
                    // the matrix is not changed while it is being walked.
                    if (outside(a, t)) entries.push_back({i, matrix_.GetIndices()[b + e], a});
                }
            }
            for (int32_t i = 0; i < numRows_; ++i) {
                const uint8_t key = rows_.GetBoundKeys()[i];
                const double lo = rows_.GetLowerBounds()[i];
                if (HasLowerBound(key) && outside(lo, t)) {
                    lowers.push_back({i, lo});
                    // Bounds can be replaced on the spot, since the old value has just been saved.
                    // In round 0 a bound of -5e12 becomes -1e11 and one of 3e-9 becomes 0.
                    rows_.SetLowerBound(i, cleaned(lo, t));
                }
            }
            for (int32_t i = 0; i < numRows_; ++i) {
                const uint8_t key = rows_.GetBoundKeys()[i];
                const double up = rows_.GetUpperBounds()[i];
                if (HasUpperBound(key) && outside(up, t)) {
                    uppers.push_back({i, up});
                    rows_.SetUpperBound(i, cleaned(up, t));
                }
            }
            matrix_.MakeColumnMajor();
            matrix_.FlushPending();
            // With nothing to clean, another run would see the same data, so the round is skipped.
            // The code is still VnlRetNumerical, and the next round tries its narrower range.
            if (entries.empty() && lowers.empty() && uppers.empty()) continue;
            logInfo("Cleaned " + std::to_string(entries.size()) + " in matrix 0 in objective " +
                    std::to_string(lowers.size()) + " in lo bounds and " + std::to_string(uppers.size()) +
                    " in up bounds ");
            for (const CleanedEntry& e : entries) SetCoefficient(e.row, e.column, cleaned(e.value, t));
            matrix_.FlushPending();
            sortMatrices();
            logInfo("Optimizer returned numerical problems, cleaning data round : " + std::to_string(round));
            code = runDriver(false);
            // The original numbers go back after each run, whatever its code, so that the next
            // round measures the real data and cleaning does not add up from round to round.
            for (const CleanedEntry& e : entries) SetCoefficient(e.row, e.column, e.value);
            for (const CleanedBound& b : lowers) rows_.SetLowerBound(b.row, b.value);
            for (const CleanedBound& b : uppers) rows_.SetUpperBound(b.row, b.value);
            matrix_.MakeColumnMajor();
            matrix_.FlushPending();
        }
    }
    // The success belongs to the cleaned data, so the model is solved again with its own numbers,
    // now starting from what the cleaned run left in the solution.
    if (code == VnlRetOk) {
        logInfo("Reoptimize after cleaning data");
        code = runDriver(false);
    }
    // Reached when no cleaning round helped, and also when the solve on the original data just
    // above failed numerically again.
    if (code == VnlRetNumerical) {
        logInfo("Optimizer returned numerical problems, trying to recover by dumping solution and start over.");
        dumpSettings();
        sortMatrices();
        code = runDriver(false);
    }
    return code;
}

// Carries out one whole solve. The order matters: matrix first, then number checks, parameter
// changes, the run, parameter restoring, quality, sizes and only then the error.
void MipModel::runOptimizer() {
    frame([&] {
        env_.SetRandomSeed(prmInt_.Value(VnlPrmIntRandomSeed));
        if (debug()) validateBounds();
        Matrix& matrix = GetRowMatrix();
        matrix.MakeColumnMajor();
        matrix.FlushPending();
        validateNumbers();
        // The solve holds the model beside its own copies: the node pool of
        // a model stated entry by entry, as large as its matrix and empty
        // now, goes back first (small models keep theirs, so that repeated
        // solves take nothing from the heap).
        if (matrix.GetCache().GetMaxNodes() > kKeptCacheNodes) matrix.ReleaseCache();
        // The set matrix is needed column by column as well; it is flushed before its orientation
        // is tested and again after a possible switch.
        if (setCount_ > 0 && setMatrix_) {
            setMatrix_->FlushPending();
            if (!setMatrix_->IsColumnMajor()) setMatrix_->SwitchOrientation();
            setMatrix_->FlushPending();
        }
        const auto rows = static_cast<uint64_t>(numRows_);
        const auto cols = static_cast<uint64_t>(numColumns_);
        env_.GetMemory()->Resize(rows, cols, rows + cols);
        infoInt_.Clear();
        infoDb_.Clear();
        // Saved before the first change below. The time limits, log levels and recovery settings
        // are all written into the live parameters, and these copies are what undoes them.
        savedPrmInt_.CopyValuesFrom(prmInt_);
        savedPrmDb_.CopyValuesFrom(prmDb_);

        int32_t type = VnlProTypeLp;
        int32_t code = VnlRetOk;
        try {
            prmInt_.ValuesToDefaults();
            prmDb_.ValuesToDefaults();
            for (const int32_t limit : {VnlPrmDbMipTimeLimit, VnlPrmDbSimTimeLimit}) {
                double& v = prmDb_.Entry(limit).value;
                // The overall limit caps both specific ones: with 60 overall, a MIP limit of 3600
                // becomes 60, and one of 10 stays 10.
                v = std::min(v, prmDb_.Value(VnlPrmDbOptTimeLimit));
            }
            const int32_t logLevel = prmInt_.Value(VnlPrmIntLogLevel);
            for (const int32_t level : {VnlPrmIntSimLogLevel, VnlPrmIntMipLogLevel}) {
                int32_t& v = prmInt_.Entry(level).value;
                // A module may log less than the general level but not more: general 1 and simplex
                // 4 give 1. One module at 2 or below is enough to set the flag on the next line.
                v = std::min(v, logLevel);
                if (v <= 2) prmInt_.Entry(VnlPrmIntLogNoModuleMessage).value = 1;
            }
            GetProblemType(&type);
            if (type == VnlProTypeMip && prmInt_.Value(VnlPrmIntMipSolveAsLP) != 1) {
                LoadPoolSolution(0);
                code = runDriver(true);
                // The pool's first entry becomes the current solution. The status is taken from
                // the pool even when it is empty, so a MIP without any solution still reports how
                // it ended.
                if (solutionPool_.GetNumSolutions() > 0) solution_ = *solutionPool_.GetSolution(0);
                solution_.SetStatus(solutionPool_.GetStatus());
            } else {
                MemVector<int32_t> savedTypes(MemStl<int32_t>(&env_.GetMemory()->Manager(), MemModuleApi));
                // A MIP to be solved as an LP has its column types set to continuous for the run.
                // type itself keeps VnlProTypeMip, which the quality computation below relies on.
                const bool relaxed = type == VnlProTypeMip;
                if (relaxed) {
                    savedTypes.resize(static_cast<size_t>(numColumns_));
                    GetColumnTypes(savedTypes.data());
                    for (int32_t j = 0; j < numColumns_; ++j) SetColumnType(j, VnlVarTypeCont);
                }
                try {
                    code = runDriver(false);
                    if (code == VnlRetNumerical) code = recoverNumerical();
                } catch (...) {
                    // The types have to be put back on the failure path too, or an error during
                    // the run would leave the model permanently continuous.
                    if (relaxed) SetColumnTypes(savedTypes.data());
                    throw;
                }
                if (relaxed) SetColumnTypes(savedTypes.data());
            }
        } catch (...) {
            prmInt_.CopyValuesFrom(savedPrmInt_);
            prmDb_.CopyValuesFrom(savedPrmDb_);
            throw;
        }
        prmInt_.CopyValuesFrom(savedPrmInt_);
        prmDb_.CopyValuesFrom(savedPrmDb_);

        // From here on the caller's own parameters are in force again, so quality is measured with
        // the stated tolerances and not with those raised during recovery.
        if (prmInt_.Value(VnlPrmIntUpdateSolQuality) == 1) {
            if (prmInt_.Value(VnlPrmIntLogLevel) > 1) logInfo("Setup solution quality items");
            const bool maximize = prmInt_.Value(VnlPrmIntObjSense) == VnlObjSenseMax;
            // Applied once before measuring and once after, on the normal and the exception path;
            // an odd number of calls would leave the model with its signs reversed. Here
            // objConstant_ itself is flipped as well.
            const auto negate = [&] {
                rows_.NegateCosts();
                columns_.NegateCosts();
                solution_.NegateDuals();
                objConstant_ = -objConstant_;
            };
            if (maximize) negate();
            try {
                solution_.ComputeQuality(numRows_, numColumns_, rows_, columns_, matrix_, objConstant_,
                                         prmDb_.Value(VnlPrmDbSimTolPrim), prmDb_.Value(VnlPrmDbSimTolDual),
                                         prmDb_.Value(VnlPrmDbMipTolInt), maximize, infoInt_, infoDb_,
                                         type == VnlProTypeMip, false);
            } catch (...) {
                if (maximize) negate();
                throw;
            }
            if (maximize) negate();
        }

        // Sizes are recorded before the return code is examined, so they are available after a
        // failed solve too.
        infoInt_.MarkSet(VnlInfoIntSizeCons).value = numRows_;
        infoInt_.MarkSet(VnlInfoIntSizeVars).value = numColumns_;
        infoInt_.MarkSet(VnlInfoIntSizeAnz).value = matrix_.GetNumNonzeros();
        int64_t integers = 0, binaries = 0;
        // Rows can carry integer types as well as columns, so both are counted.
        for (const RowColData* data : {&rows_, &columns_})
            for (int32_t k = 0; k < data->GetCount(); ++k) {
                integers += IsIntegerType(data->GetTypes()[k]);
                binaries += data->GetTypes()[k] == VnlVarTypeBin;
            }
        infoInt_.MarkSet(VnlInfoIntSizeInt).value = integers;
        infoInt_.MarkSet(VnlInfoIntSizeBin).value = binaries;
        // Thrown only now, when parameters, types and signs are back in place. The reference
        // solution is dropped after this point, so a failed solve keeps it.
        if (code != VnlRetOk) ThrowExc(code);
        checkModelIfDebug();
        refSolution_.reset();
    });
}

}  // namespace mipsolver
