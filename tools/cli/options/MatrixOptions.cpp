/*
 * Adds the matrix subcommand and turns its parsed values into a VMatrixOptions. Values that need
 * no check are bound straight to mOptions, while language, format and width go to strings first.
 * Checked works on a copy of mOptions, so it leaves the parser as it was and can be called again.
 */
#include "tools/cli/options/MatrixOptions.h"

#include <CLI/CLI.hpp>

#include "platform/Console.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/OptionValues.h"

namespace NMatrixOptions {

// CLI11 keeps references to the members bound here and writes to them while it parses, so this
// object has to outlive the parse and stay at its address.
VMatrixParser::VMatrixParser(CLI::App& app) {
    mpCommand = app.add_subcommand("matrix", "Print which service may run in which state, and where it leads");
    VMatrixOptions& o = mOptions;
    mpCommand->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    mpCommand->add_option("--variant", o.mVariant, "Variant (default: the only one)")->type_name("ID");
    // A vector option would otherwise take the arguments after its value as well: in
    // `--state-group A car.odx` the file name would become a second group.
    mpCommand
        ->add_option("--state-group", o.mStateGroups,
                     "State group whose states are columns; repeatable (default: every one)")
        ->type_name("ID")
        ->allow_extra_args(false);
    mpLanguage =
        mpCommand
            ->add_option("--language", mLanguage, "Language id of the names; 0 is the document's default (default: 0)")
            ->type_name("ID");
    mpCommand->add_option("--format", mFormat, "Output: text, csv, markdown, html or json (default: text)")
        ->type_name("NAME");
    mpCommand->add_flag("--transpose", o.mTranspose, "Text: states as rows and services as columns");
    mpWidth = mpCommand
                  ->add_option("--width", mWidth,
                               "Text: wrap the columns into blocks no wider than N characters (default: the "
                               "terminal's width; none when not writing to a terminal)")
                  ->type_name("N");
    mpCommand->add_flag("--pretty", o.mPretty, "JSON: indented (default: compact)");
}

bool VMatrixParser::Parsed() const {
    return mpCommand->parsed();
}

VMatrixOptions VMatrixParser::Checked() const {
    VMatrixOptions options = mOptions;
    if (mpLanguage->count() > 0) {
        options.mLanguage = NOptionValues::ParseLanguageId(mLanguage);
    }
    if (mpWidth->count() > 0) {
        // At most five digits keep the number at 99999 or less, so stoul cannot throw and the cast
        // loses nothing. "019" passes this test but is below 20, and "100000" fails by its length.
        const bool digits =
            !mWidth.empty() && mWidth.size() < 6 && mWidth.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoul(mWidth) < 20) {
            throw VUsageError("--width: expected a number of columns of at least 20, got '" + mWidth + "'");
        }
        options.mWidth = static_cast<unsigned int>(std::stoul(mWidth));
    } else {
        // Without the option the terminal is asked here, at the time of checking. A result of 0
        // means lines without a limit.
        options.mWidth = NPlatform::TerminalColumns(NPlatform::VStandardStream::Output);
    }
    const std::pair<const char*, VMatrixOptions::VFormat> formats[] = {{"text", VMatrixOptions::VFormat::Text},
                                                                       {"csv", VMatrixOptions::VFormat::Csv},
                                                                       {"markdown", VMatrixOptions::VFormat::Markdown},
                                                                       {"html", VMatrixOptions::VFormat::Html},
                                                                       {"json", VMatrixOptions::VFormat::Json}};
    // Names match exactly, so "CSV" is refused. A match returns from inside the loop, and getting
    // past it means that none fitted.
    for (const auto& [pName, format] : formats) {
        if (mFormat == pName) {
            options.mFormat = format;
            return options;
        }
    }
    throw VUsageError("--format: expected text, csv, markdown, html or json, got '" + mFormat + "'");
}

}  // namespace NMatrixOptions
