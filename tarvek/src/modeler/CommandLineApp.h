#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/Value.h"

namespace tarvek::qzp {

class VMap;
class VModule;
class VTarvek;
class VUserFunction;
class VirtualMachine;

// The program `tarvek file.qzp [name=value ...]`: one QZP runtime, the
// arguments as globals of the main module, the program compiled into it and
// its functions input, model, param and output run around one solve of the
// run's solver; a file not ending in ".qzp" is loaded as a model file and
// solved. Solver parameters and limits come from the "qz" globals of the
// main module; a function display becomes the solve's callback.
class CommandLineApp {
public:
    // The file and the arguments after it.
    CommandLineApp(std::string fileName, std::vector<std::string> arguments);
    ~CommandLineApp();
    CommandLineApp(const CommandLineApp&) = delete;
    CommandLineApp& operator=(const CommandLineApp&) = delete;

    // Runs everything; every error is reported here: 0 after a complete run,
    // 1 after an error or an uncaught QZP exception.
    int run();

    // The text of the usage line.
    static constexpr std::string_view kUsage = "Usage: tarvek file.qzp [global variables]";

private:
    void applyCommandLineGlobals();
    // Refuses an argument "qz..." that names no solver global, naming the
    // closest one.
    void checkCommandLineGlobals(VMap* arguments);
    // Refuses a value the program gave a global "qz..." that names no solver
    // global, naming the closest one.
    void checkProgramGlobals();
    // Refuses a solver global of the wrong kind and a solution file that no
    // writer takes, before anything runs.
    void checkSolverGlobals();
    // Refuses a solution file that no writer takes, naming it, and a model
    // that its writer would refuse (a function in a .qzp program).
    void checkSolutionFile();
    // Refuses the values of the solver globals that their setters would
    // refuse (a run parameter out of range, a negative limit) and a solution
    // or log file that cannot be written where it is named, before the work
    // that comes before those setters and writes is done.
    void checkSolverGlobalValues();
    // The parameters found among the globals; the run parameters only once
    // the model is closed.
    void applyParameters();
    // A name ending in ".qzp" or ".qzp.gz".
    bool isProgramFile() const;
    void runProgram();
    void runModelFile();
    void closeModelIfOpen();
    void callLifecycleFunction(const char* name);
    void solve();
    void applyLimits();
    void resetPhases();
    void applyScalarLimits();
    void applyMapLimits();
    // Fills table[objective] from the map global of that name.
    void readLimitMap(const char* name, std::vector<Value>& table);
    void writeSolutionFile();
    // Writes a progress line when the verbosity is above 0.
    void progress(const std::string& text);
    // "Error: Out of memory", with the line of the QZP code that runs, if any.
    void printOutOfMemory();
    // Prints an exception that no QZP handler caught with the println of the
    // io module's standard output (to standard error when that fails).
    void printUncaught(const Value& exception);

    bool hasGlobal(const char* name);
    bool isIntGlobal(const char* name);
    bool isMapGlobal(const char* name);
    Value getGlobal(const char* name);
    // The whole 64-bit integer.
    int64_t getIntGlobal(const char* name);
    // The integer of a 32-bit setting; a value beyond 32 bits is refused,
    // never cut to its low bits.
    int32_t getInt32Global(const char* name);
    VMap* getMapGlobal(const char* name);
    std::string getStringGlobal(const char* name);
    VUserFunction* getFunctionGlobal(const char* name);

    std::string fileName_;
    std::vector<std::string> arguments_;
    std::unique_ptr<VirtualMachine> machine_;
    VModule* mainModule_ = nullptr;  // counted
    VTarvek* solver_ = nullptr;      // counted
};

// "Error: " and the message, a newline and an empty line on standard error.
void printError(std::string_view message);

// The signal handler of SIGTERM, SIGINT, SIGABRT and SIGILL: the first signal
// writes "*** Tarvek interrupted ***" to standard error. A SIGINT that comes
// during a solve then stops the solve as a time limit would, so that the
// program's output runs and its solution file is written; any other first
// signal ends the process with exit code 1 at once, and so does a second one.
// A save that it cuts short leaves the old file as it was (FileReplacement).
void onInterrupt(int signal);
// Installs onInterrupt for the four signals.
void installInterruptHandler();

}  // namespace tarvek::qzp
