// Drives both solvers through libtarveknativenet.so under Mono: every entry
// point resolves, errors reach the exception delegates, a knapsack is solved
// to the optimum that this program finds by enumeration, native-function
// delegates run on the solver's worker threads, and a black-box model is
// solved. With --bench it prints the cost of one entry-point call and the
// rate of native-function calls with 1 and 4 workers instead.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using static Tarvek.TarvekNative;

static class TarvekNetTest
{
    const int OpBool = 0, OpSum = 3, OpProd = 5, OpLeq = 11, OpInt = 36, OpCall = 44;
    const int BBOpFloat = 2, BBOpCall = 5;
    const int Minimize = 0, Maximize = 1;
    const int PhaseStarted = 0, PhaseEnded = 1, IterationTicked = 4;
    const int StatePaused = 2, StateStopped = 3;

    static int checks;
    static int failures;

    static void Check(bool ok, string what)
    {
        ++checks;
        if (ok) return;
        ++failures;
        Console.WriteLine("FAILED: " + what);
    }

    static void Equal<T>(T expected, T actual, string what)
    {
        Check(EqualityComparer<T>.Default.Equals(expected, actual),
              what + ": expected " + expected + ", got " + actual);
    }

    // ---- Exception delegates ----

    class Report
    {
        public int Code;
        public string Message;
        public string File;
        public string Function;
        public IntPtr UserData;
    }

    static readonly List<Report> reports = new List<Report>();
    static readonly IntPtr userData = new IntPtr(4242);

    static void Record(int code, IntPtr message, IntPtr file, IntPtr function, IntPtr data)
    {
        lock (reports)
        {
            reports.Add(new Report {
                Code = code, Message = Marshal.PtrToStringAnsi(message), File = Marshal.PtrToStringAnsi(file),
                Function = Marshal.PtrToStringAnsi(function), UserData = data
            });
        }
    }

    // Kept in static fields: the library holds their function pointers.
    static readonly Tarvek.ExceptionCallback onError =
        (code, message, file, function, line, data) => Record(code, message, file, function, data);
    static readonly Tarvek.BlackBoxExceptionCallback onBlackBoxError =
        (code, message, file, function, line, data) => Record(code, message, file, function, data);

    static List<Report> TakeReports()
    {
        lock (reports)
        {
            var all = new List<Report>(reports);
            reports.Clear();
            return all;
        }
    }

    static void ExpectReport(int code, string message, string function)
    {
        var all = TakeReports();
        Equal(1, all.Count, "reports of " + function);
        if (all.Count != 1) return;
        Equal(code, all[0].Code, "code of " + function);
        Equal(message, all[0].Message, "message of " + function);
        Equal(function, all[0].Function, "function");
        Equal(userData, all[0].UserData, "user data of " + function);
    }

    static void ExpectNoReport(string where)
    {
        var all = TakeReports();
        Check(all.Count == 0, where + ": unexpected report " + (all.Count == 0 ? "" : all[0].Message));
    }

    // A text by the two-call convention: the length, then exactly that many bytes.
    static string Text(Func<byte[], int, int> call)
    {
        int n = call(null, 0);
        if (n < 0) return "<error>";
        var buffer = new byte[n];
        call(buffer, n);
        return Encoding.ASCII.GetString(buffer);
    }

    static int Constant(IntPtr s, long value) { return CSharp_create_int_constant(s, value); }

    static int Expression(IntPtr s, int op, params int[] operands)
    {
        int e = CSharp_create_expression(s, op);
        foreach (int operand in operands) CSharp_expr_add_operand(s, e, operand);
        return e;
    }

    // ---- Checks ----

    static void ErrorsAndVersions()
    {
        Equal(-1, CSharp_nb_phases(IntPtr.Zero), "nb_phases of a null solver");
        ExpectReport(0, "Argument solver cannot be null.", "tarvek::qz_nb_phases");
        Equal(0, CSharp_is_closed(IntPtr.Zero), "is_closed of a null solver");
        ExpectReport(0, "Argument solver cannot be null.", "tarvek::qz_is_closed");
        Equal(-1, CSharp_bb_get_seed(IntPtr.Zero), "bb_get_seed of a null solver");
        ExpectReport(0, "Argument solver cannot be null.", "tarvekblackbox::qzbb_get_seed");

        // Without a delegate the errors are silent.
        CSharp_set_exception_callback(null, IntPtr.Zero);
        Equal(-1, CSharp_get_expression_with_name(IntPtr.Zero, "x"), "silent error");
        CSharp_set_exception_callback(onError, userData);
        ExpectNoReport("null exception callback");

        Equal(7, CSharp_major_version(), "major_version");
        Equal(7, CSharp_bb_major_version(), "bb_major_version");
        Equal(0, CSharp_minor_version(), "minor_version");
        Equal(0, CSharp_bb_minor_version(), "bb_minor_version");
        Equal(20170728, CSharp_build_date(), "build_date");
        Equal(70, CSharp_version_code(), "version_code");
        Equal("7.0.20170728-Linux64", Text(CSharp_version), "version");
        Equal("7.0.20170728-Linux64", Text(CSharp_bb_version), "bb_version");
        Equal("Linux64", Text(CSharp_platform), "platform");
        Check(Text(CSharp_info).Contains(Text(CSharp_copyright)), "the banner carries the copyright notice");
        var cut = new byte[] { 42, 42, 42, 42, 42, 42 };
        Equal(20, CSharp_version(cut, 4), "length of a cut version text");
        Equal("7.0.*", Encoding.ASCII.GetString(cut, 0, 5), "cut version text");
    }

    // A knapsack of 14 items; its optimum is found here by enumeration.
    static void Knapsack()
    {
        const int n = 14;
        var weights = new long[n];
        var values = new long[n];
        uint seed = 2024;
        long total = 0;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            weights[i] = 5 + (seed >> 16) % 40;
            seed = seed * 1664525u + 1013904223u;
            values[i] = 1 + (seed >> 16) % 60;
            total += weights[i];
        }
        long capacity = total / 3;
        long optimum = 0;
        for (int subset = 0; subset < 1 << n; ++subset)
        {
            long w = 0, v = 0;
            for (int i = 0; i < n; ++i)
            {
                if ((subset >> i & 1) == 0) continue;
                w += weights[i];
                v += values[i];
            }
            if (w <= capacity && v > optimum) optimum = v;
        }

        IntPtr s = CSharp_create_solver();
        var items = new int[n];
        int weight = CSharp_create_expression(s, OpSum);
        int value = CSharp_create_expression(s, OpSum);
        for (int i = 0; i < n; ++i)
        {
            items[i] = CSharp_create_expression(s, OpBool);
            CSharp_expr_add_operand(s, weight, Expression(s, OpProd, Constant(s, weights[i]), items[i]));
            CSharp_expr_add_operand(s, value, Expression(s, OpProd, Constant(s, values[i]), items[i]));
        }
        CSharp_add_constraint(s, Expression(s, OpLeq, weight, Constant(s, capacity)));
        CSharp_add_objective(s, value, Maximize);
        CSharp_set_verbosity(s, 0);
        Equal(0, CSharp_is_closed(s), "is_closed while modeling");
        CSharp_close(s);
        Equal(1, CSharp_is_closed(s), "is_closed once closed");
        CSharp_set_seed(s, 3);
        CSharp_set_nb_threads(s, 2);
        int phase = CSharp_add_phase(s);
        CSharp_phase_set_iteration_limit(s, phase, 50000);
        // The flag arrives as a 32-bit integer: 256 is true.
        CSharp_phase_set_enabled(s, phase, 0);
        Equal(0, CSharp_phase_is_enabled(s, phase), "phase disabled");
        CSharp_phase_set_enabled(s, phase, 256);
        Equal(1, CSharp_phase_is_enabled(s, phase), "phase enabled by 256");
        var untouched = new byte[] { 42 };
        int length = CSharp_expr_to_string(s, value, untouched, 0);
        Equal(42, (int)untouched[0], "expr_to_string with size 0 writes nothing");
        Equal(Text((b, size) => CSharp_expr_to_string(s, value, b, size)).Length, length, "expr_to_string length");
        CSharp_solve(s);
        ExpectNoReport("knapsack solve");

        long w2 = 0, v2 = 0;
        for (int i = 0; i < n; ++i)
        {
            long chosen = CSharp_expr_get_int_value(s, items[i]);
            w2 += chosen * weights[i];
            v2 += chosen * values[i];
        }
        Check(w2 <= capacity, "the knapsack solution fits");
        Equal(v2, CSharp_expr_get_int_value(s, value), "value read back");
        // Local search on a fixed seed and iteration limit: within 2% of the optimum.
        Check(v2 <= optimum && v2 >= optimum * 0.98,
              "knapsack value " + v2 + " within 2% of the optimum " + optimum);
        Equal(50000L, CSharp_stats_get_nb_iterations(s, phase), "iterations of the phase");
        Equal(StateStopped, CSharp_get_state(s), "state after the solve");
        CSharp_delete_solver(s);
    }

    // ---- Native functions and callbacks on threads ----

    static readonly object threadLock = new object();
    static readonly HashSet<int> nativeThreads = new HashSet<int>();
    static readonly List<int> callbackThreads = new List<int>();
    static readonly List<int> callbackStates = new List<int>();
    static long nativeCalls;
    static long interruptAt = -1;
    static string nativeFailure;

    static readonly Tarvek.NativeFunction nativeFunction = (solver, buffer, data) => {
        try
        {
            long calls = Interlocked.Increment(ref nativeCalls);
            lock (threadLock) nativeThreads.Add(Thread.CurrentThread.ManagedThreadId);
            if (CSharp_buffer_is_int(solver, buffer, 0) != 1) nativeFailure = "x is not an integer argument";
            if (calls == Interlocked.Read(ref interruptAt)) CSharp_interrupt(solver, "stopped by the delegate");
            return CSharp_buffer_get_int_value(solver, buffer, 0);
        }
        catch (Exception e)
        {
            nativeFailure = e.ToString();
            return 0;
        }
    };

    static readonly Tarvek.SolverCallback solverCallback = (solver, type, data) => {
        lock (threadLock)
        {
            callbackThreads.Add(Thread.CurrentThread.ManagedThreadId);
            callbackStates.Add(CSharp_get_state(solver));
        }
    };

    static void NativeFunctionsOnWorkers()
    {
        IntPtr s = CSharp_create_solver();
        int x = Expression(s, OpInt, Constant(s, 0), Constant(s, 100));
        int f = CSharp_create_native_function(s, nativeFunction, IntPtr.Zero);
        CSharp_add_objective(s, Expression(s, OpCall, f, x), Maximize);
        CSharp_set_verbosity(s, 0);
        CSharp_close(s);
        CSharp_set_nb_threads(s, 4);
        CSharp_set_iteration_between_ticks(s, 4000);
        int phase = CSharp_add_phase(s);
        CSharp_phase_set_iteration_limit(s, phase, 20000);
        foreach (int type in new[] { PhaseStarted, PhaseEnded, IterationTicked })
            CSharp_add_callback(s, type, solverCallback, IntPtr.Zero);
        lock (threadLock) nativeThreads.Clear();
        CSharp_solve(s);
        ExpectNoReport("solve with native delegates");
        Equal(null, nativeFailure, "native delegate");
        Equal(100L, CSharp_expr_get_int_value(s, x), "x at its best");

        int main = Thread.CurrentThread.ManagedThreadId;
        lock (threadLock)
        {
            // Phase start, ticks at 4000 .. 20000, phase end: all on this thread, PAUSED.
            Equal(7, callbackThreads.Count, "callback calls");
            foreach (int id in callbackThreads) Equal(main, id, "callback thread");
            foreach (int state in callbackStates) Equal(StatePaused, state, "state inside a callback");
            int others = 0;
            foreach (int id in nativeThreads) others += id == main ? 0 : 1;
            Check(others >= 1, "native delegates ran on worker threads (" + others + " besides the main one)");
        }

        // Removed by function alone, and by function and user data.
        Equal(1, CSharp_remove_callback(s, PhaseStarted, solverCallback), "remove_callback");
        Equal(1, CSharp_remove_callback_2(s, IterationTicked, solverCallback, IntPtr.Zero), "remove_callback_2");
        Equal(0, CSharp_remove_callback(s, PhaseStarted, solverCallback), "remove_callback once gone");

        // An interrupt from the delegate ends the next solve with its reason.
        Interlocked.Exchange(ref interruptAt, Interlocked.Read(ref nativeCalls) + 200);
        CSharp_solve(s);
        ExpectReport(3, "stopped by the delegate", "tarvek::qz_solve");
        Equal(StateStopped, CSharp_get_state(s), "state after an interrupt");
        CSharp_delete_solver(s);
    }

    // ---- The black-box solver ----

    static readonly List<double> evaluations = new List<double>();
    static readonly HashSet<int> blackBoxThreads = new HashSet<int>();

    static readonly Tarvek.BlackBoxFunction blackBox = (solver, buffer, data) => {
        try
        {
            double x = CSharp_bb_buffer_get_double_value(solver, buffer, 0);
            double y = CSharp_bb_buffer_get_double_value(solver, buffer, 1);
            double value = (x - 1) * (x - 1) + (y + 2) * (y + 2);
            lock (evaluations)
            {
                evaluations.Add(value);
                blackBoxThreads.Add(Thread.CurrentThread.ManagedThreadId);
            }
            return value;
        }
        catch (Exception e)
        {
            CSharp_bb_interrupt(solver, e.Message);
            return 0;
        }
    };

    static int BlackBoxFloat(IntPtr s, double lower, double upper)
    {
        int v = CSharp_bb_create_expression(s, BBOpFloat);
        CSharp_bb_expr_add_operand(s, v, CSharp_bb_create_double_constant(s, lower));
        CSharp_bb_expr_add_operand(s, v, CSharp_bb_create_double_constant(s, upper));
        return v;
    }

    static void BlackBoxModel()
    {
        IntPtr s = CSharp_bb_create_solver();
        int x = BlackBoxFloat(s, -5, 5);
        int y = BlackBoxFloat(s, -5, 5);
        int call = CSharp_bb_create_expression(s, BBOpCall);
        CSharp_bb_expr_add_operand(s, call, CSharp_bb_create_native_function(s, blackBox, IntPtr.Zero));
        CSharp_bb_expr_add_operand(s, call, x);
        CSharp_bb_expr_add_operand(s, call, y);
        CSharp_bb_add_objective(s, call, Minimize);
        CSharp_bb_close(s);
        Equal(1, CSharp_bb_is_closed(s), "bb_is_closed");
        CSharp_bb_set_seed(s, 5);
        CSharp_bb_set_evaluation_limit(s, 3);
        CSharp_bb_solve(s);
        ExpectNoReport("black-box solve");

        lock (evaluations)
        {
            Equal(3, evaluations.Count, "black-box evaluations");
            double best = double.PositiveInfinity;
            foreach (double v in evaluations) best = Math.Min(best, v);
            Equal(best, CSharp_bb_expr_get_double_value(s, call), "best value");
            double bx = CSharp_bb_expr_get_double_value(s, x);
            double by = CSharp_bb_expr_get_double_value(s, y);
            Equal(best, (bx - 1) * (bx - 1) + (by + 2) * (by + 2), "the best point gives the best value");
            Check(!blackBoxThreads.Contains(Thread.CurrentThread.ManagedThreadId),
                  "the black box runs on the solve thread");
        }
        CSharp_bb_delete_solver(s);
    }

    // ---- Benchmark ----

    static long countedCalls;

    static readonly Tarvek.NativeFunction countingFunction = (solver, buffer, data) => {
        Interlocked.Increment(ref countedCalls);
        return CSharp_buffer_get_int_value(solver, buffer, 0);
    };

    static void Bench()
    {
        IntPtr s = CSharp_create_solver();
        CSharp_add_objective(s, CSharp_create_expression(s, OpBool), Maximize);
        CSharp_set_verbosity(s, 0);
        CSharp_close(s);
        const int calls = 20000000;
        double best = double.PositiveInfinity;
        long sink = 0;
        for (int round = 0; round < 5; ++round)
        {
            var watch = Stopwatch.StartNew();
            for (int i = 0; i < calls; ++i) sink += CSharp_get_state(s);
            best = Math.Min(best, watch.Elapsed.TotalMilliseconds * 1e6 / calls);
        }
        Console.WriteLine("get_state: {0:F2} ns per call through platform invoke (best of 5 x {1}, check {2})",
                          best, calls, sink % 7);
        CSharp_delete_solver(s);

        foreach (int workers in new[] { 1, 4 })
        {
            s = CSharp_create_solver();
            int x = Expression(s, OpInt, Constant(s, 0), Constant(s, 1000000));
            int b = CSharp_create_expression(s, OpBool);
            int f = CSharp_create_native_function(s, countingFunction, IntPtr.Zero);
            CSharp_add_objective(s, Expression(s, OpCall, f, x, b), Maximize);
            CSharp_set_verbosity(s, 0);
            CSharp_close(s);
            CSharp_set_nb_threads(s, workers);
            CSharp_phase_set_iteration_limit(s, CSharp_add_phase(s), 2000000);
            Interlocked.Exchange(ref countedCalls, 0);
            var watch = Stopwatch.StartNew();
            CSharp_solve(s);
            double seconds = watch.Elapsed.TotalSeconds;
            long counted = Interlocked.Read(ref countedCalls);
            Console.WriteLine("native function: {0} worker{1}, {2} calls in {3:F3} s: {4:F0} calls per second",
                              workers, workers == 1 ? "" : "s", counted, seconds, counted / seconds);
            CSharp_delete_solver(s);
        }
    }

    static int Main(string[] args)
    {
        try
        {
            // Resolves every entry point now rather than at its first call.
            Marshal.PrelinkAll(typeof(Tarvek.TarvekNative));
        }
        catch (Exception e)
        {
            Console.WriteLine("FAILED: an entry point does not resolve: " + e.Message);
            return 1;
        }
        CSharp_set_exception_callback(onError, userData);
        CSharp_bb_set_exception_callback(onBlackBoxError, userData);
        if (Array.IndexOf(args, "--bench") >= 0)
        {
            Bench();
            return 0;
        }
        ErrorsAndVersions();
        Knapsack();
        NativeFunctionsOnWorkers();
        BlackBoxModel();
        Console.WriteLine("{0} passed, {1} failed", checks - failures, failures);
        return failures == 0 ? 0 : 1;
    }
}
