#include "JavaHooks.h"

#include <exception>
#include <limits>
#include <string>

#include "kernel/KernelError.h"

namespace tarvek {

namespace {

constexpr jint kJniVersion = JNI_VERSION_1_8;
constexpr const char* kUnknownJavaError = "An unknown exception occurred in the managed code";
constexpr const char* kNotAttached = "The thread cannot be attached to the Java virtual machine.";

// Detaches, when its thread ends, the thread that javaEnvironment attached:
// a solve starts new workers each time, and a worker left attached stays
// listed by the virtual machine for good.
struct AttachedThread {
    JavaVM* vm = nullptr;
    ~AttachedThread() {
        if (vm != nullptr) vm->DetachCurrentThread();
    }
};
thread_local AttachedThread attachedThread;

JNIEnv* currentEnvironment(JavaVM* vm) {
    void* env = nullptr;
    if (vm->GetEnv(&env, kJniVersion) == JNI_OK) return static_cast<JNIEnv*>(env);
    return nullptr;
}

// The message of the pending Java exception, which is cleared; the fixed
// text when the message is null or empty or cannot be read.
std::string takePendingMessage(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text;
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable != nullptr) {
        jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
        auto message = static_cast<jstring>(env->CallObjectMethod(thrown, getMessage));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();  // getMessage itself failed: the fixed text
        } else if (message != nullptr) {
            if (const char* chars = env->GetStringUTFChars(message, nullptr)) {
                text = chars;
                env->ReleaseStringUTFChars(message, chars);
            } else {
                env->ExceptionClear();
            }
            env->DeleteLocalRef(message);
        }
        env->DeleteLocalRef(throwable);
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(thrown);
    return text.empty() ? std::string(kUnknownJavaError) : text;
}

// The environment of a trampoline that must reach Java, else KernelError.
JNIEnv* requireEnvironment(JavaVM* vm) {
    JNIEnv* env = javaEnvironment(vm);
    if (env == nullptr) throw KernelError(QZ_ERROR_CALLBACK, kNotAttached);
    return env;
}

JavaVM* virtualMachine(JNIEnv* env) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    return vm;
}

jclass globalClass(JNIEnv* env, const char* className) {
    jclass local = env->FindClass(className);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jmethodID staticMethod(JNIEnv* env, jclass javaClass, const char* name, const char* signature) {
    return javaClass == nullptr ? nullptr : env->GetStaticMethodID(javaClass, name, signature);
}

jmethodID instanceMethod(JNIEnv* env, const char* className, const char* name, const char* signature) {
    jclass javaClass = env->FindClass(className);
    if (javaClass == nullptr) return nullptr;
    jmethodID method = env->GetMethodID(javaClass, name, signature);
    env->DeleteLocalRef(javaClass);
    return method;
}

constexpr const char* kExceptionHookSignature = "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V";

}  // namespace

JNIEnv* javaEnvironment(JavaVM* vm) {
    if (JNIEnv* env = currentEnvironment(vm)) return env;
    void* env = nullptr;
    if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) return nullptr;
    attachedThread.vm = vm;
    return static_cast<JNIEnv*>(env);
}

void QzHook::raiseJavaException(JNIEnv* env) {
    throw KernelError(QZ_ERROR_CALLBACK, takePendingMessage(env));
}

// A missing class or method is not tested here: the hook then holds a null
// reference, and its first call fails in the virtual machine.
QzExceptionHook::QzExceptionHook(JNIEnv* env, const char* className)
    : QzHook(virtualMachine(env)),
      javaClass(globalClass(env, className)),
      method(staticMethod(env, javaClass, "exceptionHook", kExceptionHookSignature)) {}

QzExceptionHook::~QzExceptionHook() {
    if (JNIEnv* env = javaEnvironment(vm)) env->DeleteGlobalRef(javaClass);
}

QzMethodHook::QzMethodHook(JNIEnv* env, const char* className, const char* name, const char* signature,
                           jobject solver, jobject argument)
    : QzHook(virtualMachine(env)),
      method(instanceMethod(env, className, name, signature)),
      argument(env->NewGlobalRef(argument)),
      solver(env->NewGlobalRef(solver)) {}

QzMethodHook::~QzMethodHook() {
    if (JNIEnv* env = javaEnvironment(vm)) {
        env->DeleteGlobalRef(argument);
        env->DeleteGlobalRef(solver);
    }
}

QzCallbackHook::QzCallbackHook(JNIEnv* env, jobject solver, jobject callback)
    : QzMethodHook(env, "tarvek/Tarvek", "callbackHook", "(ILtarvek/QzCallback;)V", solver, callback) {}

QzNativeFunctionHook::QzNativeFunctionHook(JNIEnv* env, jobject solver, jobject function)
    : QzMethodHook(env, "tarvek/Tarvek", "nativeFunctionHook", "(JLtarvek/QzNativeFunction;)D", solver, function) {}

// The report becomes a call of the Java class's static exceptionHook. An
// exception that exceptionHook throws stays pending: the virtual machine
// raises it in Java once the native method that called the flat function
// returns. A report arriving while an exception is already pending on this
// thread is dropped, since Java may not be called then; the pending one is
// the first error of the call and reaches Java.
void exceptionTrampoline(int code, const char* message, const char* file, const char* function, int line,
                         void* hook) {
    const auto& target = *static_cast<const QzExceptionHook*>(hook);
    JNIEnv* env = javaEnvironment(target.vm);
    if (env == nullptr || env->ExceptionCheck()) return;
    jstring javaMessage = env->NewStringUTF(message);
    jstring javaFile = env->NewStringUTF(file);
    jstring javaFunction = env->NewStringUTF(function);
    if (!env->ExceptionCheck()) {
        env->CallStaticVoidMethod(target.javaClass, target.method, static_cast<jint>(code), javaMessage, javaFile,
                                  javaFunction, static_cast<jint>(line));
    }
    // A worker thread returns to no Java frame that would free these.
    env->DeleteLocalRef(javaMessage);
    env->DeleteLocalRef(javaFile);
    env->DeleteLocalRef(javaFunction);
}

// Called on the solving thread between rounds; a Java exception leaves as
// KernelError CALLBACK, which ends the solve and is reported by qz_solve.
void callbackTrampoline(BSolver*, QzCallbackType type, void* hook) {
    const auto& target = *static_cast<const QzCallbackHook*>(hook);
    JNIEnv* env = requireEnvironment(target.vm);
    env->CallVoidMethod(target.solver, target.method, static_cast<jint>(type), target.argument);
    if (env->ExceptionCheck()) QzHook::raiseJavaException(env);
}

// Called on every worker at once; a Java exception leaves as KernelError
// CALLBACK into the evaluation that called the function.
double nativeFunctionTrampoline(BSolver*, ExternalBuffer* buffer, void* hook) {
    const auto& target = *static_cast<const QzNativeFunctionHook*>(hook);
    JNIEnv* env = requireEnvironment(target.vm);
    const jdouble value = env->CallDoubleMethod(target.solver, target.method, toHandle(buffer), target.argument);
    if (env->ExceptionCheck()) QzHook::raiseJavaException(env);
    return value;
}

}  // namespace tarvek

namespace tarvekblackbox {

QzBBExceptionHook::QzBBExceptionHook(JNIEnv* env) : QzExceptionHook(env, "tarvekblackbox/TarvekBlackBox") {}

QzBBNativeFunctionHook::QzBBNativeFunctionHook(JNIEnv* env, jobject solver, jobject function)
    : QzMethodHook(env, "tarvekblackbox/TarvekBlackBox", "nativeFunctionHook",
                   "(JLtarvekblackbox/QzBBNativeFunction;)D", solver, function) {}

double bbNativeFunctionTrampoline(BBSolver* solver, BBExternalBuffer* buffer, void* hook) {
    const auto& target = *static_cast<const QzBBNativeFunctionHook*>(hook);
    try {
        JNIEnv* env = tarvek::requireEnvironment(target.vm);
        const jdouble value =
            env->CallDoubleMethod(target.solver, target.method, toHandle(buffer), target.argument);
        if (!env->ExceptionCheck()) return value;
        qzbb_interrupt(solver, tarvek::takePendingMessage(env).c_str());
    } catch (const std::exception& e) {
        qzbb_interrupt(solver, e.what());
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace tarvekblackbox
