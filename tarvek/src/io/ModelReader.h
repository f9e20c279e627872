#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek {

class BModel;
class BSolver;
class Operator;
class QZMReader;

// Rebuilds a solver's environment from a model file read through a token
// reader: the expressions, their operands, constraints and objectives, and,
// closing the model first, phases, parameters and the solution. Reading is
// not transactional: what was added before an error stays in the solver.
//
// Loading changes nothing outside the solver: the log file and the dump
// parameters of the file are read but not applied. Parameters pass the same
// checks as their setters. What the reader cannot use is refused, with its
// place: an unknown section, property, advanced parameter, direction or
// status, a property given twice in one map, a second "expressions".
class ModelReader {
public:
    ModelReader(BSolver& solver, QZMReader& reader);
    void read();

private:
    void readExpressions();
    void readOperands();
    void readConstraints();
    void readObjectives();
    void readPhases();
    void readParameters();
    void readObjectiveBounds();
    void readAdvancedParams();
    void readSolution();
    void readDecisions();
    // The model expression made for the file's expression i, read at `mark`.
    uint32_t expressionAt(int64_t i, uint64_t mark) const;
    // Sections that change the model itself come before those that close it.
    void requireOpenModel(const char* section, uint64_t mark) const;
    // Closes the model for a section that begins at `mark`; a check that
    // fails on one expression is reported where the file defines it.
    void closeModelIfOpen(uint64_t mark);
    const Operator& operatorNamed(std::string_view name);

    // Every error of the content says where in the file it was found: the
    // reader's place (a line, or a byte offset) of the token at `mark`.
    [[noreturn]] void failAt(uint64_t mark, const std::string& message, int code) const;
    [[noreturn]] void fileErrorAt(uint64_t mark, const std::string& message) const;
    // A property the reader cannot use, or one given twice in a map (`map`
    // says which: "an expression", "the parameters", ...): either would leave
    // the file a meaning the load does not have.
    [[noreturn]] void failUnknown(uint64_t mark, std::string_view property, const char* map) const;
    [[noreturn]] void failTwice(uint64_t mark, std::string_view property, const char* map) const;
    // Marks the property's bit in `seen`, refusing it when already marked.
    void once(uint32_t& seen, uint32_t bit, uint64_t mark, std::string_view property, const char* map) const;
    // Runs a step of the model, the parameters or the solution; its error
    // is reported at `mark` with its code.
    template <typename Step>
    auto at(uint64_t mark, Step&& step) -> decltype(step());

    BSolver& solver_;
    BModel& model_;
    QZMReader& in_;
    // For each map of the "expressions" section, in file order, its model expression.
    std::vector<uint32_t> indices_;
    // For each model expression that the file made, where its map starts.
    std::vector<uint64_t> marks_;
    // Where the section being read begins.
    uint64_t sectionMark_ = 0;
    // The operators met so far: files repeat the same few.
    std::vector<const Operator*> seenOperators_;
};

// The reader callbacks of the "qzm" and "qzb" formats.
void readTextModel(BSolver* solver, std::istream& in);
void readBinaryModel(BSolver* solver, std::istream& in);

}  // namespace tarvek
