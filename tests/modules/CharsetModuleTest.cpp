/*
 * Tests the charset module as programs see it: its list of charsets, lookup by name or alias, its
 * global members and its error messages. Most calls go through callGlobal and memberGet, the same
 * route by which a program reaches functions and members, and not through the C++ methods.
 * Charsets are shared objects, so identity is checked by comparing references.
 */
#include "modules/CharsetModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class CharsetModuleTest : public QzpTest {
protected:
    CharsetModule& module() { return *rt().charset(); }
    // Converts the found charset to text, which is its canonical name. A failed lookup throws out
    // of here, so callers wrap it in errorOf.
    std::string found(const char* name) {
        Value cs = callGlobal(module(), "lookup", {str(name)});
        return text(cs);
    }
};

TEST_F(CharsetModuleTest, ThirtyTwoCharsetsInLookupOrder) {
    const char* names[] = {"utf-8",       "utf-32",      "utf-32be",    "utf-32le",     "utf-16",       "utf-16be",
                           "utf-16le",    "iso-8859-1",  "iso-8859-2",  "iso-8859-3",   "iso-8859-4",   "iso-8859-5",
                           "iso-8859-6",  "iso-8859-7",  "iso-8859-8",  "iso-8859-9",   "iso-8859-10",  "iso-8859-11",
                           "iso-8859-13", "iso-8859-14", "iso-8859-15", "iso-8859-16",  "cp1250",       "cp1251",
                           "cp1252",      "cp1253",      "cp1254",      "cp1255",       "cp1256",       "cp1257",
                           "cp1258",      "cp437"};
    const auto& list = module().charsets();
    // Stops the test when the sizes differ, because the loop below indexes names by the position
    // in the list.
    ASSERT_EQ(list.size(), std::size(names));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->name()->view(), names[i]);
        EXPECT_EQ(list[i]->type()->name(), "charset");
        EXPECT_EQ(list[i]->decoder()->type()->name(), "charset-decoder");
        EXPECT_EQ(list[i]->encoder()->type()->name(), "charset-encoder");
    }
}

TEST_F(CharsetModuleTest, LookupByNormalisedNameOrAlias) {
    struct Case {
        const char* name;
        const char* charset;  // null: not found
    };
    // Case, hyphens and underscores do not count, wherever and however often they occur, so
    // u-t-f-8 and UTF__8 both find utf-8. A space does count, and utf 8 is not found.
    const Case cases[] = {
        {"UTF8", "utf-8"},          {"utf_8", "utf-8"},          {"u-t-f-8", "utf-8"},
        {"UTF__8", "utf-8"},        {"utf 8", nullptr},          {"Latin-1", "iso-8859-1"},
        {"latin", "iso-8859-1"},    {"LATIN1", "iso-8859-1"},    {"ISO_8859_1", "iso-8859-1"},
        {"latin9", "iso-8859-15"},  {"Windows-1252", "cp1252"},  {"IBM437", "cp437"},
        {"pc8", "cp437"},           {"iso-8859-12", nullptr},    {"", nullptr},
        {"UTF-16LE", "utf-16le"},   {"greek", "iso-8859-7"},     {"latin10", "iso-8859-16"},
    };
    for (const Case& c : cases) {
        if (c.charset) {
            EXPECT_EQ(found(c.name), c.charset) << c.name;
        } else {
            // The message repeats the name as the caller wrote it, not in its normalised form.
            EXPECT_EQ(errorOf([&] { found(c.name); }), std::string("Cannot find charset with name '") + c.name + "'");
        }
    }
}

TEST_F(CharsetModuleTest, MembersAndIdentity) {
    Value latin = callGlobal(module(), "default");
    Value iso = module().globalValue(*module().findGlobal(rt().intern("ISO_8859_1")));
    Value utf8 = module().globalValue(*module().findGlobal(rt().intern("UTF_8")));
    // The default charset is the very object behind the ISO_8859_1 global, not an equal copy;
    // lookup and UTF_8 share one object in the same way.
    EXPECT_EQ(latin.ref, iso.ref);
    EXPECT_EQ(callGlobal(module(), "lookup", {str("utf-8")}).ref, utf8.ref);
    EXPECT_EQ(text(utf8), "utf-8");
    EXPECT_TRUE(module().isReadOnly(*module().findGlobal(rt().intern("UTF_8"))));

    Value cp = callGlobal(module(), "lookup", {str("cp1252")});
    Value aliases;
    ASSERT_TRUE(cp.type()->memberGet(cp, Value::object(rt().intern("aliases")), aliases));
    // The canonical name is itself the first alias, at key 0, and further names follow it.
    EXPECT_EQ(text(aliases.as<VMap>()->get(Value::integer(0))), "cp1252");
    EXPECT_EQ(text(aliases.as<VMap>()->get(Value::integer(1))), "windows-1252");
    EXPECT_EQ(aliases.as<VMap>()->count(), 2);
    Value name;
    ASSERT_TRUE(cp.type()->memberGet(cp, Value::object(rt().intern("name")), name));
    EXPECT_EQ(text(name), "cp1252");

    EXPECT_EQ(errorOf([&] { callGlobal(module(), "lookup", {Value::integer(1)}); }),
              "Function 'charset.lookup' cannot handle argument of type 'int'. Argument of type 'string' is "
              "expected for argument #0.");
    EXPECT_EQ(errorOf([&] { callGlobal(module(), "default", {Value::integer(1)}); }),
              "Function 'charset.default' takes 0 argument(s) but 1 were provided.");
}

TEST_F(CharsetModuleTest, AliasesAddedByAProgramAreFound) {
    Value utf8 = module().globalValue(*module().findGlobal(rt().intern("UTF_8")));
    Value aliases;
    // The member hands out the charset's live map, so the changes made to it below take effect on
    // lookup.
    ASSERT_TRUE(utf8.type()->memberGet(utf8, Value::object(rt().intern("aliases")), aliases));
    EXPECT_NE(errorOf([&] { found("myText"); }), "<no error>");
    aliases.as<VMap>()->add(str("my_text"));
    // Both the stored alias and the requested name are normalised, so my_text answers to MY-TEXT.
    EXPECT_EQ(found("MY-TEXT"), "utf-8");
    // The added alias sits at key 1, behind the canonical name. After its removal the name must
    // fail again, so lookup may not keep results from an earlier map.
    aliases.as<VMap>()->unset(Value::integer(1));
    EXPECT_NE(errorOf([&] { found("my_text"); }), "<no error>");
}

}  // namespace
}  // namespace tarvek::qzp
