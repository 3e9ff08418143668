/*
 * Declares the serve subcommand and converts its values after parsing. Port, resolution and time
 * limit are bound to strings and read through NOptionValues, the other values go to mOptions
 * directly, and a nested VLimitParser handles the limits of loading. Checked overwrites the
 * defaults in a copy of mOptions.
 */
#include "tools/cli/options/ServeOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/OptionValues.h"

namespace NServeOptions {

VServeParser::VServeParser(CLI::App& app) {
    mpCommand = app.add_subcommand("serve", "Serve a web page that shows the state groups and answers clicks on them");
    VServeOptions& o = mOptions;
    mpCommand->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    mpPort = mpCommand->add_option("--port", mPort, "TCP port to listen on; 0 picks a free one (default: 8080)")
                 ->type_name("N");
    mpCommand->add_option("--bind", o.mBind, "Address to listen on (default: 127.0.0.1)")->type_name("ADDRESS");
    mpCommand->add_option("--compare", o.mCompare, "Mark what changed since this earlier version of the description")
        ->type_name("OLD");
    mpCommand->add_flag("--open", o.mOpen, "Open the page in the desktop's browser");
    mpCommand->add_flag("--verbose", o.mVerbose, "Show the command lines of each rendering on standard error");
    mpCommand->add_option("--layout-tool", o.mLayoutTool, "Text that starts the layout tool (default: dot)")
        ->type_name("TEXT");
    mpCommand->add_option("--font", o.mFont, "Label font (default: the layout tool's)")->type_name("NAME");
    mpDpi =
        mpCommand->add_option("--dpi", mDpi, "Resolution in dots per inch, 1 to 2400 (default: 96)")->type_name("N");
    mpTimeout = mpCommand
                    ->add_option("--timeout", mTimeout,
                                 "Time limit of each command a rendering runs, in seconds; 0 for none "
                                 "(default: 600)")
                    ->type_name("SECONDS");
    // The limit parser needs the finished subcommand, so it sits in an optional that is filled
    // here. emplace builds it in place, as it cannot be copied and CLI11 refers to its strings.
    mLimits.emplace(*mpCommand);
}

bool VServeParser::Parsed() const {
    return mpCommand->parsed();
}

VServeOptions VServeParser::Checked() {
    VServeOptions options = mOptions;
    // An absent option leaves its string empty, which ParseWhole would refuse, so count() comes
    // first and the default stays.
    if (mpPort->count() > 0) {
        int port = 0;
        // An int lets ParseWhole accept a minus, hence the lower bound. 0 is valid and asks for a
        // free port; 65536 is refused.
        if (!NOptionValues::ParseWhole(mPort, port) || port < 0 || port > 65535) {
            throw VUsageError("--port: expected an integer from 0 to 65535, got '" + mPort + "'");
        }
        options.mPort = port;
    }
    if (mpDpi->count() > 0) {
        options.mDpi = NOptionValues::ParseDpi(mDpi);
    }
    if (mpTimeout->count() > 0) {
        options.mTimeoutSeconds = NOptionValues::ParseTimeout(mTimeout);
    }
    options.mLimits = mLimits->Checked();
    // The address and the layout tool both have defaults, so an empty text here was given
    // explicitly.
    if (options.mBind.empty()) {
        throw VUsageError("--bind: the address is empty");
    }
    if (options.mLayoutTool.empty()) {
        throw VUsageError("--layout-tool: the text is empty");
    }
    return options;
}

}  // namespace NServeOptions
