/*
 * Binds the script type "string" to VString methods and to a few free functions that take the
 * string as their first argument. The character tests share one loop, which looks up a property
 * word for each code point and lets a small predicate examine one bit field of it. The constructor
 * creates the types, and registerNatives then fills the table of the string type.
 */
#include "modules/StringModule.h"

#include "kernel/NumberText.h"
#include "modeler/CharacterPropertyTable.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/Utf8.h"
#include "modeler/VMap.h"
#include "modeler/VirtualMachine.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// Whether the string is not empty and every code point passes the test.
template <class Test>
bool everyCharacter(const VString* s, Test test) {
    if (s->byteLength() == 0) return false;
    // There is no increment because decodeUtf8 moves p past the character it reads. The first
    // failing character ends the scan: for "12a", the digit test passes twice and fails at "a".
    for (const char* p = s->begin(); p < s->end();) {
        if (!test(characterProperty(decodeUtf8(p, s->end())))) return false;
    }
    return true;
}

int64_t toIntMethod(VString* s) { return stringToInt(s->begin(), s->end()); }
double toDoubleMethod(VString* s) { return stringToDouble(s->begin(), s->end()); }

}  // namespace

bool stringIsLower(const VString* s) {
    // The low five bits of the property word hold the general category, so the mask strips the
    // other fields before comparing.
    return everyCharacter(s, [](uint32_t p) { return (p & 31) == kCategoryLl; });
}
bool stringIsUpper(const VString* s) {
    return everyCharacter(s, [](uint32_t p) { return (p & 31) == kCategoryLu; });
}
bool stringIsLetter(const VString* s) {
    // A range test, which relies on the letter categories being numbered consecutively from Lu to
    // Lo.
    return everyCharacter(s, [](uint32_t p) { return (p & 31) >= kCategoryLu && (p & 31) <= kCategoryLo; });
}
bool stringIsDigit(const VString* s) {
    return everyCharacter(s, [](uint32_t p) { return (p & 31) == kCategoryNd; });
}
bool stringIsSpace(const VString* s) {
    return everyCharacter(s, [](uint32_t p) { return (p & 31) >= kCategoryZs && (p & 31) <= kCategoryZp; });
}
bool stringIsWhitespace(const VString* s) {
    // This reads another field, bits 8 to 10, so its answer can differ from stringIsSpace, which
    // goes by category.
    return everyCharacter(s, [](uint32_t p) { return ((p >> 8) & 7) == kClassWhiteSpace; });
}

StringModule::StringModule(VirtualMachine& machine) : VModule(machine, "string") {
    string_ = new TString(*this);
    builder_ = new Type(*this, "string builder");
}

StringModule::~StringModule() {
    // Each type was built with a reference to this module, so both are released while it still
    // exists, in reverse order of creation.
    builder_.reset();
    string_.reset();
}

void StringModule::registerNatives() {
    using IndexOfFrom = int64_t (VString::*)(const VString&, int64_t) const;
    using IndexOf = int64_t (VString::*)(const VString&) const;
    using SubstringCount = VString* (VString::*)(int64_t, int64_t);
    using Substring = VString* (VString::*)(int64_t);
    NativeTableBuilder b(*string_);
    b.mapType<VString>(string_.get())
        .method("toInt", &toIntMethod)
        .method("toDouble", &toDoubleMethod)
        .method("trim", &VString::trim)
        .method("length", &VString::length)
        .method("startsWith", &VString::startsWith)
        .method("endsWith", &VString::endsWith)
        .method("toLowerCase", &VString::toLowerCase)
        .method("toUpperCase", &VString::toUpperCase)
        .method("replace", &VString::replace)
        .method("isLower", &stringIsLower)
        .method("isUpper", &stringIsUpper)
        .method("isLetter", &stringIsLetter)
        .method("isDigit", &stringIsDigit)
        .method("isSpace", &stringIsSpace)
        .method("isWhitespace", &stringIsWhitespace);
    b.overloads<VString>("split").overload(&VString::split).overload(&VString::splitOnSpaces).end();
    // indexOf and substring are overloaded in C++ too, so a cast has to pick each signature; the
    // two split functions have different names and need none.
    b.overloads<VString>("indexOf")
        .overload(static_cast<IndexOfFrom>(&VString::indexOf))
        .overload(static_cast<IndexOf>(&VString::indexOf))
        .end();
    b.overloads<VString>("substring")
        .overload(static_cast<SubstringCount>(&VString::substring))
        .overload(static_cast<Substring>(&VString::substring))
        .end();
}

}  // namespace tarvek::qzp
