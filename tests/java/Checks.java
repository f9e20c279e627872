package tarvektest;

import java.util.Objects;
import java.util.function.Consumer;

import tarvek.QzException;
import tarvekblackbox.QzBBException;

/** The checks of one test program: failures are printed as they occur, then "N passed, N failed". */
final class Checks {
    private static int passed;
    private static int failed;

    private Checks() {}

    static void check(boolean ok, String what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            System.out.println("FAILED: " + what);
        }
    }

    static void equal(Object expected, Object actual, String what) {
        check(Objects.equals(expected, actual), what + ": expected " + expected + ", got " + actual);
    }

    /** Runs the action, which must throw an exception of the given type; checks it with the given checks. */
    static <E extends RuntimeException> void expectThrown(Class<E> type, String what, Runnable action,
                                                          Consumer<E> checks) {
        try {
            action.run();
            check(false, what + ": no " + type.getSimpleName());
        } catch (RuntimeException e) {
            check(type.isInstance(e), what + ": " + e);
            if (type.isInstance(e)) checks.accept(type.cast(e));
        }
    }

    static void expectError(String what, Runnable action, Consumer<QzException> checks) {
        expectThrown(QzException.class, what, action, checks);
    }

    /** A black-box error: reported through the black-box exception hook. */
    static void expectBlackBoxError(String what, Runnable action, Consumer<QzBBException> checks) {
        expectThrown(QzBBException.class, what, action, checks);
    }

    /** The error's code, message and flat function. */
    static void expectReport(QzException e, int code, String message, String function) {
        equal(code, e.getErrorCode(), function + " code");
        equal(message, e.getMessage(), function + " message");
        equal(function, e.getFunctionName(), function + " function");
        check(e.getFileName().endsWith("src/api/entrypoint.cpp"), function + " file " + e.getFileName());
    }

    /** Prints the totals and ends the program, with status 1 when a check failed. */
    static void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
