#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvek {

// Token kinds of the model-file token stream. In the binary form they are
// also the tag bytes of the file.
namespace qzm {
inline constexpr int kNone = 0;
inline constexpr int kOpenMap = 16;
inline constexpr int kEndMap = 17;
inline constexpr int kProperty = 18;
inline constexpr int kCachedProperty = 19;
inline constexpr int kInt8 = 160;
inline constexpr int kInt16 = 161;
inline constexpr int kInt32 = 162;
inline constexpr int kInt64 = 163;
inline constexpr int kDouble = 176;
inline constexpr int kNil = 192;
inline constexpr int kFalse = 193;
inline constexpr int kTrue = 194;
inline constexpr int kString = 208;
inline constexpr int kCachedString = 209;
}  // namespace qzm

// Reads a model file as a stream of tokens: nested maps whose items are bare
// values or property/value pairs. A reader always holds one current token;
// the tests look at it, the reads require a kind, return its value and move
// on to the next token. A failed requirement throws KernelError FILE and
// consumes nothing. The text and binary forms differ only in how they find
// the next token and in the wording of their errors.
class QZMReader {
public:
    virtual ~QZMReader() = default;

    // Skips one complete element: a value, or a whole map with what it holds.
    void skipElement();
    // Whether another item of the current map follows: false at its end map.
    // The end of input before the end map fails as readEndMap does.
    bool moreInMap();

    bool isOpenMap() const { return kind_ == qzm::kOpenMap; }
    bool isEndMap() const { return kind_ == qzm::kEndMap; }
    // Neither a map bracket nor a property (true at the end of input as well).
    bool isValue() const { return !isOpenMap() && !isEndMap() && !isProperty(); }
    bool isProperty(std::string_view name) const { return isProperty() && text_ == name; }
    bool isProperty() const { return kind_ == qzm::kProperty || kind_ == qzm::kCachedProperty; }
    bool isDouble() const { return kind_ == qzm::kDouble; }
    bool isChar() const { return isLongLong() && integer_ >= -128 && integer_ <= 127; }
    bool isInt() const { return isLongLong() && integer_ >= INT32_MIN && integer_ <= INT32_MAX; }
    bool isLong() const { return isInt(); }
    bool isLongLong() const { return kind_ >= qzm::kInt8 && kind_ <= qzm::kInt64; }
    bool isString() const { return kind_ == qzm::kString || kind_ == qzm::kCachedString; }
    bool isBool() const { return kind_ == qzm::kTrue || kind_ == qzm::kFalse; }
    bool isTrue() const { return kind_ == qzm::kTrue; }
    bool isFalse() const { return kind_ == qzm::kFalse; }
    bool isNil() const { return kind_ == qzm::kNil; }
    bool hasToken() const { return kind_ != qzm::kNone; }
    // The name of the current property or the text of the current string,
    // valid until the next token is read.
    std::string_view text() const { return text_; }

    // Where the current token starts, as the form counts places in its file:
    // the line (text) or the byte offset (binary).
    virtual uint64_t position() const = 0;
    // The message of an error found at such a place: "At line 12: " and the
    // message (text), the message and " (at byte 345)" (binary).
    virtual std::string located(uint64_t position, const std::string& message) const = 0;

    void skipValue();
    void readOpenMap();
    void readEndMap();
    std::string readProperty();
    // Requires a property of exactly this name.
    void readProperty(std::string_view name);
    std::string readString();
    double readDouble();
    char readChar();
    int32_t readInt();
    int32_t readLong();
    int64_t readLongLong();
    bool readBool();
    void readFalse();
    void readTrue();
    void readNil();

protected:
    // Reads the next token into the fields below (kind none at the end of input).
    virtual void advance() = 0;
    // The error of a read whose requirement failed.
    [[noreturn]] virtual void failExpected(const char* expected) const = 0;
    // The error of readProperty(name) on a property of another name.
    [[noreturn]] virtual void failProperty(std::string_view required) const = 0;
    // The expected names of the two map reads.
    virtual const char* openMapName() const = 0;
    virtual const char* endMapName() const = 0;

    int kind_ = qzm::kNone;
    int64_t integer_ = 0;
    double double_ = 0.0;
    // The property name or the string value of the current token.
    std::string text_;

private:
    void require(bool ok, const char* expected) const {
        if (!ok) failExpected(expected);
    }
};

}  // namespace tarvek
