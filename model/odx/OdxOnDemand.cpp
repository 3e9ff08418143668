// ODX and PDX reading through the library's ODX module, loaded at the first
// ODX or PDX file, so that a host that reads JSON only never loads the XML
// and zip libraries. The module is the file KELMAR_ODX_MODULE_NAME in this
// library's own directory, in the build tree and once installed alike.
#include <filesystem>
#include <utility>

#include "model/MessageText.h"
#include "model/odx/OdxLoader.h"
#include "model/odx/OdxModule.h"
#include "platform/Modules.h"

namespace Kelmar::NOdxLoader {

namespace {

// Where any object of this library lies tells the file it was loaded from.
const char kInThisLibrary = 0;

// The module's file; empty when this library's own file is unknown, since a
// bare name would be looked for along the system's library path instead.
std::filesystem::path ModuleFile() {
    const std::filesystem::path library = NPlatform::FileHolding(&kInThisLibrary);
    return library.empty() ? std::filesystem::path() : library.parent_path() / KELMAR_ODX_MODULE_NAME;
}

class VLoadedModule {
public:
    explicit VLoadedModule(const std::filesystem::path& file) : mModule(file) {
        if (file.empty()) {
            mError = "the model library cannot tell its own directory, which holds its module " KELMAR_ODX_MODULE_NAME;
            return;
        }
        if (!mModule.IsLoaded()) {
            mError = mModule.Error();
            return;
        }
        const auto getEntryPoints = mModule.Function<NOdxModule::VGetEntryPoints>(NOdxModule::kGetEntryPoints);
        mpEntryPoints = getEntryPoints != nullptr ? getEntryPoints() : nullptr;
        if (mpEntryPoints == nullptr) {
            const std::u8string name = file.u8string();
            mError = std::string(name.begin(), name.end()) + ": not the model library's ODX module (no " +
                     NOdxModule::kGetEntryPoints + ")";
        }
    }

    // Null when the module could not be loaded; Error() then says why.
    const NOdxModule::VEntryPoints* EntryPoints() const { return mpEntryPoints; }
    const std::string& Error() const { return mError; }

private:
    NPlatform::VModule mModule;
    const NOdxModule::VEntryPoints* mpEntryPoints = nullptr;
    std::string mError;
};

// Loaded at the first call, by one thread while others wait, and kept until
// the process ends: a document the module built may be destroyed as late as
// the process's end, and its objects may still reach the module's code.
const VLoadedModule& Module() {
    static const VLoadedModule* const pModule = new VLoadedModule(ModuleFile());
    return *pModule;
}

// Names and keys quoted in a message may hold any character; each control
// character is written as \xHH so that a message stays one line.
template <class VLoader, class... VArguments>
VLoadResult Load(VLoader NOdxModule::VEntryPoints::*pLoader, const std::string& sourceName, VArguments&&... arguments) {
    const NOdxModule::VEntryPoints* pEntryPoints = Module().EntryPoints();
    if (pEntryPoints == nullptr) {
        return VLoadResult{nullptr,
                           NMessageText::Printable(sourceName +
                                                   ": ODX and PDX files cannot be read: " + Module().Error()),
                           {}};
    }
    VLoadResult result = (pEntryPoints->*pLoader)(std::forward<VArguments>(arguments)...);
    result.error = NMessageText::Printable(result.error);
    for (std::string& warning : result.warnings) {
        warning = NMessageText::Printable(warning);
    }
    return result;
}

}  // namespace

VLoadResult LoadOdxXml(VOdxText& text, const std::string& sourceName, const VLoadLimits& limits,
                       const VLoadOptions& options) {
    return Load(&NOdxModule::VEntryPoints::pLoadOdxXml, sourceName, text, sourceName, limits, options);
}

VLoadResult LoadPdx(std::string_view bytes, const std::string& sourceName, const VLoadLimits& limits,
                    const VLoadOptions& options) {
    return Load(&NOdxModule::VEntryPoints::pLoadPdx, sourceName, bytes, sourceName, limits, options);
}

}  // namespace Kelmar::NOdxLoader
