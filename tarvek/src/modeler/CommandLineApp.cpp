#include "modeler/CommandLineApp.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string_view>
#include <thread>

#include "io/FileFormatRegistry.h"
#include "kernel/BParam.h"
#include "kernel/KernelError.h"
#include "modeler/CallBuilder.h"
#include "modeler/CmdLineModule.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VEnum.h"
#include "modeler/VException.h"
#include "modeler/VMap.h"
#include "modeler/VModel.h"
#include "modeler/VTarvek.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"
#include "modules/IOModule.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

// Lock-free, so that the signal handler may use them.
std::atomic<bool> interrupted{false};
// Set while qz_solve runs: a first SIGINT then stops the solve.
std::atomic<bool> solving{false};
// The write end of the pipe through which the handler wakes the watcher, -1
// when there is none. The pipe stays open for the process's life, so that the
// handler never writes into a descriptor that was closed and reused.
std::atomic<int> wakeDescriptor{-1};
int watchDescriptor = -1;
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kWakeStop = 1;
constexpr char kWakeEnd = 0;
// How often the watcher repeats its stop until the solve returns: a stop that
// comes before the solve has begun would otherwise be lost.
constexpr int kStopRepeatMilliseconds = 20;

bool openWakePipe() {
    if (wakeDescriptor.load() >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    watchDescriptor = ends[0];
    wakeDescriptor.store(ends[1]);
    return true;
}

// Stops the solve when the interrupt handler asks for it. A signal handler may
// neither lock nor call into the solver, so the handler writes one byte into
// the pipe and this thread, waiting on the pipe for the length of one solve,
// calls qz_stop for it.
class InterruptWatcher {
public:
    explicit InterruptWatcher(BSolver* solver) : solver_(solver) {
        if (!openWakePipe()) return;  // an interrupt then ends the process
        thread_ = std::thread([this] { watch(); });
        solving.store(true);
    }
    ~InterruptWatcher() {
        solving.store(false);
        if (!thread_.joinable()) return;
        ssize_t written = ::write(wakeDescriptor.load(), &kWakeEnd, 1);
        (void)written;
        thread_.join();
    }
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

private:
    void watch() {
        bool stopping = false;
        for (;;) {
            pollfd wait{watchDescriptor, POLLIN, 0};
            int ready = ::poll(&wait, 1, stopping ? kStopRepeatMilliseconds : -1);
            if (ready < 0 && errno == EINTR) continue;
            char byte = kWakeStop;
            if (ready > 0) {
                if (::read(watchDescriptor, &byte, 1) != 1) continue;
                if (byte == kWakeEnd) return;
                stopping = true;
            }
            if (!stopping) continue;
            try {
                qz_stop(solver_);
            } catch (...) {
                // The program's exception callback throws; a refused stop
                // leaves the solve to its limits.
            }
        }
    }

    BSolver* solver_;
    std::thread thread_;
};

constexpr int32_t kNoTimeLimit = std::numeric_limits<int32_t>::max();
constexpr int64_t kNoIterationLimit = std::numeric_limits<int64_t>::max();

// The globals through which a program sets the solver, and what each holds.
enum class GlobalKind { kInteger, kString, kMap, kLimit };
struct SolverGlobal {
    const char* name;
    GlobalKind kind;
};
constexpr SolverGlobal kSolverGlobals[] = {
    {"qzTimeLimit", GlobalKind::kLimit},
    {"qzIterationLimit", GlobalKind::kLimit},
    {"qzNbThreads", GlobalKind::kInteger},
    {"qzSeed", GlobalKind::kInteger},
    {"qzAnnealingLevel", GlobalKind::kInteger},
    {"qzVerbosity", GlobalKind::kInteger},
    {"qzTimeBetweenDisplays", GlobalKind::kInteger},
    {"qzTimeBetweenTicks", GlobalKind::kInteger},
    {"qzIterationBetweenTicks", GlobalKind::kInteger},
    {"qzLogFile", GlobalKind::kString},
    {"qzAdvancedParams", GlobalKind::kMap},
    {"qzSolutionFile", GlobalKind::kString},
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The edit distance of two names, letters compared without case, so that a
// name typed with the wrong capitals is the closest.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool isSolverGlobal(std::string_view name) {
    return std::any_of(std::begin(kSolverGlobals), std::end(kSolverGlobals),
                       [name](const SolverGlobal& g) { return name == g.name; });
}

// A name of the solver's prefix that sets nothing is a typo of one that does:
// the closest, letters compared without case.
const char* closestSolverGlobal(std::string_view name) {
    const SolverGlobal* closest = &kSolverGlobals[0];
    for (const SolverGlobal& g : kSolverGlobals) {
        if (editDistance(name, g.name) < editDistance(name, closest->name)) closest = &g;
    }
    return closest->name;
}

}  // namespace

void onInterrupt(int signal) {
    if (interrupted.exchange(true)) ::_exit(1);
    const int savedErrno = errno;
    static constexpr char kText[] = "\n\n*** Tarvek interrupted ***\n";
    ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)written;
    const int wake = wakeDescriptor.load();
    if (signal == SIGINT && solving.load() && wake >= 0 && ::write(wake, &kWakeStop, 1) == 1) {
        errno = savedErrno;
        return;
    }
    ::_exit(1);
}

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGABRT, SIGILL}) sigaction(signal, &action, nullptr);
}

void printError(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error: %.*s\n\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

CommandLineApp::CommandLineApp(std::string fileName, std::vector<std::string> arguments)
    : fileName_(std::move(fileName)), arguments_(std::move(arguments)) {}

CommandLineApp::~CommandLineApp() {
    if (solver_) solver_->release();
    if (mainModule_) mainModule_->release();
    machine_.reset();
}

int CommandLineApp::run() {
    try {
        machine_ = std::make_unique<VirtualMachine>();
        ModuleRegistry& rt = machine_->registry();
        mainModule_ = rt.mainModule();
        mainModule_->retain();
        solver_ = &qzModule(rt).tarvek();
        solver_->retain();
        applyCommandLineGlobals();
        applyParameters();
        checkSolverGlobals();
        if (isProgramFile()) {
            runProgram();
        } else {
            runModelFile();
        }
        writeSolutionFile();
        // An interrupted solve kept its answer, but the run did not end as
        // the program asked.
        return interrupted.load() ? 1 : 0;
    } catch (const UncaughtException& e) {
        printUncaught(Value::object(e.exception()));
    } catch (const std::bad_alloc&) {
        printOutOfMemory();
    } catch (const std::exception& e) {
        printError(e.what());
    } catch (...) {
        printError("(Unknown exception)");
    }
    return 1;
}

void CommandLineApp::printOutOfMemory() {
    // Where the QZP code that asked for the memory runs, when it is known and
    // there is room left to say so.
    std::string where;
    try {
        if (machine_) {
            machine_->releaseReserve();
            where = machine_->sourcePosition();
        }
    } catch (...) {
        where.clear();
    }
    printError(where.empty() ? std::string("Out of memory") : "Out of memory (at " + where + ")");
}

void CommandLineApp::printUncaught(const Value& exception) {
    ModuleRegistry& rt = machine_->registry();
    try {
        CallBuilder call = CallBuilder::forPrintln(*machine_, Value::object(rt.io()->standardOutput()));
        call.addArgument(exception);
        call.invoke().release();
    } catch (...) {
        // Standard output is closed or failing, or memory ran out: the text
        // goes to standard error, and without memory for it the message alone.
        try {
            AutoRef<VString> text(exception.toString(rt));
            std::fprintf(stderr, "%s\n", text->c_str());
        } catch (...) {
            const Value& value = exception.as<VException>()->value();
            const bool isString = value.hasType(rt.stringType());
            std::fprintf(stderr, "Error: %s\n", isString ? value.as<VString>()->c_str() : "(not printable)");
        }
        std::fflush(stderr);
    }
}

void CommandLineApp::applyCommandLineGlobals() {
    CmdLineModule* cmdline = machine_->registry().cmdlineModule();
    AutoRef<VMap> globals(cmdline->parseArguments(arguments_));
    checkCommandLineGlobals(globals.get());
    cmdline->setGlobals(mainModule_, globals.get());
}

void CommandLineApp::checkCommandLineGlobals(VMap* arguments) {
    Value iterator;
    arguments->type()->makeIterator(Value::object(arguments), iterator);
    AutoValue hold(iterator);
    auto* it = iterator.as<VIterator>();
    while (it->next()) {
        Value key = it->key();
        if (!key.hasType(machine_->registry().stringType())) continue;
        std::string_view name = key.as<VString>()->view();
        // "qz" is the system's prefix: such a name that sets nothing is a typo.
        if (name.substr(0, 2) != "qz" || isSolverGlobal(name)) continue;
        throw kernelError(QZ_ERROR_MODELER, "The argument '", name, "' is not a solver global; did you mean '",
                          closestSolverGlobal(name), "'?");
    }
}

void CommandLineApp::checkProgramGlobals() {
    CoreModule& core = machine_->registry().core();
    for (uint32_t i = 0, n = mainModule_->globalCount(); i < n; ++i) {
        std::string_view name = mainModule_->globalName(i)->view();
        if (name.substr(0, 2) != "qz" || isSolverGlobal(name)) continue;
        // Only a value can be meant for the solver: the module qz and the
        // program's own functions keep their names.
        const Value& value = mainModule_->globalValue(i);
        if (value.isNil() || value.hasType(core.moduleType()) || value.hasType(core.userFunctionType()) ||
            value.hasType(core.nativeFunctionType())) {
            continue;
        }
        throw kernelError(QZ_ERROR_MODELER, "The global variable '", name, "' is not a solver global; did you mean '",
                          closestSolverGlobal(name), "'?");
    }
}

void CommandLineApp::checkSolverGlobals() {
    for (const SolverGlobal& g : kSolverGlobals) {
        if (!hasGlobal(g.name)) continue;
        switch (g.kind) {
            case GlobalKind::kInteger:
                getIntGlobal(g.name);
                break;
            case GlobalKind::kString:
                getStringGlobal(g.name);
                break;
            case GlobalKind::kMap:
                getMapGlobal(g.name);
                break;
            case GlobalKind::kLimit:
                if (!isMapGlobal(g.name)) getIntGlobal(g.name);
                break;
        }
    }
    checkSolutionFile();
    checkSolverGlobalValues();
}

void CommandLineApp::checkSolutionFile() {
    if (!hasGlobal("qzSolutionFile")) return;
    std::string path = getStringGlobal("qzSolutionFile");
    // The registry qz_save_environment will use, so that both agree.
    FileFormatRegistry registry;
    registry.setAdvancedFormatsAllowed(qz_get_advanced_param(solver_->solver(), "useAdvancedFormats", 0) != 0);
    if (registry.writes(path)) return;
    std::string accepted;
    std::vector<std::string> extensions = registry.writtenExtensions();
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) accepted += i + 1 == extensions.size() ? " or " : ", ";
        accepted += extensions[i];
    }
    // The writer's own text, then what the global takes.
    throw kernelError(QZ_ERROR_FILE, "The output file format is not recognized for [", path,
                      "] (qzSolutionFile takes a name ending in ", accepted, ", optionally followed by .gz)");
}

namespace {

// Why a file could not be created or rewritten at `path`, or "" when it can:
// an existing file must be writable itself, and a regular file (new or not)
// needs its folder's permission too, as it is saved beside itself and then
// renamed. Nothing is created.
std::string unwritableReason(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path);
    if (fs::is_directory(file, error)) return std::strerror(EISDIR);
    if (fs::exists(file, error)) {
        if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
        // A device or a pipe is written in place.
        if (!fs::is_regular_file(file, error)) return {};
    }
    // The folder of the file a link names, which is the one replaced.
    const fs::path target = fs::is_symlink(file, error) ? fs::weakly_canonical(file, error) : file;
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, error)) return std::strerror(ENOENT);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

// Runs a parameter check; its refusal names the global and its value.
template <typename Check>
void checkGlobal(const char* name, const std::string& value, Check&& check) {
    try {
        check();
    } catch (const KernelError& e) {
        throw kernelError(e.code(), e.message(), " (", name, "=", value, ")");
    }
}

}  // namespace

void CommandLineApp::checkSolverGlobalValues() {
    static constexpr struct {
        const char* name;
        void (*check)(int32_t);
    } kRunParameters[] = {
        {"qzSeed", &BParam::checkSeed},
        {"qzNbThreads", &BParam::checkNbThreads},
        {"qzAnnealingLevel", &BParam::checkAnnealingLevel},
        {"qzTimeBetweenDisplays", &BParam::checkTimeBetweenDisplays},
        {"qzTimeBetweenTicks", &BParam::checkTimeBetweenTicks},
        {"qzIterationBetweenTicks", [](int32_t v) { BParam::checkIterationBetweenTicks(v); }},
    };
    for (const auto& p : kRunParameters) {
        if (!isIntGlobal(p.name)) continue;
        const int32_t v = getIntGlobal(p.name);
        checkGlobal(p.name, std::to_string(v), [&] { p.check(v); });
    }
    // The phase setters' refusals of a negative limit.
    static constexpr struct {
        const char* name;
        const char* message;
    } kLimits[] = {
        {"qzTimeLimit", "Argument timeLimit must be positive."},
        {"qzIterationLimit", "Argument iterationLimit must be positive."},
    };
    for (const auto& limit : kLimits) {
        if (isIntGlobal(limit.name)) {
            const int32_t v = getIntGlobal(limit.name);
            if (v < 0) throw kernelError(QZ_ERROR_API, limit.message, " (", limit.name, "=", v, ")");
        } else if (isMapGlobal(limit.name)) {
            Value iterator;
            VMap* map = getMapGlobal(limit.name);
            map->type()->makeIterator(Value::object(map), iterator);
            AutoValue hold(iterator);
            auto* it = iterator.as<VIterator>();
            while (it->next()) {
                const Value key = it->key();
                const Value value = it->value();
                if (!key.isInt() || !value.isInt() || value.i >= 0) continue;
                throw kernelError(QZ_ERROR_API, limit.message, " (", limit.name, "[", key.i, "]=", value.i, ")");
            }
        }
    }
    // The files the run writes: found unwritable before the run, not after it.
    for (const char* name : {"qzSolutionFile", "qzLogFile"}) {
        if (!hasGlobal(name) || !getGlobal(name).hasType(machine_->registry().stringType())) continue;
        const std::string path = getStringGlobal(name);
        if (path.empty()) continue;  // an empty log file name closes the log
        const std::string reason = unwritableReason(path);
        if (!reason.empty()) {
            throw kernelError(QZ_ERROR_FILE, "Cannot open file [", path, "] for writing: ", reason, " (", name, ")");
        }
    }
}

void CommandLineApp::applyParameters() {
    checkSolverGlobalValues();
    BSolver* s = solver_->solver();
    // A value of the wrong kind is refused, not passed over: the run would
    // otherwise go on with settings the user did not ask for.
    if (hasGlobal("qzVerbosity")) qz_set_verbosity(s, getIntGlobal("qzVerbosity"));
    if (hasGlobal("qzAdvancedParams")) solver_->getParam()->setAdvancedParams(getMapGlobal("qzAdvancedParams"));
    if (qz_get_state(s) != QZ_STATE_STOPPED) return;
    static constexpr struct {
        const char* name;
        void (*apply)(BSolver*, int32_t);
    } kRunParameters[] = {
        {"qzSeed", [](BSolver* b, int32_t v) { qz_set_seed(b, v); }},
        {"qzNbThreads", [](BSolver* b, int32_t v) { qz_set_nb_threads(b, v); }},
        {"qzAnnealingLevel", [](BSolver* b, int32_t v) { qz_set_annealing_level(b, v); }},
        {"qzTimeBetweenDisplays", [](BSolver* b, int32_t v) { qz_set_time_between_displays(b, v); }},
        {"qzTimeBetweenTicks", [](BSolver* b, int32_t v) { qz_set_time_between_ticks(b, v); }},
        {"qzIterationBetweenTicks", [](BSolver* b, int32_t v) { qz_set_iteration_between_ticks(b, v); }},
    };
    for (const auto& p : kRunParameters) {
        if (hasGlobal(p.name)) p.apply(s, getIntGlobal(p.name));
    }
    // Parameters are applied again before every lifecycle function; reopening
    // the log file each time would truncate what the solve wrote into it.
    if (hasGlobal("qzLogFile")) {
        std::string name = getStringGlobal("qzLogFile");
        int length = qz_get_log_file(s, nullptr, 0);
        std::string current(static_cast<size_t>(length > 0 ? length : 0), '\0');
        qz_get_log_file(s, current.data(), static_cast<int>(current.size()));
        if (name != current) qz_set_log_file(s, name.c_str());
    }
}

bool CommandLineApp::isProgramFile() const {
    return fileName_.size() >= 4 && fileName_.compare(fileName_.size() - 4, 4, ".qzp") == 0;
}

void CommandLineApp::runProgram() {
    progress("Load " + fileName_ + "...");
    ModuleRegistry& rt = machine_->registry();
    rt.loadFileInto(mainModule_, rt.intern(fileName_));
    callLifecycleFunction("input");
    callLifecycleFunction("model");
    closeModelIfOpen();
    callLifecycleFunction("param");
    // The program has set what it sets for the solve: a misspelt name would
    // leave the solve without it.
    checkProgramGlobals();
    solve();
    callLifecycleFunction("output");
    checkProgramGlobals();
}

void CommandLineApp::runModelFile() {
    progress("Load " + fileName_ + "...");
    qz_load_environment(solver_->solver(), fileName_.c_str());
    closeModelIfOpen();
    solve();
}

void CommandLineApp::closeModelIfOpen() {
    if (qz_is_closed(solver_->solver())) return;
    // Settings the close reads (the advanced parameter global, the structure
    // patterns) may come from the function that stated the model.
    applyParameters();
    solver_->getModel()->close();
}

void CommandLineApp::callLifecycleFunction(const char* name) {
    applyParameters();
    if (!hasGlobal(name)) return;
    VUserFunction* function = getFunctionGlobal(name);
    progress(std::string("Run ") + name + "...");
    Value receiver = Value::object(mainModule_);
    Value result;
    machine_->callUserFunction(result, function, &receiver + 1, 0);
    result.release();
}

void CommandLineApp::solve() {
    applyParameters();
    applyLimits();
    // Refused now rather than after the solve it would have been written for.
    checkSolutionFile();
    // From here on a Ctrl-C stops the solve rather than the process.
    InterruptWatcher watcher(solver_->solver());
    progress("Run solver...");
    if (hasGlobal("display")) {
        VUserFunction* display = getFunctionGlobal("display");
        VEnum& types = qzModule(machine_->registry()).callbackTypes();
        for (QzCallbackType type : {QZ_CALLBACK_DISPLAY, QZ_CALLBACK_PHASE_STARTED, QZ_CALLBACK_PHASE_ENDED}) {
            solver_->addCallback(types.members()[type].get(), display);
        }
    }
    qz_solve(solver_->solver());
}

void CommandLineApp::applyLimits() {
    bool timeSet = hasGlobal("qzTimeLimit");
    bool iterationSet = hasGlobal("qzIterationLimit");
    if (!timeSet && !iterationSet) return;
    if ((!timeSet || isIntGlobal("qzTimeLimit")) && (!iterationSet || isIntGlobal("qzIterationLimit"))) {
        applyScalarLimits();
        return;
    }
    if ((timeSet && !isMapGlobal("qzTimeLimit")) || (iterationSet && !isMapGlobal("qzIterationLimit"))) {
        throw KernelError(QZ_ERROR_MODELER, "qzTimeLimit and qzIterationLimit must be maps or integers.");
    }
    applyMapLimits();
}

void CommandLineApp::resetPhases() {
    BSolver* s = solver_->solver();
    for (int32_t i = 0, n = qz_nb_phases(s); i < n; ++i) {
        qz_phase_set_enabled(s, i, false);
        qz_phase_set_time_limit(s, i, kNoTimeLimit);
        qz_phase_set_iteration_limit(s, i, kNoIterationLimit);
    }
}

void CommandLineApp::applyScalarLimits() {
    BSolver* s = solver_->solver();
    resetPhases();
    int32_t phase = qz_nb_phases(s) > 0 ? 0 : qz_add_phase(s);
    qz_phase_set_enabled(s, phase, true);
    // A model without objective keeps the phase's default objective.
    if (int32_t objectives = qz_nb_objectives(s); objectives > 0) {
        qz_phase_set_optimized_objective(s, phase, objectives - 1);
    }
    if (hasGlobal("qzTimeLimit")) qz_phase_set_time_limit(s, phase, getIntGlobal("qzTimeLimit"));
    if (hasGlobal("qzIterationLimit")) qz_phase_set_iteration_limit(s, phase, getIntGlobal("qzIterationLimit"));
}

void CommandLineApp::applyMapLimits() {
    BSolver* s = solver_->solver();
    resetPhases();
    auto n = static_cast<size_t>(qz_nb_objectives(s));
    std::vector<Value> times(n);
    std::vector<Value> iterations(n);
    readLimitMap("qzTimeLimit", times);
    readLimitMap("qzIterationLimit", iterations);
    int32_t phase = 0;
    for (size_t i = 0; i < n; ++i) {
        if (times[i].isNil() && iterations[i].isNil()) continue;
        if (phase == qz_nb_phases(s)) qz_add_phase(s);
        qz_phase_set_enabled(s, phase, true);
        qz_phase_set_optimized_objective(s, phase, static_cast<int32_t>(i));
        if (times[i].isInt()) qz_phase_set_time_limit(s, phase, static_cast<int32_t>(times[i].i));
        if (iterations[i].isInt()) qz_phase_set_iteration_limit(s, phase, iterations[i].i);
        ++phase;
    }
}

void CommandLineApp::readLimitMap(const char* name, std::vector<Value>& table) {
    if (!hasGlobal(name)) return;
    VMap* map = getMapGlobal(name);
    Value iterator;
    map->type()->makeIterator(Value::object(map), iterator);
    AutoValue hold(iterator);
    auto* it = iterator.as<VIterator>();
    while (it->next()) {
        Value key = it->key();
        Value value = it->value();
        if (!key.isInt()) throw kernelError(QZ_ERROR_MODELER, "Keys for map '", name, "' must be integers");
        if (!value.isInt()) throw kernelError(QZ_ERROR_MODELER, "Values for map '", name, "' must be integers");
        if (key.i < 0) throw kernelError(QZ_ERROR_MODELER, "Keys for map '", name, "' cannot be negative.");
        if (static_cast<uint64_t>(key.i) >= table.size()) {
            throw kernelError(QZ_ERROR_MODELER, "Keys for map '", name, "' cannot exceed the number of objectives.");
        }
        table[static_cast<size_t>(key.i)] = value;
    }
}

void CommandLineApp::writeSolutionFile() {
    if (!hasGlobal("qzSolutionFile")) return;
    std::string path = getStringGlobal("qzSolutionFile");
    if (qz_get_verbosity(solver_->solver()) > 0) {
        std::fputs("\n", stdout);
        progress("Write solution to " + path + "...");
    }
    qz_save_environment(solver_->solver(), path.c_str());
}

void CommandLineApp::progress(const std::string& text) {
    if (qz_get_verbosity(solver_->solver()) <= 0) return;
    std::fputs(text.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Globals of the main module

Value CommandLineApp::getGlobal(const char* name) {
    std::optional<uint32_t> index = mainModule_->findGlobal(machine_->registry().intern(name));
    return index ? mainModule_->globalValue(*index) : Value();
}

bool CommandLineApp::hasGlobal(const char* name) { return !getGlobal(name).isNil(); }
bool CommandLineApp::isIntGlobal(const char* name) { return getGlobal(name).isInt(); }
bool CommandLineApp::isMapGlobal(const char* name) { return getGlobal(name).hasType(machine_->registry().mapType()); }

namespace {
[[noreturn]] void throwGlobalKind(const char* expected, const char* name, const Value& v) {
    throw kernelError(QZ_ERROR_MODELER, expected, " is expected for '", name, "' but a value of type '", v.typeName(),
                      "' was found");
}
}  // namespace

int32_t CommandLineApp::getIntGlobal(const char* name) {
    Value v = getGlobal(name);
    if (!v.isInt()) throwGlobalKind("An integer", name, v);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.i)));
}

VMap* CommandLineApp::getMapGlobal(const char* name) {
    Value v = getGlobal(name);
    if (!v.hasType(machine_->registry().mapType())) throwGlobalKind("A map", name, v);
    return v.as<VMap>();
}

std::string CommandLineApp::getStringGlobal(const char* name) {
    Value v = getGlobal(name);
    if (!v.hasType(machine_->registry().stringType())) throwGlobalKind("A string", name, v);
    return std::string(v.as<VString>()->view());
}

VUserFunction* CommandLineApp::getFunctionGlobal(const char* name) {
    Value v = getGlobal(name);
    if (!v.hasType(machine_->registry().core().userFunctionType())) throwGlobalKind("A function", name, v);
    return v.as<VUserFunction>();
}

}  // namespace tarvek::qzp
