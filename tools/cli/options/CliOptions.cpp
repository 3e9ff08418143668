/*
 * Turns the command line into one VCommand. Parse registers the subcommands with CLI11, lets it
 * fill option structs and parser objects that live in Parse's own frame, and then has the
 * subcommand that was named check its values. Render keeps several values as raw text until
 * Checked converts them, so that a bad value is reported in this program's words. When CLI11
 * refuses the arguments, the helpers walk argv a second time to find the command and the unknown
 * option, and build a clearer VUsageError from them.
 */
#include "tools/cli/options/CliOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/DiffOptions.h"
#include "tools/cli/options/LimitOptions.h"
#include "visualizer/CommandText.h"

namespace NCliOptions {
namespace {

// What CLI11 fills in for render before the values are checked. Values that need parsing arrive as
// text beside mOptions, and the option pointers tell Checked whether the user gave an option or
// left it out. The pointers belong to the CLI::App, so they are usable only while it lives.
struct VRawRender {
    VRenderOptions mOptions;
    CLI::Option* mpFormat = nullptr;
    CLI::Option* mpDpi = nullptr;
    CLI::Option* mpLanguage = nullptr;
    CLI::Option* mpTimeout = nullptr;
    CLI::Option* mpJobs = nullptr;
    std::string mJobs;
    std::string mStyle = "full";
    std::string mDpi;
    std::string mLanguage;
    std::string mTimeout;
    std::vector<std::string> mAt;
    // Optional because the limit parser is constructed from the subcommand, which does not exist
    // before AddRender creates it.
    std::optional<NLimitOptions::VLimitParser> mLimits;
};

// Binds the options to members of `raw` by reference, so `raw` must outlive the parse and must not
// move before it. The defaults named in the help texts are set in VRenderOptions and VRawRender,
// and have to be changed together with them.
void AddRender(CLI::App& app, VRawRender& raw) {
    CLI::App* pRender = app.add_subcommand("render", "Draw one state group of one variant into an image file");
    VRenderOptions& o = raw.mOptions;
    pRender->add_option("FILE", o.mFile, "Description file (JSON, ODX or PDX)")->required();
    pRender->add_option("-o,--output", o.mOutput, "Image file to write")->required()->type_name("FILE");
    pRender->add_option("--variant", o.mVariant, "Variant to draw (default: the only one)")->type_name("ID");
    pRender->add_option("--state-group", o.mStateGroup, "State group to draw (default: the only one)")->type_name("ID");
    raw.mpFormat = pRender
                       ->add_option("--format", o.mFormat,
                                    "Layout tool output format (default: from the output's extension, else png)")
                       ->type_name("NAME");
    raw.mpDpi =
        pRender->add_option("--dpi", raw.mDpi, "Resolution in dots per inch, 1 to 2400 (default: 96)")->type_name("N");
    pRender->add_option("--font", o.mFont, "Label font (default: the layout tool's)")->type_name("NAME");
    raw.mpLanguage =
        pRender->add_option("--language", raw.mLanguage, "Language id; 0 is the document's default (default: 0)")
            ->type_name("ID");
    pRender->add_flag("--qualified-labels", o.mQualifiedLabels, "Label edges with class, instance and service names");
    pRender->add_flag("--colors", o.mColors, "Give each service its own colour");
    pRender->add_flag("--verbose", o.mVerbose,
                      "Show the source position of each message of the component (for a fault report)");
    pRender->add_option("--highlight", o.mHighlight, "Highlight the service with this key (class.instance.service)")
        ->type_name("KEY");
    pRender
        ->add_option("--style", raw.mStyle,
                     "full: every state change its own edge; compact: one edge per pair of states, and a service "
                     "that resets every state drawn once, from a mark for any state (default: full)")
        ->type_name("full|compact");
    pRender->add_option("--layout-tool", o.mLayoutTool, "Text that starts the layout tool (default: dot)")
        ->type_name("TEXT");
    raw.mpTimeout = pRender
                        ->add_option("--timeout", raw.mTimeout,
                                     "Time limit of each command the rendering runs, in seconds; 0 for none "
                                     "(default: 600)")
                        ->type_name("SECONDS");
    // Without allow_extra_args(false) a repeatable option would go on taking the words after its
    // first value, FILE among them.
    pRender->add_option("--at", raw.mAt, "After rendering, print the state at pixel X,Y of the image; repeatable")
        ->allow_extra_args(false)
        ->type_name("X,Y");
    pRender->add_flag("--all", o.mAll,
                      "Draw every variant and state group (those chosen with --variant and --state-group) into "
                      "the directory --output, with an index.html");
    raw.mpJobs = pRender->add_option("--jobs", raw.mJobs, "With --all: renderings at once (default: one per processor)")
                     ->type_name("N");
    raw.mLimits.emplace(*pRender);
}

// Converts the raw texts and checks how the options fit together; the first problem found ends it
// with a VUsageError. It moves mOptions out of `raw`, so it can be called only once for a parse.
VRenderOptions Checked(VRawRender& raw) {
    VRenderOptions options = std::move(raw.mOptions);
    // An option left out has an empty text here, which must not reach the parser; the default in
    // VRenderOptions stays in force instead. The same holds for the language and the time limit
    // below.
    if (raw.mpDpi->count() > 0) {
        options.mDpi = NOptionValues::ParseDpi(raw.mDpi);
    }
    if (raw.mpLanguage->count() > 0) {
        options.mLanguage = NOptionValues::ParseLanguageId(raw.mLanguage);
    }
    if (raw.mpTimeout->count() > 0) {
        options.mTimeoutSeconds = NOptionValues::ParseTimeout(raw.mTimeout);
    }
    // mLimits was set by AddRender, which must have run before this.
    options.mLimits = raw.mLimits->Checked();
    options.mStyle = NOptionValues::ParseStyle(raw.mStyle);
    for (const std::string& at : raw.mAt) {
        options.mAt.push_back(NOptionValues::ParsePixel(at));
    }
    if (raw.mpJobs->count() > 0) {
        unsigned int jobs = 0;
        if (!options.mAll) {
            throw VUsageError("--jobs: only with --all");
        }
        // ParseWhole comes first, so `jobs` is compared with the range only once it was read. 0 is
        // refused although mJobs uses it for one rendering per processor: that value is reached by
        // leaving the option out.
        if (!NOptionValues::ParseWhole(raw.mJobs, jobs) || jobs < 1 || jobs > 1024) {
            throw VUsageError("--jobs: expected an integer from 1 to 1024, got '" + raw.mJobs + "'");
        }
        options.mJobs = jobs;
    }
    // Pixels belong to one image, while --all draws many.
    if (options.mAll && !options.mAt.empty()) {
        throw VUsageError("--at: not with --all");
    }
    if (options.mAll && !options.mHighlight.empty()) {
        throw VUsageError("--highlight: not with --all, whose variants have services of their own");
    }
    // Asked of the option and not of the text, so that an empty --format is checked like other
    // given names instead of passing for one left out.
    const bool formatGiven = raw.mpFormat->count() > 0;
    if (formatGiven && !NCommandText::IsFormatName(std::string_view(options.mFormat))) {
        throw VUsageError("--format: expected letters, digits and : _ - . only, got '" + options.mFormat + "'");
    }
    // With --all the output is a directory and has no extension to tell the format, hence the
    // fixed png.
    if (!formatGiven) {
        options.mFormat = options.mAll ? "png" : NOptionValues::FormatForOutput(options.mOutput);
    }
    if (options.mOutput.empty()) {
        throw VUsageError("--output: the file name is empty");
    }
    // Has to come before the conversion to a wide path further down, which takes the name as
    // UTF-8.
    if (!NOptionValues::IsUtf8(options.mOutput)) {
        throw VUsageError("--output: the file name is not valid UTF-8");
    }
    if (!NCommandText::FitsBetweenQuotes(std::string_view(options.mOutput))) {
        throw VUsageError(
            "--output: the file name must not contain a double quote, a percent sign or a line break, nor end in a "
            "backslash");
    }
    if (options.mLayoutTool.empty()) {
        throw VUsageError("--layout-tool: the text is empty");
    }
    // A directory named like an image would be taken for one, and would keep
    // the image from being written later.
    if (options.mAll && NOptionValues::HasImageExtension(options.mOutput)) {
        throw VUsageError("--output: with --all it names the directory to draw into, not an image file: '" +
                          options.mOutput + "'");
    }
    // The overloads taking an error code do not throw. A path whose state cannot be read counts as
    // not existing and passes here, as does a directory yet to be created.
    std::error_code ignored;
    const std::filesystem::path output = NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mOutput));
    if (options.mAll && std::filesystem::exists(output, ignored) && !std::filesystem::is_directory(output, ignored)) {
        throw VUsageError("--output: with --all it names the directory to draw into, and '" + options.mOutput +
                          "' is a file");
    }
    return options;
}

// The number of single characters to insert, delete or replace to make one
// text the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Keeps a single row of the usual table: after round i, row[j] is the distance between the
    // first i characters of `a` and the first j of `b`. It starts as 0, 1, 2 and so on, the
    // insertions that make `b` out of nothing. For "ab" and "b" the row goes from 0 1 to 1 1 to 2
    // 1, and the result is 1, the deletion of the a.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value is needed as the diagonal of the next column, so it is saved before
            // the row is overwritten.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether `command` has an option of that name ("--name" or "-n").
bool HasOption(const CLI::App& command, std::string_view name) {
    // Looks at this command's own options only, not at those of a parent or a subcommand.
    for (const CLI::Option* pOption : command.get_options()) {
        for (const std::string& longName : pOption->get_lnames()) {
            if (name == "--" + longName) {
                return true;
            }
        }
        for (const std::string& shortName : pOption->get_snames()) {
            if (name == "-" + shortName) {
                return true;
            }
        }
    }
    return false;
}

// The command named on the command line (null: none) and the first option
// that neither it nor the program knows ("" when all are known).
struct VUnknownOption {
    CLI::App* pCommand = nullptr;
    std::string mName;
};

// Walks argv as far as the first unknown option. In `render a.json --ouput x.png`, render becomes
// the command, a.json is passed over, and --ouput is the name returned. Values are not told from
// options, so a value with a leading dash, such as -1,-1, can be returned as well; callers have to
// allow for that.
VUnknownOption FindUnknownOption(CLI::App& app, int argc, const char* const* argv) {
    VUnknownOption found;
    for (int i = 1; i < argc && found.mName.empty(); ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        // Until a command is found, words without a dash are tried as its name. One that matches
        // nothing leaves the command null, and the next such word is tried.
        if (found.pCommand == nullptr && !argument.empty() && argument[0] != '-') {
            const std::vector<CLI::App*> named =
                app.get_subcommands([&](CLI::App* pSub) { return pSub->check_name(std::string(argument)); });
            found.pCommand = named.empty() ? nullptr : named.front();
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            continue;
        }
        // Cuts an attached value, so --dpi=96 is looked up as --dpi; without an equals sign, find
        // returns npos and the whole argument is kept.
        const std::string_view name = argument.substr(0, argument.find('='));
        if (!HasOption(found.pCommand != nullptr ? *found.pCommand : app, name)) {
            found.mName = std::string(name);
        }
    }
    return found;
}

// What to add to CLI11's message about arguments it did not expect: the
// known option nearest to the first unknown one, when one is near, and where
// the command's options are listed.
std::string UnexpectedArgumentHint(const VUnknownOption& unknown, CLI::App& app) {
    CLI::App& command = unknown.pCommand != nullptr ? *unknown.pCommand : app;
    const std::string help =
        "lumivar " + (unknown.pCommand != nullptr ? unknown.pCommand->get_name() + " " : std::string()) + "--help";
    // The candidates are long names, so only a name with two dashes is compared with them. This
    // also ensures that the name has at least two characters, without which the subtraction for
    // the limit below would wrap around.
    if (unknown.mName.empty() || unknown.mName.rfind("--", 0) != 0) {
        return " ('" + help + "' lists the options)";
    }
    std::string nearest;
    std::size_t nearestDistance = 0;
    for (const CLI::Option* pOption : command.get_options()) {
        for (const std::string& longName : pOption->get_lnames()) {
            const std::size_t distance = EditDistance(unknown.mName, "--" + longName);
            // The strict comparison keeps the option registered first when two are equally near.
            if (nearest.empty() || distance < nearestDistance) {
                nearest = "--" + longName;
                nearestDistance = distance;
            }
        }
    }
    // Near: a slip of a character or two, or of a third of a longer name.
    const std::size_t near = std::max<std::size_t>(2, (unknown.mName.size() - 2) / 3);
    // For --ouput the limit is the larger of 2 and 5 / 3, so 2, and --output at distance 1 is
    // suggested. A name with eleven characters after the dashes may be 3 away.
    if (nearest.empty() || nearestDistance > near) {
        return " ('" + help + "' lists the options)";
    }
    return "; did you mean " + nearest + "? ('" + help + "' lists the options)";
}

// CLI11's words for an option given without its value, or more often than
// it is taken ("--dpi: 1 required N missing", "--output: At Most 1 required
// but received 2"), said as a person would; other texts as they are.
std::string MismatchMessage(CLI::App& app, const std::string& message, int argc, const char* const* argv) {
    // Only a text that starts with an option's name and a colon is reworded, as the name is what
    // the rest of the work hangs on.
    const std::size_t colon = message.find(": ");
    if (colon == std::string::npos || message.rfind("-", 0) != 0) {
        return message;
    }
    const std::string name = message.substr(0, colon);
    // Only the command is used from this result; the unknown option it may carry plays no part
    // here.
    const VUnknownOption found = FindUnknownOption(app, argc, argv);
    const CLI::App& command = found.pCommand != nullptr ? *found.pCommand : app;
    const CLI::Option* pOption = command.get_option_no_throw(name);
    if (pOption == nullptr) {
        return message;
    }
    // Counts the uses to tell the two mistakes apart: more than one means given too often,
    // otherwise the value is missing. check_name knows both spellings, so `-o a.png --output
    // b.png` counts as 2.
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        const std::string_view argumentName = argument.substr(0, argument.find('='));
        if (argumentName.size() > 1 && argumentName[0] == '-' && pOption->check_name(std::string(argumentName))) {
            ++given;
        }
    }
    if (given > 1) {
        return name + ": given " + std::to_string(given) + " times; it takes one value";
    }
    // The type name comes from the registration: a bare --dpi gives "--dpi: needs a value (N)".
    const std::string type = pOption->get_type_name();
    return name + ": needs a value" + (type.empty() ? std::string() : " (" + type + ")");
}

}  // namespace

std::optional<VCommand> Parse(int argc, const char* const* argv, std::ostream& out, bool offerServe) {
    CLI::App app("Draws a state group of an ECU description as a graph and tells which state lies under a pixel.",
                 "lumivar");
    // "/path" is a file, not a Windows-style option (CLI11's default on
    // Windows); subcommands added below take this over.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "lumivar " LUMIVAR_VERSION);
    // Exactly one subcommand, which the chain of tests at the end depends on.
    app.require_subcommand(1);

    // This and the parsers below are written to during app.parse, so they are set up before it and
    // stay in this frame until their values have been checked.
    VRawRender render;
    AddRender(app, render);

    VListOptions list;
    CLI::App* pList =
        app.add_subcommand("list", "Print the languages, state groups and services a description file holds");
    pList->add_option("FILE", list.mFile, "Description file (JSON, ODX or PDX)")->required();
    pList->add_flag("--json", list.mJson, "Print the document in the JSON description format");
    const NLimitOptions::VLimitParser listLimits(*pList);

    const NCheckOptions::VCheckParser check(app);
    const NMatrixOptions::VMatrixParser matrix(app);
    const NPathOptions::VPathParser path(app);
    const NDiffOptions::VDiffParser diff(app);

    // Left empty, serve is not registered at all, so the name is answered like any other unknown
    // command.
    std::optional<NServeOptions::VServeParser> serve;
    if (offerServe) {
        serve.emplace(app);
    }

    const std::string commands =
        serve ? "render, list, check, matrix, path, diff or serve" : "render, list, check, matrix, path or diff";
    // Without this, a misspelt subcommand is reported as a missing one.
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](CLI::App* pSub) { return pSub->check_name(argv[1]); }).empty()) {
        throw VUsageError(std::string("unknown command '") + argv[1] + "'; expected " + commands);
    }

    // The specific handlers stand before CLI::ParseError, the base class of them all; placed
    // first, it would catch everything, --help included.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& helpOrVersion) {
        // --help and --version end parsing through an exception of their own.
        app.exit(helpOrVersion, out, std::cerr);
        return std::nullopt;
    } catch (const CLI::ExtrasError& error) {
        throw VUsageError(error.what() + UnexpectedArgumentHint(FindUnknownOption(app, argc, argv), app));
    } catch (const CLI::RequiredError& error) {
        // A misspelt option is the mistake to name first: `--ouput x.png`
        // would otherwise be answered with "--output is required".
        // Before a command any option is the program's; after one, a word
        // with a single dash may be a value ("--at -1,-1").
        const VUnknownOption unknown = FindUnknownOption(app, argc, argv);
        if (unknown.mName.rfind("--", 0) == 0 || (!unknown.mName.empty() && unknown.pCommand == nullptr)) {
            throw VUsageError("The following argument was not expected: " + unknown.mName +
                              UnexpectedArgumentHint(unknown, app));
        }
        // No command and no unknown option: the list of commands helps more than CLI11's own text.
        if (unknown.pCommand == nullptr) {
            throw VUsageError("a command is required: " + commands + " ('lumivar --help' says what each does)");
        }
        throw VUsageError(error.what());
    } catch (const CLI::ArgumentMismatch& error) {
        throw VUsageError(MismatchMessage(app, error.what(), argc, argv));
    } catch (const CLI::ParseError& error) {
        throw VUsageError(error.what());
    }

    // Limits of list are checked here, as it has no parser class to do so.
    if (pList->parsed()) {
        list.mLimits = listLimits.Checked();
        return VCommand(std::move(list));
    }
    if (check.Parsed()) {
        return VCommand(check.Checked());
    }
    if (matrix.Parsed()) {
        return VCommand(matrix.Checked());
    }
    if (path.Parsed()) {
        return VCommand(path.Checked());
    }
    if (diff.Parsed()) {
        return VCommand(diff.Checked());
    }
    if (serve && serve->Parsed()) {
        return VCommand(serve->Checked());
    }
    // One subcommand was certainly parsed and the others have returned above, so this one is
    // render.
    return VCommand(Checked(render));
}

}  // namespace NCliOptions
