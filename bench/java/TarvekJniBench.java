import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.atomic.LongAdder;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import tarvek.Tarvek;
import tarvek.TarvekJNI;

/**
 * The cost of the Java binding: ns per trivial native (get_state) and Java native-function calls per
 * second through the trampoline with 1, 2, 4 and 8 workers. Given the path of the C++ reference program
 * (bench/FlatCallBench), it runs it and prints its figures beside these, with the ratio and the time
 * added per call.
 */
public final class TarvekJniBench {
    static final int OP_BOOL = 0, OP_INT = 36, OP_CALL = 44, MAXIMIZE = 1;
    static final int[] WORKERS = {1, 2, 4, 8};
    /** --small: a hundredth of the calls and iterations, for the test build's run of every benchmark. */
    static boolean small = false;

    static long iterations() {
        return small ? 20_000 : 2_000_000;
    }

    static int expression(long s, int op, int... operands) {
        int e = TarvekJNI.create_expression(s, op);
        for (int operand : operands) TarvekJNI.expr_add_operand(s, e, operand);
        return e;
    }

    static double nsPerGetState() {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            TarvekJNI.add_objective(s, TarvekJNI.create_expression(s, OP_BOOL), MAXIMIZE);
            TarvekJNI.set_verbosity(s, 0);
            TarvekJNI.close(s);
            final int calls = small ? 200_000 : 20_000_000;
            double best = Double.POSITIVE_INFINITY;
            long sink = 0;
            for (int round = 0; round < 6; ++round) {  // the first round warms the compiler up
                long start = System.nanoTime();
                for (int i = 0; i < calls; ++i) sink += TarvekJNI.get_state(s);
                double ns = (double) (System.nanoTime() - start) / calls;
                if (round > 0) best = Math.min(best, ns);
            }
            System.out.printf("get_state through JNI: %.2f ns per call (best of 5 x %d, check %d)%n", best, calls,
                    sink % 7);
            return best;
        }
    }

    /** Java native-function calls per second: call(f, x, b) maximised, f reading its integer argument. */
    static double callsPerSecond(int workers) {
        try (Tarvek solver = new Tarvek()) {
            long s = solver.handle();
            LongAdder calls = new LongAdder();
            int x = expression(s, OP_INT, TarvekJNI.create_int_constant(s, 0),
                    TarvekJNI.create_int_constant(s, 1_000_000));
            int b = TarvekJNI.create_expression(s, OP_BOOL);
            int f = solver.createNativeFunction((t, arguments) -> {
                calls.increment();
                return t.intArgument(arguments, 0);
            });
            TarvekJNI.add_objective(s, expression(s, OP_CALL, f, x, b), MAXIMIZE);
            TarvekJNI.set_verbosity(s, 0);
            TarvekJNI.close(s);
            TarvekJNI.set_nb_threads(s, workers);
            TarvekJNI.phase_set_iteration_limit(s, TarvekJNI.add_phase(s), iterations());
            long start = System.nanoTime();
            TarvekJNI.solve(s);
            double seconds = (System.nanoTime() - start) / 1e9;
            double rate = calls.sum() / seconds;
            System.out.printf("Java native function: %d worker(s), %d calls in %.3f s: %.0f calls per second%n",
                    workers, calls.sum(), seconds, rate);
            return rate;
        }
    }

    /** Runs the C++ reference program and reads its figures: "get_state" and the rate per worker count. */
    static Map<String, Double> reference(String program) throws IOException, InterruptedException {
        Map<String, Double> figures = new HashMap<>();
        Pattern getState = Pattern.compile("qz_get_state: ([0-9.]+) ns");
        Pattern rate = Pattern.compile("native function: (\\d+) worker\\(s\\), .*: ([0-9.]+) calls per second");
        Process process = (small ? new ProcessBuilder(program, "--small") : new ProcessBuilder(program)).redirectErrorStream(true).start();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream()))) {
            for (String line; (line = out.readLine()) != null;) {
                Matcher m = getState.matcher(line);
                if (m.find()) figures.put("get_state", Double.parseDouble(m.group(1)));
                Matcher r = rate.matcher(line);
                if (r.find()) figures.put(r.group(1), Double.parseDouble(r.group(2)));
                if (m.find(0) || r.find(0)) System.out.println("C++: " + line);
            }
        }
        if (process.waitFor() != 0) throw new IOException(program + " failed");
        return figures;
    }

    public static void main(String[] args) throws Exception {
        java.util.List<String> rest = new java.util.ArrayList<>();
        for (String a : args) {
            if (a.equals("--small")) small = true;
            else rest.add(a);
        }
        args = rest.toArray(new String[0]);
        double getState = nsPerGetState();
        Map<Integer, Double> rates = new HashMap<>();
        for (int workers : WORKERS) rates.put(workers, callsPerSecond(workers));
        if (args.length == 0) return;

        Map<String, Double> cpp = reference(args[0]);
        System.out.printf("get_state: %.2f ns through JNI, %.2f ns from C++: ratio %.2f, %.2f ns added%n", getState,
                cpp.get("get_state"), getState / cpp.get("get_state"), getState - cpp.get("get_state"));
        for (int workers : WORKERS) {
            double java = rates.get(workers), native_ = cpp.get(Integer.toString(workers));
            System.out.printf("native function, %d worker(s): %.0f calls/s from Java, %.0f from C++ (ratio %.2f);"
                    + " %.0f ns per call from Java, %.0f ns added%n", workers, java, native_, java / native_,
                    1e9 / java, 1e9 / java - 1e9 / native_);
        }
    }
}
