#pragma once
// Files as the client folder expects them: list paths use '\' and name files
// without regard to letter case, as a Windows game run under Wine expects.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Maps a list path ('\' or '/' separators, relative to the working folder, or
// absolute) to a native path. Each component that does not exist under its exact
// name is matched against the folder's entries ignoring case (ASCII and Latin
// letters through towlower); folder listings are cached, so checking many files
// stays cheap. A component that matches nothing is kept as written.
std::string resolve_path(std::u16string_view list_path);
// The path with '\' turned into '/', and nothing else changed.
std::string with_native_separators(std::string_view list_path);
std::string resolve_path(std::string_view utf8_path);

// The native path of `name` (one component) inside the native folder `folder`,
// matched as resolve_path matches each component; for walking down a tree one
// level at a time without resolving the whole path again.
std::string resolve_in(const std::string &folder, std::string_view name);

// Forgets cached folder listings (after files were created or removed by others).
void forget_cached_listings();

// Open for reading; other programs may read, write and delete meanwhile. -1 and errno on failure.
int open_for_read(const std::string &native_path);
// Create or truncate for writing. -1 and errno on failure.
int create_for_write(const std::string &native_path);
// True when a regular file exists there (a symbolic link counts when its target is one).
bool file_exists(const std::string &native_path);
bool directory_exists(const std::string &native_path);
// Size in bytes of the regular file at a list path, or -1 when there is none. One
// stat when the name is exact (the common case when many files are checked), the
// case-insensitive search only when it is not.
std::int64_t list_file_size(std::u16string_view list_path);
// Creates one folder; 0 on success (also when it exists as a folder), else errno.
int create_directory(const std::string &native_path);
// Creates a folder with all missing parents; 0 on success, else errno.
int create_directories(const std::string &native_path);

// Whole-buffer write; false with errno set when fewer bytes were written.
bool write_all(int fd, const void *data, std::size_t size, std::size_t *written = nullptr);

}  // namespace platform
