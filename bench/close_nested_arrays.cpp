// Closes models whose arrays are nested D deep (array(array(... array(x)))),
// for D = 10,000, 30,000 and 100,000, and prints the close time, the time per
// level and the peak memory: closing should grow linearly with the depth, as
// it does for chains of other operators.
#include <chrono>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"

using namespace tarvek;

namespace {

// Seconds to close a model whose objective is a boolean decision x, next to
// an array nested `depth` deep around x; each level also holds a constant.
double closeSeconds(int depth) {
    BSolver* solver = qz_create_solver();
    qz_set_verbosity(solver, 0);
    const int x = qz_create_expression(solver, QZ_OP_BOOL);
    const int one = qz_create_int_constant(solver, 1);
    int array = x;
    for (int level = 0; level < depth; ++level) {
        const int outer = qz_create_expression(solver, QZ_OP_ARRAY);
        qz_expr_add_operand(solver, outer, array);
        if (level == 0) qz_expr_add_operand(solver, outer, one);
        array = outer;
    }
    qz_add_objective(solver, x, QZ_OBJECTIVE_MAXIMIZE);
    const auto start = std::chrono::steady_clock::now();
    qz_close(solver);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    qz_delete_solver(solver);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const bench::Table table{{"depth"}, {"close s", 3}, {"close us/level", 2}, {"peak MiB", 1}};
    table.printHeader();
    const std::vector<int> depths = small ? std::vector<int>{100, 300} : std::vector<int>{10000, 30000, 100000};
    for (int depth : depths) {
        const double seconds = closeSeconds(depth);
        table.printRow({depth, seconds, 1e6 * seconds / depth, bench::peakResidentMiB()});
    }
    return 0;
}
