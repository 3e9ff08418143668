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
inline constexpr std::size_t MaxServices = std::size_t{1} << 32;
inline constexpr std::size_t MaxLayers = std::size_t{1} << 32;

// The option that raises `limit`; empty for VLoadLimit::None.
std::string OptionFor(Kelmar::VLoadLimit limit);

class VLimitParser {
public:
    // Adds --max-odx-size, --max-xml-memory, --max-services and
    // --max-odx-layers to `command`.
    explicit VLimitParser(CLI::App& command);
    VLimitParser(const VLimitParser&) = delete;
    VLimitParser& operator=(const VLimitParser&) = delete;

    // The limits given, the loader's defaults for the others; VUsageError
    // for a value out of range.
    Kelmar::VLoadLimits Checked() const;

private:
    CLI::Option* mpOdxSize = nullptr;
    CLI::Option* mpXmlMemory = nullptr;
    CLI::Option* mpServices = nullptr;
    CLI::Option* mpLayers = nullptr;
    std::string mOdxSize;
    std::string mXmlMemory;
    std::string mServices;
    std::string mLayers;
};

}  // namespace NLimitOptions
