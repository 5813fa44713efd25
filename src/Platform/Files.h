#pragma once
// Files as the client folder expects them: list paths use '\' and name files
// without regard to letter case, as a Windows game run under Wine expects.
#include "FileHandle.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Open for reading; other programs may read, write and delete meanwhile. A link
// in its place is followed unless `follow_links` is false (then it fails).
// Closed (false) with errno set on failure.
FileHandle open_for_read(const std::string &native_path, bool follow_links = true);
// Create or truncate for writing. Closed with errno set on failure.
FileHandle create_for_write(const std::string &native_path);
// An existing file opened for writing at its end, never through a link. Closed
// with errno set on failure.
FileHandle open_for_append(const std::string &native_path);
// Removes a file (a link itself, not its target). 0 or errno.
int remove_file(const std::string &native_path);
// True when a regular file exists there (a symbolic link counts when its target is one).
bool file_exists(const std::string &native_path);
bool directory_exists(const std::string &native_path);
// Size in bytes of the regular file at a list path, or -1 when there is none. One
// stat when the name is exact (the common case when many files are checked), the
// case-insensitive search only when it is not.
std::int64_t list_file_size(std::u16string_view list_path, unsigned *mode = nullptr);
// Sets the execute bits (mode & 0111) of the file at a list path, keeping its
// other permission bits. 0 or errno.
int set_execute_bits(std::u16string_view list_path, unsigned execute_bits);
// False when this system's file systems cannot hold a file under a list path
// that the path rule let through: on Windows, a device name (NUL, COM1.txt) or
// a character it refuses.
bool file_system_takes(std::string_view utf8_list_path);
// Creates one folder; 0 on success (also when it exists as a folder), else errno.
int create_directory(const std::string &native_path);
// Creates a folder with all missing parents; 0 on success, else errno.
int create_directories(const std::string &native_path);

// --- staged writes: new content beside its file, put in place by one rename ---
// Creates (or truncates) a file that is not a real name of the folder: never
// through a link, and kept out of the folder listings. Open for reading and
// writing, so that it can be mapped. Closed with errno set on failure.
FileHandle create_staged(const std::string &native_path, unsigned mode = 0644);
// True when a file created with `mode` (by create_staged) has exactly those
// permission bits, so that nothing needs setting afterwards: the process's
// umask takes none of them away. False when that is not known.
bool created_with(unsigned mode);
// The staged file an earlier transfer left, open for reading and writing, cut to
// its first `length` bytes and positioned after them; never through a link.
// Closed with errno set on failure (ENODATA when it holds fewer bytes).
FileHandle reopen_staged(const std::string &native_path, std::uint64_t length);
// 0 when `target` may be replaced: absent, a link, or a regular file this
// process could write to; otherwise the errno that writing to it would give.
// `new_mode` gets the permission bits its new content takes: what the player's
// file could do (run, say), the new one can do too, unless `execute_bits` (0 to
// 0111) say who may run it.
int replaceable(const std::string &target, int execute_bits, unsigned &new_mode);
// Renames `staged` over `target` (a link in its place is replaced, not followed). 0 or errno.
int put_in_place(const std::string &staged, const std::string &target);
// Gives `staged` the permission bits of `target` when there is one, and puts it in place.
int replace_with_staged(const std::string &staged, const std::string &target);
// The names in a folder as they are now (no cache), "." and ".." left out.
std::vector<std::string> names_in(const std::string &folder);
// Bytes that an unprivileged writer may still use on the file system of `path`, or -1.
std::int64_t free_bytes(const std::string &path);
// Flushes the file system that holds `path` to disk. 0 or errno. Nothing on
// Windows, where renames are written through.
int sync_file_system(const std::string &path);
// Waits until the names in `folder` (files renamed into it, say) are on the
// disk. 0 or errno. Nothing on Windows, where a rename is written through.
int sync_folder(const std::string &folder);

// An exclusive lock on `path` (created if need be), held until the returned
// handle is closed or the process ends, and not inherited by the programs it
// starts. Waits up to `wait_ms` for another holder; closed when it never let
// go (errno EWOULDBLOCK) or the file could not be opened (errno says why).
FileHandle lock_file(const std::string &path, int wait_ms);
// Makes `native_path` the working folder. 0 or errno.
int enter_folder(const std::string &native_path);
// The working folder, or "." when it cannot be told.
std::string current_folder();

}  // namespace platform
