#pragma once

// The hook objects through which the flat interfaces reach Java methods, and
// the trampolines that the flat interfaces call with a hook as user data.
//
// A hook is created by a native method, handed to Java as a 64-bit handle and
// freed by delete_java_hook; it is immutable in between and shared by every
// thread that calls its trampoline. Java's side of each bridge:
//   tarvek.Tarvek:                  static exceptionHook(int, String, String, String, int)
//                                   callbackHook(int, tarvek.QzCallback)
//                                   double nativeFunctionHook(long, tarvek.QzNativeFunction)
//   tarvekblackbox.TarvekBlackBox:  static exceptionHook(int, String, String, String, int)
//                                   double nativeFunctionHook(long, tarvekblackbox.QzBBNativeFunction)
#include <jni.h>

#include <cstdint>

#include "api/qzapi.h"
#include "api/qzbbapi.h"

namespace tarvek {

// The root of every hook of both Java classes: one native deletes any of
// them through the virtual destructor.
class QzHook {
public:
    explicit QzHook(JavaVM* vm) : vm(vm) {}
    virtual ~QzHook() = default;
    QzHook(const QzHook&) = delete;
    QzHook& operator=(const QzHook&) = delete;

    // Turns the Java exception pending on this thread into KernelError code
    // CALLBACK with the Java message, clearing it first.
    [[noreturn]] static void raiseJavaException(JNIEnv* env);

    JavaVM* const vm;
};

// The static exceptionHook of a Java solver class; both Java classes' hooks
// are of this class, so the one exception trampoline serves both.
class QzExceptionHook : public QzHook {
public:
    QzExceptionHook(JNIEnv* env, const char* className);
    ~QzExceptionHook() override;

    const jclass javaClass;  // global reference
    const jmethodID method;
};

// An instance method of a Java solver object, called with a Java object
// argument (the callback or the function): the common shape of the callback
// and native-function hooks.
class QzMethodHook : public QzHook {
public:
    QzMethodHook(JNIEnv* env, const char* className, const char* name, const char* signature, jobject solver,
                 jobject argument);
    ~QzMethodHook() override;

    const jmethodID method;
    const jobject argument;  // global reference to the callback or function object
    const jobject solver;    // global reference to the Java solver object
};

class QzCallbackHook : public QzMethodHook {
public:
    QzCallbackHook(JNIEnv* env, jobject solver, jobject callback);
};

class QzNativeFunctionHook : public QzMethodHook {
public:
    QzNativeFunctionHook(JNIEnv* env, jobject solver, jobject function);
};

// The JNIEnv of the current thread. A thread that the virtual machine does not
// know yet (a solver worker, the black-box solve thread) is attached as a
// daemon and detached again when it ends; Java's own threads are never
// detached. Null when the thread cannot be attached.
JNIEnv* javaEnvironment(JavaVM* vm);

// Trampolines: the flat interfaces call them with a hook as user data.
void exceptionTrampoline(int code, const char* message, const char* file, const char* function, int line,
                         void* hook);
void callbackTrampoline(BSolver* solver, QzCallbackType type, void* hook);
double nativeFunctionTrampoline(BSolver* solver, ExternalBuffer* buffer, void* hook);

}  // namespace tarvek

namespace tarvekblackbox {

class QzBBExceptionHook : public tarvek::QzExceptionHook {
public:
    explicit QzBBExceptionHook(JNIEnv* env);
};

class QzBBNativeFunctionHook : public tarvek::QzMethodHook {
public:
    QzBBNativeFunctionHook(JNIEnv* env, jobject solver, jobject function);
};

// Never lets a Java failure unwind the solve thread: the solve is interrupted
// with the Java message and the evaluation yields NaN.
double bbNativeFunctionTrampoline(BBSolver* solver, BBExternalBuffer* buffer, void* hook);

}  // namespace tarvekblackbox

// Handles and function addresses cross to Java as 64-bit integers.
template <typename T>
T* fromHandle(jlong handle) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}
template <typename T>
jlong toHandle(T* pointer) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(pointer));
}
template <typename Function>
Function functionFromHandle(jlong handle) {
    return reinterpret_cast<Function>(static_cast<intptr_t>(handle));
}
template <typename Function>
jlong functionHandle(Function function) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(function));
}
