#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/AdvancedParam.h"
#include "kernel/BPhase.h"
#include "kernel/Logger.h"

namespace tarvek {

class BSolver;

// The parameters of one solver: the run parameters, the logger and the table
// of advanced parameters. Every run parameter has one check routine, used by
// its setter, so that a value is range-checked whichever way it is set (flat
// interface, model and environment files).
class BParam {
public:
    using AdvancedParamMap = std::map<std::string, AdvancedParam, std::less<>>;

    explicit BParam(BSolver& solver);
    BParam(const BParam&) = delete;
    BParam& operator=(const BParam&) = delete;

    // Range checks; each throws KernelError API with the message of the flat setter.
    static void checkSeed(int32_t seed);
    static void checkNbThreads(int32_t nbThreads);
    static void checkAnnealingLevel(int32_t level);
    static void checkVerbosity(int32_t verbosity);
    static void checkTimeBetweenDisplays(int32_t seconds);
    static void checkTimeBetweenTicks(int32_t seconds);
    static void checkIterationBetweenTicks(int64_t iterations);
    // Runs every check above on the current values: whatever set them (a
    // loaded environment included), a solve starts only with values the
    // setters accept.
    void checkAll() const;

    int32_t seed() const { return seed_; }
    int32_t nbThreads() const { return nbThreads_; }
    int32_t annealingLevel() const { return annealingLevel_; }
    int32_t verbosity() const { return logger_.verbosity(); }
    int32_t timeBetweenDisplays() const { return timeBetweenDisplays_; }
    int32_t timeBetweenTicks() const { return timeBetweenTicks_; }
    int64_t iterationBetweenTicks() const { return iterationBetweenTicks_; }

    // Checked setters: a refused value throws and changes nothing.
    void setSeed(int32_t seed);
    void setNbThreads(int32_t nbThreads);
    void setAnnealingLevel(int32_t level);
    void setVerbosity(int32_t verbosity);
    void setTimeBetweenDisplays(int32_t seconds);
    void setTimeBetweenTicks(int32_t seconds);
    void setIterationBetweenTicks(int64_t iterations);

    Logger& logger() { return logger_; }
    const Logger& logger() const { return logger_; }
    std::string getLogFile() const { return logger_.logFile(); }
    // Throws KernelError FILE when the file cannot be opened for writing.
    void setLogFile(const std::string& name) { logger_.setLogFile(name); }

    // Typed access to the advanced parameters. An unknown name throws MODEL
    // "The advanced parameter '<name>' does not exist", an entry of another
    // type MODEL "Incompatible advanced parameter type. (advanced parameter
    // '<name>' is a string)", naming the type it holds; nothing changes then.
    bool hasAdvancedParam(std::string_view name) const;
    // The entry exists and its value differs from its default.
    bool isAdvancedParamSet(std::string_view name) const;
    // Refuses (MODEL, with the range) a scalar value that the parameter of
    // that name cannot take, as the solver would at the next close or solve;
    // nothing for other names and values. The setters store any value.
    void checkAdvancedParamValue(std::string_view name, int64_t value) const;
    // Refuses (FILE) a file name that the parameter's writer cannot take,
    // naming the parameter: dumpFile a model file format (any the solver
    // writes, advanced ones included: the solve checks against its own
    // setting), dumpGlobalLpFile an LP or MPS file; nothing for others.
    static void checkAdvancedStrParamValue(std::string_view name, const std::string& value);
    bool getBoolAdvancedParam(std::string_view name) const;              // boolean, integer, long
    int32_t getIntAdvancedParam(std::string_view name) const;            // boolean, integer
    int64_t getLongAdvancedParam(std::string_view name) const;           // boolean, integer, long
    std::string getStrAdvancedParam(std::string_view name) const;        // string
    std::vector<int32_t> getIntListAdvancedParam(std::string_view name) const;  // integer list
    void setBoolAdvancedParam(std::string_view name, bool value);        // boolean, integer, long
    void setAdvancedParam(std::string_view name, int32_t value);         // boolean, integer, long
    void setLongAdvancedParam(std::string_view name, int64_t value);     // boolean, long
    void setAdvancedStrParam(std::string_view name, const std::string& value);  // string
    void setIntListAdvancedParam(std::string_view name, const std::vector<int32_t>& value);  // integer list

    // Every entry, ordered by name.
    const AdvancedParamMap& advancedParams() const { return advancedParams_; }

    // The parameter text: run parameters with the phase limits, the
    // objectives with their bounds, and the advanced parameters (all of them
    // from verbosity 20, else the modified ones).
    std::string toString() const;
    // Whether objective k (a valid index) of the closed model has a bound;
    // false while the model is open.
    bool hasObjectiveBound(uint32_t k) const;
    // "Objectives:" and one line per objective with its direction and bound.
    std::string objectivesToString() const;

    // First lines of the parameter text: "Param: ", the summed phase limits,
    // then seed, threads and annealing level.
    std::string runParamsToString(const PhaseList& phases) const;
    // The modified entries, or nothing when none is modified.
    std::string modifiedAdvancedParamsToString() const;
    // Every entry, group by group, modified ones marked "M".
    std::string allAdvancedParamsToString() const;

private:
    const AdvancedParam& find(std::string_view name) const;
    AdvancedParam& find(std::string_view name);

    AdvancedParamMap advancedParams_;
    Logger logger_;
    BSolver& solver_;
    int32_t seed_ = 0;
    int32_t nbThreads_ = 2;
    int32_t annealingLevel_ = 1;
    int32_t timeBetweenDisplays_ = 1;
    int32_t timeBetweenTicks_ = 1;
    int64_t iterationBetweenTicks_ = 10000;
};

}  // namespace tarvek
