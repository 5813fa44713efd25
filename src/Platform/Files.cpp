/*
 * Turns list paths into native ones: backslashes become slashes, and UTF-16 paths go to UTF-8
 * before the UTF-8 resolve_path.
 */
#include "Files.h"

#include "Utf.h"

namespace platform {

std::string with_native_separators(std::string_view list_path) {
    std::string path(list_path);
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string resolve_path(std::u16string_view list_path) { return resolve_path(to_utf8(list_path)); }

}  // namespace platform
