// The command line of lumivar diff.
#pragma once

#include <string>
#include <vector>

#include "visualizer/VLumivar.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct VDiffOptions {
    enum class VFormat { Text, Json, Markdown, Sarif, Html };

    std::string mOldFile;
    std::string mNewFile;
    std::vector<std::string> mVariants;     // empty: every variant
    std::vector<std::string> mStateGroups;  // empty: every state group
    unsigned int mLanguage = 0;             // 0: each document's default language
    VFormat mFormat = VFormat::Text;
    std::string mOutput;  // empty: standard output
    bool mFailOnDiff = false;
    bool mIgnoreNames = false;
    bool mIgnoreTexts = false;
    bool mRenames = true;
    std::string mLayoutTool = "dot";  // draws the charts of the HTML page
    VLumivarStyle mStyle = VLumivarStyle::Full;
};

namespace NDiffOptions {

// Adds the diff subcommand to `app` and checks its values after parsing.
class VDiffParser {
public:
    explicit VDiffParser(CLI::App& app);
    VDiffParser(const VDiffParser&) = delete;
    VDiffParser& operator=(const VDiffParser&) = delete;

    bool Parsed() const;
    // The options with every value checked; VUsageError for a bad one.
    VDiffOptions Checked() const;

private:
    CLI::App* mpCommand = nullptr;
    CLI::Option* mpLanguage = nullptr;
    VDiffOptions mOptions;
    std::string mFormat = "text";
    std::string mLanguageText;
    std::vector<std::string> mIgnore;
    std::string mRenames = "on";
    std::string mStyle = "full";
};

}  // namespace NDiffOptions
