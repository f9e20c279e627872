"""QzSolution, QzCollection and QzInconsistency: knapsacks built with
operators and solved, read through the solution, the expressions and the
collection of a list decision, against optima the tests compute by dynamic
programming; the collection view itself; the inconsistency core."""

import unittest

import tarvek
import tarvektest
from tarvek import QzCallbackType, QzError, QzErrorCode, QzSolutionStatus

WEIGHTS = [12, 7, 11, 8, 9, 6, 14, 5, 10, 13, 4, 9, 15, 3]
VALUES = [24, 13, 23, 15, 16, 11, 28, 8, 19, 25, 6, 17, 27, 5]
CAPACITY = 50


def best_knapsack_value():
    """The optimum by dynamic programming over the capacities."""
    best = [0] * (CAPACITY + 1)
    for weight, value in zip(WEIGHTS, VALUES):
        for capacity in range(CAPACITY, weight - 1, -1):
            best[capacity] = max(best[capacity], best[capacity - weight] + value)
    return best[CAPACITY]


class KnapsackTest(tarvektest.SolverTestCase):
    def test_knapsack_of_booleans_built_with_operators(self):
        chosen = [self.model.bool() for _ in WEIGHTS]
        weight = self.model.sum()
        for w, x in zip(WEIGHTS, chosen):
            weight += w * x
        value = sum(v * x for v, x in zip(VALUES, chosen))
        self.model.constraint(weight <= CAPACITY)
        self.model.maximize(value)
        self.solve(100000, seed=3)
        solution = self.solver.solution
        picked = [solution.get_value(x) for x in chosen]
        self.assertEqual(picked, [x.value for x in chosen])
        self.assertTrue(set(picked) <= {0, 1})
        self.assertLessEqual(sum(w * p for w, p in zip(WEIGHTS, picked)), CAPACITY)
        total = sum(v * p for v, p in zip(VALUES, picked))
        self.assertEqual(solution.get_value(value), total)
        self.assertEqual(value.value, total)
        self.assertGreaterEqual(total, 0.98 * best_knapsack_value())
        self.assertIn(solution.status, (QzSolutionStatus.FEASIBLE, QzSolutionStatus.OPTIMAL))
        self.assertFalse(solution.is_violated(self.model.get_constraint(0)))

    def test_knapsack_of_a_list_read_through_its_collection(self):
        items = self.model.list(len(WEIGHTS))
        weights = self.model.array(WEIGHTS)
        values = self.model.array(VALUES)
        length = self.model.range(0, self.model.count(items))
        weight = self.model.sum(length, self.model.function(lambda i: weights[items[i]]))
        value = self.model.sum(length, self.model.function(lambda i: values[items[i]]))
        self.model.constraint(weight <= CAPACITY)
        self.model.maximize(value)
        self.solve(200000, seed=0)
        collection = items.value
        chosen = list(collection)
        self.assertEqual(len(collection), len(chosen))
        self.assertEqual(len(set(chosen)), len(chosen))
        self.assertEqual([collection[i] for i in range(len(chosen))], chosen)
        self.assertEqual(collection, self.solver.solution.get_value(items))
        self.assertLessEqual(sum(WEIGHTS[i] for i in chosen), CAPACITY)
        self.assertEqual(value.value, sum(VALUES[i] for i in chosen))
        # The list moves reach 97 to 100 over seeds; the optimum is 100.
        self.assertGreaterEqual(value.value, 0.95 * best_knapsack_value())


class SolutionTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.flag = self.model.bool()
        self.real = self.model.float(0, 1)
        self.integer = self.model.int(0, 9)
        self.items = self.model.list(4)
        self.model.maximize(self.integer + self.real)
        self.model.close()
        self.solution = self.solver.solution

    def test_values(self):
        self.solution.set_value(self.flag, True)
        self.solution.set_value(expr=self.integer, value=6)
        self.solution.set_value(self.real, 0.5)
        self.assertEqual([self.solution.get_value(e) for e in (self.flag, self.integer, self.real)], [1, 6, 0.5])
        self.assertEqual([type(self.solution.get_value(e)) for e in (self.flag, self.integer, self.real)],
                         [long, long, float])
        self.assertEqual(self.solution.get_value(self.items), self.items.value)
        self.assertFalse(self.solution.is_undefined(self.integer))
        self.assertRaisesRegexp(TypeError, '^An QzExpression is expected but 3 was found$',
                                self.solution.get_value, 3)
        self.assertRaisesRegexp(TypeError, r'^A number \(int, float\) is expected but 6L was found$',
                                self.solution.set_value, self.integer, 6L)
        self.assertRaises(QzError, self.solution.set_value, self.integer, 2.5)  # a double on an integer
        self.assertEqual(self.integer.value, 6)
        with tarvek.Tarvek() as other:
            foreign = other.model.int(0, 9)
            self.assertRaisesRegexp(QzError, 'does not belong to the same Tarvek instance',
                                    self.solution.set_value, foreign, 1)

    def test_clear_and_identity(self):
        self.integer.value = 8
        self.solution.clear()
        self.assertEqual(self.integer.value, 0)
        self.assertEqual(self.model.nb_decisions, 4)
        self.assertEqual(self.solution, tarvek.QzSolution(self.solver))
        self.assertEqual(hash(self.solution), hash(tarvek.QzSolution(solver=self.solver)))
        self.assertNotEqual(self.solution, tarvek.QzInconsistency(self.solver))
        self.assertIs(self.solution.status, self.solution.get_status())
        with tarvek.Tarvek() as open_model:
            self.assertRaises(QzError, tarvek.QzSolution, open_model)


class CollectionTest(tarvektest.SolverTestCase):
    def setUp(self):
        tarvektest.SolverTestCase.setUp(self)
        self.items = self.model.list(6)
        self.model.maximize(self.model.count(self.items))
        self.model.close()
        self.collection = self.items.value
        self.collection.clear()
        for value in (3, 0, 2):
            self.collection.add(value)

    def test_sequence(self):
        c = self.collection
        self.assertEqual(list(c), [3, 0, 2])
        self.assertEqual((len(c), c.count(), c[1], c.get(2)), (3, 3, 0, 2))
        self.assertTrue(2 in c)
        self.assertFalse(5 in c)
        self.assertRaises(QzError, lambda: c[-1])
        self.assertRaises(QzError, c.get, 3)
        self.assertRaisesRegexp(TypeError, '^an integer is required$', lambda: c[0:2])
        c.add(5)
        self.assertEqual(c.count(), 4)
        self.assertIn('5', c.__str__())
        self.assertIsInstance(c.__str__(), unicode)
        self.assertRaises(QzError, c.add, 9)  # not an element of the list's range
        c.clear()
        self.assertFalse(c)
        self.assertEqual(list(c), [])

    def test_iteration_follows_the_collection(self):
        seen = []
        for value in self.collection:
            seen.append(value)
            if len(seen) == 1:
                self.collection.add(4)
        self.assertEqual(seen, [3, 0, 2, 4])

    def test_identity(self):
        other = self.items.get_value()
        self.assertEqual(self.collection, other)
        self.assertFalse(self.collection != other)
        self.assertEqual(hash(self.collection), hash(other))
        self.assertIn(other, {self.collection})
        self.assertNotEqual(self.collection, [3, 0, 2])
        self.assertFalse(self.collection == 3)
        self.assertIn(self.collection < other, (True, False))
        self.assertEqual(tarvek.QzCollection(self.solver, self.items.index), self.collection)

    def test_in_a_callback_the_collection_reads_but_does_not_change(self):
        outcome = []

        def callback(solver, type):
            view = self.items.value
            outcome.append(view.count() >= 0)
            try:
                view.add(1)
            except QzError as error:
                outcome.append(error.error_code)

        self.solver.add_callback(QzCallbackType.PHASE_STARTED, callback)
        self.solve(100)
        self.assertEqual(outcome, [True, QzErrorCode.API])


class InconsistencyTest(tarvektest.SolverTestCase):
    def test_core(self):
        x = self.model.int(0, 10)
        at_least, at_most = x >= 5, x <= 3
        self.model.constraint(at_least)
        self.model.constraint(at_most)
        self.model.constraint(x != 7)
        self.model.minimize(x)
        self.model.close()
        core = self.solver.compute_inconsistency()
        self.assertEqual(len(core), core.get_nb_causes())
        self.assertEqual(sorted(core[i].index for i in range(len(core))), sorted([at_least.index, at_most.index]))
        self.assertEqual(core[0].index, core.get_cause(0).index)
        self.assertIsInstance(core.__str__(), unicode)
        self.assertEqual(core, tarvek.QzInconsistency(self.solver))
        # Without an iterator of its own, iteration ends on the position error.
        seen = []
        with self.assertRaises(QzError):
            for cause in core:
                seen.append(cause.index)
        self.assertEqual(len(seen), 2)


if __name__ == '__main__':
    tarvektest.main()
