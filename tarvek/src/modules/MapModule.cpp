/*
 * Sets up the map type and its iterator type, and binds the map methods and the variadic function
 * that builds a map from its arguments.
 */
#include "modules/MapModule.h"

#include "modeler/ModuleRegistry.h"
#include "modeler/VMap.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"
#include "modules/NativeBinding.h"

namespace tarvek::qzp {

MapModule::MapModule(VirtualMachine& machine) : VModule(machine, "map") {
    map_ = new TMap(*this);
    mapIterator_ = new Type(*this, "map-iterator");
    mapIterator_->setParent(registry().core().iteratorType());
}

MapModule::~MapModule() = default;

VMap* MapModule::map(Value* args, uint32_t n) {
    // The AutoRef drops the half-built map if add throws, and detach hands the finished one to the
    // caller; without arguments the map is empty.
    AutoRef<VMap> map(new VMap(map_.get()));
    for (uint32_t i = 0; i < n; ++i) map->add(args[i]);
    return map.detach();
}

void MapModule::registerNatives() {
    NativeTableBuilder(*this).variadic("map", &MapModule::map);
    NativeTableBuilder(*map_)
        .method("count", &VMap::count)
        .method("keys", &VMap::keys)
        .method("values", &VMap::values)
        .method("add", &VMap::add)
        .method("set", &VMap::set)
        .method("unset", &VMap::unset);
}

}  // namespace tarvek::qzp
