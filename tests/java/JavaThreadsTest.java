package tarvektest;

import static tarvektest.Checks.check;
import static tarvektest.Checks.equal;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

import tarvek.Tarvek;
import tarvek.TarvekJNI;
import tarvekblackbox.TarvekBlackBox;
import tarvekblackbox.TarvekBlackboxJNI;

/**
 * The native threads that call Java are attached while they live and detached when they end: after 50
 * solves on 4 workers calling a Java native function, and after black-box solves, the virtual machine
 * lists about as many threads as before. Java's own threads stay attached.
 */
public final class JavaThreadsTest {
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    static void solveOnFourWorkers(AtomicLong calls, AtomicInteger peak) {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            int x = TarvekJNI.create_expression(s, 36);
            TarvekJNI.expr_add_operand(s, x, TarvekJNI.create_int_constant(s, 0));
            TarvekJNI.expr_add_operand(s, x, TarvekJNI.create_int_constant(s, 100));
            int f = solver.createNativeFunction((t, arguments) -> {
                if (calls.incrementAndGet() % 500 == 0) peak.accumulateAndGet(THREADS.getThreadCount(), Math::max);
                return t.intArgument(arguments, 0);
            });
            int call = TarvekJNI.create_expression(s, 44);
            TarvekJNI.expr_add_operand(s, call, f);
            TarvekJNI.expr_add_operand(s, call, x);
            TarvekJNI.add_objective(s, call, 0);
            TarvekJNI.close(s);
            TarvekJNI.set_verbosity(s, 0);
            TarvekJNI.set_nb_threads(s, 4);
            TarvekJNI.phase_set_iteration_limit(s, TarvekJNI.add_phase(s), 4000);
            TarvekJNI.solve(s);
        }
    }

    static void blackBoxSolve(AtomicInteger peak) {
        try (TarvekBlackBox solver = new TarvekBlackBox()) {
            long s = solver.handle();
            int x = TarvekBlackboxJNI.bb_create_expression(s, 2);
            TarvekBlackboxJNI.bb_expr_add_operand(s, x, TarvekBlackboxJNI.bb_create_double_constant(s, 0));
            TarvekBlackboxJNI.bb_expr_add_operand(s, x, TarvekBlackboxJNI.bb_create_double_constant(s, 1));
            int f = solver.createNativeFunction((t, arguments) -> {
                peak.accumulateAndGet(THREADS.getThreadCount(), Math::max);
                return t.doubleArgument(arguments, 0);
            });
            int call = TarvekBlackboxJNI.bb_create_expression(s, 5);
            TarvekBlackboxJNI.bb_expr_add_operand(s, call, f);
            TarvekBlackboxJNI.bb_expr_add_operand(s, call, x);
            TarvekBlackboxJNI.bb_add_objective(s, call, 0);
            TarvekBlackboxJNI.bb_close(s);
            TarvekBlackboxJNI.bb_set_evaluation_limit(s, 2);
            TarvekBlackboxJNI.bb_solve(s);
        }
    }

    public static void main(String[] args) throws Exception {
        // Load both classes (and their exception hooks) before counting.
        TarvekJNI.major_version();
        TarvekBlackboxJNI.bb_major_version();
        int before = THREADS.getThreadCount();

        AtomicLong calls = new AtomicLong();
        AtomicInteger peak = new AtomicInteger();
        for (int i = 0; i < 50; ++i) solveOnFourWorkers(calls, peak);
        int afterSolves = THREADS.getThreadCount();
        check(peak.get() >= before + 2, "workers attached while solving: peak " + peak.get() + ", before " + before);
        check(afterSolves <= before + 2, "threads after 50 solves on 4 workers: " + afterSolves + ", before " + before);
        check(calls.get() >= 50 * 4000, "native-function calls: " + calls.get());

        AtomicInteger bbPeak = new AtomicInteger();
        for (int i = 0; i < 5; ++i) blackBoxSolve(bbPeak);
        check(bbPeak.get() >= before + 1, "the solve thread was attached: peak " + bbPeak.get());
        int afterBlackBox = THREADS.getThreadCount();
        check(afterBlackBox <= before + 2, "threads after 5 black-box solves: " + afterBlackBox + ", before " + before);

        // The main thread ran native functions while loading each starting solution: it is still attached.
        equal(7, TarvekJNI.major_version(), "the main thread still calls natives");
        Checks.finish();
    }
}
