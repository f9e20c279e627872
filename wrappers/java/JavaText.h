#pragma once

// Texts between Java and the flat interfaces: string arguments in modified
// UTF-8, and text results through a 4096-byte buffer appended to a
// java.lang.StringBuilder.
#include <jni.h>

namespace tarvek {

// The text of a Java object argument, given by its toString(), held for one
// flat call. A null reference (or a toString() that returns null or throws)
// gives a null pointer, which the flat function refuses with its
// null-argument error; an exception that toString() threw stays pending for
// Java.
class JavaStringArgument {
public:
    JavaStringArgument(JNIEnv* env, jobject object);
    ~JavaStringArgument();
    JavaStringArgument(const JavaStringArgument&) = delete;
    JavaStringArgument& operator=(const JavaStringArgument&) = delete;

    const char* get() const { return chars_; }

private:
    JNIEnv* env_;
    jstring string_ = nullptr;
    const char* chars_ = nullptr;
};

// The size of the buffer that a text result is read through.
inline constexpr int kTextBufferSize = 4096;

// Appends the text in buffer (the flat function filled at most
// kTextBufferSize bytes) to the builder. A text of kTextBufferSize bytes or
// more is cut to at most 4095, at a character boundary. Nothing is appended
// when the builder is null or a Java exception is pending (the exception
// hook threw while the flat function reported an error).
void appendText(JNIEnv* env, jobject builder, char* buffer);

// A text result: fill(buffer, size) calls the flat function, whose result
// (the full length of the text, or -1) is returned after the append.
template <typename Fill>
jint textResult(JNIEnv* env, jobject builder, Fill&& fill) {
    char buffer[kTextBufferSize];
    buffer[0] = '\0';
    const jint length = fill(buffer, kTextBufferSize);
    appendText(env, builder, buffer);
    return length;
}

}  // namespace tarvek
