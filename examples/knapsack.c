/*
 * A knapsack model built through the flat interface: eight items with
 * weights and values, one boolean decision per item, the total weight
 * constrained by the capacity, the total value maximised. The model is closed,
 * printed and solved; the chosen items, the total weight and value and the
 * status of the solution are printed.
 */
#include <api/qzapi.h>

#include <stdio.h>
#include <stdlib.h>

/* Registered in main before the solver is created. It ends the process with status 1, which is why
   main tests no error code after its qz calls. */
static void onError(QzErrorCode code, const char* message, const char* file, const char* function, int line,
                    void* userData) {
    (void)userData;
    fprintf(stderr, "Error %d in %s (%s:%d): %s\n", (int)code, function, file, line, message);
    exit(1);
}

static const char* statusName(QzSolutionStatus status) {
    switch (status) {
        case QZ_STATUS_INCONSISTENT: return "inconsistent";
        case QZ_STATUS_INFEASIBLE: return "infeasible";
        case QZ_STATUS_FEASIBLE: return "feasible";
        case QZ_STATUS_OPTIMAL: return "optimal";
    }
    /* Reached only for a status value outside the four cases above. */
    return "unknown";
}

/* prod(coefficient, decision) */
static int term(BSolver* solver, long long coefficient, int decision) {
    /* Operands are passed as expression numbers, so the plain coefficient has to become a constant
       expression first. */
    int product = qz_create_expression(solver, QZ_OP_PROD);
    qz_expr_add_operand(solver, product, qz_create_int_constant(solver, coefficient));
    qz_expr_add_operand(solver, product, decision);
    return product;
}

int main(void) {
    /* In C an enumerator is a constant expression, which the sizes of the static arrays below
       require; a const int would not do. */
    enum { kItems = 8 };
    /* Entry i of both arrays describes item i. The best choice is items 2, 4, 5, 6 and 7: weight
       30+30+20+20+2 = 102, exactly the capacity, and value 15+60+90+100+15 = 280. */
    static const long long weights[kItems] = {10, 60, 30, 40, 30, 20, 20, 2};
    static const long long values[kItems] = {1, 10, 15, 40, 60, 90, 100, 15};
    static const long long capacity = 102;
    BSolver* solver;
    int i, weight, value, fits, length, phase;
    char name[16];
    char* text;

    qz_set_exception_callback(onError, NULL);
    solver = qz_create_solver();

    weight = qz_create_expression(solver, QZ_OP_SUM);
    value = qz_create_expression(solver, QZ_OP_SUM);
    /* Decisions are created in item order and no others are added, because the loop after the
       solve reads decision i as item i. */
    for (i = 0; i < kItems; ++i) {
        int x = qz_create_expression(solver, QZ_OP_BOOL);
        snprintf(name, sizeof name, "x%d", i);
        qz_expr_set_name(solver, x, name);
        qz_expr_add_operand(solver, weight, term(solver, weights[i], x));
        qz_expr_add_operand(solver, value, term(solver, values[i], x));
    }
    qz_expr_set_name(solver, weight, "weight");
    qz_expr_set_name(solver, value, "value");

    /* The operand order matters: weight first, then the capacity, states weight <= 102. */
    fits = qz_create_expression(solver, QZ_OP_LEQ);
    qz_expr_add_operand(solver, fits, weight);
    qz_expr_add_operand(solver, fits, qz_create_int_constant(solver, capacity));
    qz_add_constraint(solver, fits);
    qz_add_objective(solver, value, QZ_OBJECTIVE_MAXIMIZE);

    qz_close(solver);

    printf("Knapsack: %d items, capacity %lld, model %s\n", kItems, capacity,
           qz_is_closed(solver) ? "closed" : "open");
    /* The first call, without a buffer, only obtains the text length; the second gets one byte
       more for the terminating zero. */
    length = qz_model_to_string(solver, NULL, 0);
    text = malloc((size_t)length + 1);
    if (text == NULL) return 1;
    qz_model_to_string(solver, text, length + 1);
    printf("%s", text);
    free(text);

    qz_set_seed(solver, 1);
    qz_set_nb_threads(solver, 2);
    /* The limits apply to this phase, so its number is needed before they can be set. */
    phase = qz_add_phase(solver);
    qz_phase_set_iteration_limit(solver, phase, 200000);
    qz_phase_set_time_limit(solver, phase, 5);
    qz_solve(solver);

    printf("\nChosen items:");
    for (i = 0; i < kItems; ++i) {
        if (qz_expr_get_int_value(solver, qz_get_decision(solver, i)) == 1) printf(" x%d", i);
    }
    /* The two sums are expressions of the model, so their values are read from the solution just
       like those of the decisions. */
    printf("\nTotal weight %lld (capacity %lld), total value %lld, status %s\n",
           qz_expr_get_int_value(solver, weight), capacity, qz_expr_get_int_value(solver, value),
           statusName(qz_get_solution_status(solver)));

    qz_delete_solver(solver);
    return 0;
}
