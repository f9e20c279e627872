"""What the tests of the module tarvek share: a silent solver per test, the
operand lists of expressions, and a solve with fixed seed and iteration limit."""

import unittest

import tarvek


class SolverTestCase(unittest.TestCase):
    """A new silent solver and its model for each test, deleted afterwards."""

    def setUp(self):
        self.solver = tarvek.Tarvek()
        self.solver.param.verbosity = 0
        self.model = self.solver.model

    def tearDown(self):
        self.solver.delete()

    def operands(self, expr):
        """The indices of the expression's operands, read with get_operand."""
        return [expr.get_operand(i).index for i in range(expr.get_nb_operands())]

    def constant(self, value):
        """The index of the model's constant of that value (created if needed)."""
        return self.model.create_constant(value).index

    def solve(self, iterations, threads=1, seed=0):
        """Closes the model if needed and solves one phase of `iterations`."""
        if not self.model.is_closed():
            self.model.close()
        param = self.solver.param
        param.nb_threads = threads
        param.seed = seed
        phase = self.solver.create_phase()
        phase.iteration_limit = iterations
        self.solver.solve()


def main():
    unittest.main(verbosity=2)
