// dot.exe for the tests under Wine: cmd.exe cannot start the Linux layout
// tool, and the Linux tool cannot read C:\ paths. This program takes the
// layout tool's command line, turns every path argument (the -o value and
// the operands, relative ones too) into its Unix path, and runs /usr/bin/dot
// with them as a Unix process, waiting for it; its exit status is the tool's.
// Test-only: never installed.
//
// Built twice: with wmain, which gets the command line as it was passed, and
// (LUMIVAR_NARROW_ARGUMENTS) with a narrow main, as the real dot.exe and most
// programs have, which gets it in the ANSI code page: what that page cannot
// hold arrives lost, as it does for the real tool.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/windows/WideText.h"

namespace {

using VUnixFileName = char*(__cdecl*)(const wchar_t*);
using VUnixSpawn = long(__cdecl*)(char* const*, int);

// The Unix path of a Windows path; where Wine has none (a directory that
// does not exist), the text with its separators made '/', so that the tool
// fails to write there as it would on Windows rather than make a file of
// that whole name in its working directory.
std::string UnixPath(VUnixFileName toUnix, const std::wstring& path) {
    char* pUnix = toUnix(path.c_str());
    if (pUnix == nullptr) {
        std::string text = NTestEnvironment::Utf8FromWide(path);
        for (char& c : text) {
            c = c == '\\' ? '/' : c;
        }
        return text;
    }
    std::string result(pUnix);
    HeapFree(GetProcessHeap(), 0, pUnix);
    return result;
}

}  // namespace

namespace {

int Bridge(const std::vector<std::wstring>& argv) {
    const int argc = static_cast<int>(argv.size());
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto toUnix = kernel32 ? reinterpret_cast<VUnixFileName>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")))
                           : nullptr;
    auto spawn = ntdll ? reinterpret_cast<VUnixSpawn>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp")))
                       : nullptr;
    if (toUnix == nullptr || spawn == nullptr) {
        return 126;  // not under Wine
    }
    std::vector<std::string> arguments{"/usr/bin/dot"};
    bool nextIsOutput = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (nextIsOutput) {
            arguments.push_back(UnixPath(toUnix, argument));
            nextIsOutput = false;
        } else if (argument == L"-o") {
            arguments.push_back("-o");
            nextIsOutput = true;
        } else if (argument.rfind(L"-o", 0) == 0) {
            arguments.push_back("-o" + UnixPath(toUnix, argument.substr(2)));
        } else if (!argument.empty() && argument[0] != L'-') {
            arguments.push_back(UnixPath(toUnix, argument));
        } else {
            arguments.push_back(NTestEnvironment::Utf8FromWide(argument));
        }
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return static_cast<int>(spawn(pointers.data(), 1));
}

}  // namespace

#if defined(LUMIVAR_NARROW_ARGUMENTS)
int main(int argc, char** argv) {
    std::vector<std::wstring> wide;
    for (int i = 0; i < argc; ++i) {
        const int length = MultiByteToWideChar(CP_ACP, 0, argv[i], -1, nullptr, 0);
        std::wstring argument(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
        MultiByteToWideChar(CP_ACP, 0, argv[i], -1, argument.data(), length);
        argument.resize(argument.size() - 1);
        wide.push_back(argument);
    }
    return Bridge(wide);
}
#else
int wmain(int argc, wchar_t** argv) {
    return Bridge(std::vector<std::wstring>(argv, argv + argc));
}
#endif
