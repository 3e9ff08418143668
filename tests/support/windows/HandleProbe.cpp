// A child for the tests of RunChild, telling which handles it holds.
//   lumivar_handle_probe name <handle>
//     prints the path of the file the handle value (hexadecimal) names in
//     this process, or "-" when it names none.
//   lumivar_handle_probe hold <started> <release>
//     prints the path of its own standard output, signals the event named
//     <started> and waits for the one named <release> (a minute at most).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void PrintPath(HANDLE handle) {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    std::printf("%ls\n", length > 0 && length < MAX_PATH * 2 ? path : L"-");
}

int Hold(const char* started, const char* release) {
    PrintPath(GetStdHandle(STD_OUTPUT_HANDLE));
    std::fflush(stdout);
    const HANDLE startedEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, started);
    const HANDLE releaseEvent = OpenEventA(SYNCHRONIZE, FALSE, release);
    if (startedEvent == nullptr || releaseEvent == nullptr) {
        return 2;
    }
    SetEvent(startedEvent);
    const DWORD waited = WaitForSingleObject(releaseEvent, 60000);
    CloseHandle(releaseEvent);
    CloseHandle(startedEvent);
    return waited == WAIT_OBJECT_0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "name") == 0) {
        PrintPath(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::strtoull(argv[2], nullptr, 16))));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: lumivar_handle_probe name <handle> | hold <started> <release>\n");
    return 2;
}
