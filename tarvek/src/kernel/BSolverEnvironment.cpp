// Saving and loading the whole solver through the file formats.
#include "io/FileFormatRegistry.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"

namespace tarvek {

namespace {

FileFormatRegistry registryFor(const BParam& param) {
    FileFormatRegistry registry;
    registry.setAdvancedFormatsAllowed(param.getBoolAdvancedParam("useAdvancedFormats"));
    return registry;
}

}  // namespace

void BSolver::saveEnvironment(const std::string& path) { registryFor(*param_).write(this, path); }

void BSolver::loadEnvironment(const std::string& path) { registryFor(*param_).read(this, path); }

}  // namespace tarvek
