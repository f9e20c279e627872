"""Figures of the Python 2.7 modules tarvek and tarvekblackbox:
(a) expressions built per second, with operators and with factories;
(b) calls per second of a trivial native function at 1, 2, 4 and 8 solver
    threads (the interpreter lock serialises the calls);
(c) the black-box hook's cost per evaluation.
Run with the modules' build folder on PYTHONPATH, for example
  PYTHONPATH=build/release/wrappers/python python2.7 bench/PythonModuleBench.py
With --small it runs a hundredth of the work (the test build's run of every
benchmark).
"""

import contextlib
import os
import sys
import threading
import time

import tarvek
import tarvekblackbox

SMALL = '--small' in sys.argv[1:]
EXPRESSIONS = 2000 if SMALL else 200000
NATIVE_ITERATIONS = 2000 if SMALL else 200000
BLACKBOX_DIMENSIONS = (10,) if SMALL else (100, 1000)


def expressions_per_second(build):
    with tarvek.Tarvek() as solver:
        model = solver.model
        x = [model.int(0, 100) for _ in range(1000)]
        before = model.nb_expressions
        begin = time.time()
        build(model, x)
        elapsed = time.time() - begin
        return (model.nb_expressions - before) / elapsed


def with_operators(model, x):
    n = len(x)
    for k in range(EXPRESSIONS):
        x[k % n] + x[(k * 7 + 1) % n]


def with_factories(model, x):
    n = len(x)
    for k in range(EXPRESSIONS):
        model.sum(x[k % n], x[(k * 7 + 1) % n])


def native_calls_per_second(threads):
    # One counter per thread: "calls[0] += 1" shared by the threads loses
    # increments whenever the interpreter switches threads inside it.
    counts = {}

    def function(context):
        thread = threading.current_thread().ident
        counts[thread] = counts.get(thread, 0) + 1
        return 1.0

    with tarvek.Tarvek() as solver:
        solver.param.verbosity = 0
        model = solver.model
        x = [model.int(0, 10) for _ in range(3)]
        model.minimize(model.native_function(function)(x) + model.sum(x))
        model.close()
        solver.param.nb_threads = threads
        solver.create_phase().iteration_limit = NATIVE_ITERATIONS
        begin = time.time()
        solver.solve()
        elapsed = time.time() - begin
        calls = sum(counts.values())
        return calls, calls / elapsed


@contextlib.contextmanager
def silenced_stdout():
    """The black-box solver writes its progress to the process's standard
    output, which has no verbosity setting: it goes to os.devnull here."""
    sys.stdout.flush()
    saved = os.dup(1)
    sink = os.open(os.devnull, os.O_WRONLY)
    os.dup2(sink, 1)
    try:
        yield
    finally:
        os.dup2(saved, 1)
        os.close(sink)
        os.close(saved)


def blackbox_cost_per_evaluation(dimension, read_arguments):
    """Mean time between consecutive evaluations of the initial design (one
    evaluation per decision), so the hook's cost plus the optimiser's own
    per-point work, with a function that returns at once (or reads every
    argument through the context first)."""
    stamps = []

    def function(context):
        if read_arguments:
            for i in range(len(context)):
                context[i]
        stamps.append(time.time())
        return 0.0

    with tarvekblackbox.TarvekBlackBox() as solver:
        model = solver.get_model()
        decisions = [model.float(0, 1) for _ in range(dimension)]
        call = model.call()
        call.add_operand(model.create_native_function(function))
        for d in decisions:
            call.add_operand(d)
        model.add_objective(call, tarvekblackbox.QzBBObjectiveDirection.MINIMIZE)
        model.close()
        solver.get_param().set_evaluation_limit(dimension)
        with silenced_stdout():
            solver.solve()
    return (stamps[-1] - stamps[0]) / (len(stamps) - 1)


def main():
    print 'machine load (1, 5, 15 min): %.1f %.1f %.1f' % os.getloadavg()
    print '(a) expressions per second (%d built, target >= 100,000):' % EXPRESSIONS
    for name, build in [('operators (x + y)', with_operators), ('factories (sum(x, y))', with_factories)]:
        print '    %-24s %12.0f' % (name, expressions_per_second(build))
    print '(b) native-function calls per second (%d iterations; target >= 200,000 on 1 thread):' % NATIVE_ITERATIONS
    for threads in (1, 2, 4, 8):
        calls, rate = native_calls_per_second(threads)
        print '    %d thread(s): %12.0f  (%d calls)' % (threads, rate, calls)
    sys.stdout.flush()
    print '(c) black-box hook cost per evaluation:'
    for dimension in BLACKBOX_DIMENSIONS:
        for read in (False, True):
            cost = blackbox_cost_per_evaluation(dimension, read)
            label = 'reading the %d arguments' % dimension if read else 'returning at once'
            print '    %4d decisions, %-28s %8.2f us' % (dimension, label, cost * 1e6)


if __name__ == '__main__':
    main()
