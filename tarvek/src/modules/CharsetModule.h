#pragma once

#include <vector>

#include "modeler/VModule.h"
#include "modules/CharsetCoders.h"

namespace tarvek::qzp {

class VMap;

// A character set: its canonical name, its alias list (a map 0 -> name,
// 1, 2, ... -> further aliases, which programs may change) and the prototype
// coders that streams clone.
class VCharset : public Reference {
public:
    VCharset(Type* type, VString* name, VMap* aliases, VCharsetDecoder* decoder, VCharsetEncoder* encoder);
    ~VCharset() override;

    // The name.
    VString* toString() override { return name_.get(); }
    VString* name() const { return name_.get(); }
    VMap* aliases() const { return aliases_.get(); }
    // The prototypes: clone them, never code with them.
    VCharsetDecoder* decoder() const { return decoder_.get(); }
    VCharsetEncoder* encoder() const { return encoder_.get(); }
    // A fresh decoder or encoder of the charset, at count 0.
    VCharsetDecoder* newDecoder() const { return decoder_->clone(); }
    VCharsetEncoder* newEncoder() const { return encoder_->clone(); }

private:
    AutoRef<VString> name_;
    AutoRef<VMap> aliases_;
    AutoRef<VCharsetDecoder> decoder_;
    AutoRef<VCharsetEncoder> encoder_;
};

// The module "charset": the 32 charsets in lookup order, lookup by name or
// alias (lower case, without "-" and "_"), the default charset iso-8859-1.
class CharsetModule : public VModule {
public:
    explicit CharsetModule(VirtualMachine& machine);
    ~CharsetModule() override;
    void registerNatives() override;

    // The charset one of whose aliases normalises to the normalised name;
    // fails with "Cannot find charset with name '<name>'".
    VCharset* lookup(VString* name);
    VCharset* lookup(std::string_view name);
    VCharset* defaultCharset() const { return default_; }
    VCharset* utf8() const { return charsets_.front().get(); }
    const std::vector<AutoRef<VCharset>>& charsets() const { return charsets_; }

    Type* charsetType() const { return charsetType_.get(); }
    Type* encoderType() const { return encoderType_.get(); }
    Type* decoderType() const { return decoderType_.get(); }

private:
    void buildCharsets();
    void addCharset(const char* name, std::initializer_list<const char*> aliases, VCharsetDecoder* decoder,
                    VCharsetEncoder* encoder);

    AutoRef<Type> charsetType_;
    AutoRef<Type> encoderType_;
    AutoRef<Type> decoderType_;
    std::vector<AutoRef<VCharset>> charsets_;
    VCharset* default_ = nullptr;
};

}  // namespace tarvek::qzp
