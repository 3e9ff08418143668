// The command line of lumivar check.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct VCheckOptions {
    enum class VFormat { Text, Json, Sarif };

    std::string mFile;
    std::string mVariant;     // empty: every variant
    std::string mStateGroup;  // empty: every state group
    VFormat mFormat = VFormat::Text;
    bool mWarningsAsErrors = false;
    std::vector<std::string> mDisabledRules;
    std::vector<std::string> mSeverities;  // "ID=LEVEL"
    std::string mConfig;                   // empty: lumivar-check.json beside the file, if there
    bool mPerVariant = false;
};

namespace NCheckOptions {

// Adds the check subcommand to `app` and checks its values after parsing.
class VCheckParser {
public:
    explicit VCheckParser(CLI::App& app);
    VCheckParser(const VCheckParser&) = delete;
    VCheckParser& operator=(const VCheckParser&) = delete;

    bool Parsed() const;
    // The options with every value checked; VUsageError for a bad one.
    VCheckOptions Checked() const;

private:
    CLI::App* mpCommand = nullptr;
    VCheckOptions mOptions;
    std::string mFormat = "text";
};

}  // namespace NCheckOptions
