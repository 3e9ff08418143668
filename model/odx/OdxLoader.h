// Loading ODX descriptions: one ODX XML file, or a PDX package (a zip
// archive) read in memory, by the library's ODX module. Internal to the model
// library; without ODX support built in, or when the module cannot be
// loaded, both refuse the file with one message (naming the module's file in
// the second case).
#pragma once

#include <string>
#include <string_view>

#include "model/EcuDocLoader.h"

namespace Kelmar::NOdxLoader {

// `sourceName` stands for the file in messages. `pDisposable`, when not null,
// holds `bytes` and is freed once they are parsed.
VLoadResult LoadOdxXml(std::string_view bytes, std::string* pDisposable, const std::string& sourceName,
                       const VLoadLimits& limits, const VLoadOptions& options);
VLoadResult LoadPdx(std::string_view bytes, const std::string& sourceName, const VLoadLimits& limits,
                    const VLoadOptions& options);

}  // namespace Kelmar::NOdxLoader
