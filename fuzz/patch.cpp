// What a patch request brings back, applied to the player's file: whatever the
// bytes, the file keeps its content unless the result is exactly the listed
// file, nothing staged outlives the sink, and no byte is ever written to the
// file the patch reads from.
//
// Input: one byte k, then the answer, fed in pieces of k + 1 bytes. After a
// server's text (NotBzip2) the next piece starts the patch afresh, as a repeated
// request would; after any other end, the rest must be refused.
//
// The base is a small list of lines; the listed file is the same list with
// every 17th line changed and one added. The seeds are its real patches
// (zstd --patch-from, with and without the frame checksum) behind such a byte,
// and the checked one after a "Missing" text.
#include "DownloaderThread/PatchSink.h"
#include "Finding.h"

#include "Protocol/Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace engine;

namespace {

std::string lines(bool edited) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        const bool changed = edited && i % 17 == 0;
        text += "entry " + std::to_string(i) + ": value " + std::to_string(changed ? i * 7 : i) + "\n";
    }
    return edited ? text + "a line that is new\n" : text;
}

const std::string &base() {
    static const std::string text = lines(false);
    return text;
}

const std::string &listed() {
    static const std::string text = lines(true);
    return text;
}

std::string folder, target;

std::string read_whole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_base() {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << base();
}

// What a descriptor opened on the base before the patch reads now.
std::string read_through(int fd) {
    std::string content;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()))) > 0;)
        content.append(buffer, static_cast<std::size_t>(n));
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "patch-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) finding("no temporary folder");
    folder = std::filesystem::canonical(pattern).string();  // as /proc shows it
    target = folder + "/Game.pak";
    write_base();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    const char *answer = reinterpret_cast<const char *>(data + 1);
    const std::size_t length = size - 1;
    // What the list would announce of the patch: the whole answer, or (for an
    // odd first byte) half of it, so that the bound on a patch is read too.
    const std::uint64_t announced = (data[0] & 1) ? length / 2 : length;

    protocol::Md5Hasher md5;
    md5.update(listed().data(), listed().size());
    File entry(false, false, u"Game.pak", protocol::to_hex(md5.finish()).c_str(),
               static_cast<std::int64_t>(listed().size()), 0);
    const int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) finding("the base cannot be read");
    SinkEvent last = SinkEvent::NeedMore;
    {
        int error = 0;
        std::unique_ptr<PatchSink> sink = PatchSink::open(target, entry, target, announced, error);
        if (!sink) finding("the patch could not start: errno " + std::to_string(error));
        std::size_t at = 0;
        while (at < length) {
            const std::size_t n = std::min(piece, length - at);
            const SinkStep step = sink->feed(answer + at, n);
            last = step.event;
            if (step.event == SinkEvent::NeedMore || step.event == SinkEvent::NotBzip2) {
                at += n;
                continue;
            }
            at += step.consumed;
            if (at < length && sink->feed(answer + at, length - at).event != SinkEvent::Damaged)
                finding("bytes after the patch's end were taken");
            break;
        }
    }
    const std::string now = read_whole(target);
    if (last == SinkEvent::Verified ? now != listed() : now != base())
        finding(last == SinkEvent::Verified ? "a verified patch put another file in place"
                                            : "the file changed without a verified patch");
    if (read_through(reader) != base()) finding("the base was written to");
    ::close(reader);
    if (descriptor_open_under(folder)) finding("a file was left open");
    for (const auto &file : std::filesystem::directory_iterator(folder))
        if (file.path() != target) finding("left in the folder: " + file.path().string());
    if (last == SinkEvent::Verified) write_base();
    return 0;
}
