#include "ResumeFile.h"


#include "Platform/Files.h"
#include "Protocol/Digest.h"
#include "Protocol/LauncherState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace engine {

namespace {

constexpr std::size_t header_limit = 4096;

std::string header_of(const File &entry, const std::string &validator) {
    return "launcher-resume " + protocol::to_hex(entry.hash) + " " + std::to_string(entry.size) + " " + validator + "\n";
}

// The header line and where the object's bytes begin, or nothing for a file that is not one.
std::optional<std::pair<std::string, std::size_t>> read_header(int fd) {
    char buffer[header_limit];
    ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(text.substr(0, end + 1)), end + 1};
}

}  // namespace

std::string ResumeFile::path_for(const std::string &native_target) {
    return protocol::launcher_state::beside(native_target, protocol::launcher_state::resume_suffix);
}

std::optional<ResumeFile::Kept> ResumeFile::find(const std::string &native_target, const File &entry) {
    const std::string path = path_for(native_target);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::pair<std::string, std::size_t>> header = read_header(fd);
    const off_t length = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    const std::string expected_start = header_of(entry, "");
    const bool ours = header && header->first.size() > expected_start.size() &&
                      header->first.compare(0, expected_start.size() - 1, expected_start, 0, expected_start.size() - 1) == 0;
    if (!ours || length <= static_cast<off_t>(header->second)) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    Kept kept;
    kept.validator = header->first.substr(expected_start.size() - 1, header->first.size() - expected_start.size());
    kept.bytes = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(header->second);
    return kept;
}

bool ResumeFile::read_kept(const std::string &native_target,
                           const std::function<bool(const char *, std::size_t)> &piece) {
    int fd = ::open(path_for(native_target).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::unique_ptr<int, void (*)(int *)> closer(&fd, [](int *f) { ::close(*f); });
    std::optional<std::pair<std::string, std::size_t>> header = read_header(fd);
    if (!header || ::lseek(fd, static_cast<off_t>(header->second), SEEK_SET) < 0) return false;
    static thread_local std::unique_ptr<char[]> buffer(new char[65536]);
    while (true) {
        ssize_t got = ::read(fd, buffer.get(), 65536);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!piece(buffer.get(), static_cast<std::size_t>(got))) return true;
    }
}

std::unique_ptr<ResumeFile> ResumeFile::start(const std::string &native_target, const File &entry,
                                              const std::string &validator) {
    // Without a validator a later Range could splice two different objects.
    if (validator.empty() || validator.find('\n') != std::string::npos) return nullptr;
    int fd = platform::create_staged(path_for(native_target));
    if (fd < 0) return nullptr;
    const std::string header = header_of(entry, validator);
    if (!platform::write_all(fd, header.data(), header.size())) {
        ::close(fd);
        ::unlink(path_for(native_target).c_str());
        return nullptr;
    }
    return std::unique_ptr<ResumeFile>(new ResumeFile(fd));
}

std::unique_ptr<ResumeFile> ResumeFile::append(const std::string &native_target) {
    int fd = ::open(path_for(native_target).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    return fd < 0 ? nullptr : std::unique_ptr<ResumeFile>(new ResumeFile(fd));
}

ResumeFile::~ResumeFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool ResumeFile::keep(const char *data, std::size_t size) {
    if (fd_ < 0) return false;
    if (platform::write_all(fd_, data, size)) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

void ResumeFile::remove(const std::string &native_target) { ::unlink(path_for(native_target).c_str()); }

}  // namespace engine
