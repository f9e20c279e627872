package tarvektest;

import static tarvektest.Checks.check;
import static tarvektest.Checks.equal;
import static tarvektest.Checks.expectBlackBoxError;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

import tarvek.TarvekJNI;
import tarvekblackbox.QzBBNativeFunction;
import tarvekblackbox.TarvekBlackBox;
import tarvekblackbox.TarvekBlackboxJNI;

/**
 * Drives the black-box solver through tarvekblackbox.TarvekBlackboxJNI: the design arguments and their
 * types, the best point read back, a throwing black box, bb_stop and bb_interrupt from another thread,
 * the versions and the black-box exception callback apart from the solver's.
 */
public final class BlackBoxJniTest {
    static final int OP_BOOL = 0, OP_INT = 1, OP_FLOAT = 2, OP_CALL = 5;
    static final int MINIMIZE = 0;
    static final int STOPPED = 3, SOLVER = 5;
    static final String UNKNOWN = "An unknown exception occurred in the managed code";

    /** One evaluation as the black box saw it. */
    static final class Evaluation {
        int count;
        boolean[] isBool = new boolean[3], isInt = new boolean[3], isDouble = new boolean[3];
        long flag, level;
        double ratio, value;
        Thread thread;
    }

    /** A model of a boolean, an integer in [-3, 5] and a float in [-1.5, 2.5], minimising the black box. */
    static int[] model(TarvekBlackBox solver, QzBBNativeFunction function) {
        long s = solver.handle();
        int flag = TarvekBlackboxJNI.bb_create_expression(s, OP_BOOL);
        int level = TarvekBlackboxJNI.bb_create_expression(s, OP_INT);
        TarvekBlackboxJNI.bb_expr_add_operand(s, level, TarvekBlackboxJNI.bb_create_int_constant(s, -3));
        TarvekBlackboxJNI.bb_expr_add_operand(s, level, TarvekBlackboxJNI.bb_create_int_constant(s, 5));
        int ratio = TarvekBlackboxJNI.bb_create_expression(s, OP_FLOAT);
        TarvekBlackboxJNI.bb_expr_add_operand(s, ratio, TarvekBlackboxJNI.bb_create_double_constant(s, -1.5));
        TarvekBlackboxJNI.bb_expr_add_operand(s, ratio, TarvekBlackboxJNI.bb_create_double_constant(s, 2.5));
        int f = solver.createNativeFunction(function);
        int call = TarvekBlackboxJNI.bb_create_expression(s, OP_CALL);
        for (int operand : new int[] {f, flag, level, ratio}) TarvekBlackboxJNI.bb_expr_add_operand(s, call, operand);
        TarvekBlackboxJNI.bb_add_objective(s, call, MINIMIZE);
        TarvekBlackboxJNI.bb_close(s);
        TarvekBlackboxJNI.bb_set_seed(s, 12345);
        TarvekBlackboxJNI.bb_set_time_limit(s, 120);
        return new int[] {flag, level, ratio, call};
    }

    /**
     * A solve with evaluation limit 2 and a fixed seed: what the black box saw, in order. The design's
     * first batch, one point per decision, is evaluated whole, past the limit.
     */
    static List<Evaluation> solveWithLimitTwo(double[] best) {
        List<Evaluation> seen = Collections.synchronizedList(new ArrayList<>());
        try (TarvekBlackBox solver = new TarvekBlackBox()) {
            int[] e = model(solver, (t, arguments) -> {
                Evaluation ev = new Evaluation();
                ev.count = t.argumentCount(arguments);
                for (int i = 0; i < 3; ++i) {
                    ev.isBool[i] = t.isBoolArgument(arguments, i);
                    ev.isInt[i] = t.isIntArgument(arguments, i);
                    ev.isDouble[i] = t.isDoubleArgument(arguments, i);
                }
                ev.flag = t.intArgument(arguments, 0);
                ev.level = t.intArgument(arguments, 1);
                ev.ratio = t.doubleArgument(arguments, 2);
                ev.value = (ev.level - 1) * (ev.level - 1) + ev.ratio * ev.ratio + ev.flag;
                ev.thread = Thread.currentThread();
                seen.add(ev);
                return ev.value;
            });
            long s = solver.handle();
            TarvekBlackboxJNI.bb_set_evaluation_limit(s, 2);
            equal(2, TarvekBlackboxJNI.bb_get_evaluation_limit(s), "evaluation limit");
            equal(12345, TarvekBlackboxJNI.bb_get_seed(s), "seed");
            TarvekBlackboxJNI.bb_solve(s);
            equal(STOPPED, TarvekBlackboxJNI.bb_get_state(s), "state after the solve");
            best[0] = TarvekBlackboxJNI.bb_expr_get_double_value(s, e[3]);
            best[1] = TarvekBlackboxJNI.bb_expr_get_int_value(s, e[0]);
            best[2] = TarvekBlackboxJNI.bb_expr_get_int_value(s, e[1]);
            best[3] = TarvekBlackboxJNI.bb_expr_get_double_value(s, e[2]);
            check(TarvekBlackboxJNI.bb_expr_is_bool(s, e[0]) && TarvekBlackboxJNI.bb_expr_is_int(s, e[1])
                    && TarvekBlackboxJNI.bb_expr_is_double(s, e[2]), "decision types");
        }
        return seen;
    }

    static void designArgumentsArriveWithTheirTypes() {
        double[] best = new double[4];
        List<Evaluation> seen = solveWithLimitTwo(best);
        equal(3, seen.size(), "evaluations: the first batch of the design");
        for (Evaluation ev : seen) {
            equal(3, ev.count, "arguments");
            // A boolean decision arrives with the integer type code, its value 0 or 1.
            check(!ev.isBool[0] && ev.isInt[0] && !ev.isDouble[0], "argument 0 is an integer");
            check(!ev.isBool[1] && ev.isInt[1] && !ev.isDouble[1], "argument 1 is an integer");
            check(!ev.isBool[2] && !ev.isInt[2] && ev.isDouble[2], "argument 2 is a double");
            check(ev.flag == 0 || ev.flag == 1, "boolean value " + ev.flag);
            check(ev.level >= -3 && ev.level <= 5, "integer within its bounds: " + ev.level);
            check(ev.ratio >= -1.5 && ev.ratio <= 2.5, "float within its bounds: " + ev.ratio);
            check(ev.thread != Thread.currentThread() && ev.thread.isDaemon(), "called on the solve thread, a daemon");
        }
        Evaluation smallest = seen.get(0);
        for (Evaluation ev : seen) if (ev.value < smallest.value) smallest = ev;
        equal(smallest.value, best[0], "best value is the smallest evaluation");
        equal((double) smallest.flag, best[1], "best boolean read back");
        equal((double) smallest.level, best[2], "best integer read back");
        equal(smallest.ratio, best[3], "best float read back");

        // The same seed draws the same design.
        List<Evaluation> again = solveWithLimitTwo(new double[4]);
        for (int i = 0; i < 3; ++i) {
            check(again.get(i).flag == seen.get(i).flag && again.get(i).level == seen.get(i).level
                    && again.get(i).ratio == seen.get(i).ratio, "evaluation " + i + " repeated with the same seed");
        }
    }

    static void throwingBlackBoxIsReportedOnce() {
        for (String message : new String[] {"black box failed", null}) {
            AtomicInteger calls = new AtomicInteger();
            try (TarvekBlackBox solver = new TarvekBlackBox()) {
                model(solver, (t, arguments) -> {
                    calls.incrementAndGet();
                    throw new IllegalArgumentException(message);
                });
                long s = solver.handle();
                TarvekBlackboxJNI.bb_set_evaluation_limit(s, 20);
                // Only the black-box hook reports: a report through the solver's hook would be a QzException.
                expectBlackBoxError("a throwing black box", () -> TarvekBlackboxJNI.bb_solve(s), e -> {
                    equal(SOLVER, e.getErrorCode(), "code");
                    equal(message == null ? UNKNOWN : message, e.getMessage(), "message");
                    equal("tarvekblackbox::qzbb_solve", e.getFunctionName(), "function");
                });
                // The batch under way is completed, each of its evaluations failing.
                equal(3, calls.get(), "evaluations of the interrupted batch");
                equal(STOPPED, TarvekBlackboxJNI.bb_get_state(s), "state after the failed solve");
            }
        }
    }

    static void stopAndInterruptFromAnotherThread() throws Exception {
        for (boolean interrupt : new boolean[] {false, true}) {
            AtomicInteger calls = new AtomicInteger();
            CountDownLatch third = new CountDownLatch(1);
            try (TarvekBlackBox solver = new TarvekBlackBox()) {
                model(solver, (t, arguments) -> {
                    if (calls.incrementAndGet() == 3) third.countDown();
                    try {
                        Thread.sleep(5);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                    return t.doubleArgument(arguments, 2);
                });
                long s = solver.handle();
                TarvekBlackboxJNI.bb_set_evaluation_limit(s, 1000);
                Thread other = new Thread(() -> {
                    try {
                        third.await(60, TimeUnit.SECONDS);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                    if (interrupt) {
                        TarvekBlackboxJNI.bb_interrupt(s, "interrupted from Java");
                    } else {
                        TarvekBlackboxJNI.bb_stop(s);
                    }
                });
                other.start();
                if (interrupt) {
                    expectBlackBoxError("bb_interrupt from another thread", () -> TarvekBlackboxJNI.bb_solve(s), e -> {
                        equal(SOLVER, e.getErrorCode(), "code");
                        equal("interrupted from Java", e.getMessage(), "message");
                    });
                } else {
                    TarvekBlackboxJNI.bb_solve(s);
                }
                other.join();
                String what = interrupt ? "interrupt" : "stop";
                check(calls.get() >= 3 && calls.get() <= 6, "evaluations until the " + what + ": " + calls.get());
            }
        }
    }

    static void versionsAndSeparateCallbacks() {
        equal(7, TarvekBlackboxJNI.bb_major_version(), "major version");
        equal(0, TarvekBlackboxJNI.bb_minor_version(), "minor version");
        StringBuilder version = new StringBuilder();
        equal(20, TarvekBlackboxJNI.bb_version(version), "version length");
        equal("7.0.20170728-Linux64", version.toString(), "version");

        expectBlackBoxError("a null solver", () -> TarvekBlackboxJNI.bb_get_seed(0), e -> {
            equal(0, e.getErrorCode(), "code");
            equal("Argument solver cannot be null.", e.getMessage(), "message");
            equal("tarvekblackbox::qzbb_get_seed", e.getFunctionName(), "function");
            check(e.getFileName().endsWith("src/api/bbentrypoint.cpp"), "file " + e.getFileName());
        });
        equal(TarvekJNI.get_java_exception_hook_ptr(), TarvekBlackboxJNI.get_java_exception_hook_ptr(),
                "one exception trampoline serves both classes");
        // With the solver's callback unset, its errors are silent while the black box's still arrive.
        TarvekJNI.set_exception_callback(0, 0);
        equal(-1, TarvekJNI.get_seed(0), "silent error of the solver");
        expectBlackBoxError("a black-box error while the solver's callback is unset",
                () -> TarvekBlackboxJNI.bb_get_seed(0), e -> equal(0, e.getErrorCode(), "code"));
        long solverHook = TarvekJNI.create_java_exception_hook();
        TarvekJNI.set_exception_callback(TarvekJNI.get_java_exception_hook_ptr(), solverHook);
        TarvekBlackboxJNI.bb_set_exception_callback(0, 0);
        equal(-1, TarvekBlackboxJNI.bb_get_seed(0), "silent error of the black box");
        long hook = TarvekBlackboxJNI.create_java_exception_hook();
        TarvekBlackboxJNI.bb_set_exception_callback(TarvekBlackboxJNI.get_java_exception_hook_ptr(), hook);
        expectBlackBoxError("an error after the hook is back", () -> TarvekBlackboxJNI.bb_get_seed(0), e -> {});
    }

    public static void main(String[] args) throws Exception {
        versionsAndSeparateCallbacks();
        designArgumentsArriveWithTheirTypes();
        throwingBlackBoxIsReportedOnce();
        stopAndInterruptFromAnotherThread();
        Checks.finish();
    }
}
