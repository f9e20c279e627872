/*
 * Owns the modules of one run with the strings and code blocks they share, and turns a module name
 * into a module. Control starts in initialize, which builds the built-in modules, lets them
 * register their natives and then creates the main module. From then on findModule looks in the
 * module table first and falls back to the search path, where loadModuleFrom creates an entry and
 * hands the file to the compiler callback. Module names pass through the intern table, so equal
 * names end up as one string object.
 */
#include "modeler/ModuleRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/KernelError.h"
#include "modeler/CmdLineModule.h"
#include "modeler/ParseContext.h"
#include "modeler/VirtualMachine.h"
#include "modules/CharsetModule.h"
#include "modules/CoreModule.h"
#include "modules/DateTimeModule.h"
#include "modules/DisModule.h"
#include "modules/GlobalFunctions.h"
#include "modules/IOModule.h"
#include "modules/MapModule.h"
#include "modules/MathModule.h"
#include "modules/QzModule.h"
#include "modules/RandomModule.h"
#include "modules/StringModule.h"

namespace tarvek::qzp {

namespace {

// Gives the module classes creation functions of one signature, so that the table below can hold
// plain function pointers.
template <class M>
VModule* makeModule(VirtualMachine& machine) {
    return new M(machine);
}

// Tells initialize which typed field to fill from a new module; kNone marks modules that get no
// field of their own.
enum class Shortcut { kNone, kCore, kString, kMap, kCharset, kIo, kSolver };

struct BuiltinModule {
    const char* name;
    VModule* (*create)(VirtualMachine&);
    Shortcut shortcut;
};

// The built-in modules in creation and registration order.
constexpr BuiltinModule kBuiltinModules[] = {
    {"core", makeModule<CoreModule>, Shortcut::kCore},
    {"string", makeModule<StringModule>, Shortcut::kString},
    {"map", makeModule<MapModule>, Shortcut::kMap},
    {"charset", makeModule<CharsetModule>, Shortcut::kCharset},
    {"io", makeModule<IOModule>, Shortcut::kIo},
    {"qz", makeModule<QzModule>, Shortcut::kSolver},
    {"dis", makeModule<DisModule>, Shortcut::kNone},
    {"math", makeModule<MathModule>, Shortcut::kNone},
    {"datetime", makeModule<DateTimeModule>, Shortcut::kNone},
    {"random", makeModule<RandomModule>, Shortcut::kNone},
    {"cmdline", makeModule<CmdLineModule>, Shortcut::kNone},
};

}  // namespace

ModuleRegistry::ModuleRegistry(VirtualMachine& machine) : machine_(machine), compiler_(&ParseContext::compileFile) {}

// The fields are destroyed after this body in reverse order of declaration, so the module table
// lets go of its modules before the intern table releases the strings and before the code blocks
// are freed.
ModuleRegistry::~ModuleRegistry() {
    // Modules that use each other (or themselves) hold one another through
    // their globals: emptying every module's globals first breaks the cycles.
    modules_.forEach([](VString*, AutoRef<VModule>& module) { module->clearGlobals(); });
}

void ModuleRegistry::initialize() {
    // Made before the modules, so that rootType() is already set while their constructors run.
    rootType_ = new Type(*this);
    for (const BuiltinModule& entry : kBuiltinModules) {
        VModule* module = entry.create(machine_);
        builtins_.emplace_back(module);
        switch (entry.shortcut) {
            case Shortcut::kCore:
                core_ = static_cast<CoreModule*>(module);
                break;
            case Shortcut::kString:
                string_ = static_cast<StringModule*>(module);
                // Set at once, not after the loop, so that modules created later in the table
                // already find stringType() filled.
                stringType_ = string_->stringType();
                break;
            case Shortcut::kMap:
                map_ = static_cast<MapModule*>(module);
                mapType_ = map_->mapType();
                break;
            case Shortcut::kCharset:
                charset_ = static_cast<CharsetModule*>(module);
                break;
            case Shortcut::kIo:
                io_ = static_cast<IOModule*>(module);
                break;
            case Shortcut::kSolver:
                solver_ = module;
                break;
            case Shortcut::kNone:
                break;
        }
    }
    // A separate pass: the built-ins and their shortcuts all exist before the first
    // registerNatives runs, so the creation order does not limit what natives can refer to.
    for (const AutoRef<VModule>& module : builtins_) {
        module->registerNatives();
        *modules_.insert(intern(module->name())).first = module.get();
    }
    addSearchPath(intern("."));
    mainModule_ = createModule(intern("__main__"));
}

VString* ModuleRegistry::intern(const char* begin, const char* end) {
    // A hit costs no allocation. A new string gets a count from the table, which removes no
    // entries, so the pointer stays valid as long as the registry.
    if (VString* s = interned_.findKey(begin, end, VString::hashOf(begin, end))) return s;
    VString* s = VString::make(*this, begin, end);
    interned_.insert(s);
    return s;
}

// The first string with a given content becomes the shared one; later equal strings are not
// stored, so callers must go on with the returned pointer.
VString* ModuleRegistry::internString(VString* s) {
    if (VString* found = interned_.findKey(s->begin(), s->end(), s->hash())) return found;
    interned_.insert(s);
    return s;
}

VString* ModuleRegistry::internDotted(const char* name) {
    // For example, "size" is interned as ".size".
    std::string text = ".";
    text += name;
    return intern(text);
}

bool ModuleRegistry::hasModule(const VString* name) { return modules_.find(name) != nullptr; }

VModule* ModuleRegistry::createModule(VString* name) {
    // Checked before anything is built, since inserting under a taken name would replace the
    // module already there.
    if (hasModule(name)) {
        throw kernelError(QZ_ERROR_MODELER, "A module with the name '", name->view(), "' is already loaded");
    }
    VString* interned = internString(name);
    auto* module = new VModule(machine_, std::string(interned->view()));
    *modules_.insert(interned).first = module;
    registerGlobalFunctions(*module);
    return module;
}

VModule* ModuleRegistry::findModule(VString* name) {
    VString* interned = internString(name);
    // A loaded module is returned without touching the file system.
    if (AutoRef<VModule>* module = modules_.find(interned)) return module->get();
    for (const AutoRef<VString>& directory : searchPath_) {
        // Directories are tried in the order they were added and the first that yields a module
        // wins. Null means go on to the next; an exception from the compiler ends the search.
        if (VModule* module = loadModuleFrom(directory.get(), interned)) return module;
    }
    throw kernelError(QZ_ERROR_MODELER, "Cannot load module '", interned->view(),
                      "': The module doesn't exist or is not accessible.");
}

VModule* ModuleRegistry::loadModuleFrom(VString* directory, VString* name) {
    // Directory "." and name "util" give "./util.qzp".
    std::string fileName = std::string(directory->view()) + "/" + std::string(name->view()) + ".qzp";
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file) return nullptr;
    std::fclose(file);
    // Without a compiler the file counts as not found here, whereas loadFileInto reports that case
    // as an error.
    if (!compiler_) return nullptr;
    // The module is registered before its source is compiled, so a lookup of the same name during
    // compilation finds this module instead of loading the file again.
    VModule* module = createModule(name);
    compiler_(*this, *module, fileName);
    *modules_.insert(internString(name)).first = module;
    return module;
}

// Adds to an existing module and makes no entry in the module table. The file is opened here only
// to report an I/O error early; the compiler gets the path.
void ModuleRegistry::loadFileInto(VModule* module, VString* fileName) {
    std::string path(fileName->view());
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        throw kernelError(QZ_ERROR_MODELER, "Error with I/O operation: ", std::strerror(errno), " (file '", path,
                          "')");
    }
    std::fclose(file);
    if (!compiler_) {
        throw kernelError(QZ_ERROR_MODELER, "Cannot compile '", path, "': this runtime has no QZP compiler.");
    }
    compiler_(*this, *module, path);
}

// The cast relies on initialize having registered the built-in under this name; createModule then
// refuses the name to others.
CmdLineModule* ModuleRegistry::cmdlineModule() { return static_cast<CmdLineModule*>(findModule("cmdline")); }

void ModuleRegistry::addSearchPath(VString* directory) { searchPath_.emplace_back(internString(directory)); }

// Blocks are only appended, so an index stays valid, and growing the vector moves the owning
// pointers but not the blocks themselves.
uint32_t ModuleRegistry::addCodeBlock(std::unique_ptr<CodeBlock> block) {
    codeBlocks_.push_back(std::move(block));
    return static_cast<uint32_t>(codeBlocks_.size() - 1);
}

}  // namespace tarvek::qzp
