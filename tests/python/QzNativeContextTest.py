"""Native functions: Python callables evaluated by the solver's threads
through QzNativeContext, their failures carried back as CALLBACK errors, and
the solver's lifetime while they run."""

import threading
import time
import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode, QzState


class ContextTest(tarvektest.SolverTestCase):
    def test_arguments_by_type(self):
        seen = []

        def function(context):
            seen.append((context.count(), len(context),
                         [(context.is_bool(i), context.is_int(i), context.is_double(i)) for i in range(3)],
                         [context.get(i) for i in range(3)], context[1]))
            return 0

        model = self.model
        i, f, b = model.int(3, 3), model.float(0.5, 0.5), model.bool()
        call = model.call(model.create_native_function(function), i, f, b)
        model.minimize(call)
        self.solve(10)
        count, length, types, values, item = seen[-1]
        self.assertEqual((count, length), (3, 3))
        self.assertEqual(types, [(False, True, False), (False, False, True), (True, True, False)])
        self.assertEqual(values[:2], [3, 0.5])
        self.assertIn(values[2], (0, 1))
        self.assertEqual([type(v) for v in values], [long, float, long])
        self.assertEqual(item, 0.5)

    def test_every_evaluation_gets_a_fresh_context_that_expires(self):
        contexts = []
        errors = []

        def function(context):
            contexts.append(context)
            try:
                context[-1]
            except QzError as error:
                errors.append(error.error_code)
            self.assertTrue(context == context)
            self.assertFalse(context == 3)
            self.assertTrue(context != 3)
            self.assertEqual(hash(context), hash(context))
            return 1

        x = self.model.int(0, 3)
        self.model.minimize(self.model.native_function(function)(x))
        self.solve(50)
        self.assertGreater(len(contexts), 1)
        self.assertEqual(len(set(map(id, contexts))), len(contexts))
        self.assertEqual(set(errors), {QzErrorCode.API})
        # A context kept beyond its evaluation reads nothing.
        for call in (contexts[0].count, lambda: contexts[0].get(0), lambda: len(contexts[0])):
            with self.assertRaises(QzError) as caught:
                call()
            self.assertIs(caught.exception.error_code, QzErrorCode.API)
            self.assertEqual(caught.exception.function_name, '_check_context')

    def test_a_context_built_from_python_reads_nothing(self):
        context = tarvek.QzNativeContext(1, key=2)
        for call in (context.count, lambda: context.is_int(0), lambda: context[0]):
            self.assertRaises(QzError, call)

    def test_results_and_failures(self):
        cases = [
            (lambda context: 2, None),
            (lambda context: 2.5, None),
            (lambda context: None, repr(TypeError('a float is required'))),
            (lambda context: 'text', repr(TypeError('a float is required'))),
        ]
        for function, failure in cases:
            with tarvek.Tarvek() as solver:
                solver.param.verbosity = 0
                model = solver.model
                x = model.int(0, 3)
                call = model.native_function(function)(x)
                model.minimize(call)
                model.close()
                solver.create_phase().iteration_limit = 20
                if failure is None:
                    solver.solve()
                    self.assertEqual(call.value, float(function(None)))
                    continue
                with self.assertRaises(QzError) as caught:
                    solver.solve()
                self.assertIs(caught.exception.error_code, QzErrorCode.CALLBACK)
                self.assertEqual(caught.exception.explanation, failure)

    def test_a_failure_outside_a_solve_yields_zero(self):
        x = self.model.int(0, 3)
        call = self.model.native_function(lambda context: 1 / 0)(x)
        self.model.minimize(call)
        self.model.close()
        self.assertEqual(call.value, 0.0)
        self.assertEqual(self.solver.get_state(), QzState.STOPPED)


class ThreadTest(tarvektest.SolverTestCase):
    def build(self, function):
        xs = [self.model.int(0, 10) for _ in range(3)]
        self.objective = self.model.native_function(function)(xs)
        self.model.minimize(self.objective)
        self.model.close()

    def test_four_threads_and_a_function_returning_none(self):
        threads = set()

        def function(context):
            threads.add(threading.current_thread().ident)
            if len(threads) < 3:
                return 1.0
            return None

        self.build(function)
        with self.assertRaises(QzError) as caught:
            self.solve(10 ** 9, threads=4)
        self.assertIs(caught.exception.error_code, QzErrorCode.CALLBACK)
        self.assertEqual(caught.exception.explanation, repr(TypeError('a float is required')))
        self.assertGreaterEqual(len(threads), 3)

    def test_four_threads_evaluate_the_function(self):
        calls = [0]
        threads = set()

        def function(context):
            calls[0] += 1
            threads.add(threading.current_thread().ident)
            return context[0] + 2.0 * context[1] - context[2]

        self.build(function)
        self.solve(20000, threads=4)
        self.assertGreater(len(threads), 2)
        self.assertEqual(self.solver.solution.status, tarvek.QzSolutionStatus.FEASIBLE)
        self.assertGreaterEqual(calls[0], 20000)

    def test_eight_threads_with_callbacks_and_a_python_thread_running(self):
        # The search threads keep the interpreter lock across their batches of
        # calls: the solve must still reach the optimum enumerated here, the
        # callbacks between rounds must get the lock, and so must a Python
        # thread of the host while the solve runs.
        target = (3, 5, 7)

        def cost(values):
            return float(sum((v - t) ** 2 for v, t in zip(values, target)) + (values[0] % 2))

        best = min(cost((a, b, c)) for a in range(11) for b in range(11) for c in range(11))
        calls = [0]
        wrong = []

        def function(context):
            calls[0] += 1
            values = [context[i] for i in range(3)]
            value = cost(values)
            if [context[i] for i in range(3)] != values:
                wrong.append(values)
            return value

        counted = [0]
        done = threading.Event()

        def counter():
            while not done.is_set():
                counted[0] += 1
                time.sleep(0.001)

        thread = threading.Thread(target=counter)
        self.build(function)
        ticks = []
        self.solver.add_callback(tarvek.QzCallbackType.ITERATION_TICKED, lambda solver, kind: ticks.append(kind))
        self.solver.param.set_iteration_between_ticks(2000)
        thread.start()
        try:
            self.solve(40000, threads=8, seed=3)
        finally:
            done.set()
            thread.join()
        self.assertEqual(wrong, [])
        self.assertGreaterEqual(calls[0], 40000)
        self.assertGreater(len(ticks), 0)
        self.assertGreater(counted[0], 0)
        self.assertEqual(self.objective.value, best)

    def test_a_solve_inside_a_native_function_of_a_search_thread(self):
        # The outer search thread keeps the interpreter lock across its
        # calls; the inner solve's threads must still get it.
        main = threading.current_thread()
        started = []
        inner_values = []

        def inner_function(context):
            return float(abs(context[0] - 4))

        def function(context):
            if threading.current_thread() is not main and not started:
                started.append(True)
                with tarvek.Tarvek() as inner:
                    inner.param.verbosity = 0
                    y = inner.model.int(0, 9)
                    call = inner.model.native_function(inner_function)([y])
                    inner.model.minimize(call)
                    inner.model.close()
                    inner.param.nb_threads = 2
                    inner.create_phase().iteration_limit = 2000
                    inner.solve()
                    inner_values.append(call.value)
            return context[0] + context[1] + context[2]

        self.build(function)
        self.solve(5000, threads=4)
        self.assertEqual(inner_values, [0.0])
        self.assertEqual(self.objective.value, 0)

    def test_a_native_function_waiting_for_another_threads_call(self):
        # The first call waits (the interpreter lock released) until a call on
        # another search thread sets the event: the thread keeping the lock
        # for its batch must not keep the others out meanwhile.
        main = threading.current_thread().ident
        first = []
        answered = threading.Event()
        waited = []

        def function(context):
            me = threading.current_thread().ident
            if me == main:
                pass  # the solving thread's evaluations before the search
            elif not first:
                first.append(me)
                waited.append(answered.wait(60))
            elif me != first[0]:
                answered.set()
            return context[0] + context[1] + context[2]

        self.build(function)
        self.solve(3000, threads=4)
        self.assertEqual(waited, [True])

    def test_stop_from_another_thread_during_evaluation(self):
        started = threading.Event()

        def function(context):
            started.set()
            return context[0] + context[1] + context[2]

        def stopper():
            started.wait(30)
            time.sleep(0.2)
            self.solver.stop()

        self.build(function)
        self.solver.param.nb_threads = 2
        self.solver.create_phase().time_limit = 120
        thread = threading.Thread(target=stopper)
        thread.start()
        begin = time.time()
        self.solver.solve()
        elapsed = time.time() - begin
        thread.join()
        self.assertLess(elapsed, 5)
        self.assertIs(self.solver.get_state(), QzState.STOPPED)

    def test_delete_is_refused_while_the_solve_runs(self):
        main = threading.current_thread()
        evaluating = threading.Event()
        tried = threading.Event()
        outcome = []

        def attempt():
            try:
                self.solver.delete()
                return 'deleted'
            except QzError as error:
                return error.error_code

        solving = [True]

        def function(context):
            if threading.current_thread() is main and solving[0]:
                # The solving thread evaluates the starting solution before
                # the search starts: the solve is under way, the state reads
                # RUNNING. (Reading the status afterwards may evaluate the
                # function again, outside the solve: no delete is tried there.)
                outcome.append(('solving thread', self.solver.get_state(), attempt()))
            elif not evaluating.is_set():
                evaluating.set()
                tried.wait(30)
            return context[0]

        def deleter():
            evaluating.wait(30)
            outcome.append(('other thread', self.solver.get_state(), attempt()))
            tried.set()

        self.build(function)
        thread = threading.Thread(target=deleter)
        thread.start()
        self.solve(1000)
        solving[0] = False
        thread.join()
        self.assertIn(('solving thread', QzState.RUNNING, QzErrorCode.API), outcome)
        self.assertIn(('other thread', QzState.RUNNING, QzErrorCode.API), outcome)
        self.assertEqual(self.solver.solution.status, tarvek.QzSolutionStatus.FEASIBLE)


if __name__ == '__main__':
    tarvektest.main()
