/* A C program using the installed library: a two-item knapsack. */
#include <stdio.h>
#include <tarvek/qzapi.h>

/* Builds a small model with two yes/no decisions, solves it on one thread with an iteration limit,
   and turns the objective value into the exit status. */
int main(void) {
    BSolver* s = qz_create_solver();
    int x = qz_create_expression(s, QZ_OP_BOOL);
    int y = qz_create_expression(s, QZ_OP_BOOL);
    int both = qz_create_expression(s, QZ_OP_SUM);
    qz_expr_add_operand(s, both, x);
    qz_expr_add_operand(s, both, y);
    int atMostOne = qz_create_expression(s, QZ_OP_LEQ);
    qz_expr_add_operand(s, atMostOne, both);
    qz_expr_add_operand(s, atMostOne, qz_create_int_constant(s, 1));
    qz_add_constraint(s, atMostOne);
    int value = qz_create_expression(s, QZ_OP_SUM);
    /* Listing x twice gives it weight 2 against 1 for y. As at most one may be taken, the best
       choice is x alone, worth 2. */
    qz_expr_add_operand(s, value, y);
    qz_expr_add_operand(s, value, x);
    qz_expr_add_operand(s, value, x);
    qz_add_objective(s, value, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 0);
    qz_set_nb_threads(s, 1);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 1000);
    qz_solve(s);
    /* Read before the solver is deleted, because the value belongs to its solution. */
    long long got = qz_expr_get_int_value(s, value);
    qz_delete_solver(s);
    if (got != 2) {
        printf("C consumer: value %lld, expected 2\n", got);
        return 1;
    }
    printf("C consumer: ok\n");
    return 0;
}
