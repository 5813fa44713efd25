#include "ResumeFile.h"


#include "Platform/Files.h"
#include "Protocol/Digest.h"
#include "Protocol/LauncherState.h"

#include <cstdio>
#include <memory>

namespace engine {

namespace {

constexpr std::size_t header_limit = 4096;

std::string header_of(const File &entry, const std::string &validator) {
    return "launcher-resume " + protocol::to_hex(entry.hash) + " " + std::to_string(entry.size) + " " + validator + "\n";
}

// The header line and where the object's bytes begin, or nothing for a file that is not one.
std::optional<std::pair<std::string, std::size_t>> read_header(platform::FileHandle &file) {
    char buffer[header_limit];
    const std::int64_t got = file.read_at(buffer, sizeof buffer, 0);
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
    platform::FileHandle file = platform::open_for_read(path, false);
    if (!file) return std::nullopt;
    std::optional<std::pair<std::string, std::size_t>> header = read_header(file);
    const std::int64_t length = file.size();
    file.close();
    const std::string expected_start = header_of(entry, "");
    const bool ours = header && header->first.size() > expected_start.size() &&
                      header->first.compare(0, expected_start.size() - 1, expected_start, 0, expected_start.size() - 1) == 0;
    if (!ours || length <= static_cast<std::int64_t>(header->second)) {
        platform::remove_file(path);
        return std::nullopt;
    }
    Kept kept;
    kept.validator = header->first.substr(expected_start.size() - 1, header->first.size() - expected_start.size());
    kept.bytes = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(header->second);
    return kept;
}

bool ResumeFile::read_kept(const std::string &native_target,
                           const std::function<bool(const char *, std::size_t)> &piece) {
    platform::FileHandle file = platform::open_for_read(path_for(native_target), false);
    if (!file) return false;
    std::optional<std::pair<std::string, std::size_t>> header = read_header(file);
    if (!header) return false;
    const std::unique_ptr<char[]> buffer(new char[65536]);
    for (std::uint64_t offset = header->second;;) {
        const std::int64_t got = file.read_at(buffer.get(), 65536, offset);
        if (got < 0) return false;
        if (got == 0) return true;
        offset += static_cast<std::uint64_t>(got);
        if (!piece(buffer.get(), static_cast<std::size_t>(got))) return true;
    }
}

std::unique_ptr<ResumeFile> ResumeFile::start(const std::string &native_target, const File &entry,
                                              const std::string &validator) {
    // Without a validator a later Range could splice two different objects.
    if (validator.empty() || validator.find('\n') != std::string::npos) return nullptr;
    platform::FileHandle file = platform::create_staged(path_for(native_target));
    if (!file) return nullptr;
    const std::string header = header_of(entry, validator);
    if (!file.write_all(header.data(), header.size())) {
        file.close();
        platform::remove_file(path_for(native_target));
        return nullptr;
    }
    return std::unique_ptr<ResumeFile>(new ResumeFile(std::move(file)));
}

std::unique_ptr<ResumeFile> ResumeFile::append(const std::string &native_target) {
    platform::FileHandle file = platform::open_for_append(path_for(native_target));
    return file ? std::unique_ptr<ResumeFile>(new ResumeFile(std::move(file))) : nullptr;
}

ResumeFile::~ResumeFile() = default;

bool ResumeFile::keep(const char *data, std::size_t size) {
    if (!file_) return false;
    if (file_.write_all(data, size)) return true;
    file_.close();
    return false;
}

void ResumeFile::remove(const std::string &native_target) { platform::remove_file(path_for(native_target)); }

}  // namespace engine
