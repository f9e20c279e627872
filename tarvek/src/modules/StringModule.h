#pragma once

#include "modeler/VModule.h"

namespace tarvek::qzp {

// The module "string": the types "string" and "string builder" and the
// eighteen methods of strings.
class StringModule : public VModule {
public:
    explicit StringModule(VirtualMachine& machine);
    ~StringModule() override;
    void registerNatives() override;

    Type* stringType() const { return string_.get(); }
    Type* builderType() const { return builder_.get(); }

private:
    AutoRef<Type> string_;
    AutoRef<Type> builder_;
};

// The character class tests of the string methods: false for the empty
// string, else whether every character is in the tested set.
bool stringIsLower(const VString* s);
bool stringIsUpper(const VString* s);
bool stringIsLetter(const VString* s);
bool stringIsDigit(const VString* s);
bool stringIsSpace(const VString* s);
bool stringIsWhitespace(const VString* s);

}  // namespace tarvek::qzp
