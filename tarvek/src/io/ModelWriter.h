#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace tarvek {

class BModel;
class BSolver;
class QZMWriter;

// Writes a solver's environment as one root map through a token writer:
// "info", the model ("expressions", "operands", "constraints", "objectives")
// and, once the model is closed, "phases", "parameters" and "solution". The
// same document serves the text and the binary form.
class ModelWriter {
public:
    ModelWriter(BSolver& solver, QZMWriter& writer);
    void write();

private:
    void writeInfo();
    void writeExpressions();
    void writeOperands();
    void writeConstraints();
    void writeObjectives();
    void writePhases();
    void writeParameters();
    void writeAdvancedParams();
    void writeSolution();
    // Caches and pushes a property name used once.
    void pushNew(const char* name);

    BSolver& solver_;
    BModel& model_;
    QZMWriter& out_;
    // Per operator code: the cache index of its name, -1 before its first use.
    std::vector<int32_t> operatorNames_;
};

// The version text written under "info".
extern const char* const kModelFileVersion;

// The writer callbacks of the "qzm" and "qzb" formats.
void writeTextModel(BSolver* solver, std::ostream& out);
void writeBinaryModel(BSolver* solver, std::ostream& out);

}  // namespace tarvek
