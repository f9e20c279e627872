#include "JavaText.h"

#include <cstring>

namespace tarvek {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the longest prefix of at most kTextBufferSize - 1 bytes of a
// full buffer that ends on a character: never inside a byte sequence, nor
// between the two halves of a surrogate pair (modified UTF-8 writes each half
// as a three-byte sequence ED A0-AF .. / ED B0-BF ..).
int cutPosition(const char* buffer) {
    int cut = kTextBufferSize - 1;
    // buffer[cut] is the first byte left out: a continuation byte there
    // belongs to a character that began before the cut.
    for (int back = 0; back < 3 && cut > 0 && isContinuationByte(buffer[cut]); ++back) --cut;
    if (cut >= 3 && static_cast<unsigned char>(buffer[cut - 3]) == 0xED &&
        (static_cast<unsigned char>(buffer[cut - 2]) & 0xF0) == 0xA0) {
        cut -= 3;  // a high surrogate whose low half was cut off
    }
    return cut;
}

}  // namespace

JavaStringArgument::JavaStringArgument(JNIEnv* env, jobject object) : env_(env) {
    if (object == nullptr || env->ExceptionCheck()) return;
    jclass objectClass = env->GetObjectClass(object);
    jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
    env->DeleteLocalRef(objectClass);
    string_ = static_cast<jstring>(env->CallObjectMethod(object, toString));
    if (string_ != nullptr && !env->ExceptionCheck()) chars_ = env->GetStringUTFChars(string_, nullptr);
}

JavaStringArgument::~JavaStringArgument() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
    if (string_ != nullptr) env_->DeleteLocalRef(string_);
}

void appendText(JNIEnv* env, jobject builder, char* buffer) {
    if (builder == nullptr || env->ExceptionCheck()) return;
    if (strnlen(buffer, kTextBufferSize) == kTextBufferSize) buffer[cutPosition(buffer)] = '\0';
    jstring text = env->NewStringUTF(buffer);
    if (text == nullptr) return;  // out of memory: the OutOfMemoryError is pending for Java
    jclass builderClass = env->GetObjectClass(builder);
    jmethodID append = env->GetMethodID(builderClass, "append", "(Ljava/lang/String;)Ljava/lang/StringBuilder;");
    env->DeleteLocalRef(builderClass);
    if (append != nullptr) env->DeleteLocalRef(env->CallObjectMethod(builder, append, text));
    env->DeleteLocalRef(text);
}

}  // namespace tarvek
