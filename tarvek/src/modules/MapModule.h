#pragma once

#include "modeler/VModule.h"

namespace tarvek::qzp {

class VMap;

// The module "map": the types "map" and "map-iterator", the map methods and
// the function map(values...).
class MapModule : public VModule {
public:
    explicit MapModule(VirtualMachine& machine);
    ~MapModule() override;
    void registerNatives() override;

    Type* mapType() const { return map_.get(); }
    Type* mapIteratorType() const { return mapIterator_.get(); }
    // A new map holding the arguments under 0, 1, 2, ... (nil adds nothing).
    VMap* map(Value* args, uint32_t n);

private:
    AutoRef<Type> map_;
    AutoRef<Type> mapIterator_;
};

}  // namespace tarvek::qzp
