// Shared libraries loaded at run time, and the file that holds an address.
#pragma once

#include <filesystem>
#include <string>

#include "platform/PlatformExport.h"

namespace NPlatform {

// A shared library loaded at run time (Linux: dlopen; Windows:
// LoadLibraryExW), for parts of a library that only some of its users need.
// Unloaded when destroyed, so nothing it made may outlive the object.
class LUMIVAR_PLATFORM_API VModule {
public:
    // Loads `file`, best named with its directory (Linux looks for a bare
    // name along the library path, Windows in the current directory), and
    // the libraries it needs (Linux: with every symbol bound now, so that a
    // missing one fails here rather than at its first call; Windows: its
    // dependencies are looked for beside it first).
    explicit VModule(const std::filesystem::path& file);
    ~VModule();
    VModule(const VModule&) = delete;
    VModule& operator=(const VModule&) = delete;

    bool IsLoaded() const { return mpHandle != nullptr; }
    // Why it is not loaded: one line, the file's name, a colon and the
    // system's reason; empty when it is loaded.
    const std::string& Error() const { return mError; }

    // The function the module exports under the C name `name`, as a pointer
    // of type F, which must be the type the module defines it with; null when
    // it exports no such name or nothing is loaded.
    template <class F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Address(name));
    }

private:
    using VAnyFunction = void (*)();
    VAnyFunction Address(const char* name) const;

    void* mpHandle;  // Windows: the HMODULE
    std::string mError;
};

// The absolute name of the file (the program or a shared library) whose code
// or data holds `pAddress`, as the system loaded it; empty when no loaded
// file holds it. A library finds the files it ships beside itself by it.
LUMIVAR_PLATFORM_API std::filesystem::path FileHolding(const void* pAddress);

}  // namespace NPlatform
