package tarvekblackbox;

import java.util.ArrayList;
import java.util.List;

/**
 * A black-box solver, driven through {@link TarvekBlackboxJNI} with {@link #handle()}. It owns the hook
 * through which the solver reaches the Java black box, and frees them with the solver in {@link #close()};
 * the hooks keep this object and the function alive until then.
 */
public class TarvekBlackBox implements AutoCloseable {
    private long handle;
    private final List<Long> functionHooks = new ArrayList<>();

    public TarvekBlackBox() {
        handle = TarvekBlackboxJNI.bb_create_solver();
    }

    /** The solver's handle for the natives of {@link TarvekBlackboxJNI}; 0 once closed. */
    public long handle() {
        return handle;
    }

    /** Creates the model's native-function expression, which calls the given function; returns its index. */
    public int createNativeFunction(QzBBNativeFunction function) {
        long hook = TarvekBlackboxJNI.create_java_native_function_hook(this, function);
        int expr;
        try {
            expr = TarvekBlackboxJNI.bb_create_native_function(handle,
                    TarvekBlackboxJNI.get_java_native_function_hook_ptr(), hook);
        } catch (RuntimeException e) {
            TarvekBlackboxJNI.delete_java_hook(hook);
            throw e;
        }
        functionHooks.add(hook);
        return expr;
    }

    // ---- Arguments of the black box, valid during its call ----

    public int argumentCount(long arguments) {
        return TarvekBlackboxJNI.bb_buffer_size(handle, arguments);
    }

    public boolean isBoolArgument(long arguments, int position) {
        return TarvekBlackboxJNI.bb_buffer_is_bool(handle, arguments, position);
    }

    public boolean isIntArgument(long arguments, int position) {
        return TarvekBlackboxJNI.bb_buffer_is_int(handle, arguments, position);
    }

    public boolean isDoubleArgument(long arguments, int position) {
        return TarvekBlackboxJNI.bb_buffer_is_double(handle, arguments, position);
    }

    public long intArgument(long arguments, int position) {
        return TarvekBlackboxJNI.bb_buffer_get_int_value(handle, arguments, position);
    }

    public double doubleArgument(long arguments, int position) {
        return TarvekBlackboxJNI.bb_buffer_get_double_value(handle, arguments, position);
    }

    /** Deletes the solver, then its hooks; refused (and nothing freed) while it runs. */
    @Override
    public void close() {
        if (handle == 0) return;
        TarvekBlackboxJNI.bb_delete_solver(handle);
        handle = 0;
        for (long hook : functionHooks) TarvekBlackboxJNI.delete_java_hook(hook);
        functionHooks.clear();
    }

    // ---- Called by the native library ----

    /** Every error of the black-box flat interface arrives here and is thrown once the native returns. */
    static void exceptionHook(int code, String message, String file, String function, int line) {
        throw new QzBBException(code, message, file, function, line);
    }

    double nativeFunctionHook(long arguments, QzBBNativeFunction function) {
        return function.call(this, arguments);
    }
}
