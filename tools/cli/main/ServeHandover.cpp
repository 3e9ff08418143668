// The handover to the server program, LUMIVAR_SERVER_NAME beside lumivar.
#include "tools/cli/main/ServeHandover.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/ProgramMain.h"

namespace NServeHandover {

bool Available() {
    return true;
}

int HandOver(const std::vector<std::string>& arguments, std::ostream& err) {
    const std::filesystem::path server = NProgramMain::BesideProgram(LUMIVAR_SERVER_NAME);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // What this process buffered would be lost with it.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execv(server.c_str(), argv.data());
    const int error = errno;
    err << "lumivar: cannot start the server program " << server.string() << ": " << std::strerror(error) << std::endl;
    return NExitStatus::NoImage;
}

}  // namespace NServeHandover
