#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modeler/Type.h"

namespace tarvek::qzp {

class VMap;

// An immutable QZP string: UTF-8 bytes (not validated) with a 0 byte after
// them, the hash code h = 7, h = h * 31 + b over the first 2048 bytes read as
// signed (wrapping), and the length in characters (bytes that are not
// continuation bytes). New strings have count 0 and the runtime's string type.
class VString : public Reference {
public:
    // A copy of [begin, end); not interned.
    static VString* make(ModuleRegistry& runtime, const char* begin, const char* end);
    static VString* make(ModuleRegistry& runtime, std::string_view text);
    // Takes over a buffer made by new char[end - buffer + 1] (its bytes are
    // copied into the string and the buffer freed).
    static VString* adopt(ModuleRegistry& runtime, char* buffer, char* end);
    // The "%lld" text of an int.
    static VString* fromInt(ModuleRegistry& runtime, int64_t value);
    // The formatDouble text of a double.
    static VString* fromDouble(ModuleRegistry& runtime, double value);

    static int64_t hashOf(const char* begin, const char* end);

    VString* toString() override { return this; }
    // Strings keep their bytes in the same allocation, after the object.
    static void operator delete(void* p) { ::operator delete(p); }

    int64_t hash() const { return hash_; }
    int64_t length() const { return length_; }
    const char* begin() const { return begin_; }
    const char* end() const { return end_; }
    const char* c_str() const { return begin_; }
    size_t byteLength() const { return static_cast<size_t>(end_ - begin_); }
    std::string_view view() const { return {begin_, byteLength()}; }
    bool isAscii() const { return length_ == static_cast<int64_t>(byteLength()); }
    ModuleRegistry& runtime() const;

    // Byte order: 0 for the same buffer, else unsigned byte comparison of the
    // common prefix, then the difference of byte lengths.
    int compare(const VString& other) const;
    int compare(const char* text) const;
    bool sameContent(const VString& other) const;

    VString* concat(const VString& other) const;
    VString* concat(const char* text) const;
    // The receiver itself when the range is the whole text, else a copy.
    VString* subBytes(const char* begin, const char* end);

    // The string methods of the language.
    VString* trim();
    bool startsWith(const VString& prefix) const;
    bool endsWith(const VString& suffix) const;
    VString* toLowerCase() const;
    VString* toUpperCase() const;
    // Throws the QZP string "Search string is empty" for an empty search.
    VString* replace(const VString& search, const VString& replacement);
    // Throws the QZP string "Delimiter is empty" for an empty delimiter.
    VMap* split(const VString& delimiter);
    // Pieces between runs of Zs, Zl and Zp characters; no empty piece.
    VMap* splitOnSpaces();
    int64_t indexOf(const VString& search) const;
    int64_t indexOf(const char* search) const;
    int64_t indexOf(const VString& search, int64_t start) const;
    VString* substring(int64_t start);
    VString* substring(int64_t start, int64_t count);

    // Position of the first occurrence of the needle in the haystack, or null.
    static const char* findBytes(const char* hay, const char* hayEnd, const char* needle,
                                 const char* needleEnd);

private:
    VString(Type* type, char* begin, char* end) : Reference(type), hash_(0), length_(0), begin_(begin), end_(end) {}
    // A string of n bytes for the caller to write, then seal.
    static VString* allocate(ModuleRegistry& runtime, size_t n);
    // Writes the 0 byte and computes the hash code and the length.
    VString* seal();
    // A new string of every character mapped, sized exactly first.
    template <class Map>
    VString* mapCharacters(Map map) const;
    // The byte position of character `index` (index <= length).
    const char* positionOf(int64_t index) const;
    // Number of characters in [begin_, p).
    int64_t charactersBefore(const char* p) const;

    int64_t hash_;
    int64_t length_;
    char* begin_;
    char* end_;
};

// The type "string": + concatenates the texts of any two operands when a
// string takes part; the six comparisons compare two strings by content.
class TString : public Type {
public:
    TString(VModule& module) : Type(module, "string") {}

    bool plus(const Value& left, const Value& right, Value& out) override;
    bool lessThan(const Value& left, const Value& right, Value& out) override;
    bool lessOrEqual(const Value& left, const Value& right, Value& out) override;
    bool greaterThan(const Value& left, const Value& right, Value& out) override;
    bool greaterOrEqual(const Value& left, const Value& right, Value& out) override;
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;

private:
    // Writes op(compare) of two strings; declines unless both are strings.
    template <class Op>
    bool compareWith(const Value& left, const Value& right, Value& out, Op op);
};

// A growable UTF-8 buffer that text forms are assembled in; starts at 128
// bytes and grows to the larger of twice its capacity and what is needed.
class VStringBuilder : public Reference {
public:
    explicit VStringBuilder(ModuleRegistry& runtime);
    ~VStringBuilder() override;

    // A new string of the bytes written; the builder stays usable.
    VString* toString() override;

    VStringBuilder& appendCodePoint(uint32_t c);
    VStringBuilder& append(const VString& s);
    VStringBuilder& append(const char* text);
    VStringBuilder& append(std::string_view text);
    VStringBuilder& append(const char* begin, const char* end);
    VStringBuilder& appendInt(int64_t value);
    VStringBuilder& appendDouble(double value);
    // Appends blanks until the text holds `width` characters.
    VStringBuilder& padTo(int64_t width);
    // Makes room for n more bytes.
    VStringBuilder& reserve(size_t n);
    VStringBuilder& clear();

    const char* begin() const { return start_; }
    const char* end() const { return write_; }
    std::string_view view() const { return {start_, static_cast<size_t>(write_ - start_)}; }

private:
    ModuleRegistry& runtime_;
    char* start_;
    char* write_;
    char* end_;
};

}  // namespace tarvek::qzp
