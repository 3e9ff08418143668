// The component's shared library exports the visualizer interface and its
// factory, the function that sets a visualizer's drawing style, the three
// that tell what its last rendering drew, and nothing else.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "tests/support/ProcessRunner.h"

TEST(Exports, OnlyTheInterfaceAndTheFactory) {
    const auto symbols = NTestEnvironment::RunProgram({"nm", "-D", "--defined-only", "-C", LUMIVAR_SHARED_LIBRARY});
    ASSERT_TRUE(symbols.has_value()) << "nm could not read " << LUMIVAR_SHARED_LIBRARY;

    std::set<std::string> exported;
    std::istringstream lines(*symbols);
    std::string line;
    const std::regex entry(R"(^[0-9a-f]+ ([A-Za-z]) (.*)$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            exported.insert(match[2].str());
        }
    }

    const std::set<std::string> expected = {
        "CreateLumivar(wchar_t const*, Kelmar::VVariant&, Kelmar::VStateGroup&)",
        "SetLumivarStyle(VLumivar&, VLumivarStyle)",
        "GetLumivarStateBox(VLumivar&, Kelmar::VState const&, double&, double&, double&, double&)",
        "GetLumivarImageSize(VLumivar&, double&, double&)",
        "GetLumivarServiceColor(VLumivar&, wchar_t const*, wchar_t const**)",
        "VLumivar::VLumivar()",
        "VLumivar::VLumivar(VLumivar const&)",
        "VLumivar::operator=(VLumivar const&)",
        "VLumivar::~VLumivar()",
        "typeinfo for VLumivar",
        "typeinfo name for VLumivar",
        "vtable for VLumivar",
    };
    // Symbol versions and the sanitizer runtime's hooks are not ours.
    std::set<std::string> ours;
    for (const std::string& name : exported) {
        if (name.rfind("__", 0) != 0 && name.find("@@") == std::string::npos && name != "_init" && name != "_fini" &&
            name != "_edata" && name != "_end") {
            ours.insert(name);
        }
    }
    EXPECT_EQ(ours, expected) << *symbols;
}
