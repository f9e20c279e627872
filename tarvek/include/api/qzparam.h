// The parameters of a solver, as a value class over the flat interface.
#ifndef TARVEK_API_QZPARAM_H
#define TARVEK_API_QZPARAM_H

#include <string>

#include "qzapi.h"

namespace tarvek {

// Passes each setting through a stored solver handle to the flat interface and keeps no value
// itself. A setter writes to the solver and a getter reads back from it, so copies of the object
// act on the same settings. No range or handle is checked here, not even the null handle of a
// default-constructed object.
class QzParam {
public:
    QzParam() = default;
    explicit QzParam(BSolver* solver) : solver_(solver) {}

    void setSeed(int seed) { qz_set_seed(solver_, seed); }
    int getSeed() const { return qz_get_seed(solver_); }
    void setNbThreads(int nbThreads) { qz_set_nb_threads(solver_, nbThreads); }
    int getNbThreads() const { return qz_get_nb_threads(solver_); }
    void setAnnealingLevel(int level) { qz_set_annealing_level(solver_, level); }
    int getAnnealingLevel() const { return qz_get_annealing_level(solver_); }
    void setVerbosity(int verbosity) { qz_set_verbosity(solver_, verbosity); }
    int getVerbosity() const { return qz_get_verbosity(solver_); }
    void setTimeBetweenDisplays(int seconds) { qz_set_time_between_displays(solver_, seconds); }
    int getTimeBetweenDisplays() const { return qz_get_time_between_displays(solver_); }
    void setTimeBetweenTicks(int seconds) { qz_set_time_between_ticks(solver_, seconds); }
    int getTimeBetweenTicks() const { return qz_get_time_between_ticks(solver_); }
    void setIterationBetweenTicks(long long iterations) { qz_set_iteration_between_ticks(solver_, iterations); }
    long long getIterationBetweenTicks() const { return qz_get_iteration_between_ticks(solver_); }
    // A double argument also lands in this overload and loses its fraction, so 2.7 is passed as 2.
    void setAdvancedParam(const std::string& name, int value) { qz_set_advanced_param(solver_, name.c_str(), value); }
    void setAdvancedParam(const std::string& name, const std::string& value) {
        qz_set_advanced_str_param(solver_, name.c_str(), value.c_str());
    }
    std::string toString() const {
        // A null buffer with size 0 asks for the length alone; the second call then fills a string
        // of that size.
        const int n = qz_param_to_string(solver_, nullptr, 0);
        // Leaves before the cast below, which would turn a negative length into a huge size.
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_param_to_string(solver_, text.data(), n);
        return text;
    }

private:
    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
