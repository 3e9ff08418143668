// The command line of lumivar path.
#pragma once

#include <string>

namespace CLI {
class App;
}  // namespace CLI

struct VPathOptions {
    enum class VFormat { Text, Json };

    std::string mFile;
    std::string mVariant;  // empty: the document's only variant
    std::string mTo;       // "GROUP=STATE[,GROUP=STATE...]"
    std::string mFrom;     // the same; empty: the start states
    VFormat mFormat = VFormat::Text;
};

namespace NPathOptions {

// Adds the path subcommand to `app` and checks its values after parsing.
class VPathParser {
public:
    explicit VPathParser(CLI::App& app);
    VPathParser(const VPathParser&) = delete;
    VPathParser& operator=(const VPathParser&) = delete;

    bool Parsed() const;
    // The options with every value checked; VUsageError for a bad one.
    VPathOptions Checked() const;

private:
    CLI::App* mpCommand = nullptr;
    VPathOptions mOptions;
    std::string mFormat = "text";
};

}  // namespace NPathOptions
