/*
 * Declares the diff subcommand and checks its values once the program's command line is parsed.
 * The constructor binds the options to members, which CLI11 then writes, so the object must stay
 * in place until the parse is over. Free values go straight into mOptions, while those from a
 * fixed set are held as text for Checked to translate, which lets it name the accepted words in
 * its errors.
 */
#include "tools/cli/options/DiffOptions.h"

#include <CLI/CLI.hpp>

#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/OptionValues.h"

namespace NDiffOptions {

VDiffParser::VDiffParser(CLI::App& app) {
    mpCommand = app.add_subcommand("diff", "Report what changed between two versions of a description");
    VDiffOptions& o = mOptions;
    mpCommand->add_option("OLD", o.mOldFile, "The earlier description file (JSON, ODX or PDX)")->required();
    mpCommand->add_option("NEW", o.mNewFile, "The later description file (JSON, ODX or PDX)")->required();
    // One value for each use, so in `diff --variant V1 old.json new.json` both files remain
    // positional.
    mpCommand->add_option("--variant", o.mVariants, "Variant to compare; repeatable (default: every one)")
        ->type_name("ID")
        ->allow_extra_args(false);
    mpCommand->add_option("--state-group", o.mStateGroups, "State group to compare; repeatable (default: every one)")
        ->type_name("ID")
        ->allow_extra_args(false);
    // The pointer is kept so that Checked can ask whether the option was given.
    mpLanguage =
        mpCommand
            ->add_option("--language", mLanguageText,
                         "Language id of the names in the charts and the matrix; 0 is each file's default (default: 0)")
            ->type_name("ID");
    mpCommand->add_option("--format", mFormat, "Output: text, json, markdown, sarif or html (default: text)")
        ->type_name("NAME");
    mpCommand->add_option("-o,--output", o.mOutput, "File to write (default: standard output)")->type_name("FILE");
    mpCommand->add_flag("--fail-on-diff", o.mFailOnDiff, "Exit with status 1 when the behaviour changed");
    mpCommand
        ->add_option("--ignore", mIgnore,
                     "Leave out changes of display names (names), or of every text: names and languages (texts); "
                     "repeatable")
        ->type_name("WHAT")
        ->allow_extra_args(false);
    mpCommand
        ->add_option("--renames", mRenames,
                     "on: a service whose key changed and nothing else is reported as renamed; off: as removed and "
                     "added (default: on)")
        ->type_name("on|off");
    mpCommand->add_option("--layout-tool", o.mLayoutTool, "Text that starts the layout tool, for html (default: dot)")
        ->type_name("TEXT");
    mpCommand->add_option("--style", mStyle, "Drawing style of the charts, for html: full or compact (default: full)")
        ->type_name("NAME");
}

bool VDiffParser::Parsed() const {
    return mpCommand->parsed();
}

VDiffOptions VDiffParser::Checked() const {
    VDiffOptions options = mOptions;
    // An option left out never reaches the parser, and mLanguage keeps its initial value.
    if (mpLanguage->count() > 0) {
        options.mLanguage = NOptionValues::ParseLanguageId(mLanguageText);
    }
    const std::pair<const char*, VDiffOptions::VFormat> formats[] = {{"text", VDiffOptions::VFormat::Text},
                                                                     {"json", VDiffOptions::VFormat::Json},
                                                                     {"markdown", VDiffOptions::VFormat::Markdown},
                                                                     {"sarif", VDiffOptions::VFormat::Sarif},
                                                                     {"html", VDiffOptions::VFormat::Html}};
    bool known = false;
    // The names differ from each other, so at most one entry matches and going on after a match
    // changes nothing.
    for (const auto& [pName, format] : formats) {
        if (mFormat == pName) {
            options.mFormat = format;
            known = true;
        }
    }
    if (!known) {
        throw VUsageError("--format: expected text, json, markdown, sarif or html, got '" + mFormat + "'");
    }
    // Uses add up: names and texts may both be given, in either order, and each sets its own flag.
    for (const std::string& what : mIgnore) {
        if (what == "names") {
            options.mIgnoreNames = true;
        } else if (what == "texts") {
            options.mIgnoreTexts = true;
        } else {
            throw VUsageError("--ignore: expected names or texts, got '" + what + "'");
        }
    }
    // Checked before the comparison below, which would otherwise take a word such as "yes" for
    // off.
    if (mRenames != "on" && mRenames != "off") {
        throw VUsageError("--renames: expected on or off, got '" + mRenames + "'");
    }
    options.mRenames = mRenames == "on";
    // Parsed whatever the format, so a bad style is an error even where no chart is drawn.
    options.mStyle = NOptionValues::ParseStyle(mStyle);
    // Relies on the format settled above. For the other formats an empty mOutput is fine and means
    // standard output.
    if (options.mFormat == VDiffOptions::VFormat::Html && options.mOutput.empty()) {
        throw VUsageError("--format html: needs --output FILE, as standard output shows the layout tool's commands");
    }
    if (options.mLayoutTool.empty()) {
        throw VUsageError("--layout-tool: the text is empty");
    }
    return options;
}

}  // namespace NDiffOptions
