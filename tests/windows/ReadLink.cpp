// Reads a shell link (.lnk) back through the system, for the tests of the
// desktop shortcut under Wine: prints its target, working folder and
// description, one per line.
//   read_link PATH.lnk
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        std::fputs("usage: read_link PATH.lnk\n", stderr);
        return 64;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) ||
        FAILED(file->Load(argv[1], STGM_READ))) {
        std::fputs("cannot read the link\n", stderr);
        return 1;
    }
    wchar_t target[MAX_PATH * 4] = {}, folder[MAX_PATH * 4] = {}, description[INFOTIPSIZE] = {};
    link->GetPath(target, MAX_PATH * 4, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH * 4);
    link->GetDescription(description, INFOTIPSIZE);
    std::printf("%ls\n%ls\n%ls\n", target, folder, description);
    file->Release();
    link->Release();
    return 0;
}
