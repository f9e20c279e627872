/*
 * Checks how the registry sets up its built-in modules, finds, creates and loads further ones, and
 * how a module's globals are reached by name and by position. A lookup by name first meets the
 * modules already registered and otherwise goes to the search path, where a file found is handed
 * to the installed compiler callback. Globals are then read and written both through the module
 * type's handlers and directly on the module.
 */
#include "modeler/CmdLineModule.h"
#include "modules/CoreModule.h"
#include "modules/MapModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class ModuleRegistryTest : public QzpTest {};

TEST_F(ModuleRegistryTest, InitialisationBuildsTheBuiltinsInOrder) {
    std::vector<std::string> names;
    for (const auto& m : rt().builtinModules()) names.push_back(m->name());
    EXPECT_EQ(names, (std::vector<std::string>{"core", "string", "map", "charset", "io", "qz", "dis", "math",
                                               "datetime", "random", "cmdline"}));
    EXPECT_EQ(rt().moduleCount(), 12u);  // the built-ins and "__main__"
    EXPECT_EQ(rt().mainModule()->name(), "__main__");
    EXPECT_EQ(rt().findModule("__main__"), rt().mainModule());
    EXPECT_EQ(rt().findModule("core"), &rt().core());
    EXPECT_EQ(rt().searchPath().size(), 1u);
    EXPECT_EQ(rt().searchPath()[0]->view(), ".");
    // The type of modules lives in core, and core is itself a module of that type.
    EXPECT_EQ(rt().core().type(), rt().core().moduleType());
    EXPECT_EQ(rt().mainModule()->type(), rt().core().moduleType());
    EXPECT_EQ(text(Value::object(&rt().core())), "(module core)");
}

TEST_F(ModuleRegistryTest, CreateAndFind) {
    VModule* util = rt().createModule(vstr("util"));
    EXPECT_TRUE(rt().hasModule(vstr("util")));
    EXPECT_EQ(rt().findModule("util"), util);
    // Creating a taken name is an error; the existing module is not handed back.
    EXPECT_EQ(errorOf([&] { rt().createModule(vstr("util")); }), "A module with the name 'util' is already loaded");
    EXPECT_EQ(rt().findModule("qz"), rt().solver());
    EXPECT_EQ(errorOf([&] { rt().findModule("no_such_module"); }),
              "Cannot load module 'no_such_module': The module doesn't exist or is not accessible.");
    EXPECT_EQ(errorOf([&] { rt().loadFileInto(util, vstr("/nonexistent/dir/file.qzp")); }),
              "Error with I/O operation: No such file or directory (file '/nonexistent/dir/file.qzp')");
}

TEST_F(ModuleRegistryTest, ModuleFilesGoThroughTheCompiler) {
    // TempDir() ends with a separator, so the name is appended directly. A directory left by an
    // earlier run does no harm: mkdir -p accepts it, and mode "w" empties the old file.
    std::string directory = ::testing::TempDir() + "qzpmodules";
    std::system(("mkdir -p " + directory).c_str());
    std::FILE* f = std::fopen((directory + "/helper.qzp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("function f() {}\n", f);
    std::fclose(f);
    std::vector<std::string> compiled;
    // This callback only records its calls, so the text of helper.qzp is not parsed here. It holds
    // the local vector by reference and must not run after the test body ends.
    rt().setModuleCompiler([&](ModuleRegistry& registry, VModule& module, const std::string& file) {
        EXPECT_TRUE(registry.hasModule(registry.intern(module.name())));  // registered before compiling
        compiled.push_back(module.name() + " " + file);
    });
    rt().addSearchPath(vstr(directory));
    VModule* helper = rt().findModule("helper");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(compiled, (std::vector<std::string>{"helper " + directory + "/helper.qzp"}));
    // The second lookup is answered from the registry: the same pointer comes back and the
    // callback is not called again, so the count stays at 1.
    EXPECT_EQ(rt().findModule("helper"), helper);  // loaded once
    EXPECT_EQ(compiled.size(), 1u);
}

TEST_F(ModuleRegistryTest, ModuleMembers) {
    Value core = Value::object(&rt().core());
    Value module = Value::object(rt().mainModule());
    Type* type = module.type();
    Value out;
    // Reading a missing name by index succeeds and gives nil, while reading it as a member, just
    // below, throws.
    ASSERT_TRUE(type->indexGet(module, str("missing"), out));
    EXPECT_TRUE(out.isNil());
    EXPECT_EQ(errorOf([&] { type->memberGet(module, str("missing"), out); }),
              "Cannot find the global variable 'missing' for the module '__main__'.");
    // Writing an unknown name creates the global. Both ways of writing reach the same variable:
    // the 4 stored by index below is read back as a member.
    ASSERT_TRUE(type->memberSet(module, str("fresh"), Value::integer(3)));
    ASSERT_TRUE(type->memberGet(module, str("fresh"), out));
    EXPECT_EQ(out.i, 3);
    ASSERT_TRUE(type->indexSet(module, str("fresh"), Value::integer(4)));
    ASSERT_TRUE(type->memberGet(module, str("fresh"), out));
    EXPECT_EQ(out.i, 4);
    // A false result means the handler declines the operation without throwing, unlike the errors
    // for missing and read-only globals.
    EXPECT_FALSE(type->indexGet(module, Value::integer(0), out));  // non-string keys decline
    EXPECT_FALSE(type->memberSet(module, Value::integer(0), Value()));
    EXPECT_FALSE(type->indexGetForUpdate(module, str("fresh"), out));
    // A read-only global of a module (the natives of map).
    Value map = Value::object(&rt().map());
    EXPECT_EQ(errorOf([&] { type->memberSet(map, str("map"), Value::integer(1)); }),
              "The global variable 'map' for the module 'map' is readonly and cannot be modified");
    EXPECT_EQ(errorOf([&] { type->memberGet(core, str("x"), out); }),
              "Cannot find the global variable 'x' for the module 'core'.");
}

TEST_F(ModuleRegistryTest, GlobalsByPosition) {
    VModule& m = mainModule();
    // addGlobal returns the position of the new global, and findGlobal gives that same position
    // back for the name.
    uint32_t index = m.addGlobal(rt().intern("g"), str("value"));
    EXPECT_EQ(*m.findGlobal(vstr("g")), index);
    EXPECT_FALSE(m.isReadOnly(index));
    m.setGlobalValue(index, Value::integer(1));
    EXPECT_EQ(m.globalValue(index).i, 1);
    // An unknown name gives an empty optional instead of an error, so callers must test it before
    // using the position.
    EXPECT_FALSE(m.findGlobal(vstr("h")).has_value());
    EXPECT_FALSE(m.isLocked());
}

}  // namespace
}  // namespace tarvek::qzp
