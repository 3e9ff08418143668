// What the model library's ODX module offers the library: the two loaders,
// in one table the module exports under a C name. Internal to the library
// and its module, which are built together from the same sources.
#pragma once

#include <string>
#include <string_view>

#include "model/EcuDocLoader.h"
#include "model/odx/OdxLoader.h"

namespace Kelmar::NOdxModule {

// Both take the file's text, the name that stands for it in messages and
// the limits and options of the load. Messages and warnings come as the reader words
// them: the library makes them printable.
struct VEntryPoints {
    VLoadResult (*pLoadOdxXml)(NOdxLoader::VOdxText& text, const std::string& sourceName, const VLoadLimits& limits,
                               const VLoadOptions& options);
    VLoadResult (*pLoadPdx)(std::string_view bytes, const std::string& sourceName, const VLoadLimits& limits,
                            const VLoadOptions& options);
};

// The exported function that gives the table.
using VGetEntryPoints = const VEntryPoints* (*)();
inline constexpr const char* kGetEntryPoints = "KelmarOdxEntryPoints";

}  // namespace Kelmar::NOdxModule
