/*
 * Sets up the "charset" module: it builds the list of known charsets, each with a prototype
 * decoder and encoder, and finds them by name. registerNatives fills the list through
 * buildCharsets and then publishes the constants, methods and fields that programs use. A lookup
 * walks the list in the order of registration and compares names in normalised form, so the order
 * of the addCharset calls matters both for lookup and for the default charset.
 */
#include "modules/CharsetModule.h"

#include <string>

#include "kernel/KernelError.h"
#include "modeler/CharacterPropertyTable.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/Utf8.h"
#include "modeler/VMap.h"
#include "modeler/VirtualMachine.h"
#include "modules/CharsetTables.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// The name in lower case, without "-" and "_".
std::string normalise(std::string_view name) {
    // Both "ISO_8859-1" and "iso-8859-1" become "iso88591".
    std::string out;
    out.reserve(name.size());
    const char* end = name.data() + name.size();
    for (const char* p = name.data(); p < end;) {
        // The loop has no step of its own: decodeUtf8 moves p past the character it reads, also
        // when that character is then dropped.
        uint32_t c = toLowerCodePoint(decodeUtf8(p, end));
        if (c == '-' || c == '_') continue;
        char bytes[6];
        out.append(bytes, encodeUtf8(c, bytes));
    }
    return out;
}

VCharset* defaultOf(CharsetModule* module) { return module->defaultCharset(); }
VCharset* lookupOf(CharsetModule* module, VString* name) { return module->lookup(name); }
VString* charsetName(VCharset* charset) { return charset->name(); }
VMap* charsetAliases(VCharset* charset) { return charset->aliases(); }

}  // namespace

VCharset::VCharset(Type* type, VString* name, VMap* aliases, VCharsetDecoder* decoder, VCharsetEncoder* encoder)
    : Reference(type), name_(name), aliases_(aliases), decoder_(decoder), encoder_(encoder) {}

VCharset::~VCharset() = default;

CharsetModule::CharsetModule(VirtualMachine& machine) : VModule(machine, "charset") {
    charsetType_ = new Type(*this, "charset");
    encoderType_ = new Type(*this, "charset-encoder");
    decoderType_ = new Type(*this, "charset-decoder");
}

CharsetModule::~CharsetModule() {
    // The charsets and their coders were made with the types below, so they are let go before
    // them.
    charsets_.clear();
    decoderType_.reset();
    encoderType_.reset();
    charsetType_.reset();
}

void CharsetModule::addCharset(const char* name, std::initializer_list<const char*> aliases,
                               VCharsetDecoder* decoder, VCharsetEncoder* encoder) {
    ModuleRegistry& rt = registry();
    AutoRef<VMap> list(new VMap(rt.mapType()));
    VString* canonical = rt.intern(name);
    // The canonical name heads its own alias list, which is why lookup searches the aliases alone.
    list->add(Value::object(canonical));
    for (const char* alias : aliases) list->add(Value::object(rt.intern(alias)));
    charsets_.emplace_back(new VCharset(charsetType_.get(), canonical, list.get(), decoder, encoder));
}

void CharsetModule::buildCharsets() {
    Type* d = decoderType_.get();
    Type* e = encoderType_.get();
    addCharset("utf-8", {}, new Utf8Decoder(d), new Utf8Encoder(e, false));
    struct Utf {
        const char* name;
        bool utf32;
        ByteOrder order;
    };
    constexpr Utf kUtfs[] = {
        {"utf-32", true, UNSPECIFIED},  {"utf-32be", true, BIG_ENDIAN_ORDER},
        {"utf-32le", true, LITTLE_ENDIAN_ORDER}, {"utf-16", false, UNSPECIFIED},
        {"utf-16be", false, BIG_ENDIAN_ORDER},   {"utf-16le", false, LITTLE_ENDIAN_ORDER},
    };
    for (const Utf& u : kUtfs) {
        if (u.utf32) {
            // The last argument asks for a byte-order mark, also for the encoders with a fixed
            // order; the UTF-8 encoder above writes none.
            addCharset(u.name, {}, new Utf32Decoder(d, u.order), new Utf32Encoder(e, u.order, true));
        } else {
            addCharset(u.name, {}, new Utf16Decoder(d, u.order), new Utf16Encoder(e, u.order, true));
        }
    }
    addCharset("iso-8859-1", {"latin", "latin1"}, new Latin1Decoder(d), new Latin1Encoder(e));
    // The further alias of each table, in table order; code page 437 has two.
    constexpr const char* kAliases[kByteCharsetCount] = {
        "latin2",       "latin3",       "latin4",       "cyrillic",     "arabic",       "greek",
        "hebrew",       "latin5",       "latin6",       "thai",         "latin7",       "latin8",
        "latin9",       "latin10",      "windows-1250", "windows-1251", "windows-1252", "windows-1253",
        "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258", "pc-8",
    };
    for (int i = 0; i < kByteCharsetCount; ++i) {
        const ByteCharsetTable& t = kByteCharsetTables[i];
        // Decoder and encoder keep the same pointer to the code points, so the tables must live as
        // long as any coder or clone.
        auto* decoder = new ByteDecoder(d, t.codePoints);
        auto* encoder = new ByteEncoder(e, t.codePoints);
        // Picks the table by position: "ibm437" goes to whichever comes last, so a table appended
        // after it would take that alias over.
        if (i == kByteCharsetCount - 1) {
            addCharset(t.name, {kAliases[i], "ibm437"}, decoder, encoder);
        } else {
            addCharset(t.name, {kAliases[i]}, decoder, encoder);
        }
    }
    // Index 7 is iso-8859-1: utf-8 is 0, the six UTF-32 and UTF-16 entries are 1 to 6. A charset
    // added before it would shift the default and the ISO_8859_1 constant with it.
    default_ = charsets_[7].get();
}

VCharset* CharsetModule::lookup(std::string_view name) {
    std::string wanted = normalise(name);
    // The first match wins, so an alias given to two charsets finds the one registered earlier.
    // Names are normalised again for each comparison, and a name that matches nothing throws
    // instead of returning null.
    for (const AutoRef<VCharset>& charset : charsets_) {
        AutoRef<VMap> aliases(charset->aliases()->values());
        for (int64_t i = 0, n = aliases->count(); i < n; ++i) {
            Value alias = aliases->at(i);
            // The type is tested first because as<VString> is only meant for strings; other
            // entries are passed over.
            if (alias.hasType(registry().stringType()) && normalise(alias.as<VString>()->view()) == wanted) {
                return charset.get();
            }
        }
    }
    throw kernelError(QZ_ERROR_MODELER, "Cannot find charset with name '", name, "'");
}

VCharset* CharsetModule::lookup(VString* name) { return lookup(name->view()); }

void CharsetModule::registerNatives() {
    // Has to run first, since default_ is set there and the constants below read the finished
    // charsets.
    buildCharsets();
    NativeTableBuilder(*this)
        .mapType<VCharset>(charsetType_.get())
        .mapType<VString>(registry().stringType())
        .constant("ISO_8859_1", Value::object(default_))
        .constant("UTF_8", Value::object(utf8()))
        .method("default", &defaultOf)
        .method("lookup", &lookupOf);
    NativeTableBuilder(*charsetType_).field("name", &charsetName).field("aliases", &charsetAliases);
}

}  // namespace tarvek::qzp
