package tarvektest;

import static tarvektest.Checks.check;
import static tarvektest.Checks.equal;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Set;
import java.util.TreeSet;

import tarvek.QzException;
import tarvek.TarvekJNI;
import tarvekblackbox.QzBBException;
import tarvekblackbox.TarvekBlackboxJNI;

/**
 * The native methods of both Java classes and the library's exports agree: the JNI names of the declared
 * natives are exactly the names listed in the file given as argument (which the build compares with the
 * library's dynamic symbols), and every native binds and runs when called with zero and null arguments,
 * failing only through the exception hook of its own class.
 */
public final class NativeBindingTest {
    /** The export name that the JNI naming rule gives a native method. */
    static String jniName(Method method) {
        return "Java_" + method.getDeclaringClass().getName().replace("_", "_1").replace('.', '_') + "_"
                + method.getName().replace("_", "_1");
    }

    static Object zero(Class<?> type) {
        if (type == long.class) return 0L;
        if (type == int.class) return 0;
        if (type == double.class) return 0.0;
        if (type == boolean.class) return false;
        return null;
    }

    /**
     * Calls every native; an error must reach Java as an exception of the class's own hook. Returns the
     * JNI names of the natives declared.
     */
    static Set<String> callEveryNative(Class<?> jniClass, int expectedCount, boolean blackBox)
            throws IllegalAccessException {
        Set<String> names = new TreeSet<>();
        for (Method method : jniClass.getDeclaredMethods()) {
            if (!Modifier.isNative(method.getModifiers())) continue;
            names.add(jniName(method));
            // Switching an exception callback off would silence the checks that follow.
            if (method.getName().endsWith("set_exception_callback")) continue;
            Object[] arguments = new Object[method.getParameterCount()];
            for (int i = 0; i < arguments.length; ++i) arguments[i] = zero(method.getParameterTypes()[i]);
            try {
                Object result = method.invoke(null, arguments);
                // Objects created along the way are freed again.
                if (method.getName().startsWith("create_java_")) {
                    check((Long) result != 0, method.getName() + " creates a hook");
                    TarvekJNI.delete_java_hook((Long) result);
                } else if (method.getName().equals("create_solver")) {
                    TarvekJNI.delete_solver((Long) result);
                } else if (method.getName().equals("bb_create_solver")) {
                    TarvekBlackboxJNI.bb_delete_solver((Long) result);
                }
                check(true, method.getName());
            } catch (InvocationTargetException e) {
                Throwable cause = e.getCause();
                check(cause instanceof QzException && (cause instanceof QzBBException) == blackBox,
                        method.getName() + " failed with " + cause);
            }
        }
        equal(expectedCount, names.size(), "natives of " + jniClass.getName());
        return names;
    }

    public static void main(String[] args) throws Exception {
        Set<String> declared = new TreeSet<>();
        declared.addAll(callEveryNative(TarvekJNI.class, 149, false));
        declared.addAll(callEveryNative(TarvekBlackboxJNI.class, 44, true));
        Set<String> listed = new TreeSet<>(Files.readAllLines(Path.of(args[0])));
        listed.remove("");
        equal(listed, declared, "exports listed and natives declared");
        Checks.finish();
    }
}
