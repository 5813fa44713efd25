// Files on POSIX systems, whose names are case-sensitive: the case-insensitive
// lookup of the list's paths is done here, over cached folder listings.
#include "Files.h"

#include "Utf.h"

#include "Protocol/CaseFold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace platform {

namespace {

// One name in a folder listing, spelled as it is on disk.
struct Entry {
    std::string name;
    bool directory = false;  // a link or an unknown kind counts as one: it may lead to one
};

struct Listing {
    // Entries are keyed by the case-folded name, so "Data" and "DATA" find the same entry.
    std::unordered_map<std::string, Entry> by_folded_name;
};

// Folder listings, read once per folder and kept up to date with what this
// process creates, so that finding a name (in any letter case) or learning that
// it is not there costs no system call after the first in its folder.
class ListingCache {
public:
    // The entry of `folder` named `name` ignoring case, if there is one.
    std::optional<Entry> find(const std::string &folder, const std::string &name) {
        // The name is folded once here so the key matches how read_listing keyed its entries.
        const std::string key = protocol::fold_case_utf8(name);
        {
            std::shared_lock lock(mutex_);
            auto it = listings_.find(folder);
            // A listing already read answers under a shared lock, so many threads can look names
            // up at once.
            if (it != listings_.end()) return lookup(it->second, key);
        }
        // The folder is read with no lock held, so a slow readdir blocks no other lookup, though
        // two threads may both read the same folder.
        Listing listing = read_listing(folder);
        std::unique_lock lock(mutex_);
        // If another thread stored this folder's listing meanwhile, emplace keeps that one and
        // this copy is dropped.
        auto [it, inserted] = listings_.emplace(folder, std::move(listing));
        return lookup(it->second, key);
    }

    // Adds a name this process created to its folder's listing, so later lookups see it without
    // reading the folder again.
    void note_created(const std::string &native_path, bool directory) {
        auto slash = native_path.rfind('/');
        // The path is split the way resolve_path builds folder keys: "a/b" gives folder "a", "b"
        // gives ".", and "/b" gives "/".
        std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0                 ? std::string("/")
                                                          : native_path.substr(0, slash);
        std::string name = slash == std::string::npos ? native_path : native_path.substr(slash + 1);
        std::unique_lock lock(mutex_);
        auto it = listings_.find(folder);
        // Only a folder already listed is updated; a folder never read is listed from disk when
        // first needed. An existing folded name is kept, not replaced.
        if (it != listings_.end()) it->second.by_folded_name.emplace(protocol::fold_case_utf8(name), Entry{name, directory});
    }

    void clear() {
        std::unique_lock lock(mutex_);
        listings_.clear();
    }

private:
    static std::optional<Entry> lookup(const Listing &listing, const std::string &key) {
        auto it = listing.by_folded_name.find(key);
        if (it == listing.by_folded_name.end()) return std::nullopt;
        return it->second;
    }

    static Listing read_listing(const std::string &folder) {
        Listing listing;
        // A folder that cannot be opened yields an empty listing, which is cached like any other,
        // so every name in it is then reported missing.
        if (DIR *dir = opendir(folder.c_str())) {
            while (dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                const bool directory = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
                // When several names fold alike, the first one read wins, for one fixed answer per run.
                listing.by_folded_name.emplace(protocol::fold_case_utf8(name), Entry{name, directory});
            }
            closedir(dir);
        }
        return listing;
    }

    std::shared_mutex mutex_;
    // Listings are keyed by the folder string exactly as given, relative or absolute.
    std::unordered_map<std::string, Listing> listings_;
};

ListingCache &cache() {
    // A function-local static is built on first use, and its construction is thread-safe.
    static ListingCache instance;
    return instance;
}

// lstat counts a dangling symbolic link as present.
bool exists_exactly(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Turns a list path into its spelling on disk, one component at a time, matching each name
// ignoring case. A name not found is kept as written, so the result can name a file yet to be
// made. For example, "data/Maps/a.txt" gives "Data/maps/a.txt" when the folders on disk are
// "Data/maps".
std::string resolve_path(std::string_view utf8_path) {
    std::string path = with_native_separators(utf8_path);
    if (path.empty()) return path;
    const bool absolute = path.front() == '/';
    // Outside the client folder (the launcher's own folder, say) the exact name is
    // the rule, and listing every folder from the root would cost more.
    if (absolute && exists_exactly(path)) return path;

    // resolved is the output built so far, and folder is the cache key for the next lookup, "."
    // for a relative start.
    std::string resolved = absolute ? "/" : "";
    std::string folder = absolute ? "/" : ".";
    bool folder_exists = true;
    std::size_t start = 0;
    // The <= lets the last component, after the final slash, be handled; setting start past the
    // end then stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        // Empty and "." components are dropped, so "a//b/./c" resolves as "a/b/c".
        if (component.empty() || component == ".") continue;
        std::optional<Entry> found;
        // After a folder is known to be missing, and for "..", no listing is read and the name is
        // kept as written.
        if (folder_exists && component != "..") found = cache().find(folder, component);
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        resolved += found ? found->name : component;
        // The next lookup is made inside the component just resolved.
        folder = resolved;
        // A listing of a folder outside the client folder may be older than what
        // others made there since; inside it, each run reads the listings afresh.
        folder_exists = component == ".." || (!found && absolute) ? directory_exists(resolved)
                                                                 : found && found->directory;
    }
    return resolved;
}

std::string resolve_in(const std::string &folder, std::string_view name) {
    // A folder of "" or "." adds no prefix, so the result is just the name as on disk.
    const std::string prefix = folder.empty() || folder == "." ? std::string() : folder + "/";
    // Only the last name is matched ignoring case; the folder is used exactly as spelled.
    std::optional<Entry> found = cache().find(folder.empty() ? "." : folder, std::string(name));
    return prefix + (found ? found->name : std::string(name));
}

void forget_cached_listings() { cache().clear(); }

FileHandle open_for_read(const std::string &native_path, bool follow_links) {
    // Without follow_links, O_NOFOLLOW makes opening a symbolic link fail instead of reading its
    // target.
    return FileHandle::adopt(::open(native_path.c_str(), O_RDONLY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW)));
}

FileHandle create_for_write(const std::string &native_path) {
    // O_TRUNC empties an existing file, and only a successful open is recorded in the listing
    // cache.
    int fd = ::open(native_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) cache().note_created(native_path, false);
    return FileHandle::adopt(fd);
}

FileHandle open_for_append(const std::string &native_path) {
    // Every write lands at the end of the file. A missing file is not created, and a link is
    // refused.
    return FileHandle::adopt(::open(native_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
}

int remove_file(const std::string &native_path) { return ::unlink(native_path.c_str()) == 0 ? 0 : errno; }

namespace {

// Gives -1 for anything but a regular file, such as a folder of that name.
std::int64_t regular_file_size(const struct stat &st) { return S_ISREG(st.st_mode) ? st.st_size : -1; }

}  // namespace

bool file_exists(const std::string &native_path) {
    struct stat st;
    return stat(native_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t list_file_size(std::u16string_view list_path, unsigned *mode) {
    std::string path = with_native_separators(to_utf8(list_path));
    struct stat st;
    // The exact spelling is tried first. Only a "not there" miss (ENOENT, ENOTDIR) goes on to the
    // case-insensitive lookup; other errors such as EACCES return -1.
    bool found = !path.empty() && stat(path.c_str(), &st) == 0;
    if (!found) {
        if (errno != ENOENT && errno != ENOTDIR) return -1;
        std::string resolved = resolve_path(path);
        // If resolving changed nothing, the file is missing as written, and -1 is returned without
        // a second stat.
        if (resolved == path || stat(resolved.c_str(), &st) != 0) return -1;
    }
    // mode gets the permission bits of whatever was found, even when the size returned is -1.
    if (mode) *mode = st.st_mode & 07777;
    return regular_file_size(st);
}

int set_execute_bits(std::u16string_view list_path, unsigned execute_bits) {
    const std::string path = resolve_path(list_path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno;
    // Every bit except the three execute bits is kept, and those come from execute_bits: 0644 with
    // 0111 gives 0755, and 0755 with 0 gives 0644.
    return ::chmod(path.c_str(), (st.st_mode & 07666) | (execute_bits & 0111)) == 0 ? 0 : errno;
}

bool directory_exists(const std::string &native_path) {
    struct stat st;
    return stat(native_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int create_directory(const std::string &native_path) {
    // mkdir applies the process umask to 0755.
    if (::mkdir(native_path.c_str(), 0755) == 0) {
        cache().note_created(native_path, true);
        return 0;
    }
    int err = errno;
    // A folder that already exists counts as made, but a file of that name still fails with
    // EEXIST.
    if (err == EEXIST && directory_exists(native_path)) return 0;
    return err;
}

int create_directories(const std::string &native_path) {
    std::size_t pos = 0;
    while (true) {
        // The search starts at pos+1 so a leading "/" never ends a prefix: "/a/b" gives "/a" then
        // "/a/b", and "a/b" gives "a" then "a/b".
        pos = native_path.find('/', pos + 1);
        std::string prefix = native_path.substr(0, pos);
        // Each missing prefix is made in turn, and the first failure returns its errno.
        if (!prefix.empty() && !directory_exists(prefix)) {
            int err = create_directory(prefix);
            if (err) return err;
        }
        if (pos == std::string::npos) return 0;
    }
}

// Truncates any earlier staged copy at the path, refuses a link there, and keeps only the lower
// nine permission bits.
FileHandle create_staged(const std::string &native_path, unsigned mode) {
    // Readable too: a shared writable mapping of it needs that.
    return FileHandle::adopt(
        ::open(native_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode & 0777)));
}

namespace {

// The umask as /proc tells it (reading it with umask() would change it for a
// moment under the other threads); nullopt where it does not.
std::optional<mode_t> process_umask() {
    // The "e" mode flag makes the stream's descriptor close-on-exec, a glibc extension.
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (!status) return std::nullopt;
    std::optional<mode_t> found;
    char line[256];
    unsigned value = 0;
    // The "Umask:" value is octal; a file with no such line leaves found empty.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            found = static_cast<mode_t>(value);
            break;
        }
    std::fclose(status);
    return found;
}

}  // namespace

// True when a file created with mode ends up with exactly mode: no bits above 0777 and none the
// umask removes. With umask 022, 0644 passes but 0664 does not; with no readable umask, the answer
// is false.
bool created_with(unsigned mode) {
    // The umask is read once per run, so a later change is not seen.
    static const std::optional<mode_t> mask = process_umask();
    return mask && (mode & ~0777U) == 0 && (mode & *mask) == 0;
}

FileHandle reopen_staged(const std::string &native_path, std::uint64_t length) {
    // Reopens a staged file to continue it at length. The file must be regular and hold at least
    // length bytes; anything past length is cut off and the offset is set to length.
    FileHandle file = FileHandle::adopt(::open(native_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return file;
    struct stat st;
    const int fd = static_cast<int>(file.native());
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) < length) error = ENODATA;
    else if (::ftruncate(fd, static_cast<off_t>(length)) != 0 || ::lseek(fd, static_cast<off_t>(length), SEEK_SET) < 0)
        error = errno;
    // On failure the handle comes back closed, with the error restored after close may have
    // changed errno.
    if (error) {
        file.close();
        errno = error;
    }
    return file;
}

namespace {
mode_t content_mode(const struct stat *target, int execute_bits) {
    // A regular target keeps its own bits, while a missing target or another kind of entry gets
    // 0644.
    mode_t mode = target && S_ISREG(target->st_mode) ? target->st_mode & 07777 : 0644;
    // A negative execute_bits keeps the execute bits as they were found.
    if (execute_bits >= 0) mode = (mode & 07666) | (static_cast<mode_t>(execute_bits) & 0111);
    return mode;
}
}  // namespace

// Checks that target may be replaced by a staged file and computes the mode the staged file should
// get, returning 0 or the errno.
int replaceable(const std::string &target, int execute_bits, unsigned &new_mode) {
    struct stat st;
    const bool found = lstat(target.c_str(), &st) == 0;
    // A missing target is accepted, since the rename will create it.
    if (!found && errno != ENOENT) return errno;
    if (found && S_ISDIR(st.st_mode)) return EISDIR;
    // Writability is checked with the effective ids; a link or other non-regular entry is not
    // checked.
    if (found && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    new_mode = content_mode(found ? &st : nullptr, execute_bits);
    return 0;
}

int put_in_place(const std::string &staged, const std::string &target) {
    if (::rename(staged.c_str(), target.c_str()) != 0) return errno;
    // rename replaces target in one step, and the name is recorded in the listing cache if it is
    // not already there.
    cache().note_created(target, false);
    return 0;
}

int replace_with_staged(const std::string &staged, const std::string &target) {
    struct stat st;
    ::chmod(staged.c_str(), content_mode(lstat(target.c_str(), &st) == 0 ? &st : nullptr, -1));
    return put_in_place(staged, target);
}

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    // An empty folder means the working folder, and an unreadable folder gives an empty list.
    if (DIR *dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(std::move(name));
        }
        closedir(dir);
    }
    return names;
}

std::int64_t free_bytes(const std::string &path) {
    struct statvfs vfs;
    if (statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return -1;
    // Free space is the blocks available to unprivileged users times the fragment size.
    return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

bool file_system_takes(std::string_view) { return true; }

int sync_file_system(const std::string &path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // syncfs flushes the whole file system that holds path.
    const int result = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

int sync_folder(const std::string &folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Calling fsync on the folder makes names created or renamed in it durable.
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Takes an exclusive flock on path, creating the file if needed, and retries every 100 ms. wait_ms
// 250 tries at 0, 100, 200 and 300 ms; wait_ms 0 tries once. The lock lasts while the returned
// handle stays open.
FileHandle lock_file(const std::string &path, int wait_ms) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {};
    for (int waited = 0;; waited += 100) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileHandle::adopt(fd);
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= wait_ms) break;
        ::usleep(100 * 1000);
    }
    // An interruption as the last cause is reported as EWOULDBLOCK, and errno is saved across
    // close.
    const int error = errno == EINTR ? EWOULDBLOCK : errno;
    ::close(fd);
    errno = error;
    return {};
}

int enter_folder(const std::string &native_path) {
    if (::chdir(native_path.c_str()) != 0) return errno;
    // Listings are kept by relative path: those of the folder left are not this one's.
    forget_cached_listings();
    return 0;
}

std::string current_folder() {
    char buffer[4096];
    // A working folder longer than the buffer, or one getcwd cannot read, is reported as ".".
    return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
}

}  // namespace platform
