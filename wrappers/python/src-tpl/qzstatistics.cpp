// QzStatistics: the search statistics of one phase, or of the whole search
// (phase index -1), read through the flat interface.

#include "tarvekmodule.h"

#include <type_traits>

namespace tarvekpy {

using namespace tarvek;

PyTypeObject QzStatisticsType;

namespace {

IndexedView* statistics(PyObject* self) { return asIndexed(self); }

// No phase-index check: -1 stands for the whole search, and an index that
// names no phase fails at the first read.
int statisticsInit(PyObject* self, PyObject* args, PyObject* kwds) { return initPhaseView(self, args, kwds, false); }

template <typename Result, Result (*Flat)(BSolver*, int)>
PyObject* get(PyObject* self, PyObject*) {
    if (!checkSolver(statistics(self)->solver)) return nullptr;
    const Result value = Flat(statistics(self)->handle, statistics(self)->index);
    if constexpr (std::is_same_v<Result, double>) {
        return pyglue::floatUnlessError(value);
    } else if constexpr (std::is_same_v<Result, long long>) {
        return pyglue::longUnlessError(value);
    } else {
        return pyglue::intUnlessError(value);
    }
}

template <int (*Flat)(BSolver*, int, char*, int)>
PyObject* text(PyObject* self) {
    if (!checkSolver(statistics(self)->solver)) return nullptr;
    BSolver* handle = statistics(self)->handle;
    const int index = statistics(self)->index;
    return pyglue::fetchText([=](char* buffer, int size) { return Flat(handle, index, buffer, size); });
}

PyObject* getInfo(PyObject* self, PyObject*) { return text<qz_stats_info>(self); }

PyObject* statisticsRichCompare(PyObject* a, PyObject* b, int op) {
    return comparePhaseViews(&QzStatisticsType, a, b, op);
}

PyMethodDef statisticsMethods[] = {
    {"get_running_time", pyglue::cfunc(get<int, qz_stats_get_running_time>), METH_NOARGS,
     "get_running_time() -> int: the running time in seconds."},
    {"get_nb_iterations", pyglue::cfunc(get<long long, qz_stats_get_nb_iterations>), METH_NOARGS,
     "get_nb_iterations() -> long: the number of iterations."},
    {"get_nb_moves", pyglue::cfunc(get<long long, qz_stats_get_nb_moves>), METH_NOARGS,
     "get_nb_moves() -> long: the number of moves tried."},
    {"get_nb_accepted_moves", pyglue::cfunc(get<long long, qz_stats_get_nb_accepted_moves>), METH_NOARGS,
     "get_nb_accepted_moves() -> long: the number of moves accepted."},
    {"get_nb_improving_moves", pyglue::cfunc(get<long long, qz_stats_get_nb_improving_moves>), METH_NOARGS,
     "get_nb_improving_moves() -> long: the number of moves that improved the solution."},
    {"get_nb_rejected_moves", pyglue::cfunc(get<long long, qz_stats_get_nb_rejected_moves>), METH_NOARGS,
     "get_nb_rejected_moves() -> long: the number of moves rejected."},
    {"get_nb_infeasible_moves", pyglue::cfunc(get<long long, qz_stats_get_nb_infeasible_moves>), METH_NOARGS,
     "get_nb_infeasible_moves() -> long: the number of moves that made the solution infeasible."},
    {"get_percent_accepted_moves", pyglue::cfunc(get<double, qz_stats_get_percent_accepted_moves>), METH_NOARGS,
     "get_percent_accepted_moves() -> float: the share of accepted moves, in percent."},
    {"get_percent_improving_moves", pyglue::cfunc(get<double, qz_stats_get_percent_improving_moves>), METH_NOARGS,
     "get_percent_improving_moves() -> float: the share of improving moves, in percent."},
    {"get_percent_rejected_moves", pyglue::cfunc(get<double, qz_stats_get_percent_rejected_moves>), METH_NOARGS,
     "get_percent_rejected_moves() -> float: the share of rejected moves, in percent."},
    {"get_percent_infeasible_moves", pyglue::cfunc(get<double, qz_stats_get_percent_infeasible_moves>), METH_NOARGS,
     "get_percent_infeasible_moves() -> float: the share of infeasible moves, in percent."},
    {"get_info", pyglue::cfunc(getInfo), METH_NOARGS,
     "get_info() -> unicode: the progress line of the moves (mov, inf, acc, imp)."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef statisticsProperties[] = {
    pyglue::property("running_time", "The running time in seconds (get_running_time()).", "get_running_time"),
    pyglue::property("nb_iterations", "The number of iterations (get_nb_iterations()).", "get_nb_iterations"),
    pyglue::property("nb_moves", "The number of moves tried (get_nb_moves()).", "get_nb_moves"),
    pyglue::property("nb_accepted_moves",
                     "The number of moves accepted (get_nb_accepted_moves()).",
                     "get_nb_accepted_moves"),
    pyglue::property("nb_improving_moves",
                     "The number of moves that improved the solution (get_nb_improving_moves()).",
                     "get_nb_improving_moves"),
    pyglue::property("nb_infeasible_moves",
                     "The number of moves that made the solution infeasible (get_nb_infeasible_moves()).",
                     "get_nb_infeasible_moves"),
    pyglue::property("nb_rejected_moves",
                     "The number of moves rejected (get_nb_rejected_moves()).",
                     "get_nb_rejected_moves"),
    pyglue::property("percent_accepted_moves",
                     "The share of accepted moves, in percent (get_percent_accepted_moves()).",
                     "get_percent_accepted_moves"),
    pyglue::property("percent_improving_moves",
                     "The share of improving moves, in percent (get_percent_improving_moves()).",
                     "get_percent_improving_moves"),
    pyglue::property("percent_rejected_moves",
                     "The share of rejected moves, in percent (get_percent_rejected_moves()).",
                     "get_percent_rejected_moves"),
    pyglue::property("percent_infeasible_moves",
                     "The share of infeasible moves, in percent (get_percent_infeasible_moves()).",
                     "get_percent_infeasible_moves"),
    pyglue::property("info", "The progress line of the moves: mov, inf, acc, imp (get_info()).", "get_info"),
    pyglue::endOfProperties(),
};

}  // namespace

void prepareStatisticsType() {
    pyglue::initSolverBoundType(QzStatisticsType, "tarvek.QzStatistics", sizeof(IndexedView),
                                pyglue::solverBoundNew<statisticsInit>);
    QzStatisticsType.tp_doc =
        "QzStatistics(solver, phaseId): the search statistics of the last run of a phase, or of the whole search "
        "(phaseId -1).";
    QzStatisticsType.tp_methods = statisticsMethods;
    QzStatisticsType.tp_getset = statisticsProperties;
    QzStatisticsType.tp_str = text<qz_stats_to_string>;
    QzStatisticsType.tp_richcompare = statisticsRichCompare;
    QzStatisticsType.tp_hash = hashPhaseView;
}

}  // namespace tarvekpy
