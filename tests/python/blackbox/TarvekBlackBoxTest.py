"""The module tarvekblackbox: its namespace and error class, the model,
parameter and solution classes, and black-box solves that call a Python
function through QzBBNativeContext on the solve thread."""

import gc
import struct
import threading
import time
import types
import unittest
import weakref

import tarvek
import tarvekblackbox as bb
from tarvekblackbox import QzBBError, QzBBErrorCode, QzBBObjectiveDirection, QzBBOperator, QzBBState

DELETED = 'Cannot perform the asked operation on a deleted environment.'


def lcg(state):
    return (state * 1664525 + 1013904223) & 0xFFFFFFFF


def single(value):
    return struct.unpack('f', struct.pack('f', value))[0]


def initial_design(seed, decisions, count):
    """The first `count` points the optimiser evaluates, in the order of the
    call's operands: per point, each float decision draws a single-precision
    unit from the generator x * 1664525 + 1013904223, then each integer (or
    boolean) decision an offset (n * x) >> 32 below its number of values."""
    state = seed
    points = []
    for _ in range(count):
        values = {}
        for position, (kind, lo, hi) in enumerate(decisions):
            if kind == 'float':
                state = lcg(state)
                unit = single(((state * 2147483647) >> 32) / 2147483647.0)
                values[position] = lo + (hi - lo) * unit
        for position, (kind, lo, hi) in enumerate(decisions):
            if kind != 'float':
                state = lcg(state)
                values[position] = lo + (((hi - lo + 1) * state) >> 32)
        points.append([values[p] for p in range(len(decisions))])
    return points


class BlackBoxTestCase(unittest.TestCase):
    """A solver with a float in [-5, 10], an integer in [0, 15] and a boolean,
    whose call of `self.function` is minimised."""

    def setUp(self):
        self.solver = bb.TarvekBlackBox()
        self.model = self.solver.get_model()
        self.calls = []

    def tearDown(self):
        self.solver.delete()

    def function(self, context):
        self.calls.append([context.get(i) for i in range(context.count())])
        return sum(self.calls[-1])

    def build(self, function=None, limit=3, seed=12345):
        m = self.model
        self.decisions = [m.float(-5, 10), m.int(0, 15), m.bool()]
        f = m.create_native_function(function or self.function)
        self.call = m.call()
        for operand in [f] + self.decisions:
            self.call.add_operand(operand)
        m.add_objective(self.call, QzBBObjectiveDirection.MINIMIZE)
        m.close()
        param = self.solver.get_param()
        param.set_seed(seed)
        param.set_evaluation_limit(limit)
        return param


class ModuleTest(unittest.TestCase):
    def test_namespace(self):
        for name in ['QzBBNativeContext', 'QzBBModel', 'QzBBExpression', 'QzBBParam', 'QzBBSolution',
                     'TarvekBlackBox']:
            self.assertEqual(getattr(bb, name).__module__, 'tarvekblackbox')
        for name in ['_compat_bytes', '_check_enum']:
            self.assertIsInstance(getattr(bb, name), types.BuiltinFunctionType)
        for name in ['_is_string', '_bb_check_solver', '_bb_autocreate_expr', 'qzbb_python_exception_hook']:
            self.assertFalse(hasattr(bb, name), name)
        self.assertIsNot(bb.QzEnumMeta, tarvek.QzEnumMeta)
        self.assertIs(type(bb.QzBBState), bb.QzEnumMeta)
        self.assertTrue(issubclass(QzBBError, Exception))
        self.assertEqual(bb.__test__, {})

    def test_enumerations(self):
        cases = [
            (QzBBErrorCode, [(0, 'API'), (1, 'FILE'), (2, 'MODEL'), (3, 'CALLBACK'), (5, 'SOLVER'), (6, 'INTERNAL'),
                             (7, 'MODELER')]),
            (QzBBState, [(0, 'MODELING'), (1, 'RUNNING'), (2, 'PAUSED'), (3, 'STOPPED')]),
            (QzBBOperator, [(0, 'BOOL'), (1, 'INT'), (2, 'FLOAT'), (3, 'CONST'), (4, 'NATIVE_FUNCTION'),
                            (5, 'CALL')]),
            (QzBBObjectiveDirection, [(0, 'MINIMIZE'), (1, 'MAXIMIZE')]),
        ]
        for cls, members in cases:
            self.assertEqual([(m.value, m.name) for m in cls], members)
            for value, name in members:
                self.assertIs(cls[value], getattr(cls, name))
        self.assertRaisesRegexp(AttributeError, r'^Cannot reassign QzEnum members\.$', setattr, QzBBState,
                                'STOPPED', 0)

    def test_error_class(self):
        error = QzBBError(QzBBErrorCode.API, 'x', 'file', 'f', -1)
        self.assertEqual(str(error), 'ERROR [function f]: x')
        self.assertEqual(error.args, (QzBBErrorCode.API, 'x', 'file', 'f', -1))
        self.assertRaises(TypeError, QzBBError, 1, 2, 3, 4)

    def test_a_refused_flat_call(self):
        with bb.TarvekBlackBox() as solver:
            with self.assertRaises(QzBBError) as caught:
                solver.solve()
        error = caught.exception
        self.assertIs(error.error_code, QzBBErrorCode.API)
        self.assertEqual(error.file_name, u'src/api/bbentrypoint.cpp')
        self.assertEqual(error.function_name, u'tarvekblackbox::qzbb_solve')
        for text in (error.explanation, error.file_name, error.function_name):
            self.assertIsInstance(text, unicode)
        self.assertIn('Stopped', error.explanation)
        self.assertIsInstance(error.line_number, int)
        self.assertEqual(str(error), error.message)


class LifetimeTest(unittest.TestCase):
    def test_with_block_and_delete(self):
        with bb.TarvekBlackBox() as solver:
            self.assertIs(solver.get_state(), QzBBState.MODELING)
            model, param = solver.get_model(), solver.get_param()
            x = model.int(0, 3)
        self.assertIsNone(solver.delete())
        self.assertIsNone(solver.__exit__(ex_type=None, ex_value=None, traceback=None))
        for call, args in [(solver.get_model, ()), (solver.solve, ()), (solver.stop, ()), (solver.get_state, ()),
                           (model.bool, ()), (model.close, ()), (model.int, (0, 1)), (param.get_seed, ()),
                           (param.set_seed, (1,)), (x.is_int, ()), (x.add_operand, (1,)),
                           (bb.QzBBModel, (solver,)), (bb.QzBBExpression, (solver, 0))]:
            with self.assertRaises(QzBBError) as caught:
                call(*args)
            error = caught.exception
            self.assertEqual((error.error_code, error.explanation, error.file_name, error.line_number),
                             (QzBBErrorCode.API, DELETED, 'qzutils', -1))
        error = ValueError('inside')
        try:
            with bb.TarvekBlackBox():
                raise error
        except ValueError as caught:
            self.assertIs(caught, error)

    def test_constructors_refuse_anything_but_a_solver(self):
        for cls, args in [(bb.QzBBModel, ()), (bb.QzBBParam, ()), (bb.QzBBSolution, ()), (bb.QzBBExpression, (0,))]:
            for value, name in [(None, 'NoneType'), (3, 'int')]:
                with self.assertRaisesRegexp(TypeError, r"^Argument 'solver' has incorrect type \(expected "
                                                        r"tarvekblackbox\.TarvekBlackBox, got %s\)$" % name):
                    cls(value, *args)

    def test_a_solver_held_only_by_its_records_is_collected(self):
        deleted = []

        class Recording(bb.TarvekBlackBox):
            def delete(self):
                deleted.append(True)
                return bb.TarvekBlackBox.delete(self)

        solver = Recording()
        solver.get_model().create_native_function(lambda context: 0.0)
        alive = weakref.ref(solver)
        del solver
        gc.collect()
        self.assertIsNone(alive())
        self.assertEqual(deleted, [True])


class ModelTest(BlackBoxTestCase):
    def test_decisions_and_their_types(self):
        m = self.model
        integer, real, flag = m.int(0.7, 9.9), m.float(0, 1.5), m.bool()
        for e in (integer, real, flag):
            self.assertRaises(QzBBError, e.is_int)
        call = m.call()
        call.add_operand(m.create_native_function(len))
        for e in (integer, real, flag):
            call.add_operand(e)
        m.add_objective(expr=call, direction=QzBBObjectiveDirection.MAXIMIZE)
        self.assertFalse(m.is_closed())
        m.close()
        self.assertTrue(m.is_closed())
        self.assertEqual([(e.is_bool(), e.is_int(), e.is_double()) for e in (integer, real, flag)],
                         [(False, True, False), (False, False, True), (True, True, False)])
        self.assertIs(self.solver.get_state(), QzBBState.STOPPED)
        same = bb.QzBBExpression(self.solver, 0)
        self.assertNotEqual(same, bb.QzBBExpression(self.solver, 0))
        self.assertRaises(OverflowError, bb.QzBBExpression, self.solver, 2 ** 32)

    def test_refusals(self):
        m = self.model
        x = m.int(0, 9)
        self.assertRaisesRegexp(TypeError, r'^A number \(int, float\) or an QzBBExpression is expected but '
                                           r'5L was found\.$', x.add_operand, 5L)
        self.assertRaisesRegexp(TypeError, r"was found\.$", x.add_operand, 'a')
        self.assertRaisesRegexp(TypeError, '^An enum member of type QzBBObjectiveDirection is expected$',
                                m.add_objective, x, 0)
        self.assertRaisesRegexp(TypeError, '^an integer is required$', m.int, 0, 'a')
        m.create_native_function(len)
        with self.assertRaises(QzBBError) as caught:
            m.create_native_function(len)
        self.assertEqual(caught.exception.explanation, 'Only one native function is allowed')
        with bb.TarvekBlackBox() as other:
            foreign = other.get_model().bool()
            call = m.call()
            with self.assertRaises(QzBBError) as caught:
                call.add_operand(foreign)
            self.assertEqual(caught.exception.explanation,
                             'The given element does not belong to the same TarvekBlackBox instance')

    def test_parameters(self):
        param = self.solver.get_param()
        self.assertRaises(QzBBError, param.set_seed, 3)  # the model is still open
        self.build()
        param.set_time_limit(2.9)
        self.assertEqual(param.get_time_limit(), 2)
        param.set_evaluation_limit(7)
        self.assertEqual(param.get_evaluation_limit(), 7)
        # 2^32 would wrap to 0, and the solve would "succeed" with no evaluation.
        for limit in (2 ** 32, 2 ** 31, -2 ** 31 - 1):
            self.assertRaises(OverflowError, param.set_evaluation_limit, limit)
        self.assertEqual(param.get_evaluation_limit(), 7)
        self.assertRaises(QzBBError, param.set_evaluation_limit, -1)
        param.set_objective_bound(-100)
        self.assertEqual(param.get_seed(), 12345)


class SolveTest(BlackBoxTestCase):
    def test_a_design_only_solve_sees_the_exact_arguments(self):
        self.build(limit=3, seed=12345)
        self.solver.solve()
        expected = initial_design(12345, [('float', -5, 10), ('int', 0, 15), ('int', 0, 1)], 3)
        self.assertEqual(self.calls, expected)
        self.assertEqual([[type(v) for v in point] for point in self.calls], [[float, long, long]] * 3)
        best = min(self.calls, key=sum)
        solution = self.solver.get_solution()
        self.assertEqual([solution.get_value(d) for d in self.decisions], best)
        self.assertEqual(solution.get_value(self.call), sum(best))
        self.assertRaisesRegexp(TypeError, '^An QzBBExpression is expected but 3 was found$', solution.get_value, 3)
        self.assertIs(self.solver.get_state(), QzBBState.STOPPED)
        self.assertRaises(QzBBError, self.solver.solve)  # a model is solved once

    def test_the_context(self):
        contexts = []

        def function(context):
            contexts.append(context)
            self.assertEqual(len(context), context.count())
            self.assertEqual([context.is_double(i) for i in range(3)], [True, False, False])
            self.assertEqual([context.is_int(i) for i in range(3)], [False, True, True])
            self.assertIsInstance(context[0], float)
            self.assertEqual(context[1], context.get(1))
            self.assertRaises(QzBBError, context.get, 3)
            self.assertTrue(context == context)
            self.assertFalse(context == 3)
            self.assertEqual(hash(context), hash(context))
            return 1

        self.build(function)
        self.solver.solve()
        self.assertEqual(len(contexts), 3)
        self.assertEqual(len(set(map(id, contexts))), 3)
        self.assertRaises(QzBBError, contexts[0].count)  # its evaluation is over
        self.assertRaises(QzBBError, bb.QzBBNativeContext(1).count)

    def test_a_raising_function(self):
        def function(context):
            raise ValueError('black box')

        self.build(function)
        with self.assertRaises(QzBBError) as caught:
            self.solver.solve()
        self.assertIs(caught.exception.error_code, QzBBErrorCode.SOLVER)
        self.assertEqual(caught.exception.explanation, repr(ValueError('black box')))
        self.assertIsNone(self.solver.delete())
        self.assertIsNone(self.solver.delete())

    def test_a_function_returning_none(self):
        self.build(lambda context: None)
        with self.assertRaises(QzBBError) as caught:
            self.solver.solve()
        self.assertIs(caught.exception.error_code, QzBBErrorCode.SOLVER)
        self.assertEqual(caught.exception.explanation, repr(TypeError('a float is required')))

    def test_the_solver_cannot_be_deleted_or_read_during_its_solve(self):
        outcome = []

        def function(context):
            for attempt in (self.solver.delete, self.solver.get_solution):
                try:
                    attempt()
                    outcome.append('done')
                except QzBBError as error:
                    outcome.append(error.error_code)
            outcome.append(self.solver.get_state())
            return 0

        self.build(function, limit=1)
        self.solver.solve()
        # The initial design's three points are evaluated as one pass.
        self.assertEqual(outcome, [QzBBErrorCode.API, QzBBErrorCode.API, QzBBState.RUNNING] * 3)
        self.assertIs(self.solver.get_state(), QzBBState.STOPPED)
        self.assertEqual(self.solver.get_solution().get_value(self.call), 0.0)

    def test_stop_from_another_thread(self):
        evaluated = threading.Event()

        def function(context):
            evaluated.set()
            return context[0] ** 2 + context[1]

        def stopper():
            evaluated.wait(60)
            self.solver.stop()

        param = self.build(function, limit=1000)
        param.set_time_limit(600)
        thread = threading.Thread(target=stopper)
        thread.start()
        begin = time.time()
        self.solver.solve()
        thread.join()
        self.assertLess(time.time() - begin, 30)
        self.assertIs(self.solver.get_state(), QzBBState.STOPPED)
        self.solver.get_solution().get_value(self.decisions[0])


if __name__ == '__main__':
    unittest.main(verbosity=2)
