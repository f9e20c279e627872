"""QzParam: the solver-level parameters, objective bounds, the log file and
the advanced parameters by name."""

import os
import shutil
import sys
import tempfile
import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode


class ParamTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.param = self.solver.param

    def test_construction_comparison_and_hash(self):
        self.assertEqual(tarvek.QzParam(solver=self.solver), self.param)
        self.assertEqual(hash(tarvek.QzParam(self.solver)), hash(self.param))
        self.assertFalse(self.param == 3)
        self.assertTrue(self.param != 3)
        with tarvek.Tarvek() as other:
            self.assertNotEqual(other.param, self.param)
        self.assertRaisesRegexp(TypeError, r"^Argument 'solver' has incorrect type \(expected tarvek\.Tarvek, "
                                           r"got int\)$", tarvek.QzParam, 3)

    def test_solver_parameters(self):
        self.model.maximize(self.model.int(0, 3))
        self.model.close()
        self.param.seed = 7
        self.assertEqual(self.param.get_seed(), 7)
        self.param.set_seed(7.9)
        self.assertEqual(self.param.seed, 7)
        for name, value in [('nb_threads', 3), ('annealing_level', 4), ('verbosity', 0),
                            ('time_between_displays', 5)]:
            setattr(self.param, name, value)
            self.assertEqual(getattr(self.param, 'get_' + name)(), value)
            self.assertIsInstance(getattr(self.param, name), int)
        self.param.set_time_between_ticks(9)
        self.assertEqual(self.param.get_time_between_ticks(), 9)
        self.param.set_iteration_between_ticks(2 ** 40)
        self.assertEqual(self.param.get_iteration_between_ticks(), 2 ** 40)
        self.assertIsInstance(self.param.get_iteration_between_ticks(), long)
        self.assertRaises(OverflowError, self.param.set_seed, 2 ** 31)
        self.assertRaisesRegexp(TypeError, '^an integer is required$', self.param.set_seed, 'a')
        with self.assertRaises(QzError) as caught:
            self.param.set_seed(-1)
        self.assertIs(caught.exception.error_code, QzErrorCode.API)
        self.assertIsInstance(self.param.__str__(), unicode)
        self.assertRaises(NotImplementedError, delattr, self.param, 'seed')

    def test_objective_bounds(self):
        integer = self.model.int(0, 10)
        real = self.model.float(0, 10)
        self.model.maximize(integer)
        self.model.minimize(real)
        self.model.close()
        self.param.set_objective_bound(0, 5)
        self.assertEqual(self.param.get_objective_bound(0), 5)
        self.assertIsInstance(self.param.get_objective_bound(0), long)
        self.param.set_objective_bound(1, 5)
        self.assertEqual(self.param.get_objective_bound(1), 5.0)
        self.assertIsInstance(self.param.get_objective_bound(1), float)
        self.param.set_objective_bound(0, True)
        self.assertEqual(self.param.get_objective_bound(0), 1)
        self.param.set_objective_bound(pos=1, value=2.5)
        self.assertEqual(self.param.get_objective_bound(1), 2.5)
        # A float goes to the double setter, which an integer objective refuses.
        self.assertRaises(QzError, self.param.set_objective_bound, 0, 2.5)
        # A value of any other type is refused, not ignored.
        self.assertRaisesRegexp(TypeError, r'^A number \(int, float\) is expected but 7L was found$',
                                self.param.set_objective_bound, 0, 7L)
        self.assertEqual(self.param.get_objective_bound(0), 1)

    def test_log_file(self):
        folder = tempfile.mkdtemp()
        try:
            name = os.path.join(folder, 'run.log')
            self.param.log_file = name
            self.assertEqual(self.param.get_log_file(), name)
            self.assertIsInstance(self.param.log_file, unicode)
            self.assertRaises(TypeError, self.param.set_log_file, 3)
            self.assertRaises(TypeError, self.param.set_log_file, name + '\0.txt')
            self.param.log_file = ''
        finally:
            shutil.rmtree(folder)

    def test_advanced_parameters(self):
        self.assertRaises(KeyError, self.param.get_advanced_param, 'targetingLevel')  # its default
        self.assertRaises(KeyError, self.param.get_advanced_param, 'unknownParameter')
        self.param.set_advanced_param('targetingLevel', 7)
        self.assertEqual(self.param.get_advanced_param('targetingLevel'), 7)
        self.assertIsInstance(self.param.get_advanced_param('targetingLevel'), int)
        self.param.set_advanced_param(key=u'dumpFile', value=u'mod\xe8le.qzm')
        self.assertEqual(self.param.get_advanced_param('dumpFile'), u'mod\xc3\xa8le.qzm')
        advanced = self.param.advanced_params
        self.assertEqual(str(advanced), 'collection of <AdvancedParameter>')
        self.assertEqual(advanced['targetingLevel'], 7)
        self.assertEqual(advanced.targetingLevel, 7)
        advanced.restartingLevel = 4
        self.assertEqual(self.param.get_advanced_param('restartingLevel'), 4)
        advanced['restartingLevel'] = 3  # back to its default
        self.assertRaises(KeyError, lambda: advanced.restartingLevel)
        self.assertRaises(TypeError, self.param.set_advanced_param, 'targetingLevel', None)
        with self.assertRaises(QzError) as caught:
            self.param.set_advanced_param('targetingLevel', 'text')
        self.assertEqual(caught.exception.explanation, "Incompatible advanced parameter type. "
                         "(advanced parameter 'targetingLevel' is a 32-bit integer)")

    def test_the_reader_that_does_not_apply_leaves_nothing_pending(self):
        self.param.set_advanced_param('targetingLevel', 7)
        self.param.set_advanced_param('dumpFile', 'other.qzm')
        sys.exc_clear()
        self.assertEqual(self.param.get_advanced_param('targetingLevel'), 7)
        self.assertEqual(self.param.get_advanced_param('dumpFile'), u'other.qzm')
        self.assertEqual(sys.exc_info(), (None, None, None))
        self.assertEqual(self.param.get_verbosity(), 0)
        self.assertEqual(self.model.nb_expressions, 0)


if __name__ == '__main__':
    tarvektest.main()
