// Modules loaded at run time: a function found and called, a name the module
// does not export, files that are missing or are no module, and the file that
// holds an address. Run on both systems.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Modules.h"
#include "tests/support/ScratchDir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path kModuleFile = LUMIVAR_TEST_MODULE;

std::string Utf8Name(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

TEST(Module, ItsFunctionsAreFoundAndCalled) {
    const NPlatform::VModule module(kModuleFile);
    ASSERT_TRUE(module.IsLoaded()) << module.Error();
    EXPECT_EQ(module.Error(), "");
    const auto twice = module.Function<int (*)(int)>("LumivarTestModuleTwice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(module.Function<int (*)(int)>("LumivarTestModuleThrice"), nullptr);
}

// What cannot be loaded gives no functions and one line that names the file.
TEST(Module, AFileThatIsNoModuleIsRefusedNamingIt) {
    const NTestEnvironment::VScratchDir scratch("module-");
    const std::filesystem::path missing = scratch.Path() / "missing-module.so";
    const std::filesystem::path text = scratch.AddFile("text-module.so", "not a module\n");
    for (const std::filesystem::path& file : {missing, text}) {
        const NPlatform::VModule module(file);
        EXPECT_FALSE(module.IsLoaded()) << file;
        EXPECT_THAT(module.Error(), StartsWith(Utf8Name(file) + ": "));
        EXPECT_GT(module.Error().size(), Utf8Name(file).size() + 2) << "no reason given";
        EXPECT_EQ(module.Error().find('\n'), std::string::npos) << module.Error();
        EXPECT_EQ(module.Function<int (*)(int)>("LumivarTestModuleTwice"), nullptr);
    }
    EXPECT_FALSE(NPlatform::VModule(std::filesystem::path()).IsLoaded());
}

TEST(Module, AnAddressIsHeldByTheFileItWasLoadedFrom) {
    const NPlatform::VModule module(kModuleFile);
    ASSERT_TRUE(module.IsLoaded()) << module.Error();
    const auto data = module.Function<const void* (*)()>("LumivarTestModuleData");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path moduleHolder = NPlatform::FileHolding(data());
    EXPECT_TRUE(moduleHolder.is_absolute()) << moduleHolder;
    EXPECT_TRUE(std::filesystem::equivalent(moduleHolder, kModuleFile)) << moduleHolder;

    static const int inThisProgram = 0;
    const std::filesystem::path programHolder = NPlatform::FileHolding(&inThisProgram);
    EXPECT_TRUE(std::filesystem::equivalent(programHolder, LUMIVAR_TEST_PROGRAM)) << programHolder;

    int onTheStack = 0;
    EXPECT_EQ(NPlatform::FileHolding(&onTheStack), std::filesystem::path());
}

}  // namespace
