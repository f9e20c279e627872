package tarvekblackbox;

/**
 * The black box: the expensive function that the black-box solver optimises, called on its solve thread.
 * A thrown exception interrupts the solve, which then fails with code 5 (SOLVER) and its message.
 */
@FunctionalInterface
public interface QzBBNativeFunction {
    /**
     * @param solver the solver that called it
     * @param arguments the argument buffer (the decisions in the order of the call's operands), valid
     *     during this call only, read with the argument methods of {@link TarvekBlackBox}
     * @return the function's value
     */
    double call(TarvekBlackBox solver, long arguments);
}
