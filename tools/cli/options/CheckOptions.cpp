/*
 * Declares the check subcommand and turns what was typed into options the command can rely on.
 * Construction registers the options, the parse of the whole program fills them in, and only then
 * do Parsed and Checked give a meaningful answer.
 */
#include "tools/cli/options/CheckOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"

namespace NCheckOptions {

// CLI11 holds references to the members bound here and writes them during the parse, so this
// object must stay in place until then.
VCheckParser::VCheckParser(CLI::App& app) {
    mpCommand = app.add_subcommand("check", "Report what looks wrong in the state groups of a description file");
    VCheckOptions& o = mOptions;
    mpCommand->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    mpCommand->add_option("--variant", o.mVariant, "Variant to check (default: every one)")->type_name("ID");
    mpCommand->add_option("--state-group", o.mStateGroup, "State group to check (default: every one)")->type_name("ID");
    mpCommand->add_option("--format", mFormat, "Output: text, json or sarif (default: text)")->type_name("NAME");
    mpCommand->add_flag("--warnings-as-errors", o.mWarningsAsErrors, "Exit with status 1 on warnings too");
    // One value for each use: in `--disable-rule X a.json` the second word stays free to be FILE.
    mpCommand->add_option("--disable-rule", o.mDisabledRules, "Leave out a rule's findings (repeatable)")
        ->type_name("ID")
        ->allow_extra_args(false);
    mpCommand->add_option("--severity", o.mSeverities, "Report a rule's findings at that severity (repeatable)")
        ->type_name("ID=error|warning|note")
        ->allow_extra_args(false);
    mpCommand
        ->add_option("--config", o.mConfig,
                     "Rule configuration file (default: lumivar-check.json beside FILE, when there)")
        ->type_name("FILE");
    mpCommand->add_flag("--per-variant", o.mPerVariant,
                        "One finding per variant, also where several variants share it");
}

bool VCheckParser::Parsed() const {
    return mpCommand->parsed();
}

// Works on a copy, so the parsed state is unchanged. The format's default text passes through the
// same comparison, which is exact: "JSON" is refused.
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
