/*
 * Keeps what was received of an object beside its target, so a later run can ask only for the
 * rest. Each resume file starts with one header line holding the kind, the entry's digest in hex,
 * its listed size and the server's validator. In the plain kind the object's bytes follow; in the
 * frames kind the last whole "COMPRESSED DECODED" line after the header tells how much is kept.
 * find() accepts a file only when its header matches the entry and removes any file it does not
 * accept. start() or start_frames() writes a fresh header, append() reopens the file to add more,
 * and keep() and mark() write to it.
 */
#include "ResumeFile.h"


#include "Platform/Files.h"
#include "Protocol/Digest.h"
#include "Protocol/LauncherState.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

namespace engine {

namespace {

// A header with no newline within this many bytes is not taken as a header.
constexpr std::size_t header_limit = 4096;

constexpr std::string_view bytes_kind = "launcher-resume", frames_kind = "launcher-frames";

// With an empty validator this is the prefix that find() matches: "kind hex size " followed by the
// newline that find() leaves out.
std::string header_of(std::string_view kind, const File &entry, const std::string &validator) {
    return std::string(kind) + " " + protocol::to_hex(entry.hash) + " " + std::to_string(entry.size) + " " + validator +
           "\n";
}

// The last whole "COMPRESSED DECODED" line of a frames resume file: a line cut
// short by a run that was killed while writing it does not count.
std::optional<FrameEnd> last_frame_end(platform::FileHandle &file, std::size_t notes_start, std::int64_t length) {
    // Only the last 4096 bytes are read, and never bytes from before the first note.
    constexpr std::int64_t tail = 4096;
    const std::int64_t from = std::max<std::int64_t>(static_cast<std::int64_t>(notes_start), length - tail);
    char buffer[tail];
    const std::int64_t got = file.read_at(buffer, static_cast<std::size_t>(length - from), static_cast<std::uint64_t>(from));
    if (got <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(got));
    // Drops a final line that has no newline, which is the line a killed run left cut short.
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) return std::nullopt;
    text = text.substr(0, end);  // whole lines only
    const std::size_t cut = text.rfind('\n');
    // A tail that starts inside a line has a newline before its last one: lines are short.
    if (cut == std::string_view::npos && from != static_cast<std::int64_t>(notes_start)) return std::nullopt;
    const std::string line(cut == std::string_view::npos ? text : text.substr(cut + 1));
    unsigned long long compressed = 0, decoded = 0;
    char extra = 0;
    // The trailing %c turns "12 34x" into three matches, which is refused; zero counts are refused
    // too.
    if (std::sscanf(line.c_str(), "%llu %llu%c", &compressed, &decoded, &extra) != 2 || compressed == 0 || decoded == 0)
        return std::nullopt;
    return FrameEnd{compressed, decoded};
}

// The header line and where the object's bytes begin, or nothing for a file that is not one.
std::optional<std::pair<std::string, std::size_t>> read_header(platform::FileHandle &file) {
    char buffer[header_limit];
    const std::int64_t got = file.read_at(buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    // The second value is the offset just past the newline.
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
    std::optional<Kept> kept;
    for (const std::string_view kind : {bytes_kind, frames_kind}) {
        const std::string expected_start = header_of(kind, entry, "");
        // The size test demands at least one validator byte. For example, with prefix "K H 10 \n"
        // of size n and header "K H 10 abc\n" of size n+3, the first n-1 bytes match and the
        // validator is the 3 bytes from offset n-1, "abc".
        const bool ours = header && header->first.size() > expected_start.size() &&
                          header->first.compare(0, expected_start.size() - 1, expected_start, 0,
                                                expected_start.size() - 1) == 0;
        // A file that holds only its header keeps nothing and is removed below.
        if (!ours || length <= static_cast<std::int64_t>(header->second)) continue;
        kept.emplace();
        kept->validator = header->first.substr(expected_start.size() - 1, header->first.size() - expected_start.size());
        kept->bytes = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(header->second);
        if (kind == frames_kind) {
            kept->frames = last_frame_end(file, header->second, length);
            // A frames file without a whole, valid line cannot resume and is dropped.
            if (kept->frames) kept->bytes = static_cast<std::int64_t>(kept->frames->compressed);
            else kept.reset();
        }
    }
    file.close();
    // The handle is closed first, and every file that cannot resume is deleted, so the next
    // download starts afresh.
    if (!kept) platform::remove_file(path);
    return kept;
}

// Streams everything after the header in 64 KiB pieces, without checking the kind again. A piece
// that returns false stops the reading early and still counts as success. Only a failed open, a
// missing header or a failed read gives false.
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
    return create(native_target, header_of(bytes_kind, entry, validator), validator);
}

std::unique_ptr<ResumeFile> ResumeFile::start_frames(const std::string &native_target, const File &entry,
                                                     const std::string &validator) {
    return create(native_target, header_of(frames_kind, entry, validator), validator);
}

std::unique_ptr<ResumeFile> ResumeFile::create(const std::string &native_target, const std::string &header,
                                               const std::string &validator) {
    // Without a validator a later Range could splice two different objects.
    if (validator.empty() || validator.find('\n') != std::string::npos) return nullptr;
    platform::FileHandle file = platform::create_staged(path_for(native_target));
    if (!file) return nullptr;
    // Removing the file keeps a cut header from ever being found.
    if (!file.write_all(header.data(), header.size())) {
        file.close();
        platform::remove_file(path_for(native_target));
        return nullptr;
    }
    return std::unique_ptr<ResumeFile>(new ResumeFile(std::move(file)));
}

// Writes no header, so it expects a file that create() made earlier.
std::unique_ptr<ResumeFile> ResumeFile::append(const std::string &native_target) {
    platform::FileHandle file = platform::open_for_append(path_for(native_target));
    return file ? std::unique_ptr<ResumeFile>(new ResumeFile(std::move(file))) : nullptr;
}

ResumeFile::~ResumeFile() = default;

// After one failed write the file is closed, so every later keep() returns false at once.
bool ResumeFile::keep(const char *data, std::size_t size) {
    if (!file_) return false;
    if (file_.write_all(data, size)) return true;
    file_.close();
    return false;
}

// Writes the line format that last_frame_end() parses.
bool ResumeFile::mark(const FrameEnd &end) {
    const std::string line = std::to_string(end.compressed) + " " + std::to_string(end.decoded) + "\n";
    return keep(line.data(), line.size());
}

void ResumeFile::remove(const std::string &native_target) { platform::remove_file(path_for(native_target)); }

}  // namespace engine
