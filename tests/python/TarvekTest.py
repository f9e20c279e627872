"""The class Tarvek: the lifetime of its flat solver, deletion (refused while
it solves), comparison, environments, and callbacks run as Python callables
on the solving thread."""

import gc
import os
import shutil
import signal
import sys
import tempfile
import threading
import unittest
import weakref

import tarvek
import tarvektest
from tarvek import QzCallbackType, QzError, QzErrorCode, QzState

DELETED = 'Cannot perform the asked operation on a deleted environment.'


def small_model(solver):
    """x + y <= 10 over two integers in [0, 10], maximising x + 2y; open."""
    solver.param.verbosity = 0
    model = solver.model
    x = model.int(0, 10)
    y = model.int(0, 10)
    model.constraint(x + y <= 10)
    model.maximize(x + 2 * y)
    return x, y


class LifetimeTest(unittest.TestCase):
    def assertDeleted(self, call, *args):
        with self.assertRaises(QzError) as caught:
            call(*args)
        error = caught.exception
        self.assertIs(error.error_code, QzErrorCode.API)
        self.assertEqual(error.explanation, DELETED)
        self.assertEqual((error.file_name, error.function_name, error.line_number), ('qzutils', '_check_solver', -1))

    def test_with_block(self):
        with tarvek.Tarvek() as solver:
            self.assertIs(solver.get_state(), QzState.MODELING)
        self.assertDeleted(solver.get_state)
        self.assertDeleted(str, solver)
        error = ValueError('inside')
        try:
            with tarvek.Tarvek() as solver:
                raise error
        except ValueError as caught:
            self.assertIs(caught, error)
        self.assertDeleted(solver.get_model)

    def test_delete_twice_and_deallocate(self):
        solver = tarvek.Tarvek()
        self.assertIsNone(solver.delete())
        self.assertIsNone(solver.delete())
        self.assertIsNone(solver.__exit__(None, None, None))
        self.assertIsNone(solver.__exit__(ex_type=None, ex_value=None, traceback=None))
        self.assertEqual(hash(solver), 0)
        del solver
        gc.collect()

    def test_the_deleted_environment_error_on_every_class(self):
        solver = tarvek.Tarvek()
        x, y = small_model(solver)
        model = solver.model
        items = model.list(3)
        model.close()
        collection = items.value
        param = solver.param
        phase = solver.create_phase()
        statistics = solver.statistics
        solution = solver.solution
        inconsistency = tarvek.QzInconsistency(solver)
        solver.delete()
        for call, args in [
            (solver.get_model, ()), (solver.solve, ()), (solver.stop, ()), (solver.create_phase, ()),
            (solver.add_callback, (QzCallbackType.DISPLAY, len)), (solver.remove_callback, (QzCallbackType.DISPLAY, len)),
            (solver.save_environment, ('x.qzm',)), (getattr, (solver, 'phases')),
            (model.close, ()), (getattr, (model, 'nb_expressions')), (str, (model,)), (model.div, (x, y)),
            (model.sum, ()), (model.array, ()), (model.at, (x, 0)), (model.create_expression, (tarvek.QzOperator.SUM,)),
            (x.get_nb_operands, ()), (x.get_index, ()), (lambda: x + 1, ()), (lambda: -x, ()), (lambda: x[0], ()),
            (lambda: x(1), ()), (str, (x,)),
            (collection.count, ()), (len, (collection,)), (str, (collection,)),
            (getattr, (param, 'seed')), (param.set_seed, (3,)), (param.get_advanced_param, ('x',)),
            (phase.get_time_limit, ()), (str, (phase,)), (statistics.get_nb_iterations, ()), (str, (statistics,)),
            (solution.get_value, (x,)), (solution.get_status, ()),
            (inconsistency.get_nb_causes, ()), (len, (inconsistency,)),
        ]:
            self.assertDeleted(call, *args)
        # Comparison and hash never reach the flat interface.
        self.assertEqual(model, model)
        hash(x)
        for cls, args in [(tarvek.QzModel, (solver,)), (tarvek.QzParam, (solver,)), (tarvek.QzSolution, (solver,)),
                          (tarvek.QzExpression, (solver, 0)), (tarvek.QzPhase, (solver, 0)),
                          (tarvek.QzStatistics, (solver, -1)), (tarvek.QzCollection, (solver, 0))]:
            self.assertDeleted(cls, *args)

    def test_a_solver_held_only_by_its_callback_records_is_collected(self):
        deleted = []

        class Recording(tarvek.Tarvek):
            def delete(self):
                deleted.append(True)
                return tarvek.Tarvek.delete(self)

            def on_event(self, solver, type):
                pass

        solver = Recording()
        solver.add_callback(QzCallbackType.DISPLAY, solver.on_event)
        solver.model.create_native_function(lambda context: 0.0)
        alive = weakref.ref(solver)
        del solver
        gc.collect()
        self.assertIsNone(alive())
        self.assertEqual(deleted, [True])

    def test_constructor_arguments_are_ignored(self):
        with tarvek.Tarvek(1, 2, key=3) as solver:
            self.assertIs(solver.state, QzState.MODELING)


class SolverTest(unittest.TestCase):
    def setUp(self):
        self.solver = tarvek.Tarvek()
        self.x, self.y = small_model(self.solver)

    def tearDown(self):
        self.solver.delete()

    def test_comparison_and_hash(self):
        other = tarvek.Tarvek()
        try:
            self.assertTrue(self.solver == self.solver)
            self.assertFalse(self.solver != self.solver)
            self.assertTrue(self.solver != other)
            self.assertFalse(self.solver == 3)
            self.assertTrue(self.solver != 3)
            self.assertNotEqual(hash(self.solver), hash(other))
        finally:
            other.delete()

    def test_views_are_new_objects(self):
        first = self.solver.get_model()
        self.assertIsNot(first, self.solver.model)
        self.assertEqual(first, self.solver.model)
        self.assertIsInstance(self.solver.param, tarvek.QzParam)

    def test_phases_and_statistics(self):
        self.solver.model.close()
        self.assertEqual(str(self.solver.phases), 'collection of <QzPhase> containing 0 item(s)')
        self.assertEqual(self.solver.create_phase(), tarvek.QzPhase(self.solver, 0))
        self.assertEqual(self.solver.create_phase(), self.solver.get_phase(1))
        self.assertEqual(self.solver.nb_phases, 2)
        self.assertEqual(len(self.solver.phases), 2)
        self.assertEqual(self.solver.statistics, tarvek.QzStatistics(self.solver, -1))

    def test_texts_are_unicode(self):
        self.solver.model.close()
        self.assertIsInstance(str(self.solver).decode('ascii'), unicode)
        self.assertIsInstance(self.solver.__str__(), unicode)
        self.assertIn(u'int', self.solver.__str__())
        self.solver.create_phase().iteration_limit = 100
        self.solver.solve()
        self.assertIsInstance(self.solver.get_info(), unicode)
        self.assertEqual(self.solver.info, self.solver.get_info())

    def test_environment_round_trip_with_a_unicode_name(self):
        self.solver.model.close()
        folder = tempfile.mkdtemp()
        try:
            name = os.path.join(folder, u'mod\xe8le.qzm')
            self.assertRaises(TypeError, self.solver.save_environment, 3)
            self.solver.save_environment(name)
            self.assertTrue(os.path.exists(name.encode('utf-8')))
            with tarvek.Tarvek() as loaded:
                loaded.param.verbosity = 0
                loaded.load_environment(name.encode('utf-8'))
                self.assertEqual(loaded.model.nb_expressions, self.solver.model.nb_expressions)
                self.assertTrue(loaded.model.is_closed())
            with tarvek.Tarvek() as refused:
                self.assertRaises(QzError, refused.load_environment, os.path.join(folder, 'missing.qzm'))
        finally:
            shutil.rmtree(folder)

    def test_compute_inconsistency(self):
        model = self.solver.model
        model.constraint(self.x >= 8)
        model.constraint(self.y >= 8)
        model.close()
        core = self.solver.compute_inconsistency()
        self.assertIsInstance(core, tarvek.QzInconsistency)
        self.assertGreater(len(core), 0)


class CallbackTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        x = self.model.int(0, 10)
        self.model.maximize(x)

    def test_callbacks_see_the_solver_itself_paused(self):
        seen = []

        def callback(solver, type):
            seen.append((solver, type, solver.get_state(), solver.solution.status))
            return 'ignored'

        self.solver.add_callback(QzCallbackType.PHASE_STARTED, callback)
        self.solver.add_callback(type=QzCallbackType.PHASE_ENDED, func=callback)
        self.solve(1000)
        self.assertEqual([(s is self.solver, t, state) for s, t, state, _ in seen],
                         [(True, QzCallbackType.PHASE_STARTED, QzState.PAUSED),
                          (True, QzCallbackType.PHASE_ENDED, QzState.PAUSED)])

    def test_add_and_remove(self):
        self.assertRaises(TypeError, self.solver.add_callback, 2, len)
        self.solver.add_callback(QzCallbackType.DISPLAY, 'not callable')  # fails only when called
        self.assertIsNone(self.solver.remove_callback(QzCallbackType.PHASE_ENDED, len))
        self.solver.add_callback(QzCallbackType.PHASE_ENDED, len)
        self.assertIs(self.solver.remove_callback(QzCallbackType.PHASE_ENDED, len), True)
        self.assertIs(self.solver.remove_callback(QzCallbackType.PHASE_ENDED, len), False)
        self.assertIsNone(self.solver.remove_callback(3, len))
        # A bound method equal to the registered one finds it.
        holder = []
        self.solver.add_callback(QzCallbackType.PHASE_STARTED, holder.append)
        self.assertIs(self.solver.remove_callback(QzCallbackType.PHASE_STARTED, holder.append), True)
        self.solve(100)
        self.assertEqual(holder, [])

    def test_a_raising_callback_ends_the_solve_with_its_repr(self):
        seen = []

        def failing(solver, type):
            raise ValueError('x')

        def observer(solver, type):
            seen.append(sys.exc_info())

        self.solver.add_callback(QzCallbackType.PHASE_STARTED, failing)
        self.solver.add_callback(QzCallbackType.PHASE_STARTED, observer)
        self.solver.add_callback(QzCallbackType.PHASE_ENDED, observer)
        sys.exc_clear()
        with self.assertRaises(QzError) as caught:
            self.solve(10 ** 9)
        error = caught.exception
        self.assertIs(error.error_code, QzErrorCode.CALLBACK)
        self.assertEqual(error.explanation, repr(ValueError('x')))
        self.assertEqual(error.function_name, 'tarvek::qz_solve')
        # The second callback of the event ran with no exception being handled.
        self.assertEqual(seen, [(None, None, None)])
        self.assertIs(self.solver.get_state(), QzState.STOPPED)

    def test_an_interrupt_signal_ends_the_solve_at_the_next_callback(self):
        def interrupt(solver, type):
            os.kill(os.getpid(), signal.SIGINT)

        self.solver.add_callback(QzCallbackType.PHASE_STARTED, interrupt)
        with self.assertRaises(QzError) as caught:
            self.solve(10 ** 9)
        self.assertIs(caught.exception.error_code, QzErrorCode.CALLBACK)
        self.assertEqual(caught.exception.explanation, 'KeyboardInterrupt()')

    def test_delete_is_refused_while_the_solver_solves(self):
        refusals = []

        def try_delete(solver, type):
            for attempt in (solver.delete, lambda: solver.__exit__(None, None, None)):
                try:
                    attempt()
                except QzError as error:
                    refusals.append((error.error_code, error.explanation))

        self.solver.add_callback(QzCallbackType.PHASE_STARTED, try_delete)
        self.solve(1000)
        self.assertEqual(refusals, [(QzErrorCode.API, 'This method is only allowed in states Modeling or Stopped '
                                     '(the model must not be closed or the solver must be stopped).')] * 2)
        self.assertIs(self.solver.get_state(), QzState.STOPPED)
        self.assertEqual(self.solver.solution.status, tarvek.QzSolutionStatus.OPTIMAL)


if __name__ == '__main__':
    tarvektest.main()
