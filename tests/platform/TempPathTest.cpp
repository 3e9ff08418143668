// GetTempPathW: TMPDIR when usable, else the private BASE/lumivar-UID; the
// refusals that keep the result out of directories others may write; the
// Windows buffer-size protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Win32.h"
#include "platform/testing/TempPath.h"
#include "tests/platform/TestText.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"

using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;
using NTestText::Wide;

namespace {

// Widens byte by byte without decoding, so the result is right only for 7-bit text; expected text
// beyond ASCII goes through Wide() instead.
std::wstring Ascii(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The result through the size query and a second call, as callers do it;
// empty when either call fails.
std::wstring TempPathFor(const std::string& base) {
    // Capacity 0 with no buffer asks for the needed size, terminator included: for "/a/" that is
    // 4, and the second call then returns 3.
    const DWORD size = NPlatformInternal::GetTempPathWithFallbackBase(base.c_str(), 0, nullptr);
    if (size == 0) {
        return {};
    }
    // The '#' fill keeps the terminator check below from passing on a zero that the call never
    // wrote.
    std::vector<wchar_t> buffer(size, L'#');
    const DWORD length = NPlatformInternal::GetTempPathWithFallbackBase(base.c_str(), size, buffer.data());
    // The length comparison comes first because it also guards the index: a second call that again
    // answered with a size could make buffer[length] lie outside the vector.
    if (length + 1 != size || buffer[length] != L'\0') {
        ADD_FAILURE() << "size " << size << " then length " << length;
        return {};
    }
    return std::wstring(buffer.data(), length);
}

// Gives the name without a trailing slash, since lstat, symlink and unlink must act on the entry
// itself; tests add the slash where they expect a returned path. The effective user id is also the
// one the owner checks compare with.
std::string FallbackDir(const std::string& base) {
    return base + "/lumivar-" + std::to_string(::geteuid());
}

// GoogleTest builds a new fixture for each test. Passing Base() as the fallback base keeps a
// test's links, files and modes away from the real /tmp, which only the last test uses.
class TempPath : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path, names such as "/file" would land in the root directory. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_FALSE(Base().empty());
        ASSERT_FALSE(Other().empty());
    }

    std::string Base() const { return mBase.Path().string(); }
    std::string Other() const { return mOther.Path().string(); }

    VScopedEnv mTmpDir{"TMPDIR"};
    VScratchDir mBase;   // base of the fallback directory
    VScratchDir mOther;  // a directory to name in TMPDIR
};

TEST_F(TempPath, TmpDirWhenUsable) {
    const std::string dir = Other();
    ::mkdir((dir + "/Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC")
                .c_str(),
            0700);
    ::mkdir((dir + "/astral \xF0\x9D\x84\x9E").c_str(), 0700);
    // Expected values count UTF-16 units, one per wchar_t: the euro sign's three bytes become
    // 0x20AC, while the four bytes of the clef become the pair 0xD834 0xDD1E.
    const struct {
        const char* name;
        std::string value;
        std::wstring expected;
    } cases[] = {
        {"without slash", dir, Ascii(dir + "/")},
        {"with slash: not doubled", dir + "/", Ascii(dir + "/")},
        {"several slashes: one kept", dir + "///", Ascii(dir + "/")},
        {"non-ASCII",
         dir + "/Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x82\xAC",
         Ascii(dir) + Wide(u"/Grüße €/")},
        {"surrogate pair", dir + "/astral \xF0\x9D\x84\x9E", Ascii(dir) + Wide(u"/astral 𝄞/")},
    };
    for (const auto& c : cases) {
        mTmpDir.Set(c.value);
        EXPECT_EQ(TempPathFor(Base()), c.expected) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(FallbackDir(Base()))) << "no fallback made while TMPDIR serves";
}

TEST_F(TempPath, UnusableTmpDirFallsBackToThePrivateDirectory) {
    const std::string dir = Other();
    // The temporary stream closes at the end of this statement, so the file exists before the
    // cases run. The chmod calls are needed because mkdir filters its mode through the umask,
    // which commonly strips the write bits these cases rely on.
    std::ofstream(dir + "/file") << "x";
    ::mkdir((dir + "/shared").c_str(), 0700);
    ::chmod((dir + "/shared").c_str(), 01777);
    ::mkdir((dir + "/group").c_str(), 0700);
    ::chmod((dir + "/group").c_str(), 0770);
    ::mkdir((dir + "/bad\xFF").c_str(), 0700);
    const struct {
        const char* name;
        // nullopt means the variable is absent, which differs from a variable set to an empty
        // string; both must fall back.
        std::optional<std::string> value;
    } cases[] = {
        {"unset", std::nullopt},
        {"empty", std::string()},
        {"relative", std::string("relative/dir")},
        {"dot", std::string(".")},
        {"missing", dir + "/missing"},
        {"a file", dir + "/file"},
        {"world-writable", dir + "/shared"},
        // Another member of the group could plant the fixed names as links.
        {"group-writable", dir + "/group"},
        {"the shared /tmp", std::string("/tmp")},
        {"invalid UTF-8", dir + "/bad\xFF"},
    };
    // One expected value serves all cases: the first one makes the directory and the later ones
    // must accept it as it stands.
    const std::wstring expected = Ascii(FallbackDir(Base()) + "/");
    for (const auto& c : cases) {
        if (c.value) {
            mTmpDir.Set(*c.value);
        } else {
            mTmpDir.Unset();
        }
        EXPECT_EQ(TempPathFor(Base()), expected) << c.name;
    }
}

TEST_F(TempPath, FallbackIsMadePrivate) {
    mTmpDir.Unset();
    const mode_t previous = ::umask(0);  // the mode must not depend on the umask
    // The directory is made inside this call. The old umask returns before the assertions, since a
    // failing ASSERT leaves the test and would keep the process at umask 0.
    const std::wstring path = TempPathFor(Base());
    ::umask(previous);
    EXPECT_EQ(path, Ascii(FallbackDir(Base()) + "/"));
    struct stat info {};
    // lstat does not follow links, so a link to a directory would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(FallbackDir(Base()).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask 07777 takes in the setuid, setgid and sticky bits, so the mode must be exactly
    // 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    // An existing private directory serves again, and so does one that only
    // its owner may write.
    EXPECT_EQ(TempPathFor(Base()), path);
    ::chmod(FallbackDir(Base()).c_str(), 0755);
    EXPECT_EQ(TempPathFor(Base()), path);
}

// Each step puts a different object under the same name and unlinks it before the next, as symlink
// and mkdir fail on an existing name. A size query is enough to see a refusal, which is 0.
TEST_F(TempPath, UntrustworthyFallbackIsRefused) {
    mTmpDir.Unset();
    const std::string fallback = FallbackDir(Base());
    const std::string target = Other();

    // The target would be acceptable by itself, so the link alone causes the refusal.
    ASSERT_EQ(::symlink(target.c_str(), fallback.c_str()), 0);
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), 0, nullptr), 0u)
        << "a symbolic link, even to a directory of the user's own";
    ::unlink(fallback.c_str());

    ASSERT_EQ(::symlink((Base() + "/nowhere").c_str(), fallback.c_str()), 0);
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), 0, nullptr), 0u)
        << "a dangling symbolic link";
    EXPECT_FALSE(std::filesystem::exists(Base() + "/nowhere")) << "nothing made through the link";
    ::unlink(fallback.c_str());

    std::ofstream(fallback) << "x";
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), 0, nullptr), 0u) << "a file";
    ::unlink(fallback.c_str());

    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    // 0770 opens only the group and 0702 only the others, so each write bit is tested apart; 01777
    // shows that the sticky bit does not excuse them.
    for (mode_t mode : {0777, 0770, 0702, 01777}) {
        ::chmod(fallback.c_str(), mode);
        EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), 0, nullptr), 0u)
            << "writable by others, mode " << std::oct << mode;
    }
    ::chmod(fallback.c_str(), 0700);

    // Giving a directory away normally takes root. The mode is back at 0700 here, so the owner is
    // the only reason left.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(fallback.c_str(), 12345, 12345), 0);
        EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), 0, nullptr), 0u)
            << "owned by another user";
    }
}

// Why the fallback is refused is told with the directory's name, so that a
// user can mend it: a link, something else than a directory, a mode that
// lets others write, another owner. A usable directory has no problem.
TEST_F(TempPath, TheRefusalNamesTheDirectoryAndTheReason) {
    mTmpDir.Unset();
    const std::string fallback = FallbackDir(Base());
    const auto problem = [this] { return NPlatformInternal::TempDirectoryProblemWithFallbackBase(Base().c_str()); };

    ASSERT_EQ(::symlink(Other().c_str(), fallback.c_str()), 0);
    EXPECT_EQ(problem(), fallback + " is a symbolic link, not a directory of the user's own");
    ::unlink(fallback.c_str());

    std::ofstream(fallback) << "x";
    EXPECT_EQ(problem(), fallback + " is not a directory");
    ::unlink(fallback.c_str());

    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    // The message shows four octal digits: 0777 keeps a leading zero, while 01777 fills all four.
    for (const auto& [mode, text] : {std::pair{0777, "0777"}, std::pair{0770, "0770"}, std::pair{01777, "1777"}}) {
        ::chmod(fallback.c_str(), static_cast<mode_t>(mode));
        EXPECT_EQ(problem(), fallback + " may be written by other users (mode " + text + ")");
    }
    ::chmod(fallback.c_str(), 0700);
    EXPECT_EQ(problem(), "");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(fallback.c_str(), 12345, 12345), 0);
        EXPECT_EQ(problem(), fallback + " belongs to user 12345, not to user 0");
    }
    // A usable TMPDIR leaves nothing to tell.
    mTmpDir.Set(Other());
    // When run as root, the fallback still belongs to user 12345 here, so the empty text shows
    // that TMPDIR is considered first.
    EXPECT_EQ(problem(), "");
}

TEST_F(TempPath, NoDirectoryGivesZero) {
    mTmpDir.Unset();
    // Only the last directory level may be made, so a missing base is a failure and stays missing.
    const std::string missingBase = Base() + "/missing";
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(missingBase.c_str(), 8, buffer), 0u);
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase("relative", 8, buffer), 0u);
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(nullptr, 8, buffer), 0u);
    EXPECT_EQ(buffer[0], L'#');
    EXPECT_FALSE(std::filesystem::exists(missingBase));
}

TEST_F(TempPath, BufferSizeProtocol) {
    mTmpDir.Set(Other());
    const std::wstring expected = Ascii(Other() + "/");
    const auto length = static_cast<DWORD>(expected.size());
    std::vector<wchar_t> buffer(length + 8, L'#');
    // All four capacities are too small: for a length of 10, capacity 10 still lacks room for the
    // terminator, and the answer is 11.
    for (DWORD small : {DWORD{0}, DWORD{1}, length - 1, length}) {
        EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), small, buffer.data()), length + 1)
            << "capacity " << small;
        for (wchar_t c : buffer) {
            ASSERT_EQ(c, L'#') << "written with capacity " << small;
        }
    }
    // A null buffer makes the call a size query even when the stated capacity would do.
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), length + 8, nullptr), length + 1);
    // The exact fit returns the length without the terminator. A result below the capacity
    // therefore means success, and a larger one is the size to provide.
    EXPECT_EQ(NPlatformInternal::GetTempPathWithFallbackBase(Base().c_str(), length + 1, buffer.data()), length);
    EXPECT_EQ(std::wstring(buffer.data()), expected);
    // The unit after the terminator must be untouched.
    EXPECT_EQ(buffer[length + 1], L'#');
}

// The real entry point, with the real base: never the shared /tmp itself.
TEST_F(TempPath, GetTempPathWUsesTheRealPrivateDirectory) {
    mTmpDir.Unset();
    wchar_t buffer[512];
    const DWORD length = GetTempPathW(512, buffer);
    ASSERT_GT(length, 0u);
    const std::string expected = FallbackDir("/tmp") + "/";
    EXPECT_EQ(std::wstring(buffer, length), Ascii(expected));
    struct stat info {};
    ASSERT_EQ(::lstat(FallbackDir("/tmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // The directory may remain from an earlier run, as nothing here removes it, so only the write
    // bits for group and others are checked, not an exact 0700.
    EXPECT_EQ(info.st_mode & 022, 0u);

    mTmpDir.Set(Other());
    // The extra 1 is the added slash, not the terminator. Bytes equal units here as long as the
    // scratch path is ASCII.
    EXPECT_EQ(GetTempPathW(512, buffer), Other().size() + 1);
    EXPECT_EQ(std::wstring(buffer), Ascii(Other() + "/"));
}

}  // namespace
