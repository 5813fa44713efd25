// A Windows program that holds a file of the client folder as another program
// would, for the end-to-end tests run under Wine:
//   hold_file open PATH RELEASE   opens PATH sharing reading only, as a running game does
//   hold_file lock PATH RELEASE   takes the launcher's lock on PATH (LockFileEx), as a second launcher does
// It prints "held" once it holds the file, and lets go when the file RELEASE
// exists (or after two minutes, so that no test leaves it behind).
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv) {
    if (argc != 4 || (std::wcscmp(argv[1], L"open") != 0 && std::wcscmp(argv[1], L"lock") != 0)) {
        std::fputs("usage: hold_file open|lock PATH RELEASE\n", stderr);
        return 64;
    }
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE,
                              lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ, nullptr,
                              lock ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open: error %lu\n", GetLastError());
        return 1;
    }
    OVERLAPPED whole{};
    if (lock && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        std::fprintf(stderr, "cannot lock: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (int waited = 0; waited < 120000 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; waited += 50)
        Sleep(50);
    CloseHandle(file);
    return 0;
}
