"""QzModel: its construction and comparison, constants, objectives and
constraints, user and native functions, the container views, and one factory
per operator, whose operand lists are read back with get_operand."""

import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode, QzObjectiveDirection, QzOperator

OPERAND_ERROR = r'^A number \(int, float\) or an QzExpression is expected but %s was found\.$'


class ConstructionTest(tarvektest.SolverTestCase):
    def test_solver_argument(self):
        self.assertEqual(tarvek.QzModel(self.solver), self.model)
        self.assertEqual(tarvek.QzModel(solver=self.solver), self.model)
        for value, name in [(None, 'NoneType'), (3, 'int'), (object(), 'object')]:
            with self.assertRaisesRegexp(TypeError, r"^Argument 'solver' has incorrect type "
                                                    r"\(expected tarvek\.Tarvek, got %s\)$" % name):
                tarvek.QzModel(value)
        self.assertRaisesRegexp(TypeError, r'^__cinit__\(\) takes exactly 1 positional argument \(0 given\)$',
                                tarvek.QzModel)
        self.assertRaisesRegexp(TypeError, r'^__cinit__\(\) takes exactly 1 positional argument \(2 given\)$',
                                tarvek.QzModel, self.solver, 1)

    def test_comparison_and_hash(self):
        other = tarvek.Tarvek()
        try:
            self.assertTrue(self.model == self.solver.get_model())
            self.assertEqual(hash(self.model), hash(self.solver.get_model()))
            self.assertTrue(self.model != other.model)
            self.assertFalse(self.model == 3)
            self.assertTrue(self.model != 3)
            self.assertIn(self.model < other.model, (True, False))  # the interpreter's own ordering
        finally:
            other.delete()

    def test_text(self):
        self.model.int(0, 3)
        self.assertIsInstance(self.model.__str__(), unicode)
        self.assertIn(u'int', self.model.__str__())


class ConstantTest(tarvektest.SolverTestCase):
    def test_numbers(self):
        one = self.model.create_constant(True)
        self.assertIs(one.operator, QzOperator.CONST)
        self.assertEqual(one.index, self.model.create_constant(1).index)
        self.assertEqual(self.model.create_constant(2.5).index, self.model.create_constant(2.5).index)
        self.assertNotEqual(self.model.create_constant(2.5).index, one.index)
        for value in [5L, '5', None]:
            with self.assertRaisesRegexp(TypeError, r'^An integer or a double is expected but %s was found$'
                                         % repr(value)):
                self.model.create_constant(value)
        for value in [float('nan'), float('inf')]:
            with self.assertRaises(QzError) as caught:
                self.model.create_constant(value)
            self.assertIs(caught.exception.error_code, QzErrorCode.MODEL)

    def test_objectives(self):
        x = self.model.int(0, 4)
        expressions = self.model.nb_expressions
        self.assertRaisesRegexp(TypeError, '^An enum member of type QzObjectiveDirection is expected$',
                                self.model.add_objective, 3, 0)
        self.assertEqual(self.model.nb_expressions, expressions)  # no constant made for 3
        self.model.minimize(3)
        self.assertEqual(self.model.get_objective(0).index, self.constant(3))
        self.model.add_objective(expr=x, direction=QzObjectiveDirection.MAXIMIZE)
        self.assertIs(self.model.get_objective_direction(1), QzObjectiveDirection.MAXIMIZE)
        self.assertEqual(list(self.model.objective_directions),
                         [QzObjectiveDirection.MINIMIZE, QzObjectiveDirection.MAXIMIZE])
        self.model.remove_objective(0)
        self.assertEqual(self.model.nb_objectives, 1)
        self.assertTrue(x.is_objective())

    def test_constraints(self):
        x = self.model.int(0, 4)
        first, second, third = x >= 1, x <= 3, x != 2
        for c in (first, second, third):
            self.model.add_constraint(c)
        constraints = self.model.constraints
        self.assertEqual(len(constraints), 3)
        self.model.remove_constraint(0)
        self.assertEqual([c.index for c in constraints], [second.index, third.index])
        self.model.remove_constraint(third)
        self.assertEqual([c.index for c in self.model.constraints], [second.index])
        self.assertRaisesRegexp(TypeError, r"^An QzExpression or an integer is expected but 'c' was found\.$",
                                self.model.remove_constraint, 'c')
        self.model.constraint(first)
        self.assertEqual(len(constraints), 2)
        self.assertEqual(str(constraints), 'collection of <QzExpression> containing 2 item(s)')

    def test_expressions_by_name_and_index(self):
        x = self.model.int(0, 4)
        x.name = 'x'
        self.assertEqual(self.model.get_expression('x').index, x.index)
        self.assertEqual(self.model.get_expression(u'x').index, x.index)
        self.assertEqual(self.model.get_expression(0).index, 0)
        with self.assertRaises(QzError) as caught:
            self.model.get_expression('y')
        self.assertEqual(caught.exception.explanation, "No operator found with name 'y'.")
        self.assertEqual(len(self.model.expressions), self.model.get_nb_expressions())
        self.assertEqual([d.index for d in self.model.decisions], [x.index])
        self.assertEqual(self.model.nb_decisions, 1)
        self.assertEqual(self.model.nb_operands, 2)

    def test_another_solvers_expression(self):
        with tarvek.Tarvek() as other:
            foreign = other.model.int(0, 1)
            for call in (self.model.add_constraint, self.model.minimize, self.model.remove_constraint,
                         self.model.sum):
                with self.assertRaises(QzError) as caught:
                    call(foreign)
                self.assertEqual(caught.exception.explanation,
                                 'The given element does not belong to the same Tarvek instance')


class FunctionTest(tarvektest.SolverTestCase):
    def test_user_function(self):
        def body(a, b=2, *rest, **named):
            return a + b

        f = self.model.function(body)
        self.assertIs(f.operator, QzOperator.FUNCTION)
        arguments = [f.get_operand(i) for i in range(2)]
        self.assertEqual([a.operator for a in arguments], [QzOperator.ARGUMENT] * 2)
        total = f.get_operand(2)
        self.assertIs(total.operator, QzOperator.SUM)
        self.assertEqual(self.operands(total), [a.index for a in arguments])
        self.assertEqual(f.nb_operands, 3)
        constant = self.model.create_function(lambda: 7)
        self.assertEqual(self.operands(constant), [self.constant(7)])
        for value in (len, 'f', tarvek.Tarvek):
            self.assertRaisesRegexp(TypeError, r'^A function is expected but .* was found$',
                                    self.model.create_function, value)

    def test_a_raising_body_propagates(self):
        error = ValueError('body')

        def body(a):
            raise error

        try:
            self.model.function(body)
        except ValueError as caught:
            self.assertIs(caught, error)
        else:
            self.fail('no error')

    def test_native_function(self):
        f = self.model.create_native_function(5)  # refused only when evaluated
        self.assertIs(f.operator, QzOperator.NATIVE_FUNCTION)
        self.assertIs(self.model.native_function(len).operator, QzOperator.NATIVE_FUNCTION)


class FactoryTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.x = self.model.int(0, 9)
        self.y = self.model.int(0, 9)
        self.z = self.model.bool()

    def test_every_factory_builds_its_operator_with_its_operands(self):
        m, x, y, z = self.model, self.x, self.y, self.z
        c = self.constant
        a = m.array([1, 2, 3])
        grid = m.array([[1, 2], [3, 4]])
        first, second = m.list(4), m.list(4)
        f = m.function(lambda i, j: i + j)
        cases = [
            (m.bool, (), QzOperator.BOOL, []),
            (m.int, (0, 10), QzOperator.INT, [c(0), c(10)]),
            (m.float, (0, 1.5), QzOperator.FLOAT, [c(0), c(1.5)]),
            (m.sum, (), QzOperator.SUM, []),
            (m.sum, (x, [y, (z, 1)], 2.0), QzOperator.SUM, [x.index, y.index, z.index, c(1), c(2.0)]),
            (m.prod, (x, y), QzOperator.PROD, [x.index, y.index]),
            (m.max, ([x, y],), QzOperator.MAX, [x.index, y.index]),
            (m.min, (x,), QzOperator.MIN, [x.index]),
            (m.sub, (x, 3), QzOperator.SUB, [x.index, c(3)]),
            (m.eq, (x, True), QzOperator.EQ, [x.index, c(1)]),
            (m.neq, (x, y), QzOperator.NEQ, [x.index, y.index]),
            (m.geq, (x, y), QzOperator.GEQ, [x.index, y.index]),
            (m.leq, (x, y), QzOperator.LEQ, [x.index, y.index]),
            (m.gt, (x, y), QzOperator.GT, [x.index, y.index]),
            (m.lt, (x, y), QzOperator.LT, [x.index, y.index]),
            (m.iif, (z, x, y), QzOperator.IIF, [z.index, x.index, y.index]),
            (m.xor, (z, z), QzOperator.XOR, [z.index, z.index]),
            (m.or_, (z,), QzOperator.OR, [z.index]),
            (m.and_, ([z, z],), QzOperator.AND, [z.index, z.index]),
            (m.not_, (z,), QzOperator.NOT, [z.index]),
            (m.abs, (x,), QzOperator.ABS, [x.index]),
            (m.dist, (x, y), QzOperator.DIST, [x.index, y.index]),
            (m.div, (x, 2), QzOperator.DIV, [x.index, c(2)]),
            (m.mod, (x, 2), QzOperator.MOD, [x.index, c(2)]),
            (m.scalar, (a, a), QzOperator.SCALAR, [a.index, a.index]),
            (m.ceil, (x,), QzOperator.CEIL, [x.index]),
            (m.floor, (x,), QzOperator.FLOOR, [x.index]),
            (m.round, (x,), QzOperator.ROUND, [x.index]),
            (m.sqrt, (x,), QzOperator.SQRT, [x.index]),
            (m.log, (x,), QzOperator.LOG, [x.index]),
            (m.exp, (x,), QzOperator.EXP, [x.index]),
            (m.pow, (x, 2), QzOperator.POW, [x.index, c(2)]),
            (m.cos, (x,), QzOperator.COS, [x.index]),
            (m.sin, (x,), QzOperator.SIN, [x.index]),
            (m.tan, (x,), QzOperator.TAN, [x.index]),
            (m.piecewise, (a, a, x), QzOperator.PIECEWISE, [a.index, a.index, x.index]),
            (m.list, (4,), QzOperator.LIST, [c(4)]),
            (m.count, (first,), QzOperator.COUNT, [first.index]),
            (m.index, (first, x), QzOperator.INDEXOF, [first.index, x.index]),
            (m.partition, (first, second), QzOperator.PARTITION, [first.index, second.index]),
            (m.disjoint, ([first, second],), QzOperator.DISJOINT, [first.index, second.index]),
            (m.call, (f, [x, y]), QzOperator.CALL, [f.index, x.index, y.index]),
            (m.range, (0, 5), QzOperator.RANGE, [c(0), c(5)]),
            (m.at, (a, x), QzOperator.AT, [a.index, x.index]),
            (m.at, (grid, x, y), QzOperator.AT, [grid.index, x.index, y.index]),
            (m.at, (grid, [x, y]), QzOperator.AT, [grid.index, x.index, y.index]),
            (m.create_expression, (QzOperator.SUM, x, y), QzOperator.SUM, [x.index, y.index]),
            (m.create_expression, (QzOperator.ARGUMENT,), QzOperator.ARGUMENT, []),
        ]
        for factory, args, operator, operands in cases:
            before = self.model.nb_expressions
            expr = factory(*args)
            self.assertIsInstance(expr, tarvek.QzExpression)
            self.assertIs(expr.operator, operator, factory.__name__)
            self.assertEqual(self.operands(expr), operands, factory.__name__)
            self.assertGreaterEqual(expr.index, before)

    def test_keywords(self):
        diff = self.model.sub(arg1=self.x, arg2=self.y)
        self.assertEqual(self.operands(diff), [self.x.index, self.y.index])
        choice = self.model.iif(self.z, arg3=self.y, arg2=self.x)
        self.assertEqual(self.operands(choice), [self.z.index, self.x.index, self.y.index])
        cases = [
            (self.model.sum, (self.x,), {'key': 1}, r"^sum\(\) got an unexpected keyword argument 'key'$"),
            (self.model.sub, (self.x,), {}, r'^sub\(\) takes exactly 2 positional arguments \(1 given\)$'),
            (self.model.sub, (self.x, self.y, self.z), {}, r'^sub\(\) takes exactly 2 positional arguments \(3 given\)$'),
            (self.model.sub, (self.x,), {'arg1': self.y, 'arg2': 1},
             r"^sub\(\) got multiple values for keyword argument 'arg1'$"),
            (self.model.sub, (self.x,), {'arg2': 1, 'other': 2},
             r"^sub\(\) got an unexpected keyword argument 'other'$"),
            (self.model.at, (), {}, r'^at\(\) takes at least 1 positional argument \(0 given\)$'),
            (self.model.array, (1, 2, 3), {}, r'^array\(\) takes at most 2 positional arguments \(3 given\)$'),
            (self.model.create_expression, (), {},
             r'^create_expression\(\) takes at least 1 positional argument \(0 given\)$'),
            (self.model.create_expression, (3,), {}, r'^An enum member of type QzOperator is expected$'),
            (self.model.add_objective, (self.x,), {},
             r'^add_objective\(\) takes exactly 2 positional arguments \(1 given\)$'),
        ]
        for factory, args, kwds, message in cases:
            before = self.model.nb_expressions
            self.assertRaisesRegexp(TypeError, message, factory, *args, **kwds)
            self.assertEqual(self.model.nb_expressions, before, message)
        self.assertRaises(TypeError, self.model.bool, 1)
        self.assertRaises(TypeError, self.model.abs)

    def test_a_refused_operand_leaves_no_partial_expression(self):
        cases = [
            (self.model.sum, (self.x, 'a'), TypeError, OPERAND_ERROR % "'a'"),
            (self.model.sub, (self.x, [self.y]), TypeError, OPERAND_ERROR % r'\[.*\]'),
            (self.model.prod, (self.x, 10L), TypeError, OPERAND_ERROR % '10L'),
            (self.model.iif, (self.z, self.x, None), TypeError, OPERAND_ERROR % 'None'),
        ]
        for factory, args, error, message in cases:
            before = self.model.nb_expressions
            self.assertRaisesRegexp(error, message, factory, *args)
            self.assertEqual(self.model.nb_expressions, before, factory.__name__)
        with self.assertRaises(QzError) as caught:
            self.model.create_expression(QzOperator.CONST)
        self.assertEqual(caught.exception.explanation,
                         "Cannot create constants with this method. Use 'createConstant' instead.")

    def test_a_refused_builder_leaves_a_model_that_closes_and_solves(self):
        m, x, y, z = self.model, self.x, self.y, self.z
        cases = [
            (m.int, (5, 1), QzError, r'Int boundaries are inconsistent \(5 > 1\)\.'),
            (m.float, (2, 1), QzError, r'Float boundaries are inconsistent \(2 > 1\)\.'),
            (m.int, ('a', 3), TypeError, OPERAND_ERROR % "'a'"),
            (m.at, (x,), TypeError, r'^at\(\) takes at least 2 operands \(1 given\)$'),
            (m.float, (0, x), QzError, r'Float boundaries must be constant'),
            (m.xor, (x, 1), QzError, r'Operand 0 of expression #\d+ \(type = xor\) must be'),
            (m.list, (0,), QzError, r'List range must be strictly positive\.'),
            (m.at, ([1, 2], x), QzError, r'Operand 0 of expression #\d+ \(type = at\) must be'),
        ]
        for factory, args, error, message in cases:
            before = self.model.nb_expressions
            self.assertRaisesRegexp(error, message, factory, *args)
            # Nothing but the constants of numbers was left behind.
            for index in range(before, self.model.nb_expressions):
                self.assertIs(tarvek.QzExpression(self.solver, index).operator, QzOperator.CONST,
                              '%s%r' % (factory.__name__, args))
        m.add_constraint(m.geq(m.sum(x, y), 3))
        m.add_objective(m.sum(x, m.prod(2, y)), QzObjectiveDirection.MINIMIZE)
        self.solve(20000)
        self.assertEqual(x.value, 3)
        self.assertEqual(y.value, 0)

    def test_arrays(self):
        empty = self.model.array()
        self.assertIs(empty.operator, QzOperator.ARRAY)
        self.assertEqual(self.operands(empty), [])
        table = self.model.array([[1, 2], [3, 4]])
        rows = [table.get_operand(i) for i in range(2)]
        self.assertEqual([r.operator for r in rows], [QzOperator.ARRAY] * 2)
        self.assertEqual([self.operands(r) for r in rows], [[self.constant(1), self.constant(2)],
                                                             [self.constant(3), self.constant(4)]])
        mixed = self.model.array([self.x, (self.y, self.z)])
        self.assertEqual(mixed.get_operand(0).index, self.x.index)
        self.assertEqual(self.operands(mixed.get_operand(1)), [self.y.index, self.z.index])
        r = self.model.range(0, 3)
        f = self.model.function(lambda i: i * 2)
        mapped = self.model.array(r, f)
        self.assertEqual(self.operands(mapped), [r.index, f.index])
        self.assertEqual(self.operands(self.model.array(ops=[1], opFunc=f)), [self.constant(1), f.index])
        before = self.model.nb_expressions
        self.assertRaises(TypeError, self.model.array, self.x)
        self.assertEqual(self.operands(tarvek.QzExpression(self.solver, before)), [])

    def test_deleted_solver(self):
        self.solver.delete()
        for factory, args in [(self.model.div, (1, 2)), (self.model.bool, ()), (self.model.abs, (1,)),
                              (self.model.sum, ())]:
            self.assertRaises(QzError, factory, *args)


if __name__ == '__main__':
    tarvektest.main()
