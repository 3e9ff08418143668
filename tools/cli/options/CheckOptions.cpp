#include "tools/cli/options/CheckOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"

namespace NCheckOptions {

VCheckParser::VCheckParser(CLI::App& app) {
    mpCommand = app.add_subcommand("check", "Report what looks wrong in the state groups of a description file");
    VCheckOptions& o = mOptions;
    mpCommand->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    mpCommand->add_option("--variant", o.mVariant, "Variant to check (default: every one)")->type_name("ID");
    mpCommand->add_option("--state-group", o.mStateGroup, "State group to check (default: every one)")->type_name("ID");
    mpCommand->add_option("--format", mFormat, "Output: text, json or sarif (default: text)")->type_name("NAME");
    mpCommand->add_flag("--warnings-as-errors", o.mWarningsAsErrors, "Exit with status 1 on warnings too");
}

bool VCheckParser::Parsed() const {
    return mpCommand->parsed();
}

VCheckOptions VCheckParser::Checked() const {
    VCheckOptions options = mOptions;
    if (mFormat == "text") {
        options.mFormat = VCheckOptions::VFormat::Text;
    } else if (mFormat == "json") {
        options.mFormat = VCheckOptions::VFormat::Json;
    } else if (mFormat == "sarif") {
        options.mFormat = VCheckOptions::VFormat::Sarif;
    } else {
        throw VUsageError("--format: expected text, json or sarif, got '" + mFormat + "'");
    }
    return options;
}

}  // namespace NCheckOptions
