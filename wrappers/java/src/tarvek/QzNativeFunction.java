package tarvek;

/**
 * A native function of a model: called on the solver's worker threads, several at once, so it must be
 * safe to call concurrently. A thrown exception ends the solve with code 3 (CALLBACK) and its message.
 */
@FunctionalInterface
public interface QzNativeFunction {
    /**
     * @param solver the solver that called it
     * @param arguments the argument buffer, valid during this call only, read with the argument methods
     *     of {@link Tarvek}
     * @return the function's value
     */
    double call(Tarvek solver, long arguments);
}
