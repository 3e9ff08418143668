// The command line of lumivar matrix.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct VMatrixOptions {
    enum class VFormat { Text, Csv, Markdown, Html, Json };

    std::string mFile;
    std::string mVariant;                   // empty: the document's only variant
    std::vector<std::string> mStateGroups;  // empty: every state group
    unsigned int mLanguage = 0;             // 0: the document's default language
    VFormat mFormat = VFormat::Text;
    bool mTranspose = false;  // text: states as rows, services as columns
    unsigned int mWidth = 0;  // text: the widest line; 0: no limit
    bool mPretty = false;     // JSON: indented
};

namespace NMatrixOptions {

// Adds the matrix subcommand to `app` and checks its values after parsing.
class VMatrixParser {
public:
    explicit VMatrixParser(CLI::App& app);
    VMatrixParser(const VMatrixParser&) = delete;
    VMatrixParser& operator=(const VMatrixParser&) = delete;

    bool Parsed() const;
    // The options with every value checked; VUsageError for a bad one.
    VMatrixOptions Checked() const;

private:
    CLI::App* mpCommand = nullptr;
    CLI::Option* mpLanguage = nullptr;
    VMatrixOptions mOptions;
    std::string mFormat = "text";
    std::string mLanguage;
    CLI::Option* mpWidth = nullptr;
    std::string mWidth;
};

}  // namespace NMatrixOptions
