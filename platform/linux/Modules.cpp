// Modules of the Linux platform layer: dlopen and the dynamic loader's list
// of loaded files.
#include <dlfcn.h>
#include <link.h>

#include <system_error>

#include "platform/Modules.h"

namespace NPlatform {

namespace {

// dlerror's text begins with the file's name for most failures, not for all.
std::string LoadError(const std::filesystem::path& file) {
    const char* pReason = ::dlerror();
    std::string reason = pReason != nullptr ? pReason : "cannot be loaded";
    const std::string prefix = file.string() + ": ";
    if (reason.starts_with(prefix)) {
        reason.erase(0, prefix.size());
    }
    return prefix + reason;
}

}  // namespace

VModule::VModule(const std::filesystem::path& file) : mpHandle(nullptr) {
    // dlopen takes an empty name for the program itself.
    if (file.empty()) {
        mError = "(empty name): no module file named";
        return;
    }
    // RTLD_LOCAL: the module's symbols are reached through Function only, and
    // cannot take the place of a library's loaded later.
    mpHandle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mpHandle == nullptr) {
        mError = LoadError(file);
    }
}

VModule::~VModule() {
    if (mpHandle != nullptr) {
        ::dlclose(mpHandle);
    }
}

VModule::VAnyFunction VModule::Address(const char* name) const {
    if (mpHandle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<VAnyFunction>(::dlsym(mpHandle, name));
}

std::filesystem::path FileHolding(const void* pAddress) {
    Dl_info info{};
    link_map* pMap = nullptr;
    if (::dladdr1(pAddress, &info, reinterpret_cast<void**>(&pMap), RTLD_DL_LINKMAP) == 0 || pMap == nullptr) {
        return {};
    }
    std::error_code error;
    // The program itself has no name in the loader's list (and dladdr gives
    // its argv[0]).
    std::filesystem::path file = pMap->l_name == nullptr || pMap->l_name[0] == '\0'
                                     ? std::filesystem::read_symlink("/proc/self/exe", error)
                                     : std::filesystem::absolute(pMap->l_name, error);
    return error ? std::filesystem::path() : file;
}

}  // namespace NPlatform
