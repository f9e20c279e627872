package tarvek;

import java.util.ArrayList;
import java.util.List;

/**
 * A solver, driven through {@link TarvekJNI} with {@link #handle()}. It owns the hooks through which the
 * solver reaches its Java callbacks and native functions, and frees them with the solver in
 * {@link #close()}; the hooks keep this object and the callbacks alive until then.
 */
public class Tarvek implements AutoCloseable {
    private long handle;
    private final List<CallbackEntry> callbacks = new ArrayList<>();
    private final List<Long> functionHooks = new ArrayList<>();

    private static final class CallbackEntry {
        final int type;
        final QzCallback callback;
        final long hook;

        CallbackEntry(int type, QzCallback callback, long hook) {
            this.type = type;
            this.callback = callback;
            this.hook = hook;
        }
    }

    public Tarvek() {
        handle = TarvekJNI.create_solver();
    }

    /** The solver's handle for the natives of {@link TarvekJNI}; 0 once closed. */
    public long handle() {
        return handle;
    }

    /** Registers a callback of the given type (after those registered before it). */
    public void addCallback(int type, QzCallback callback) {
        long hook = TarvekJNI.create_java_callback_hook(this, callback);
        try {
            TarvekJNI.add_callback(handle, type, TarvekJNI.get_java_callback_hook_ptr(), hook);
        } catch (RuntimeException e) {
            TarvekJNI.delete_java_hook(hook);
            throw e;
        }
        callbacks.add(new CallbackEntry(type, callback, hook));
    }

    /** Removes the first registration of this callback with this type; false when there is none. */
    public boolean removeCallback(int type, QzCallback callback) {
        for (int i = 0; i < callbacks.size(); ++i) {
            CallbackEntry entry = callbacks.get(i);
            if (entry.type != type || entry.callback != callback) continue;
            long trampoline = TarvekJNI.get_java_callback_hook_ptr();
            boolean removed = TarvekJNI.remove_callback_2(handle, type, trampoline, entry.hook);
            callbacks.remove(i);
            TarvekJNI.delete_java_hook(entry.hook);
            return removed;
        }
        return false;
    }

    /** Creates a native-function expression of the model that calls the given function; returns its index. */
    public int createNativeFunction(QzNativeFunction function) {
        long hook = TarvekJNI.create_java_native_function_hook(this, function);
        int expr;
        try {
            expr = TarvekJNI.create_native_function(handle, TarvekJNI.get_java_native_function_hook_ptr(), hook);
        } catch (RuntimeException e) {
            TarvekJNI.delete_java_hook(hook);
            throw e;
        }
        functionHooks.add(hook);
        return expr;
    }

    // ---- Arguments of a native function, valid during its call ----

    public int argumentCount(long arguments) {
        return TarvekJNI.buffer_size(handle, arguments);
    }

    public boolean isBoolArgument(long arguments, int position) {
        return TarvekJNI.buffer_is_bool(handle, arguments, position);
    }

    /** True for boolean and integer arguments. */
    public boolean isIntArgument(long arguments, int position) {
        return TarvekJNI.buffer_is_int(handle, arguments, position);
    }

    public boolean isDoubleArgument(long arguments, int position) {
        return TarvekJNI.buffer_is_double(handle, arguments, position);
    }

    public long intArgument(long arguments, int position) {
        return TarvekJNI.buffer_get_int_value(handle, arguments, position);
    }

    public double doubleArgument(long arguments, int position) {
        return TarvekJNI.buffer_get_double_value(handle, arguments, position);
    }

    /** Deletes the solver, then its hooks; refused (and nothing freed) while it runs. */
    @Override
    public void close() {
        if (handle == 0) return;
        TarvekJNI.delete_solver(handle);
        handle = 0;
        for (CallbackEntry entry : callbacks) TarvekJNI.delete_java_hook(entry.hook);
        for (long hook : functionHooks) TarvekJNI.delete_java_hook(hook);
        callbacks.clear();
        functionHooks.clear();
    }

    // ---- Called by the native library ----

    /** Every error of the flat interface arrives here and is thrown once the native returns. */
    static void exceptionHook(int code, String message, String file, String function, int line) {
        throw new QzException(code, message, file, function, line);
    }

    void callbackHook(int type, QzCallback callback) {
        callback.callback(this, type);
    }

    double nativeFunctionHook(long arguments, QzNativeFunction function) {
        return function.call(this, arguments);
    }
}
