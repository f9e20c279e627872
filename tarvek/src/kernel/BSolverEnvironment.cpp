// Saving and loading the whole solver through the file formats.
#include "io/FileFormatRegistry.h"
#include "io/OutputFileCheck.h"
#include "kernel/KernelError.h"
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

void BSolver::dumpModelIfAsked() {
    // On request, or whenever the dump file is not the default one.
    if (!param_->isAdvancedParamSet("dumpFile") && !param_->getBoolAdvancedParam("dumpEnabled")) return;
    static constexpr std::string_view kSetting = "advanced parameter 'dumpFile'";
    const std::string file = param_->getStrAdvancedParam("dumpFile");
    // Against the formats this solve allows, which its setter could not know.
    checkWrittenFormat(registryFor(*param_), file, kSetting);
    checkWritable(file, kSetting);
    try {
        saveEnvironment(file);
    } catch (const KernelError& e) {
        throw kernelError(e.code(), e.message(), " (", kSetting, ")");
    }
}

void BSolver::checkGlobalLpDumpFile() const {
    if (!param_->getBoolAdvancedParam("global")) return;
    if (!param_->isAdvancedParamSet("dumpGlobalLpFile") && !param_->getBoolAdvancedParam("dumpGlobalLpEnabled")) return;
    checkWritable(param_->getStrAdvancedParam("dumpGlobalLpFile"), "advanced parameter 'dumpGlobalLpFile'");
}

}  // namespace tarvek
