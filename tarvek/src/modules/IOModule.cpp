/*
 * Provides the io module: stream types, the three standard streams, and functions that open files
 * for reading, writing or appending. The constructor only creates the types; registerNatives then
 * builds the standard streams from them and binds everything programs can call, for which the
 * charset module must already be in the registry. Script calls to open a file pass through small
 * adapters that settle on a decoder or encoder and end in openRead or openWriter, which the global
 * file functions use as well.
 */
#include "modules/IOModule.h"

#include <cstdio>

#include "modeler/ModuleRegistry.h"
#include "modeler/VirtualMachine.h"
#include "modules/CharsetModule.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

namespace {

// Looked up at each call, so an open without a charset uses the default that holds at that moment.
CharsetModule& charsets(IOModule* io) { return *io->registry().charset(); }

// The three adapters form one overload set: the caller gives a decoder, a charset to make one
// from, or nothing.
VStreamReader* openReadWith(IOModule* io, VString* name, VCharsetDecoder* decoder) {
    return io->openRead(name, decoder);
}
VStreamReader* openReadIn(IOModule* io, VString* name, VCharset* charset) {
    return io->openRead(name, charset->newDecoder());
}
VStreamReader* openReadDefault(IOModule* io, VString* name) {
    return io->openRead(name, charsets(io).defaultCharset()->newDecoder());
}

// The mode letter is a template parameter, so each instance is a plain function whose address can
// be registered as an overload.
template <char kMode>
VStreamWriter* openWith(IOModule* io, VString* name, VCharsetEncoder* encoder) {
    constexpr char mode[2] = {kMode, 0};
    return io->openWriter(name, mode, encoder);
}
template <char kMode>
VStreamWriter* openIn(IOModule* io, VString* name, VCharset* charset) {
    return openWith<kMode>(io, name, charset->newEncoder());
}
template <char kMode>
VStreamWriter* openDefault(IOModule* io, VString* name) {
    return openWith<kMode>(io, name, charsets(io).defaultCharset()->newEncoder());
}

}  // namespace

IOModule::IOModule(VirtualMachine& machine) : VModule(machine, "io") {
    consoleInput_ = new Type(*this, "console-input-stream");
    consoleOutput_ = new Type(*this, "console-output-stream");
    fileInput_ = new Type(*this, "file-input-stream");
    fileOutput_ = new Type(*this, "file-output-stream");
    reader_ = new Type(*this, "file-reader");
    writer_ = new Type(*this, "file-writer");
}

// Drops the module's own stream references in the destructor body, thus before the members are
// destroyed, among them the types the streams were built with.
IOModule::~IOModule() {
    stdin_.reset();
    stdout_.reset();
    stderr_.reset();
}

VInputStream* IOModule::openFileInput(VString* fileName) { return new VFileInputStream(fileInput_.get(), fileName); }

VStreamReader* IOModule::openRead(VString* fileName, VCharsetDecoder* decoder) {
    // Holds the decoder while the file is opened. One fresh from newDecoder() has no other owner
    // yet, and would be lost if opening threw. openWriter does the same for its encoder.
    AutoRef<VCharsetDecoder> hold(decoder);
    return new VStreamReader(reader_.get(), openFileInput(fileName), decoder);
}

VStreamWriter* IOModule::openWriter(VString* fileName, const char* mode, VCharsetEncoder* encoder) {
    AutoRef<VCharsetEncoder> hold(encoder);
    return new VStreamWriter(writer_.get(), new VFileOutputStream(fileOutput_.get(), fileName, mode), true, encoder);
}

void IOModule::registerNatives() {
    CharsetModule& charset = *registry().charset();
    // The standard streams are fixed to UTF-8, whatever the default charset for files is. Each
    // gets its own decoder or encoder, so output to stdout and stderr shares no encoding state.
    VCharset* utf8 = charset.lookup("utf-8");
    stdin_ = new VStreamReader(reader_.get(), new VConsoleInputStream(consoleInput_.get(), stdin), utf8->newDecoder());
    stdout_ = new VStreamWriter(writer_.get(), new VConsoleOutputStream(consoleOutput_.get(), stdout), false,
                                utf8->newEncoder());
    stderr_ = new VStreamWriter(writer_.get(), new VConsoleOutputStream(consoleOutput_.get(), stderr), false,
                                utf8->newEncoder());
    ModuleRegistry& rt = registry();
    addGlobal(rt.intern("stdin"), Value::object(stdin_.get()));
    addGlobal(rt.intern("stdout"), Value::object(stdout_.get()));
    addGlobal(rt.intern("stderr"), Value::object(stderr_.get()));

    NativeTableBuilder b(*this);
    // Tells the builder which runtime type stands for each C++ class used in the overload
    // signatures below.
    b.mapType<VString>(rt.stringType())
        .mapType<VCharset>(charset.charsetType())
        .mapType<VCharsetDecoder>(charset.decoderType())
        .mapType<VCharsetEncoder>(charset.encoderType());
    b.overloads<IOModule>("openRead")
        .overload(&openReadWith)
        .overload(&openReadIn)
        .overload(&openReadDefault)
        .end();
    b.overloads<IOModule>("openWrite")
        .overload(&openWith<'w'>)
        .overload(&openIn<'w'>)
        .overload(&openDefault<'w'>)
        .end();
    b.overloads<IOModule>("openAppend")
        .overload(&openWith<'a'>)
        .overload(&openIn<'a'>)
        .overload(&openDefault<'a'>)
        .end();

    // Methods are bound to the type, not to a stream, so stdin, built with the same reader type,
    // has them as well as opened files.
    NativeTableBuilder(*reader_)
        .method("close", &VStreamReader::close)
        .method("eof", &VStreamReader::eof)
        .method("read", &VStreamReader::read)
        .method("readInt", &VStreamReader::readInt)
        .method("readDouble", &VStreamReader::readDouble)
        .method("readString", &VStreamReader::readString)
        .method("readln", &VStreamReader::readln);
    // print and println are variadic: they take the argument array and its count, the same form in
    // which the global print functions call them.
    NativeTableBuilder(*writer_)
        .method("close", &VStreamWriter::close)
        .method("flush", &VStreamWriter::flush)
        .variadic("print", &VStreamWriter::print)
        .variadic("println", &VStreamWriter::println);
}

}  // namespace tarvek::qzp
