// The command line of lumivar: its subcommands and their options.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "model/EcuDocLoader.h"
#include "tools/cli/options/CheckOptions.h"
#include "tools/cli/options/DiffOptions.h"
#include "tools/cli/options/MatrixOptions.h"
#include "tools/cli/options/OptionValues.h"
#include "tools/cli/options/PathOptions.h"
#include "tools/cli/options/ServeOptions.h"
#include "visualizer/VLumivar.h"

struct VRenderOptions {
    std::string mFile;
    std::string mOutput;
    std::string mVariant;     // empty: the document's only variant
    std::string mStateGroup;  // empty: the document's only state group
    std::string mFormat;      // empty: from the output file's extension
    int mDpi = 96;
    std::string mFont;
    unsigned int mLanguage = 0;  // 0: the document's default language
    bool mQualifiedLabels = false;
    bool mColors = false;
    std::string mHighlight;  // empty: no service highlighted
    VLumivarStyle mStyle = VLumivarStyle::Full;
    std::string mLayoutTool = "dot";
    unsigned int mTimeoutSeconds = 600;  // 0: no time limit
    std::vector<NOptionValues::VPixel> mAt;
    // Every chosen variant and state group into the directory mOutput.
    bool mAll = false;
    unsigned int mJobs = 0;  // renderings at once; 0: one per processor
    bool mVerbose = false;   // the component's messages with their source positions
    Kelmar::VLoadLimits mLimits;
};

struct VListOptions {
    std::string mFile;
    bool mJson = false;  // the document in the JSON description format
    Kelmar::VLoadLimits mLimits;
};

using VCommand = std::variant<VRenderOptions, VListOptions, VServeOptions, VCheckOptions, VMatrixOptions, VPathOptions,
                              VDiffOptions>;

namespace NCliOptions {

// The command the arguments ask for, with every option value checked; the
// serve subcommand only when `offerServe`. Prints help or the version to
// `out` and returns nothing when asked for them. Throws VUsageError for
// anything malformed.
std::optional<VCommand> Parse(int argc, const char* const* argv, std::ostream& out, bool offerServe);

}  // namespace NCliOptions
