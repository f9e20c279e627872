#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/CodeBlock.h"
#include "modeler/NameTable.h"
#include "modeler/VModule.h"

namespace tarvek::qzp {

class VirtualMachine;
class CoreModule;
class StringModule;
class MapModule;
class CmdLineModule;
class CharsetModule;
class IOModule;

// Everything global to one QZP run: the compiled code blocks, the interned
// strings, the modules by name, the search path, the built-in modules and the
// root type. Created and initialised by the VirtualMachine, destroyed with it.
class ModuleRegistry {
public:
    // Compiles a source file into a module (the front end).
    using ModuleCompiler = std::function<void(ModuleRegistry&, VModule& module, const std::string& fileName)>;

    explicit ModuleRegistry(VirtualMachine& machine);
    ~ModuleRegistry();
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // Builds the root type, the built-in modules, the search path "." and the
    // main module "__main__".
    void initialize();

    // The unique string with that content.
    VString* intern(const char* begin, const char* end);
    VString* intern(std::string_view text) { return intern(text.data(), text.data() + text.size()); }
    // The interned string equal to `s` (s itself when none was there).
    VString* internString(VString* s);
    // Interns "." followed by the name.
    VString* internDotted(const char* name);

    bool hasModule(const VString* name);
    // A new empty module registered under the name, with the global built-in
    // functions; fails when the name is taken.
    VModule* createModule(VString* name);
    // The loaded module of that name, loaded from the search path when absent.
    VModule* findModule(VString* name);
    VModule* findModule(std::string_view name) { return findModule(intern(name)); }
    // Tries one search directory; null when the file cannot be opened.
    VModule* loadModuleFrom(VString* directory, VString* name);
    // Compiles the named file into the module; fails when it cannot be opened.
    void loadFileInto(VModule* module, VString* fileName);
    CmdLineModule* cmdlineModule();
    void addSearchPath(VString* directory);
    void setModuleCompiler(ModuleCompiler compiler) { compiler_ = std::move(compiler); }

    // Appends a code block; its index is the table's size before.
    uint32_t addCodeBlock(std::unique_ptr<CodeBlock> block);
    CodeBlock* codeBlock(uint32_t index) const { return codeBlocks_[index].get(); }
    size_t codeBlockCount() const { return codeBlocks_.size(); }

    VirtualMachine& machine() const { return machine_; }
    Type* rootType() const { return rootType_.get(); }
    VModule* mainModule() const { return mainModule_.get(); }
    CoreModule& core() const { return *core_; }
    StringModule& string() const { return *string_; }
    MapModule& map() const { return *map_; }
    CharsetModule* charset() const { return charset_.get(); }
    IOModule* io() const { return io_.get(); }
    VModule* solver() const { return solver_.get(); }
    const std::vector<AutoRef<VModule>>& builtinModules() const { return builtins_; }
    const std::vector<AutoRef<VString>>& searchPath() const { return searchPath_; }
    size_t moduleCount() const { return modules_.size(); }

    // Types the runtime makes values of directly (set while the built-in
    // modules are built).
    Type* stringType() const { return stringType_; }
    Type* mapType() const { return mapType_; }
    void setStringType(Type* t) { stringType_ = t; }
    void setMapType(Type* t) { mapType_ = t; }

private:
    std::vector<std::unique_ptr<CodeBlock>> codeBlocks_;
    NameTable<char> interned_;
    NameTable<AutoRef<VModule>> modules_;
    std::vector<AutoRef<VString>> searchPath_;
    std::vector<AutoRef<VModule>> builtins_;
    AutoRef<Type> rootType_;
    AutoRef<VModule> mainModule_;
    AutoRef<CoreModule> core_;
    AutoRef<StringModule> string_;
    AutoRef<MapModule> map_;
    AutoRef<CharsetModule> charset_;
    AutoRef<IOModule> io_;
    AutoRef<VModule> solver_;
    VirtualMachine& machine_;
    ModuleCompiler compiler_;
    Type* stringType_ = nullptr;
    Type* mapType_ = nullptr;
};

}  // namespace tarvek::qzp
