/*
 * Checks the built-in delete command in three steps: whether a word names the command, whether an
 * argument is a switch or a path, and what a run does to real files. The run tests work in a
 * scratch directory and look at three results together: the returned status, the exact error text
 * and what is left on disk. A run goes on after a file it cannot delete and returns 1 if there was
 * such a file.
 */
#include "tools/interpreter/DeleteCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// The whole word must match, ignoring case; a longer word, a path to a program or a trailing blank
// makes it an ordinary name.
TEST(DeleteCommandName, AnswersToDelAndEraseInAnyCase) {
    for (const char* pName : {"del", "DEL", "Del", "erase", "ERASE", "eRaSe"}) {
        EXPECT_TRUE(NDeleteCommand::IsDeleteCommand(pName)) << pName;
    }
    for (const char* pName : {"", "de", "dell", "delete", "rm", "del.exe", "/bin/del", "erase "}) {
        EXPECT_FALSE(NDeleteCommand::IsDeleteCommand(pName)) << pName;
    }
}

// Paths start with a slash here too, so only exact switch forms may count. F, Q, P and S stand
// alone, while A may carry attribute letters, with or without a colon and a minus sign. /AHS is a
// switch, but /AB and /tmp are taken as paths.
TEST(DeleteCommandSwitch, TellsSwitchesFromPaths) {
    for (const char* pWord : {"/F", "/f", "/Q", "/q", "/P", "/S", "/A", "/a", "/A:H", "/a:-r", "/AHS", "/A:"}) {
        EXPECT_TRUE(NDeleteCommand::IsSwitch(pWord)) << pWord;
    }
    for (const char* pWord : {"/", "F", "/X", "/FQ", "/Q/", "/tmp", "/tmp/a", "/F/x", "/A:X", "/AB", "//", "-f",
                              "/home/u/tmp/tempCalcFile.tmp"}) {
        EXPECT_FALSE(NDeleteCommand::IsSwitch(pWord)) << pWord;
    }
}

class DeleteCommandRun : public testing::Test {
protected:
    // Hands over mErrors for the messages, which the tests then compare as a whole.
    int Run(const std::vector<std::string>& arguments) { return NDeleteCommand::Run(arguments, mErrors); }

    NTestEnvironment::VScratchDir mDir{"cmd-"};
    std::string mErrors;
};

TEST_F(DeleteCommandRun, DeletesEveryNamedFile) {
    const fs::path plain = mDir.AddFile("tempCalcFile.tmp");
    const fs::path blanks = mDir.AddFile("a b  c.tmp");
    const fs::path utf8 = mDir.AddFile("Grüße €.tmp");

    EXPECT_EQ(Run({plain.string(), blanks.string(), utf8.string()}), 0);

    EXPECT_FALSE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(blanks));
    EXPECT_FALSE(fs::exists(utf8));
    EXPECT_EQ(mErrors, "");
}

TEST_F(DeleteCommandRun, IgnoresSwitchesAnywhere) {
    const fs::path first = mDir.AddFile("first");
    const fs::path second = mDir.AddFile("second");

    EXPECT_EQ(Run({"/F", first.string(), "/q", "/A:H", second.string()}), 0);

    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(mErrors, "");
}

// The missing file comes first, so the test shows that the run goes on behind it. The status is 1
// although the second file was deleted.
TEST_F(DeleteCommandRun, MissingFileIsReportedAndTheOthersAreStillDeleted) {
    const fs::path missing = mDir.Path() / "missing.tmp";
    const fs::path present = mDir.AddFile("present.tmp");

    EXPECT_EQ(Run({missing.string(), present.string()}), 1);

    EXPECT_FALSE(fs::exists(present));
    EXPECT_EQ(mErrors, "Could Not Find " + missing.string() + "\n");
}

// A path that leads through a regular file fails with a different system error than a missing
// name, yet must give the same message.
TEST_F(DeleteCommandRun, PathThroughAFileIsNotFound) {
    const fs::path file = mDir.AddFile("file");
    const fs::path below = file / "below";

    EXPECT_EQ(Run({below.string()}), 1);

    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(mErrors, "Could Not Find " + below.string() + "\n");
}

// The empty directory matters because a general remove call would delete it; the full one would
// resist anyway. The expected text holds one line for each, in the order of the arguments.
TEST_F(DeleteCommandRun, DirectoryIsNotDeleted) {
    const fs::path empty = mDir.Path() / "empty";
    const fs::path full = mDir.Path() / "full";
    fs::create_directory(empty);
    fs::create_directory(full);
    mDir.AddFile("full/inside");

    EXPECT_EQ(Run({empty.string(), full.string()}), 1);

    EXPECT_TRUE(fs::is_directory(empty));
    EXPECT_TRUE(fs::exists(full / "inside"));
    EXPECT_EQ(mErrors, empty.string() + " is a directory and was not deleted.\n" + full.string() +
                           " is a directory and was not deleted.\n");
}

// The link points to a directory, so a check that follows links would wrongly refuse it as one.
TEST_F(DeleteCommandRun, SymbolicLinkIsDeletedNotItsTarget) {
    const fs::path target = mDir.Path() / "target";
    fs::create_directory(target);
    const fs::path link = mDir.Path() / "link";
    fs::create_directory_symlink(target, link);

    EXPECT_EQ(Run({link.string()}), 0);

    // symlink_status looks at the link itself instead of following it to the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(DeleteCommandRun, WithoutFileNamesIsAnError) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/F", "/Q"}}) {
        // Each round compares the whole text, so nothing may remain from the round before.
        mErrors.clear();
        EXPECT_EQ(Run(arguments), 1);
        EXPECT_EQ(mErrors, "The syntax of the command is incorrect.\n");
    }
}

// Both patterns would match a.tmp if they were expanded; taken literally they name no file, which
// gives status 1.
TEST_F(DeleteCommandRun, WildcardsAreNotExpanded) {
    const fs::path file = mDir.AddFile("a.tmp");

    EXPECT_EQ(Run({(mDir.Path() / "*.tmp").string(), (mDir.Path() / "?.tmp").string()}), 1);

    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
