// Loading ODX descriptions: one ODX XML file, or a PDX package (a zip
// archive) read in memory, by the library's ODX module. Internal to the model
// library; without ODX support built in, or when the module cannot be
// loaded, both refuse the file with one message (naming the module's file in
// the second case).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "model/EcuDocLoader.h"

namespace Kelmar::NOdxLoader {

// The text of an ODX file to load.
struct VOdxText {
    std::string_view bytes;
    // When not null, holds `bytes`, which are then parsed in place (the
    // parser takes no copy of them) and freed with the element tree; `reread`
    // then gives the file's text again for a message on malformed XML, whose
    // line and column count in the text as it was.
    std::string* pOwned = nullptr;
    std::function<std::string()> reread;
};

// `sourceName` stands for the file in messages.
VLoadResult LoadOdxXml(VOdxText& text, const std::string& sourceName, const VLoadLimits& limits,
                       const VLoadOptions& options);
VLoadResult LoadPdx(std::string_view bytes, const std::string& sourceName, const VLoadLimits& limits,
                    const VLoadOptions& options);

}  // namespace Kelmar::NOdxLoader
