#include "kernel/BParam.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "io/FileFormatRegistry.h"
#include "io/OutputFileCheck.h"
#include "kernel/KernelError.h"
#include "kernel/NameDistance.h"

namespace tarvek {

namespace {

using Type = AdvancedParamType;

template <typename Int>
void checkRange(const char* name, Int value, Int minimum, Int maximum) {
    if (value < minimum || value > maximum) {
        throw kernelError(QZ_ERROR_API, name, " must be an integer between ", minimum, " and ", maximum, ".");
    }
}

// What a parameter of the type holds, as the refusal of another kind names it.
const char* typeText(Type type) {
    switch (type) {
        case Type::Boolean:
            return "a boolean: 0 or 1";
        case Type::Integer:
            return "a 32-bit integer";
        case Type::Long:
            return "a 64-bit integer";
        case Type::String:
            return "a string";
        case Type::IntList:
            return "a list of integers";
    }
    return "of an unknown type";
}

void requireType(const AdvancedParam& param, std::initializer_list<Type> accepted) {
    for (Type type : accepted) {
        if (param.type() == type) return;
    }
    throw kernelError(QZ_ERROR_MODEL, "Incompatible advanced parameter type. (advanced parameter '", param.name(),
                      "' is ", typeText(param.type()), ")");
}

// Whether the LP/MIP solver's writer takes the name: its extension, after a
// final ".gz", is ".lp" or ".mps", compared as that writer compares it.
bool isLpSolverFileName(const std::string& name) {
    std::string rest = name;
    if (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, ".gz") == 0) rest.resize(rest.size() - 3);
    const std::string extension = std::filesystem::path(rest).extension().string();
    return extension == ".lp" || extension == ".mps";
}

}  // namespace

BParam::BParam(BSolver& solver) : solver_(solver) {
    for (const AdvancedParamDef& def : registeredAdvancedParams()) {
        advancedParams_.emplace(std::string(def.name), AdvancedParam(def));
    }
}

void BParam::checkSeed(int32_t seed) {
    if (seed < 0) throw KernelError(QZ_ERROR_API, "Argument seed must be positive.");
}

void BParam::checkNbThreads(int32_t nbThreads) {
    checkRange("Number of threads", nbThreads, 1, 1024);
}

void BParam::checkAnnealingLevel(int32_t level) {
    checkRange("Annealing level", level, 0, 9);
}

void BParam::checkVerbosity(int32_t verbosity) {
    Logger::checkVerbosity(verbosity);
}

void BParam::checkTimeBetweenDisplays(int32_t seconds) {
    checkRange("TimeBetweenDisplays", seconds, 1, 65535);
}

void BParam::checkTimeBetweenTicks(int32_t seconds) {
    checkRange("TimeBetweenTicks", seconds, 1, std::numeric_limits<int32_t>::max());
}

void BParam::checkIterationBetweenTicks(int64_t iterations) {
    checkRange("IterationBetweenTicks", iterations, int64_t{1}, std::numeric_limits<int64_t>::max());
}

void BParam::checkAll() const {
    checkSeed(seed_);
    checkNbThreads(nbThreads_);
    checkAnnealingLevel(annealingLevel_);
    checkVerbosity(logger_.verbosity());
    checkTimeBetweenDisplays(timeBetweenDisplays_);
    checkTimeBetweenTicks(timeBetweenTicks_);
    checkIterationBetweenTicks(iterationBetweenTicks_);
}

void BParam::setSeed(int32_t seed) {
    checkSeed(seed);
    seed_ = seed;
}

void BParam::setNbThreads(int32_t nbThreads) {
    checkNbThreads(nbThreads);
    nbThreads_ = nbThreads;
}

void BParam::setAnnealingLevel(int32_t level) {
    checkAnnealingLevel(level);
    annealingLevel_ = level;
}

void BParam::setVerbosity(int32_t verbosity) {
    logger_.setVerbosity(verbosity);
}

void BParam::setTimeBetweenDisplays(int32_t seconds) {
    checkTimeBetweenDisplays(seconds);
    timeBetweenDisplays_ = seconds;
}

void BParam::setTimeBetweenTicks(int32_t seconds) {
    checkTimeBetweenTicks(seconds);
    timeBetweenTicks_ = seconds;
}

void BParam::setIterationBetweenTicks(int64_t iterations) {
    checkIterationBetweenTicks(iterations);
    iterationBetweenTicks_ = iterations;
}

// --- Advanced parameters ---

const AdvancedParam& BParam::find(std::string_view name) const {
    auto it = advancedParams_.find(name);
    if (it == advancedParams_.end()) {
        // A name a few letters away from one that exists is a typo of it.
        std::string_view closest;
        size_t distance = name.size() / 3 + 1;
        for (const auto& [known, param] : advancedParams_) {
            const size_t d = nameDistance(name, known);
            if (d < distance) {
                closest = known;
                distance = d;
            }
        }
        if (closest.empty()) throw kernelError(QZ_ERROR_MODEL, "The advanced parameter '", name, "' does not exist");
        throw kernelError(QZ_ERROR_MODEL, "The advanced parameter '", name, "' does not exist; did you mean '", closest,
                          "'?");
    }
    return it->second;
}

AdvancedParam& BParam::find(std::string_view name) {
    return const_cast<AdvancedParam&>(std::as_const(*this).find(name));
}

bool BParam::hasAdvancedParam(std::string_view name) const {
    return advancedParams_.find(name) != advancedParams_.end();
}

bool BParam::isAdvancedParamSet(std::string_view name) const {
    auto it = advancedParams_.find(name);
    return it != advancedParams_.end() && it->second.isModified();
}

void BParam::checkAdvancedParamValue(std::string_view name, int64_t value) const {
    auto it = advancedParams_.find(name);
    if (it == advancedParams_.end()) return;
    if (const char* range = it->second.refusal(value)) {
        throw kernelError(QZ_ERROR_MODEL, "Invalid value (", value, ") for advanced parameter ", it->second.name(),
                          " : must be ", range, ".");
    }
}

void BParam::checkAdvancedStrParamValue(std::string_view name, const std::string& value) {
    if (name == "dumpFile") {
        FileFormatRegistry registry;
        registry.setAdvancedFormatsAllowed(true);
        checkWrittenFormat(registry, value, "advanced parameter 'dumpFile'");
    } else if (name == "dumpGlobalLpFile" && !isLpSolverFileName(value)) {
        throw kernelError(QZ_ERROR_FILE, "The output file format is not recognized for [", value,
                          "] (advanced parameter 'dumpGlobalLpFile' takes ", namesEndingIn({".lp", ".mps"}), ")");
    }
}

bool BParam::getBoolAdvancedParam(std::string_view name) const {
    const AdvancedParam& param = find(name);
    requireType(param, {Type::Boolean, Type::Integer, Type::Long});
    return param.scalar() != 0;
}

int32_t BParam::getIntAdvancedParam(std::string_view name) const {
    const AdvancedParam& param = find(name);
    requireType(param, {Type::Boolean, Type::Integer});
    return static_cast<int32_t>(param.scalar());
}

int64_t BParam::getLongAdvancedParam(std::string_view name) const {
    const AdvancedParam& param = find(name);
    requireType(param, {Type::Boolean, Type::Integer, Type::Long});
    return param.scalar();
}

std::string BParam::getStrAdvancedParam(std::string_view name) const {
    const AdvancedParam& param = find(name);
    requireType(param, {Type::String});
    return param.string();
}

std::vector<int32_t> BParam::getIntListAdvancedParam(std::string_view name) const {
    const AdvancedParam& param = find(name);
    requireType(param, {Type::IntList});
    return param.list();
}

void BParam::setBoolAdvancedParam(std::string_view name, bool value) {
    AdvancedParam& param = find(name);
    requireType(param, {Type::Boolean, Type::Integer, Type::Long});
    param.setScalar(value ? 1 : 0);
}

void BParam::setAdvancedParam(std::string_view name, int32_t value) {
    AdvancedParam& param = find(name);
    requireType(param, {Type::Boolean, Type::Integer, Type::Long});
    param.setScalar(value);
}

void BParam::setLongAdvancedParam(std::string_view name, int64_t value) {
    AdvancedParam& param = find(name);
    // A 64-bit value would not survive the 32-bit read of an integer entry.
    requireType(param, {Type::Boolean, Type::Long});
    param.setScalar(value);
}

void BParam::setAdvancedStrParam(std::string_view name, const std::string& value) {
    AdvancedParam& param = find(name);
    requireType(param, {Type::String});
    param.setString(value);
}

void BParam::setIntListAdvancedParam(std::string_view name, const std::vector<int32_t>& value) {
    AdvancedParam& param = find(name);
    requireType(param, {Type::IntList});
    param.setList(value);
}

// --- Texts ---

std::string BParam::runParamsToString(const PhaseList& phases) const {
    // The limits of the enabled phases are summed in the width of the field;
    // a sum that overflows, or that reaches the "no limit" value, means no limit.
    bool timeLimited = !phases.empty();
    bool iterationLimited = !phases.empty();
    uint32_t timeSum = 0;
    uint64_t iterationSum = 0;
    for (const auto& phase : phases) {
        if (!phase->enabled) continue;
        timeSum += static_cast<uint32_t>(phase->timeLimit);
        if (static_cast<int32_t>(timeSum) < 0) timeLimited = false;
        iterationSum += static_cast<uint64_t>(phase->iterationLimit);
        if (static_cast<int64_t>(iterationSum) < 0) iterationLimited = false;
    }
    if (static_cast<int32_t>(timeSum) == BPhase::kNoTimeLimit) timeLimited = false;
    if (static_cast<int64_t>(iterationSum) == BPhase::kNoIterationLimit) iterationLimited = false;

    std::ostringstream out;
    out << "Param: \n";
    if (timeLimited) {
        out << "  time limit = " << static_cast<int32_t>(timeSum) << " sec, ";
    } else {
        out << "  no time limit, ";
    }
    if (iterationLimited) {
        out << "iteration limit = " << static_cast<int64_t>(iterationSum);
    } else {
        out << "no iteration limit";
    }
    out << '\n';
    out << "  seed = " << seed_ << ", nb threads = " << nbThreads_ << ", annealing level = "
        << annealingLevel_ << '\n';
    return out.str();
}

std::string BParam::modifiedAdvancedParamsToString() const {
    std::string text;
    for (const auto& [name, param] : advancedParams_) {
        if (!param.isModified()) continue;
        if (text.empty()) text = "\nAdvanced params:\n";
        text += "  " + param.toString() + '\n';
    }
    return text;
}

std::string BParam::allAdvancedParamsToString() const {
    std::set<std::string> groups;
    for (const auto& [name, param] : advancedParams_) groups.insert(param.group());

    std::string text = "\nAdvanced params:\n";
    for (const std::string& group : groups) {
        std::string title = group;
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        text += "  " + title + '\n';
        for (const auto& [name, param] : advancedParams_) {
            if (param.group() != group) continue;
            text += param.isModified() ? "    M " : "      ";
            text += param.toString() + '\n';
        }
        text += '\n';
    }
    return text;
}

}  // namespace tarvek
