#include "search/RuleEngine.h"

#include <ostream>

namespace tarvek {

void RuleEngine::printStatistics(std::ostream& out) const {
    if (ruleCount > 0) {
        out << "Nb propagated rules : " << propagatedRules << ", nb propagated vars : " << propagatedDecisions
            << ", nb failures : " << failures << ".";
    } else {
        out << "No rules.";
    }
    out << std::endl;
}

}  // namespace tarvek
