#pragma once

#include <string>
#include <vector>

#include "modeler/VModule.h"

namespace tarvek::qzp {

class VMap;

// The module "cmdline": turns "name=value" arguments of the command line into
// globals of a module. Values are ints, doubles, true (1), false (0), nil,
// strings, or maps written as comma-separated items, each an item or key:value.
class CmdLineModule : public VModule {
public:
    explicit CmdLineModule(VirtualMachine& machine) : VModule(machine, "cmdline") {}

    // A new map name -> value of the arguments in order; the first bad
    // argument fails before anything is set.
    VMap* parseArguments(const std::vector<std::string>& arguments);
    void parseArgument(VMap* map, const std::string& argument);
    Value parseValue(VString* text);
    Value parseMapValue(VString* text);
    // Makes each string-keyed entry a global of the module (replacing any).
    void setGlobals(VModule* module, VMap* map);
};

}  // namespace tarvek::qzp
