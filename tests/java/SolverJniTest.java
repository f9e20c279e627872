package tarvektest;

import static tarvektest.Checks.check;
import static tarvektest.Checks.equal;
import static tarvektest.Checks.expectError;
import static tarvektest.Checks.expectReport;

import java.lang.ref.WeakReference;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;

import tarvek.QzException;
import tarvek.Tarvek;
import tarvek.TarvekJNI;

/**
 * Drives the solver through tarvek.TarvekJNI: a model built, solved and read with Java callbacks and a
 * Java native function on 4 workers; Java exceptions from callbacks and native functions; errors of
 * text-result natives; text cuts at 4095 bytes on character boundaries; null strings and builders;
 * versions, environments and inconsistencies; stop and interrupt from another Java thread.
 */
public final class SolverJniTest {
    static final int OP_BOOL = 0, OP_SUM = 3, OP_PROD = 5, OP_EQ = 8, OP_LEQ = 11, OP_INT = 36, OP_CALL = 44;
    static final int MINIMIZE = 0, MAXIMIZE = 1;
    static final int PAUSED = 2, STOPPED = 3;
    static final int PHASE_STARTED = 0, PHASE_ENDED = 1, ITERATION_TICKED = 4;
    static final String UNKNOWN = "An unknown exception occurred in the managed code";

    static int constant(long s, long value) {
        return TarvekJNI.create_int_constant(s, value);
    }

    static int expression(long s, int op, int... operands) {
        int e = TarvekJNI.create_expression(s, op);
        for (int operand : operands) TarvekJNI.expr_add_operand(s, e, operand);
        return e;
    }

    static int intDecision(long s, long lower, long upper) {
        return expression(s, OP_INT, constant(s, lower), constant(s, upper));
    }

    /** A phase with an iteration limit, one search thread and a fixed seed, printing nothing. */
    static void limitIterations(long s, int threads, long iterations) {
        TarvekJNI.set_verbosity(s, 0);
        TarvekJNI.set_nb_threads(s, threads);
        TarvekJNI.set_seed(s, 7);
        TarvekJNI.phase_set_iteration_limit(s, TarvekJNI.add_phase(s), iterations);
    }

    // ---- A knapsack built, solved and read, with callbacks ----

    static final long[] WEIGHTS = {12, 7, 11, 8, 9, 5, 14, 6, 10, 4, 13, 3};
    static final long[] VALUES = {24, 13, 23, 15, 16, 11, 28, 10, 20, 9, 25, 5};
    static final long CAPACITY = 45;

    static long bestByEnumeration() {
        long best = 0;
        for (int mask = 0; mask < 1 << WEIGHTS.length; ++mask) {
            long weight = 0, value = 0;
            for (int i = 0; i < WEIGHTS.length; ++i) {
                if ((mask >> i & 1) != 0) {
                    weight += WEIGHTS[i];
                    value += VALUES[i];
                }
            }
            if (weight <= CAPACITY) best = Math.max(best, value);
        }
        return best;
    }

    /** The knapsack model, closed; returns the decisions. */
    static int[] knapsack(long s) {
        int[] x = new int[WEIGHTS.length];
        int weight = TarvekJNI.create_expression(s, OP_SUM);
        int value = TarvekJNI.create_expression(s, OP_SUM);
        for (int i = 0; i < x.length; ++i) {
            x[i] = TarvekJNI.create_expression(s, OP_BOOL);
            TarvekJNI.expr_add_operand(s, weight, expression(s, OP_PROD, constant(s, WEIGHTS[i]), x[i]));
            TarvekJNI.expr_add_operand(s, value, expression(s, OP_PROD, constant(s, VALUES[i]), x[i]));
        }
        TarvekJNI.add_constraint(s, expression(s, OP_LEQ, weight, constant(s, CAPACITY)));
        TarvekJNI.add_objective(s, value, MAXIMIZE);
        TarvekJNI.close(s);
        return x;
    }

    static void knapsackSolvedAndRead() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            int[] x = knapsack(s);
            limitIterations(s, 1, 30000);
            TarvekJNI.set_iteration_between_ticks(s, 5000);
            AtomicInteger ticks = new AtomicInteger();
            AtomicInteger phases = new AtomicInteger();
            Set<Integer> states = ConcurrentHashMap.newKeySet();
            Thread solving = Thread.currentThread();
            solver.addCallback(ITERATION_TICKED, (t, type) -> {
                ticks.incrementAndGet();
                states.add(TarvekJNI.get_state(t.handle()));
                check(t == solver && type == ITERATION_TICKED, "the tick callback receives its solver and type");
                check(Thread.currentThread() == solving, "callbacks run on the solving thread");
            });
            solver.addCallback(PHASE_STARTED, (t, type) -> phases.incrementAndGet());
            solver.addCallback(PHASE_ENDED, (t, type) -> phases.addAndGet(100));
            TarvekJNI.solve(s);

            equal(Set.of(PAUSED), states, "states seen by the callback");
            check(ticks.get() >= 5, "iteration ticks: " + ticks.get());
            equal(101, phases.get(), "phase started and ended once each");
            long weight = 0, value = 0;
            for (int i = 0; i < x.length; ++i) {
                long taken = TarvekJNI.expr_get_int_value(s, x[i]);
                weight += taken * WEIGHTS[i];
                value += taken * VALUES[i];
            }
            long optimum = bestByEnumeration();
            check(weight <= CAPACITY, "the knapsack holds " + weight);
            check(value >= 0.98 * optimum, "value " + value + " within 2% of the optimum " + optimum);
            equal(value, TarvekJNI.expr_get_int_value(s, TarvekJNI.get_objective(s, 0)), "objective read back");
            check(!TarvekJNI.expr_is_violated(s, TarvekJNI.get_constraint(s, 0)), "constraint satisfied");
            int status = TarvekJNI.get_solution_status(s);
            check(status == 2 || status == 3, "status feasible or optimal: " + status);
            equal(30000L, TarvekJNI.stats_get_nb_iterations(s, -1), "iterations");
            equal(STOPPED, TarvekJNI.get_state(s), "state after the solve");
            equal(12, TarvekJNI.nb_decisions(s), "decisions");
        }
    }

    // ---- A Java native function on 4 workers ----

    static void nativeFunctionOnWorkers() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            Thread main = Thread.currentThread();
            Set<Thread> workers = ConcurrentHashMap.newKeySet();
            AtomicLong calls = new AtomicLong();
            AtomicInteger badArguments = new AtomicInteger();
            AtomicInteger nonDaemons = new AtomicInteger();
            int x = intDecision(s, 0, 1000);
            int f = solver.createNativeFunction((t, arguments) -> {
                calls.incrementAndGet();
                if (Thread.currentThread() != main) {
                    workers.add(Thread.currentThread());
                    if (!Thread.currentThread().isDaemon()) nonDaemons.incrementAndGet();
                }
                if (t.argumentCount(arguments) != 1 || !t.isIntArgument(arguments, 0) || t.isBoolArgument(arguments, 0)
                        || t.isDoubleArgument(arguments, 0)) {
                    badArguments.incrementAndGet();
                }
                long v = t.intArgument(arguments, 0);
                return (double) ((v - 377) * (v - 377));
            });
            int call = expression(s, OP_CALL, f, x);
            TarvekJNI.add_objective(s, call, MINIMIZE);
            TarvekJNI.close(s);
            limitIterations(s, 4, 40000);
            TarvekJNI.solve(s);

            check(workers.size() >= 2, "calls on several worker threads: " + workers.size());
            equal(0, nonDaemons.get(), "worker threads that are not daemons");
            equal(0, badArguments.get(), "calls that saw other arguments than one integer");
            check(calls.get() >= 40000, "native-function calls: " + calls.get());
            long found = TarvekJNI.expr_get_int_value(s, x);
            check(Math.abs(found - 377) <= 3, "minimum found near 377: " + found);
            double expected = (found - 377) * (found - 377);
            equal(expected, TarvekJNI.expr_get_double_value(s, call), "value of the call");
        }
    }

    // ---- Java exceptions from callbacks and native functions end the solve ----

    static void javaExceptionsEndTheSolve() {
        for (String message : new String[] {"callback failed", null}) {
            try (Tarvek solver = new Tarvek()) {
                long s = solver.handle();
                knapsack(s);
                limitIterations(s, 1, 1000);
                solver.addCallback(PHASE_STARTED, (t, type) -> {
                    throw new IllegalStateException(message);
                });
                expectError("a throwing callback", () -> TarvekJNI.solve(s),
                        e -> expectReport(e, 3, message == null ? UNKNOWN : message, "tarvek::qz_solve"));
                equal(STOPPED, TarvekJNI.get_state(s), "state after the failed solve");
            }
        }
        for (String message : new String[] {"native function failed", ""}) {
            try (Tarvek solver = new Tarvek()) {
                long s = solver.handle();
                Thread main = Thread.currentThread();
                int x = intDecision(s, 0, 10);
                int f = solver.createNativeFunction((t, arguments) -> {
                    if (Thread.currentThread() != main) throw new ArithmeticException(message);
                    return t.intArgument(arguments, 0);
                });
                TarvekJNI.add_objective(s, expression(s, OP_CALL, f, x), MINIMIZE);
                TarvekJNI.close(s);
                limitIterations(s, 4, 100000);
                expectError("a native function throwing on a worker", () -> TarvekJNI.solve(s),
                        e -> expectReport(e, 3, message.isEmpty() ? UNKNOWN : message, "tarvek::qz_solve"));
                equal(STOPPED, TarvekJNI.get_state(s), "state after the failed solve");
            }
        }
        // A callback that breaks a flat function's rule: its error reaches the callback as a Java
        // exception, which then ends the solve.
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            knapsack(s);
            limitIterations(s, 1, 1000);
            solver.addCallback(PHASE_STARTED, (t, type) -> TarvekJNI.create_int_constant(t.handle(), 1));
            expectError("a flat error inside a callback", () -> TarvekJNI.solve(s), e -> {
                equal(3, e.getErrorCode(), "code");
                check(e.getMessage().startsWith("This method is only allowed in state Modeling"), e.getMessage());
            });
        }
    }

    // ---- Text results ----

    static void textResultsAndErrors() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            int x = TarvekJNI.create_expression(s, OP_BOOL);
            StringBuilder text = new StringBuilder();
            expectError("expr_to_string of a missing expression", () -> TarvekJNI.expr_to_string(s, 99, text), e -> {
                equal(0, e.getErrorCode(), "code");
                equal("tarvek::qz_expr_to_string", e.getFunctionName(), "function");
            });
            equal("", text.toString(), "nothing appended after the error");
            StringBuilder other = new StringBuilder("kept ");
            expectError("model_to_string of no solver", () -> TarvekJNI.model_to_string(0, other),
                    e -> expectReport(e, 0, "Argument solver cannot be null.", "tarvek::qz_model_to_string"));
            equal("kept ", other.toString(), "builder left as it was");

            StringBuilder named = new StringBuilder("x: ");
            TarvekJNI.expr_set_name(s, x, "fl\u00e4g");
            equal(5, TarvekJNI.expr_get_name(s, x, named), "length of a two-byte name");
            equal("x: fl\u00e4g", named.toString(), "name appended");
            equal(x, TarvekJNI.get_expression_with_name(s, "fl\u00e4g"), "found by its name");
            StringBuilder described = new StringBuilder();
            int length = TarvekJNI.expr_to_string(s, x, described);
            equal(length, described.toString().getBytes(java.nio.charset.StandardCharsets.UTF_8).length,
                    "expr_to_string returns the length it appends");
        }
    }

    /** The name of 'prefix' characters a, then 'tail'; returns what expr_get_name appends and checks the length. */
    static String cutName(long s, int prefix, String tail) {
        int e = TarvekJNI.create_expression(s, OP_BOOL);
        String name = "a".repeat(prefix) + tail;
        TarvekJNI.expr_set_name(s, e, name);
        StringBuilder text = new StringBuilder();
        int full = TarvekJNI.expr_get_name(s, e, text);
        equal(modifiedUtf8Length(name), full, "full length of a name of " + name.length() + " characters");
        return text.toString();
    }

    static int modifiedUtf8Length(String text) {
        int n = 0;
        for (char c : text.toCharArray()) n += c != 0 && c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        return n;
    }

    /** A long text in short: its length and its last three characters. */
    static String summary(String text) {
        return text.length() + " characters ending \"" + text.substring(Math.max(0, text.length() - 3)) + "\"";
    }

    static void expectCut(long s, int prefix, String tail, String expected, String what) {
        equal(summary(expected), summary(cutName(s, prefix, tail)), what);
    }

    static void longTextsAreCutOnCharacters() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            expectCut(s, 5000, "", "a".repeat(4095), "5000 bytes cut to 4095");
            expectCut(s, 4096, "", "a".repeat(4095), "4096 bytes cut to 4095");
            expectCut(s, 4095, "", "a".repeat(4095), "4095 bytes whole");
            // The cut falls inside a two-byte character, inside and after a three-byte one, and between
            // the two halves of a character outside the basic plane (a surrogate pair).
            expectCut(s, 4094, "\u00e9bbbbbbbb", "a".repeat(4094), "two-byte character at the cut");
            expectCut(s, 4093, "\u20acb", "a".repeat(4093), "three-byte character at the cut");
            expectCut(s, 4092, "\u20acbb", "a".repeat(4092) + "\u20ac", "three-byte character before the cut");
            expectCut(s, 4092, "\ud83d\ude00", "a".repeat(4092), "surrogate pair split at the cut");
            expectCut(s, 4089, "\ud83d\ude00b", "a".repeat(4089) + "\ud83d\ude00", "surrogate pair before the cut");
        }
    }

    // ---- Null strings and builders ----

    static void nullStringsAndBuilders() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            int x = TarvekJNI.create_expression(s, OP_BOOL);
            expectError("a null name", () -> TarvekJNI.expr_set_name(s, x, null),
                    e -> expectReport(e, 0, "Argument name cannot be null.", "tarvek::qz_expr_set_name"));
            expectError("a null name to find", () -> TarvekJNI.get_expression_with_name(s, null),
                    e -> expectReport(e, 0, "Argument name cannot be null.", "tarvek::qz_get_expression_with_name"));
            expectError("a null default text", () -> TarvekJNI.get_advanced_str_param(s, "x", null, null),
                    e -> expectReport(e, 0, "Argument defaultValue cannot be null.",
                            "tarvek::qz_get_advanced_str_param"));
            expectError("a null file", () -> TarvekJNI.save_environment(s, null),
                    e -> check(e.getErrorCode() == 0 && e.getMessage().endsWith("cannot be null."), e.getMessage()));
            TarvekJNI.interrupt(s, null);  // outside a solve: ignored
            TarvekJNI.expr_set_name(s, x, "named");
            equal(5, TarvekJNI.expr_get_name(s, x, null), "length returned without a builder");
            equal(20, TarvekJNI.version(null), "version length without a builder");
            StringBuilder fallback = new StringBuilder();
            equal(8, TarvekJNI.get_advanced_str_param(s, "noSuchParameter", "fallback", fallback),
                    "default text length");
            equal("fallback", fallback.toString(), "default text of an unknown parameter");
        }
    }

    // ---- Versions and the exception callback ----

    static String text(java.util.function.ToIntFunction<StringBuilder> call) {
        StringBuilder builder = new StringBuilder();
        int length = call.applyAsInt(builder);
        equal(length, builder.length(), "length of " + builder);
        return builder.toString();
    }

    static void versionsAndExceptionCallback() {
        equal(7, TarvekJNI.major_version(), "major version");
        equal(0, TarvekJNI.minor_version(), "minor version");
        equal(20170728, TarvekJNI.build_date(), "build date");
        equal(70, TarvekJNI.version_code(), "version code");
        equal("7.0.20170728-Linux64", text(TarvekJNI::version), "version");
        equal("Linux64", text(TarvekJNI::platform), "platform");
        check(!text(TarvekJNI::copyright).isEmpty(), "copyright");
        check(text(TarvekJNI::info).contains("7.0"), "info names the version");

        // Without an exception callback errors are silent; a new hook brings them back.
        TarvekJNI.set_exception_callback(0, 0);
        equal(-1, TarvekJNI.nb_phases(0), "neutral value of a silent error");
        long hook = TarvekJNI.create_java_exception_hook();
        TarvekJNI.set_exception_callback(TarvekJNI.get_java_exception_hook_ptr(), hook);
        expectError("an error after the hook is back", () -> TarvekJNI.nb_phases(0),
                e -> expectReport(e, 0, "Argument solver cannot be null.", "tarvek::qz_nb_phases"));
        TarvekJNI.delete_java_hook(0);  // nothing to delete
    }

    // ---- A hook holds its Java objects until it is deleted ----

    /** Whether the referent is collected after a few full collections. */
    static boolean collected(WeakReference<?> reference) throws InterruptedException {
        for (int i = 0; i < 20 && reference.get() != null; ++i) {
            System.gc();
            Thread.sleep(10);
        }
        return reference.get() == null;
    }

    static void hooksHoldTheirObjects() throws InterruptedException {
        Tarvek solver = new Tarvek();
        solver.close();
        // A fresh object: a lambda capturing nothing is one shared instance, never collected.
        tarvek.QzCallback callback = new tarvek.QzCallback() {
            @Override
            public void callback(Tarvek t, int type) {}
        };
        long hook = TarvekJNI.create_java_callback_hook(solver, callback);
        WeakReference<Tarvek> solverReference = new WeakReference<>(solver);
        WeakReference<tarvek.QzCallback> callbackReference = new WeakReference<>(callback);
        solver = null;
        callback = null;
        check(!collected(solverReference) && !collected(callbackReference), "a live hook keeps its objects");
        TarvekJNI.delete_java_hook(hook);
        check(collected(solverReference), "the solver object is released with the hook");
        check(collected(callbackReference), "the callback is released with the hook");
    }

    // ---- Callbacks removed, phases, environments and inconsistencies ----

    static void modelServices() throws Exception {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            knapsack(s);
            limitIterations(s, 1, 2000);
            AtomicInteger calls = new AtomicInteger();
            tarvek.QzCallback counting = (t, type) -> calls.incrementAndGet();
            solver.addCallback(PHASE_STARTED, counting);
            solver.addCallback(PHASE_ENDED, counting);
            check(solver.removeCallback(PHASE_STARTED, counting), "callback removed");
            check(!solver.removeCallback(PHASE_STARTED, counting), "nothing left to remove");
            check(!TarvekJNI.remove_callback(s, PHASE_STARTED, TarvekJNI.get_java_callback_hook_ptr()),
                    "no phase-started callback left");
            TarvekJNI.solve(s);
            equal(1, calls.get(), "only the phase-ended callback ran");

            TarvekJNI.phase_set_enabled(s, 0, false);
            check(!TarvekJNI.phase_is_enabled(s, 0), "phase disabled");
            TarvekJNI.phase_set_enabled(s, 0, true);
            check(TarvekJNI.phase_is_enabled(s, 0), "phase enabled");

            TarvekJNI.open(s);
            TarvekJNI.expr_set_name(s, TarvekJNI.get_decision(s, 3), "item3");
            TarvekJNI.close(s);
            Path file = Files.createTempFile("tarvek-java", ".qzm");
            try {
                TarvekJNI.save_environment(s, file.toString());
                try (Tarvek loaded = new Tarvek()) {
                    TarvekJNI.load_environment(loaded.handle(), file.toString());
                    equal(TarvekJNI.nb_expressions(s), TarvekJNI.nb_expressions(loaded.handle()), "expressions loaded");
                    equal(TarvekJNI.get_decision(s, 3), TarvekJNI.get_expression_with_name(loaded.handle(), "item3"),
                            "name loaded");
                }
            } finally {
                Files.deleteIfExists(file);
            }
        }
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            int x = TarvekJNI.create_expression(s, OP_BOOL);
            TarvekJNI.add_constraint(s, expression(s, OP_EQ, x, constant(s, 0)));
            TarvekJNI.add_constraint(s, expression(s, OP_EQ, x, constant(s, 1)));
            TarvekJNI.add_objective(s, x, MAXIMIZE);
            TarvekJNI.set_verbosity(s, 0);
            TarvekJNI.close(s);
            TarvekJNI.compute_inconsistency(s);
            equal(2, TarvekJNI.nb_causes(s), "causes");
            equal(TarvekJNI.get_constraint(s, 0) + TarvekJNI.get_constraint(s, 1),
                    TarvekJNI.cause(s, 0) + TarvekJNI.cause(s, 1), "the causes are the two constraints");
            check(!text(b -> TarvekJNI.inconsistency_to_string(s, b)).isEmpty(), "inconsistency text");
        }
    }

    // ---- Stop and interrupt from another Java thread ----

    static void stopAndInterruptFromAnotherThread() throws Exception {
        for (boolean interrupt : new boolean[] {false, true}) {
            try (Tarvek solver = new Tarvek()) {
                long s = solver.handle();
                Thread main = Thread.currentThread();
                CountDownLatch running = new CountDownLatch(1);
                int x = intDecision(s, 0, 10);
                int f = solver.createNativeFunction((t, arguments) -> {
                    if (Thread.currentThread() != main) running.countDown();
                    return t.intArgument(arguments, 0);
                });
                TarvekJNI.add_objective(s, expression(s, OP_CALL, f, x), MINIMIZE);
                TarvekJNI.close(s);
                TarvekJNI.set_verbosity(s, 0);
                TarvekJNI.set_nb_threads(s, 2);
                TarvekJNI.phase_set_time_limit(s, TarvekJNI.add_phase(s), 300);
                Thread other = new Thread(() -> {
                    try {
                        running.await(60, TimeUnit.SECONDS);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                    if (interrupt) TarvekJNI.interrupt(s, "stopped from Java"); else TarvekJNI.stop(s);
                });
                other.start();
                long start = System.nanoTime();
                if (interrupt) {
                    expectError("interrupt from another thread", () -> TarvekJNI.solve(s),
                            e -> expectReport(e, 3, "stopped from Java", "tarvek::qz_solve"));
                } else {
                    TarvekJNI.solve(s);
                }
                other.join();
                check(System.nanoTime() - start < 60_000_000_000L, "the solve ended early");
                equal(STOPPED, TarvekJNI.get_state(s), "state after " + (interrupt ? "interrupt" : "stop"));
            }
        }
    }

    public static void main(String[] args) throws Exception {
        knapsackSolvedAndRead();
        nativeFunctionOnWorkers();
        javaExceptionsEndTheSolve();
        textResultsAndErrors();
        longTextsAreCutOnCharacters();
        nullStringsAndBuilders();
        versionsAndExceptionCallback();
        hooksHoldTheirObjects();
        modelServices();
        stopAndInterruptFromAnotherThread();
        Checks.finish();
    }
}
