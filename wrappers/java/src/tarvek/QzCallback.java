package tarvek;

/** A solver callback: called on the solving thread between rounds, while the solver is PAUSED. */
@FunctionalInterface
public interface QzCallback {
    /**
     * @param solver the solver that called it
     * @param type the callback type code (0 phase started, 1 phase ended, 2 display, 3 time ticked,
     *     4 iteration ticked)
     */
    void callback(Tarvek solver, int type);
}
