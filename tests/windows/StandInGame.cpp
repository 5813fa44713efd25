// A stand-in for the game, for the tests of the Windows launcher's Start
// button under Wine: writes the folder it was started in to "game-started"
// there, and ends.
#include <windows.h>

#include <cstdio>

int wmain() {
    constexpr DWORD room = MAX_PATH * 4;
    wchar_t folder[room] = {};
    const DWORD length = GetCurrentDirectoryW(room, folder);
    std::FILE *out = _wfopen(L"game-started", L"w");
    if (!out) return 1;
    std::fprintf(out, "%ls\n", length ? folder : L"");
    return std::fclose(out) == 0 ? 0 : 1;
}
