/*
 * Declares the path subcommand and hands out its options once the command line has been parsed.
 * CLI11 writes the plain values into mOptions, and only the format passes through a string, which
 * Checked maps to the enum in a copy.
 */
#include "tools/cli/options/PathOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"

namespace NPathOptions {

VPathParser::VPathParser(CLI::App& app) {
    mpCommand = app.add_subcommand(
        "path", "Print the shortest sequence of services that brings a variant into a combination of states");
    VPathOptions& o = mOptions;
    mpCommand->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    mpCommand->add_option("--variant", o.mVariant, "Variant (default: the only one)")->type_name("ID");
    // The states stay text here, because their groups and names can be checked only against a
    // loaded document, which NPathCommand::Run does.
    mpCommand->add_option("--to", o.mTo, "The states to reach, one per group")
        ->type_name("GROUP=STATE[,GROUP=STATE...]")
        ->required();
    mpCommand->add_option("--from", o.mFrom, "The states to start from (default: each group's start state)")
        ->type_name("GROUP=STATE[,GROUP=STATE...]");
    mpCommand->add_option("--format", mFormat, "Output: text or json (default: text)")->type_name("NAME");
}

bool VPathParser::Parsed() const {
    return mpCommand->parsed();
}

VPathOptions VPathParser::Checked() const {
    VPathOptions options = mOptions;
    if (mFormat == "text") {
        options.mFormat = VPathOptions::VFormat::Text;
    } else if (mFormat == "json") {
        options.mFormat = VPathOptions::VFormat::Json;
    } else {
        throw VUsageError("--format: expected text or json, got '" + mFormat + "'");
    }
    return options;
}

}  // namespace NPathOptions
