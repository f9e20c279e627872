/*
 * Runs the command-line solvers cbc, glpsol and clp on problem files and reads their answers out
 * of the text they print or the files they write. Every solve builds a shell command, passes it to
 * run and picks the objective out with numberAfter. JudgeByPeers combines the answers of two
 * solvers, each run under a ten second limit; the single-solver functions set no limit. Results
 * start out as not optimal or unknown, so a solver that does not start or prints something
 * unexpected yields no optimum instead of an error.
 */
#include "PeerSolvers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mipsolver::test {
namespace {

// The path in single quotes for the shell.
std::string quoted(const std::string& path) {
    std::string text = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The exit status is dropped, so callers judge by the text alone; a pipe that cannot be opened
// gives empty text.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    // Waits for the command to end, so a report file it writes is complete when the caller reads
    // it.
    pclose(pipe);
    return output;
}

// The number after the first occurrence of key in text, when there is one.
bool numberAfter(const std::string& text, const std::string& key, double& value) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    // Extraction skips the blanks that align the value and stops at the first character that is
    // not part of a number.
    std::istringstream in(text.substr(at + key.size()));
    return static_cast<bool>(in >> value);
}

// A peer's answer on a MIP: an optimum, no solution, or an unbounded
// relaxation (which leaves open whether the MIP has a solution).
enum class PeerStatus { Optimal, Infeasible, RelaxationUnbounded, Unknown };

struct PeerAnswer {
    PeerStatus status = PeerStatus::Unknown;
    double objective = 0;
    std::string output;
};

PeerAnswer CbcAnswer(const std::string& file) {
    PeerAnswer a;
    const std::string command = "timeout 10 cbc " + quoted(file) + " -dualT 1e-9 -primalT 1e-9";
    a.output = run(command + " -solve -quit");
    // CBC's preprocessing can mislead it: it then reports the objective of
    // its preprocessed model, not the value its postsolved point has
    // (21355892 where that point, which meets every row, has 21356761), and
    // warns of it. Its answer is then the one of a run without it.
    if (a.output.find("possible tolerance issue") != std::string::npos)
        a.output += "\nwithout preprocessing:\n" + run(command + " -preprocess off -solve -quit");
    // After a second run only the text from its marker on is judged, while the output keeps both
    // runs for failure messages.
    const size_t last = a.output.rfind("without preprocessing:\n");
    const std::string t = last == std::string::npos ? a.output : a.output.substr(last);
    // The order of the tests matters: "infeasible or unbounded" contains both words and proves
    // neither, so the unbounded test comes before the infeasible one.
    if (t.find("Result - Optimal solution found") != std::string::npos) {
        if (numberAfter(t, "Objective value:", a.objective)) a.status = PeerStatus::Optimal;
    } else if (t.find("unbounded") != std::string::npos || t.find("Unbounded") != std::string::npos) {
        // "Problem is unbounded", "Pre-processing says infeasible or unbounded".
        a.status = PeerStatus::RelaxationUnbounded;
    } else if (t.find("infeasible") != std::string::npos) {
        a.status = PeerStatus::Infeasible;
    }
    return a;
}

PeerAnswer GlpsolAnswer(const std::string& file) {
    PeerAnswer a;
    char pattern[] = "/tmp/glpsol-report-XXXXXX";
    // mkstemp creates the file and writes its unique name into pattern; glpsol then reopens it by
    // name, so the descriptor is not needed.
    const int fd = mkstemp(pattern);
    if (fd < 0) return a;
    close(fd);
    a.output = run("timeout 10 glpsol --lp " + quoted(file) + " -o " + quoted(pattern));
    std::ifstream in(pattern);
    std::stringstream report;
    report << in.rdbuf();
    std::remove(pattern);
    const std::string text = report.str();
    const std::string& t = a.output;
    // The status comes from the terminal output, the objective from the report. For a MIP glpsol
    // first announces the optimum of the relaxation, so that message counts only when no integer
    // phase began; a run cut off during branching stays Unknown.
    if (t.find("INTEGER OPTIMAL SOLUTION FOUND") != std::string::npos ||
        (t.find("OPTIMAL LP SOLUTION FOUND") != std::string::npos && t.find("Integer optimization") == std::string::npos)) {
        const size_t objective = text.find("Objective:");
        // Searching from "Objective:" on skips the objective's name: "Objective:  obj = 12.5
        // (MINimum)" gives 12.5.
        const size_t equals = objective == std::string::npos ? objective : text.find(" = ", objective);
        if (equals != std::string::npos && numberAfter(text.substr(equals), " = ", a.objective))
            a.status = PeerStatus::Optimal;
    } else if (t.find("NO INTEGER FEASIBLE") != std::string::npos || t.find("NO PRIMAL FEASIBLE") != std::string::npos) {
        a.status = PeerStatus::Infeasible;
    } else if (t.find("NO DUAL FEASIBLE") != std::string::npos || t.find("UNBOUNDED") != std::string::npos) {
        a.status = PeerStatus::RelaxationUnbounded;
    }
    return a;
}

}  // namespace

PeerVerdict JudgeByPeers(const std::string& lpFile, const std::string& feasibilityFile) {
    PeerVerdict v;
    const PeerAnswer cbc = CbcAnswer(lpFile);
    const PeerAnswer glpk = GlpsolAnswer(lpFile);
    v.output = "CBC:\n" + cbc.output + "\nGLPK:\n" + glpk.output;
    // Two optima too far apart leave the verdict Undecided: 21355892 against 21356761 differ by
    // 869, where about 21.4 is allowed.
    if (cbc.status == PeerStatus::Optimal && glpk.status == PeerStatus::Optimal) {
        // GLPK prints ten significant digits, CBC eight decimals.
        if (std::fabs(cbc.objective - glpk.objective) <= 1e-6 * std::max(1.0, std::fabs(cbc.objective))) {
            v.kind = PeerVerdict::Optimal;
            v.objective = cbc.objective;
        }
        return v;
    }
    const auto noOptimum = [](const PeerAnswer& a) {
        return a.status == PeerStatus::Infeasible || a.status == PeerStatus::RelaxationUnbounded;
    };
    // An Unknown answer, or an optimum from only one peer, leaves the verdict Undecided.
    if (!noOptimum(cbc) || !noOptimum(glpk)) return v;
    if (cbc.status == PeerStatus::Infeasible && glpk.status == PeerStatus::Infeasible) {
        v.kind = PeerVerdict::Infeasible;
        return v;
    }
    // At least one peer found the relaxation unbounded here. Without an objective any feasible
    // point is optimal, so Optimal now reads as "has a solution"; peers that disagree leave the
    // verdict Undecided.
    const PeerAnswer cbcFeasible = CbcAnswer(feasibilityFile);
    const PeerAnswer glpkFeasible = GlpsolAnswer(feasibilityFile);
    v.output += "\nCBC without objective:\n" + cbcFeasible.output + "\nGLPK without objective:\n" + glpkFeasible.output;
    if (cbcFeasible.status == PeerStatus::Optimal && glpkFeasible.status == PeerStatus::Optimal) {
        v.kind = PeerVerdict::Unbounded;
    } else if (cbcFeasible.status == PeerStatus::Infeasible && glpkFeasible.status == PeerStatus::Infeasible) {
        v.kind = PeerVerdict::Infeasible;
    }
    return v;
}

bool PeersAvailable() {
    // The shell returns 0 only when both programs are found on the path.
    return std::system("command -v glpsol >/dev/null 2>&1 && command -v cbc >/dev/null 2>&1") == 0;
}

PeerResult RunGlpsol(const std::string& file, const std::string& readerFlag) {
    PeerResult result;
    char pattern[] = "/tmp/glpsol-report-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return result;
    close(fd);
    // readerFlag goes into the command unquoted, as an option of its own.
    result.output = run("glpsol " + readerFlag + " " + quoted(file) + " -o " + quoted(pattern));
    std::ifstream in(pattern);
    std::stringstream report;
    report << in.rdbuf();
    std::remove(pattern);
    const std::string text = report.str();
    // Only the start of the report is kept for messages; the parsing below uses all of it.
    result.output += text.substr(0, 600);
    // "Status:     OPTIMAL" or "INTEGER OPTIMAL"; "Objective:  name = value (MINimum)".
    const size_t status = text.find("Status:");
    const size_t line = text.find('\n', status);
    // The npos test must come first, since substr would throw on it. The search stays within the
    // status line, and "NON" rejects a status such as "INTEGER NON-OPTIMAL".
    const bool optimal = status != std::string::npos && text.substr(status, line - status).find("OPTIMAL") !=
                                                            std::string::npos &&
                         text.substr(status, line - status).find("NON") == std::string::npos;
    const size_t objective = text.find("Objective:");
    const size_t equals = objective == std::string::npos ? objective : text.find(" = ", objective);
    if (optimal && equals != std::string::npos) result.optimal = numberAfter(text.substr(equals), " = ", result.objective);
    return result;
}

PeerResult RunCbc(const std::string& file) {
    PeerResult result;
    // Tolerances tighter than CBC's defaults: with those its dual simplex stops
    // 1e-6 (relative) short of pilot87's optimum.
    result.output = run("cbc " + quoted(file) + " -dualT 1e-9 -primalT 1e-9 -solve -quit");
    const std::string& text = result.output;
    // When both messages appear, the value of the "Result" block wins.
    if (text.find("Result - Optimal solution found") != std::string::npos) {
        result.optimal = numberAfter(text, "Objective value:", result.objective);
    } else if (text.find("Optimal objective ") != std::string::npos) {
        result.optimal = numberAfter(text, "Optimal objective ", result.objective);
    }
    return result;
}

PeerSolution RunCbcSolution(const std::string& file) {
    PeerSolution solution;
    char pattern[] = "/tmp/cbc-solution-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return solution;
    close(fd);
    // This run passes no tolerances, so CBC's defaults apply, unlike in RunCbc.
    solution.result.output = run("cbc " + quoted(file) + " -solve -solu " + quoted(pattern) + " -quit");
    std::ifstream in(pattern);
    std::string line;
    // "Optimal - objective value 3089.00000000", then "index name value
    // reduced-cost" per column.
    if (std::getline(in, line) && line.rfind("Optimal", 0) == 0 &&
        numberAfter(line, "objective value", solution.result.objective)) {
        solution.result.optimal = true;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            int64_t index;
            std::string name;
            double value;
            // A line that does not read as number, name, number is skipped, and what follows the
            // value is ignored: "0 x1 3 0" adds x1 with 3.
            if (fields >> index >> name >> value) solution.values.emplace_back(name, value);
        }
    }
    // Reached with or without an optimum, so the temporary file does not pile up.
    std::remove(pattern);
    return solution;
}

PeerResult RunCbcRelaxation(const std::string& file) {
    PeerResult result;
    // -initialSolve stops after the linear relaxation, without branching.
    result.output = run("cbc " + quoted(file) + " -dualT 1e-9 -primalT 1e-9 -initialSolve -quit");
    // "Optimal objective 2520.571739 - 17 iterations time 0.002"
    if (result.output.find("Optimal objective ") != std::string::npos)
        result.optimal = numberAfter(result.output, "Optimal objective ", result.objective);
    return result;
}

bool ClpAvailable() { return std::system("command -v clp >/dev/null 2>&1") == 0; }

PeerResult RunClp(const std::string& file) { return RunClp(file, ""); }

PeerResult RunClp(const std::string& file, const std::string& options) {
    PeerResult result;
    // The options stay unquoted so that the shell splits them into words, and they precede
    // -dualsimplex because clp carries out its arguments in order.
    result.output = run("clp " + quoted(file) + (options.empty() ? "" : " " + options) + " -dualsimplex");
    // "Optimal objective -464.7531429 - 5 iterations time 0.002"
    if (result.output.find("Optimal objective ") != std::string::npos)
        result.optimal = numberAfter(result.output, "Optimal objective ", result.objective);
    return result;
}

std::string GlpsolFlagFor(const std::string& file) {
    const auto endsWith = [&](const std::string& tail) {
        // The size test keeps the subtraction from wrapping below zero when the name is shorter
        // than the tail, as with "a.lp" and ".lp.gz".
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".lp") || endsWith(".lp.gz") ? "--lp" : "--freemps";
}

bool CloseRelative(double a, double b, double tolerance) {
    // With tolerance 1e-6, b = 2000 allows a difference of 0.002, while any b within [-1, 1]
    // allows 1e-6. The scale comes from b alone, so the reference value belongs there; a NaN on
    // either side gives false.
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

}  // namespace mipsolver::test
