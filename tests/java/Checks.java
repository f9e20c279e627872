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

    /** Runs the action, which must throw a QzException; checks it with the given checks. */
    static void expectError(String what, Runnable action, Consumer<QzException> checks) {
        try {
            action.run();
            check(false, what + ": no QzException");
        } catch (QzException e) {
            check(true, what);
            checks.accept(e);
        }
    }

    static void expectBlackBoxError(String what, Runnable action, Consumer<QzBBException> checks) {
        try {
            action.run();
            check(false, what + ": no QzBBException");
        } catch (QzBBException e) {
            check(true, what);
            checks.accept(e);
        }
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
