"""QzPhase and QzStatistics: phases configured and their statistics read
through the flat interface."""

import threading
import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode


class PhaseTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.x = self.model.int(0, 10)
        self.model.maximize(self.x)
        self.model.minimize(self.x * 2)
        self.model.close()

    def test_settings(self):
        phase = self.solver.create_phase()
        phase.time_limit = 30
        self.assertEqual(phase.get_time_limit(), 30)
        phase.set_iteration_limit(2 ** 40)
        self.assertEqual(phase.iteration_limit, 2 ** 40)
        self.assertIsInstance(phase.iteration_limit, long)
        phase.optimized_objective = 1
        self.assertEqual(phase.get_optimized_objective(), 1)
        phase.enabled = 0
        self.assertIs(phase.is_enabled(), False)
        phase.set_enabled([1])
        self.assertIs(phase.enabled, True)
        self.assertIsInstance(phase.__str__(), unicode)
        with self.assertRaises(QzError) as caught:
            phase.time_limit = -1
        self.assertIs(caught.exception.error_code, QzErrorCode.API)
        self.assertIn('timeLimit must be positive.', caught.exception.explanation)

        class Untestable(object):
            def __nonzero__(self):
                raise ValueError('truth')

        self.assertRaises(ValueError, phase.set_enabled, Untestable())
        self.assertIs(phase.enabled, True)
        self.assertRaises(NotImplementedError, delattr, phase, 'time_limit')
        self.assertRaises(AttributeError, setattr, phase, 'statistics', None)
        self.assertRaises(OverflowError, phase.set_time_limit, 2 ** 32)

    def test_construction_and_identity(self):
        first = self.solver.create_phase()
        self.solver.create_phase()
        self.assertEqual(tarvek.QzPhase(solver=self.solver, phaseId=0), first)
        self.assertEqual(hash(tarvek.QzPhase(self.solver, 0)), hash(first))
        self.assertNotEqual(tarvek.QzPhase(self.solver, 1), first)
        self.assertEqual(tarvek.QzPhase(self.solver, 1.7), tarvek.QzPhase(self.solver, 1))
        with self.assertRaises(QzError) as caught:
            tarvek.QzPhase(self.solver, 2)
        self.assertEqual(caught.exception.explanation,
                         'phaseIndex with index 2 does not exist. Only indices from 0 to 1 are currently allowed.')
        self.assertRaisesRegexp(TypeError, '^an integer is required$', tarvek.QzPhase, None, 'a')
        self.assertRaisesRegexp(TypeError, "^Argument 'solver' has incorrect type", tarvek.QzPhase, None, 0)
        statistics = first.get_statistics()
        self.assertEqual(statistics, tarvek.QzStatistics(self.solver, 0))
        self.assertEqual(hash(statistics), hash(tarvek.QzStatistics(self.solver, 0)))
        self.assertNotEqual(statistics, first)
        self.assertNotEqual(statistics, self.solver.statistics)

    def test_statistics(self):
        phase = self.solver.create_phase()
        phase.iteration_limit = 5000
        whole = self.solver.get_statistics()
        self.assertRaisesRegexp(QzError, 'This method cannot be called if the solver has not been started at least '
                                         'once.', whole.get_info)
        self.assertIsInstance(whole.__str__(), unicode)
        self.solver.solve()
        self.assertEqual(whole.nb_iterations, 5000)
        self.assertIsInstance(whole.get_nb_iterations(), long)
        self.assertEqual(phase.statistics.get_nb_iterations(), 5000)
        self.assertEqual(whole.nb_moves, whole.nb_accepted_moves + whole.nb_rejected_moves)
        self.assertIsInstance(whole.percent_accepted_moves, float)
        self.assertIsInstance(whole.running_time, int)
        self.assertIn('mov = ', whole.info)
        unknown = tarvek.QzStatistics(self.solver, 3)  # accepted; the first read fails
        with self.assertRaises(QzError) as caught:
            unknown.get_nb_moves()
        self.assertIs(caught.exception.error_code, QzErrorCode.API)


class RunningTest(tarvektest.SolverTestCase):
    def test_views_are_refused_while_the_solve_runs(self):
        main = threading.current_thread()
        outcome = []

        def function(context):
            # On a search thread the solver reads RUNNING.
            if threading.current_thread() is not main and not outcome:
                for view in (lambda: tarvek.QzPhase(self.solver, 0), lambda: tarvek.QzStatistics(self.solver, -1),
                             lambda: tarvek.QzExpression(self.solver, 0), self.solver.get_solution):
                    try:
                        view()
                        outcome.append('built')
                    except QzError as error:
                        outcome.append(error.error_code)
            return context[0]

        x = self.model.int(0, 10)
        self.model.minimize(self.model.native_function(function)(x))
        self.solve(100)
        self.assertEqual(outcome, [QzErrorCode.API] * 4)


if __name__ == '__main__':
    tarvektest.main()
