// The options that raise or lower the limits of loading an ODX file or PDX
// package, shared by every subcommand that loads a description.
#pragma once

#include <string>

#include "model/EcuDocLoader.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace NLimitOptions {

inline constexpr std::size_t MaxMebibytes = std::size_t{1} << 20;

class VLimitParser {
public:
    // Adds --max-odx-size and --max-xml-memory to `command`.
    explicit VLimitParser(CLI::App& command);
    VLimitParser(const VLimitParser&) = delete;
    VLimitParser& operator=(const VLimitParser&) = delete;

    // The limits given, the loader's defaults for the others; VUsageError
    // for a value that is not whole MiB from 1 to MaxMebibytes.
    Kelmar::VLoadLimits Checked() const;

private:
    CLI::Option* mpOdxSize = nullptr;
    CLI::Option* mpXmlMemory = nullptr;
    std::string mOdxSize;
    std::string mXmlMemory;
};

}  // namespace NLimitOptions
