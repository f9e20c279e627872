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
    for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    pclose(pipe);
    return output;
}

// The number after the first occurrence of key in text, when there is one.
bool numberAfter(const std::string& text, const std::string& key, double& value) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    std::istringstream in(text.substr(at + key.size()));
    return static_cast<bool>(in >> value);
}

}  // namespace

bool PeersAvailable() {
    return std::system("command -v glpsol >/dev/null 2>&1 && command -v cbc >/dev/null 2>&1") == 0;
}

PeerResult RunGlpsol(const std::string& file, const std::string& readerFlag) {
    PeerResult result;
    char pattern[] = "/tmp/glpsol-report-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return result;
    close(fd);
    result.output = run("glpsol " + readerFlag + " " + quoted(file) + " -o " + quoted(pattern));
    std::ifstream in(pattern);
    std::stringstream report;
    report << in.rdbuf();
    std::remove(pattern);
    const std::string text = report.str();
    result.output += text.substr(0, 600);
    // "Status:     OPTIMAL" or "INTEGER OPTIMAL"; "Objective:  name = value (MINimum)".
    const size_t status = text.find("Status:");
    const size_t line = text.find('\n', status);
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
            if (fields >> index >> name >> value) solution.values.emplace_back(name, value);
        }
    }
    std::remove(pattern);
    return solution;
}

PeerResult RunCbcRelaxation(const std::string& file) {
    PeerResult result;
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
    result.output = run("clp " + quoted(file) + (options.empty() ? "" : " " + options) + " -dualsimplex");
    // "Optimal objective -464.7531429 - 5 iterations time 0.002"
    if (result.output.find("Optimal objective ") != std::string::npos)
        result.optimal = numberAfter(result.output, "Optimal objective ", result.objective);
    return result;
}

std::string GlpsolFlagFor(const std::string& file) {
    const auto endsWith = [&](const std::string& tail) {
        return file.size() >= tail.size() && file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".lp") || endsWith(".lp.gz") ? "--lp" : "--freemps";
}

bool CloseRelative(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

}  // namespace mipsolver::test
