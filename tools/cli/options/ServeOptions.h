// The command line of lumivar serve.
#pragma once

#include <optional>
#include <string>

#include "model/EcuDocLoader.h"
#include "tools/cli/options/LimitOptions.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct VServeOptions {
    std::string mFile;
    std::string mCompare;  // an earlier version to mark the changes against; empty: none
    std::string mBind = "127.0.0.1";
    int mPort = 8080;
    bool mOpen = false;
    bool mVerbose = false;  // the command lines of renderings on standard error
    std::string mLayoutTool = "dot";
    std::string mFont;
    int mDpi = 96;
    unsigned int mTimeoutSeconds = 600;  // per command of a rendering; 0: no time limit
    Kelmar::VLoadLimits mLimits;
};

namespace NServeOptions {

// Adds the serve subcommand to `app` and checks its values after parsing.
class VServeParser {
public:
    explicit VServeParser(CLI::App& app);
    VServeParser(const VServeParser&) = delete;
    VServeParser& operator=(const VServeParser&) = delete;

    bool Parsed() const;
    // The options with every value checked; VUsageError for a bad one.
    VServeOptions Checked();

private:
    CLI::App* mpCommand = nullptr;
    CLI::Option* mpPort = nullptr;
    CLI::Option* mpDpi = nullptr;
    CLI::Option* mpTimeout = nullptr;
    VServeOptions mOptions;
    std::string mPort;
    std::string mDpi;
    std::string mTimeout;
    std::optional<NLimitOptions::VLimitParser> mLimits;
};

}  // namespace NServeOptions
