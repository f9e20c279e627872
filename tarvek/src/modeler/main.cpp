// The tarvek program: `tarvek file.qzp [global variables]` runs a QZP program,
// `tarvek model.qzm` (or any other file) loads a model file and solves it.

#include <cstdio>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "modeler/CommandLineApp.h"

int main(int argc, char** argv) {
    using tarvek::qzp::CommandLineApp;
    tarvek::qzp::installInterruptHandler();

    int length = tarvek::qz_info(nullptr, 0);
    std::string banner(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) tarvek::qz_info(banner.data(), length);
    std::printf("%s\n", banner.c_str());

    if (argc < 2) {
        std::printf("%.*s\n\n", static_cast<int>(CommandLineApp::kUsage.size()), CommandLineApp::kUsage.data());
        return 0;
    }
    int code;
    {
        CommandLineApp app(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        code = app.run();
    }
    std::fflush(stdout);
    return code;
}
