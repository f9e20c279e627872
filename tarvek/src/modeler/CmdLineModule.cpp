/*
 * Each command-line argument is split at '=' into a name and a text, the text is given a type, and
 * the pair goes into a map whose entries setGlobals can copy into a module. Typing tries an
 * integer first, then a double, then the words true, false and nil, and keeps whatever remains as
 * a string. A comma or colon in the text selects the map form, whose items go through the same
 * typing one by one, so maps do not nest.
 */
#include "modeler/CmdLineModule.h"

#include <algorithm>
#include <string_view>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VMap.h"
#include "modules/MapModule.h"

namespace tarvek::qzp {

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the whole text is written as one integer: blanks, an optional sign,
// digits, blanks. The empty text counts, and so do digits beyond the 64-bit
// range: stringToInt then refuses them with the value, as the program does its
// literal, rather than the text passing for a double or a string.
bool readsAsInteger(std::string_view text) {
    // For " -12 " the scan passes the blank and the sign, digits is 2, the digits end at 4 and the
    // last blank brings i to the size, 5. Text made only of blanks is not an integer, unlike the
    // empty text.
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size()) return i == 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits) return false;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i == text.size();
}

// The pieces of the text between separators, empty ones included.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // The rest after the last separator is a piece too, so the result has at least one entry: "a="
    // gives "a" and "", and "" gives one empty piece.
    pieces.push_back(text.substr(from));
    return pieces;
}

}  // namespace

VMap* CmdLineModule::parseArguments(const std::vector<std::string>& arguments) {
    // The guard drops the half-filled map when an argument throws; detach passes it to the caller.
    AutoRef<VMap> map(new VMap(registry().mapType()));
    for (const std::string& argument : arguments) parseArgument(map.get(), argument);
    return map.detach();
}

void CmdLineModule::parseArgument(VMap* map, const std::string& argument) {
    std::vector<std::string_view> pieces = splitAt(argument, '=');
    // Exactly one '=' is accepted: "x" gives one piece and "x=a=b" gives three, and both are
    // refused.
    if (pieces.size() != 2) {
        throw kernelError(QZ_ERROR_MODELER, "Invalid argument format for '", argument,
                          "'. Expected format: variable=value.");
    }
    std::string_view name = pieces[0];
    if (name.empty() || !isNameStart(name[0]) || !std::all_of(name.begin(), name.end(), isNameChar)) {
        throw kernelError(QZ_ERROR_MODELER, "A valid variable name is expected for the argument '", argument, "'.");
    }
    AutoRef<VString> text(VString::make(registry(), pieces[1]));
    AutoValue value;
    try {
        // The test looks at the raw text, so "12:30" becomes a map with the integer key 12 and the
        // value 30, not a string.
        value = pieces[1].find_first_of(",:") == std::string_view::npos ? parseValue(text.get())
                                                                          : parseMapValue(text.get());
    } catch (const KernelError& e) {
        // A value that is no value (an empty one, digits beyond 64 bits):
        // the refusal names the argument it was given in.
        throw kernelError(e.code(), e.message(), " (argument '", argument, "')");
    }
    map->set(Value::object(registry().intern(name)), value.get());
}

Value CmdLineModule::parseValue(VString* text) {
    std::string_view v = text->view();
    if (readsAsInteger(v)) return Value::integer(stringToInt(text->begin(), text->end()));
    const char* stop;
    double d = parseDouble(text->begin(), text->end(), stop);
    // The number has to use up the whole text: "1.5x" stops before the x and ends up as a string.
    if (stop == text->end()) return Value::real(d);
    if (text->compare("true") == 0) return Value::integer(1);
    if (text->compare("false") == 0) return Value::integer(0);
    if (text->compare("nil") == 0) return Value();
    return Value::object(text);
}

Value CmdLineModule::parseMapValue(VString* text) {
    AutoRef<VMap> map(new VMap(registry().mapType()));
    // For "a:1,7" the first item sets key "a" to 1, and the second is added without a key of its
    // own.
    for (std::string_view item : splitAt(text->view(), ',')) {
        if (item.find(':') == std::string_view::npos) {
            AutoRef<VString> itemText(VString::make(registry(), item));
            AutoValue value(parseValue(itemText.get()));
            map->add(value.get());
            continue;
        }
        std::vector<std::string_view> parts = splitAt(item, ':');
        AutoValue key;
        if (readsAsInteger(parts[0])) {
            key = Value::integer(stringToInt(parts[0].data(), parts[0].data() + parts[0].size()));
        } else {
            // Keys are integers or strings only, so "1.5:x" and "true:x" get the string keys "1.5"
            // and "true".
            key = Value::object(VString::make(registry(), parts[0]));
        }
        AutoRef<VString> valueText(VString::make(registry(), parts[1]));
        AutoValue value(parseValue(valueText.get()));
        map->set(key.get(), value.get());
    }
    return Value::object(map.detach());
}

void CmdLineModule::setGlobals(VModule* module, VMap* map) {
    AutoRef<VMapIterator> it(new VMapIterator(registry().map().mapIteratorType(), map));
    while (it->next()) {
        Value key = it->key();
        // Maps may also hold integer keys, which cannot name a global and are passed over.
        if (!key.hasType(registry().stringType())) continue;
        auto* name = key.as<VString>();
        if (std::optional<uint32_t> index = module->findGlobal(name)) {
            module->setGlobalValue(*index, it->value());
        } else {
            module->addGlobal(registry().internString(name), it->value());
        }
    }
}

}  // namespace tarvek::qzp
