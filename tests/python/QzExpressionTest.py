"""QzExpression: construction and hash, the methods over the flat interface,
values and names, and the Python operators whose operand lists are read back
with get_operand."""

from __future__ import division  # a / b reaches __truediv__ here; classic division is checked by eval

import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode, QzOperator

OPERAND_ERROR = r'^A number \(int, float\) or an QzExpression is expected but %s was found\.$'


class ExpressionTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.x = self.model.int(0, 9)
        self.y = self.model.int(0, 9)

    def test_construction_and_hash(self):
        same = tarvek.QzExpression(self.solver, self.x.index)
        self.assertEqual(same.index, self.x.index)
        self.assertEqual(hash(same), hash(self.x))
        self.assertEqual(tarvek.QzExpression(solver=self.solver, exprId=1.9).index, 1)
        with self.assertRaises(QzError) as caught:
            tarvek.QzExpression(self.solver, self.model.nb_expressions)
        self.assertIs(caught.exception.error_code, QzErrorCode.API)
        self.assertEqual(caught.exception.explanation, 'exprIndex with index 4 does not exist. '
                                                       'Only indices from 0 to 3 are currently allowed.')
        self.assertRaisesRegexp(TypeError, r'^an integer is required$', tarvek.QzExpression, self.solver, 'a')
        self.assertRaises(OverflowError, tarvek.QzExpression, self.solver, 2 ** 31)
        self.assertRaisesRegexp(TypeError, r"^Argument 'solver' has incorrect type \(expected tarvek\.Tarvek, "
                                           r"got NoneType\)$", tarvek.QzExpression, None, 0)
        self.assertRaisesRegexp(TypeError, r'^__cinit__\(\) takes exactly 2 positional arguments \(1 given\)$',
                                tarvek.QzExpression, self.solver)
        self.assertRaisesRegexp(TypeError, r"^__cinit__\(\) got an unexpected keyword argument 'index'$",
                                tarvek.QzExpression, self.solver, 0, index=0)
        self.assertTrue(self.x)  # no truth value of its own

    def test_queries_before_and_after_the_close(self):
        self.assertTrue(self.x.is_decision())
        self.assertIs(self.x.get_operator(), QzOperator.INT)
        self.assertRaises(QzError, self.x.is_int)
        self.assertRaises(QzError, self.x.get_value)
        self.assertIsNone(self.x.get_name())
        self.assertFalse(self.x.is_named())
        self.model.maximize(self.x)
        self.model.close()
        self.assertEqual((self.x.is_int(), self.x.is_double(), self.x.is_bool(), self.x.is_array()),
                         (True, False, False, False))
        self.assertTrue(self.x.is_objective())
        self.assertIsInstance(self.x.info, unicode)
        self.assertEqual(str(self.x), 'expression #%d (type = int)' % self.x.index)

    def test_names(self):
        self.x.set_name(u'caf\xe9')
        self.assertTrue(self.x.is_named())
        self.assertEqual(self.x.get_name(), u'caf\xc3\xa9')  # the Latin-1 reading of the UTF-8 bytes
        self.y.name = 'y'
        self.assertEqual(self.y.name, u'y')
        self.assertEqual(str(self.y), 'expression #%d (type = int, name = y)' % self.y.index)
        self.assertRaises(TypeError, self.y.set_name, 3)
        self.assertRaises(NotImplementedError, delattr, self.y, 'name')
        self.assertRaises(NotImplementedError, delattr, self.y, 'value')
        self.assertRaises(AttributeError, setattr, self.y, 'operator', QzOperator.SUM)

    def test_operands(self):
        total = self.model.sum(self.x)
        total.add_operand(True)
        total.add_operands([2.5, (self.y,)])
        self.assertEqual(self.operands(total), [self.x.index, self.constant(1), self.constant(2.5), self.y.index])
        self.assertEqual(total.get_operand(1.9).index, self.constant(1))
        self.assertRaisesRegexp(TypeError, '^an integer is required$', total.get_operand, 'a')
        operands = total.operands
        self.assertEqual(len(operands), total.get_nb_operands())
        self.assertEqual(operands[0].index, total.get_operand(0).index)
        self.assertRaises(QzError, lambda: operands[-1])
        operands[0] = 7
        self.assertEqual(total.get_operand(0).index, self.constant(7))
        total.set_operand(expr=self.y, pos=1)
        self.assertEqual(total.get_operand(1).index, self.y.index)
        expressions = self.model.nb_expressions
        self.assertRaises(QzError, total.set_operand, 9, 4.25)
        self.assertEqual(self.model.nb_expressions, expressions + 1)  # the constant stays
        self.assertRaisesRegexp(TypeError, OPERAND_ERROR % "'a'", total.add_operand, 'a')
        self.assertRaisesRegexp(TypeError, OPERAND_ERROR % '10L', total.add_operand, 10L)

    def test_values(self):
        flag = self.model.bool()
        real = self.model.float(0, 1)
        items = self.model.list(3)
        self.model.maximize(self.x)
        self.model.close()
        flag.value = True
        real.set_value(0.25)
        self.x.value = 4
        self.assertEqual((flag.get_value(), real.get_value(), self.x.value), (1, 0.25, 4))
        self.assertEqual([type(v) for v in (flag.value, real.value, self.x.value)], [long, float, long])
        collection = items.value
        self.assertIsInstance(collection, tarvek.QzCollection)
        collection.add(2)
        self.assertEqual(list(items.get_value()), [2])
        with self.assertRaisesRegexp(TypeError, r'^A number \(int, float\) is expected but 10L was found$'):
            self.x.set_value(10L)
        self.assertRaises(QzError, self.x.set_value, 12)  # beyond the bounds
        self.assertEqual(self.x.value, 4)

    def test_an_expression_without_value(self):
        table = self.model.array([1, 2])
        self.model.maximize(self.x)
        self.model.close()
        self.assertRaisesRegexp(TypeError, "^This expression doesn't have any value$", table.get_value)

    def test_an_expression_is_not_iterable(self):
        # Iterating would index 0, 1, 2, ... and build AT expressions without end.
        table = self.model.array([1, 2, 3])
        self.assertFalse(hasattr(table, '__iter__'))
        expressions = self.model.nb_expressions
        # iter() first: with a sequence item slot it would return an iterator
        # that the attempts below would never exhaust.
        self.assertRaises(TypeError, iter, table)
        for attempt in (lambda: list(table), lambda: tuple(table), lambda: 1 in table,
                        lambda: [e for e in table], lambda: max(*table)):
            self.assertRaises(TypeError, attempt)
        self.assertEqual(self.model.nb_expressions, expressions)
        # Still one operand for the operand helpers.
        self.assertEqual(self.operands(self.model.at(table, 0)), [table.index, self.constant(0)])


class OperatorTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.x = self.model.int(0, 9)
        self.y = self.model.int(0, 9)
        self.b = self.model.bool()

    def check(self, expr, operator, operands):
        self.assertIsInstance(expr, tarvek.QzExpression)
        self.assertIs(expr.operator, operator)
        self.assertEqual(self.operands(expr), operands)

    def test_the_operator_table(self):
        x, y, b, c = self.x, self.y, self.b, self.constant
        cases = [
            (lambda: x + y, QzOperator.SUM, [x.index, y.index]),
            (lambda: 2 + x, QzOperator.SUM, [c(2), x.index]),
            (lambda: x - 3, QzOperator.SUB, [x.index, c(3)]),
            (lambda: 3 - x, QzOperator.SUB, [c(3), x.index]),
            (lambda: x * 2.5, QzOperator.PROD, [x.index, c(2.5)]),
            (lambda: x / y, QzOperator.DIV, [x.index, y.index]),
            (lambda: eval('x / 2', {}, {'x': x}), QzOperator.DIV, [x.index, c(2)]),
            (lambda: x % 4, QzOperator.MOD, [x.index, c(4)]),
            (lambda: x ** 2, QzOperator.POW, [x.index, c(2)]),
            (lambda: pow(x, 2, 1), QzOperator.POW, [x.index, c(2)]),
            (lambda: 2 ** x, QzOperator.POW, [c(2), x.index]),
            (lambda: -x, QzOperator.SUB, [c(0), x.index]),
            (lambda: abs(x), QzOperator.ABS, [x.index]),
            (lambda: ~b, QzOperator.NOT, [b.index]),
            (lambda: b & True, QzOperator.AND, [b.index, c(1)]),
            (lambda: b | b, QzOperator.OR, [b.index, b.index]),
            (lambda: b ^ b, QzOperator.XOR, [b.index, b.index]),
            (lambda: x < y, QzOperator.LT, [x.index, y.index]),
            (lambda: x <= 3, QzOperator.LEQ, [x.index, c(3)]),
            (lambda: x == y, QzOperator.EQ, [x.index, y.index]),
            (lambda: x != y, QzOperator.NEQ, [x.index, y.index]),
            (lambda: x > y, QzOperator.GT, [x.index, y.index]),
            (lambda: x >= y, QzOperator.GEQ, [x.index, y.index]),
            (lambda: 3 < x, QzOperator.GT, [x.index, c(3)]),
            (lambda: 3 == x, QzOperator.EQ, [x.index, c(3)]),
        ]
        for build, operator, operands in cases:
            self.check(build(), operator, operands)
        self.assertIs(+x, x)

    def test_composed_forms(self):
        x, y = self.x, self.y
        floor = x // y
        self.assertIs(floor.operator, QzOperator.FLOOR)
        self.check(floor.get_operand(0), QzOperator.DIV, [x.index, y.index])
        nested = x + y + 1
        self.check(nested.get_operand(0), QzOperator.SUM, [x.index, y.index])
        self.assertRaisesRegexp(ValueError, '^Modulo on pow is not supported$', pow, x, 2, 3)
        table = self.model.array([self.model.array([1, 2]), self.model.array([3, 4])])
        self.check(table[x], QzOperator.AT, [table.index, x.index])
        # An AT reads every dimension at once: a chained index is refused,
        # and the error says how to write it.
        grid = self.model.array([[1, 2], [3, 4]])
        with self.assertRaises(QzError) as caught:
            grid[x][y]
        self.assertIn('must be array or collection', caught.exception.explanation)
        self.assertIn('model.at(a, i, j) for a[i][j]', caught.exception.explanation)
        self.assertIn('model.at(a, i, j) for a[i][j]', str(caught.exception))
        self.check(self.model.at(grid, x, y), QzOperator.AT, [grid.index, x.index, y.index])
        f = self.model.function(lambda i, j: i * j)
        self.check(f(x, [y, 2]), QzOperator.CALL, [f.index, x.index, y.index, self.constant(2)])
        self.assertRaisesRegexp(TypeError, r"^__call__\(\) got an unexpected keyword argument 'key'$",
                                lambda: f(x, key=1))

    def test_in_place_forms(self):
        x, y, b = self.x, self.y, self.b
        s = x + y
        alias = s
        expressions = self.model.nb_expressions
        s += b
        self.assertIs(s, alias)
        self.assertEqual(self.model.nb_expressions, expressions)
        self.assertEqual(self.operands(alias), [x.index, y.index, b.index])
        p = x * y
        p *= 2
        self.assertEqual(self.operands(p), [x.index, y.index, self.constant(2)])
        d = s
        d -= y
        self.assertIsNot(d, s)
        self.check(d, QzOperator.SUB, [s.index, y.index])
        decision = x
        decision += 1
        self.check(decision, QzOperator.SUM, [x.index, self.constant(1)])
        self.assertIs(x.operator, QzOperator.INT)
        flags = b & b
        flags &= b
        flags |= b
        self.check(flags, QzOperator.OR, [flags.get_operand(0).index, b.index])
        self.assertEqual(len(self.operands(flags.get_operand(0))), 3)

    def test_refused_operands_leave_no_partial_expression(self):
        x = self.x
        table = self.model.array([1, 2, 3])
        for build, shown in [(lambda: x + 'a', "'a'"), (lambda: x + 10L, '10L'), (lambda: x == None, 'None'),
                             (lambda: table[1:3], r'slice\(1, 3, None\)'), (lambda: table[(1, 2)], r'\(1, 2\)')]:
            before = self.model.nb_expressions
            self.assertRaisesRegexp(TypeError, OPERAND_ERROR % shown, build)
            self.assertEqual(self.model.nb_expressions, before, shown)

    def test_a_subclass_object_is_no_operand(self):
        class Sub(tarvek.QzExpression):
            pass

        s = Sub(self.solver, self.x.index)
        before = self.model.nb_expressions
        self.assertRaisesRegexp(TypeError, OPERAND_ERROR % '<.*Sub object at .*>', lambda: s + 1)
        self.assertEqual(self.model.nb_expressions, before)

    def test_another_solvers_expression(self):
        with tarvek.Tarvek() as other:
            foreign = other.model.int(0, 1)
            with self.assertRaises(QzError) as caught:
                self.x + foreign
            self.assertEqual(caught.exception.explanation,
                             'The given element does not belong to the same Tarvek instance')

    def test_equal_views_build_an_equality_in_a_dictionary(self):
        same = tarvek.QzExpression(self.solver, self.x.index)
        table = {self.x: 'x'}
        self.assertEqual(table[same], 'x')  # == built an EQ expression, which is true
        self.model.maximize(self.x)
        self.model.close()
        with self.assertRaises(QzError):
            table[same]


if __name__ == '__main__':
    tarvektest.main()
