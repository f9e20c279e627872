#pragma once

#include "modeler/VModule.h"
#include "modules/StreamReader.h"
#include "modules/StreamWriter.h"

namespace tarvek::qzp {

class VCharset;

// The module "io": the standard streams stdin, stdout and stderr (UTF-8, the
// writers not buffered), openRead, openWrite and openAppend, and the members
// of readers ("file-reader") and writers ("file-writer").
class IOModule : public VModule {
public:
    explicit IOModule(VirtualMachine& machine);
    ~IOModule() override;
    void registerNatives() override;

    // The module's own standard streams: the defaults of the global
    // functions, whatever a program assigns to the globals.
    VStreamReader* standardInput() const { return stdin_.get(); }
    VStreamWriter* standardOutput() const { return stdout_.get(); }
    VStreamWriter* standardError() const { return stderr_.get(); }

    // The file opened for reading as a byte stream (the QZP source loader's).
    VInputStream* openFileInput(VString* fileName);
    // A reader of the file through the decoder (taken as it is).
    VStreamReader* openRead(VString* fileName, VCharsetDecoder* decoder);
    // A buffered writer of the file in mode "w" or "a" through the encoder.
    VStreamWriter* openWriter(VString* fileName, const char* mode, VCharsetEncoder* encoder);

    Type* readerType() const { return reader_.get(); }
    Type* writerType() const { return writer_.get(); }

private:
    AutoRef<Type> consoleInput_;
    AutoRef<Type> consoleOutput_;
    AutoRef<Type> fileInput_;
    AutoRef<Type> fileOutput_;
    AutoRef<Type> reader_;
    AutoRef<Type> writer_;
    AutoRef<VStreamReader> stdin_;
    AutoRef<VStreamWriter> stdout_;
    AutoRef<VStreamWriter> stderr_;
};

}  // namespace tarvek::qzp
