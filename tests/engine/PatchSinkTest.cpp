// Patches: a zstd frame made against the player's current file, decoded into
// the new one beside it; only a result with the listed size and digests takes
// the file's name, and the current file is never written.
#include "DownloaderThread/PatchSink.h"
#include "Processes.h"
#include "TempDir.h"
#include "ZstdFrames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>

// The engine's own parts, tested from inside.
using namespace engine;

namespace fs = std::filesystem;

namespace {

// Cases about the base and the target, not about the patch's length.
constexpr std::uint64_t unbounded = UINT64_MAX;

File entry_for(const std::string &content, std::int64_t size) {
    return File(false, false, u"Game.pak", md5_hex(content).c_str(), size, 0);
}

// What a descriptor opened on the file before reads now.
std::string read_through(int fd) {
    std::string content;
    char buffer[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    return content;
}

std::size_t names_in(const fs::path &folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The previous version with bytes changed, cut out and added, as a new release makes it.
std::string edited(const std::string &old) {
    std::string changed = old.substr(0, 40000) + random_bytes(3000, 21) + old.substr(52000);
    for (std::size_t at = 1000; at < changed.size(); at += 9973) changed[at] ^= 0x5a;
    return changed + "an appended tail";
}

std::int64_t size_of(const std::string &content) { return static_cast<std::int64_t>(content.size()); }

}  // namespace

TEST(PatchSink, MakesTheListedFileFromTheCurrentOneOrLeavesItAsItWas) {
    TempDir folder;
    const std::string old_content = random_bytes(200000, 20) + std::string(50000, 'o');
    const std::string new_content = edited(old_content);
    std::string other_base = old_content;  // same size, so that every match of the patch still reaches inside
    other_base[100] ^= 1;
    other_base[150000] ^= 1;
    const std::string patch = zstd_patch(old_content, new_content);
    const std::string checked = zstd_patch(old_content, new_content, true);
    ASSERT_LT(patch.size(), new_content.size() / 10) << "the patch refers to the old file";
    const std::int64_t size = size_of(new_content);
    struct Case {
        const char *name;
        std::string base, patch;
        File entry;
        SinkEvent event;
        std::size_t piece = 0;         // fed in pieces of this many bytes; 0: at once
        std::optional<std::string> made = std::nullopt;  // what a verified patch makes, when not the new content
    } cases[] = {
        {"applies", old_content, patch, entry_for(new_content, size), SinkEvent::Verified},
        {"applies, with a checksum in the frame", old_content, checked, entry_for(new_content, size),
         SinkEvent::Verified},
        {"applies, fed byte by byte", old_content, patch, entry_for(new_content, size), SinkEvent::Verified, 1},
        {"applies, in pieces of 777 bytes", old_content, checked, entry_for(new_content, size), SinkEvent::Verified,
         777},
        {"another base", other_base, patch, entry_for(new_content, size), SinkEvent::Mismatched},
        {"another base, with a checksum in the frame", other_base, checked, entry_for(new_content, size),
         SinkEvent::Mismatched},
        {"listed digest of another file", old_content, patch, entry_for(new_content + "x", size),
         SinkEvent::Mismatched},
        {"result beyond the listed size", old_content, patch, entry_for(new_content, size - 1), SinkEvent::BeyondSize},
        {"result short of the listed size", old_content, patch, entry_for(new_content, size + 1), SinkEvent::Damaged},
        {"listed as empty", old_content, patch, entry_for("", 0), SinkEvent::BeyondSize},
        {"an empty result", old_content, zstd_patch(old_content, ""), entry_for("", 0), SinkEvent::Verified, 0, ""},
        {"from an empty file", "", zstd_patch("", new_content), entry_for(new_content, size), SinkEvent::Verified},
        {"damaged", old_content, with_reserved_block(patch), entry_for(new_content, size), SinkEvent::Damaged},
        {"cut short", old_content, patch.substr(0, patch.size() / 2), entry_for(new_content, size),
         SinkEvent::NeedMore},
        {"text in place", old_content, "Missing Game.pak.patch", entry_for(new_content, size), SinkEvent::NotBzip2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = c.made.value_or(new_content);
        // The base is the file the patch replaces, as the run uses it.
        const fs::path target = folder / "Game.pak";
        write_file(target, c.base);
        const int reader = ::open(target.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        int error = 0;
        std::unique_ptr<PatchSink> sink = PatchSink::open(target, c.entry, target, unbounded, error);
        ASSERT_TRUE(sink) << error;
        SinkStep step;
        for (std::size_t at = 0; at < c.patch.size() && step.event == SinkEvent::NeedMore;) {
            const std::size_t n = c.piece ? std::min(c.piece, c.patch.size() - at) : c.patch.size();
            step = sink->feed(c.patch.data() + at, n);
            if (step.event == SinkEvent::NeedMore) {
                EXPECT_EQ(step.consumed, n);
            }
            at += n;
        }
        EXPECT_EQ(step.event, c.event);
        if (c.event == SinkEvent::Verified) {
            EXPECT_EQ(sink->compressed_in(), size_of(c.patch));
            EXPECT_EQ(sink->decoded_out(), size_of(made));
        }
        if (c.event == SinkEvent::Damaged || c.event == SinkEvent::BeyondSize) {
            EXPECT_EQ(step.bz_result, BZ_DATA_ERROR) << "the player reads the message of damaged data";
        }
        if (c.event == SinkEvent::NotBzip2) {
            EXPECT_EQ(step.bz_result, BZ_DATA_ERROR_MAGIC);
            // The patch starts afresh: the repeated answer still applies.
            step = sink->feed(patch.data(), patch.size());
            EXPECT_EQ(step.event, SinkEvent::Verified);
        }
        sink.reset();
        EXPECT_EQ(read_file(target), step.event == SinkEvent::Verified ? made : c.base);
        EXPECT_EQ(read_through(reader), c.base) << "the current file itself is never written";
        EXPECT_EQ(names_in(folder.path()), 1u) << "nothing staged is left";
        ::close(reader);
    }
}

TEST(PatchSink, WhatCannotBeStartedIsRefusedBeforeAByteIsDecoded) {
    TempDir folder;
    std::signal(SIGXFSZ, SIG_IGN);
    write_file(folder / "base", "the current file");
    fs::create_directory(folder / "a folder");
    struct Case {
        const char *name;
        fs::path target, base;
        std::int64_t size;
        int error;
    } cases[] = {
        {"no current file", folder / "new", folder / "missing", 10, ENOENT},
        {"a folder in the target's place", folder / "a folder", folder / "base", 10, EISDIR},
        {"no listed size", folder / "new", folder / "base", -1, EINVAL},
        // Refused as a full disk would refuse it: the blocks are reserved before decoding.
        {"larger than the file system takes", folder / "new", folder / "base", 1 << 20, EFBIG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit tight = saved;
        tight.rlim_cur = 65536;
        setrlimit(RLIMIT_FSIZE, &tight);
        int error = 0;
        std::unique_ptr<PatchSink> sink = PatchSink::open(c.target, entry_for("x", c.size), c.base, unbounded, error);
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(sink);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(names_in(folder.path()), 2u) << "nothing is left behind";
        EXPECT_EQ(read_file(folder / "base"), "the current file");
    }
}

// The window of a patch spans the whole file. It lives in the mapped files, so
// the launcher's own memory stays small however big the file is.
TEST(PatchSink, ABigFileIsPatchedWithoutHoldingItInMemory) {
    TempDir folder;
    constexpr std::size_t mib = 1 << 20, chunks = 64;
    protocol::Md5Hasher new_md5;
    {
        std::ofstream old_file(folder / "Game.pak", std::ios::binary), new_file(folder / "new", std::ios::binary);
        auto add_new = [&](const std::string &bytes) {
            new_file << bytes;
            new_md5.update(bytes.data(), bytes.size());
        };
        for (std::uint32_t i = 0; i < chunks; ++i) {
            const std::string chunk = random_bytes(mib, 100 + i);
            old_file << chunk;
            // Chunks changed near the start and near the end, where only a whole-file window reaches.
            add_new(i == 3 || i == chunks - 2 ? random_bytes(mib / 2, 500 + i) + chunk.substr(mib / 2) : chunk);
        }
    }
    const ProcessResult made = run_process(
        {"zstd", "-q", "--patch-from=Game.pak", "new", "-o", "patch"}, folder.path(), {}, std::chrono::seconds(120));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_LT(fs::file_size(folder / "patch"), 4 * mib) << "the patch refers to the old file";
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(folder / "new"));
    File entry(false, false, u"Game.pak", protocol::to_hex(new_md5.finish()).c_str(), size, 0);

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' shadow memory follows every byte touched, mapped or not.
    const bool counts_anonymous_memory = false;
#else
    const bool counts_anonymous_memory = true;
#endif
    auto anonymous_kib = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
        return -1L;
    };
    const long before = anonymous_kib();
    ASSERT_GT(before, 0);
    long most = before;
    int error = 0;
    std::unique_ptr<PatchSink> sink = PatchSink::open(folder / "Game.pak", entry, folder / "Game.pak", std::filesystem::file_size(folder / "patch"), error);
    ASSERT_TRUE(sink) << error;
    std::ifstream patch(folder / "patch", std::ios::binary);
    std::string piece(65536, '\0');
    SinkStep step;
    while (step.event == SinkEvent::NeedMore) {
        patch.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(patch.gcount());
        if (got == 0) break;
        step = sink->feed(piece.data(), got);
        most = std::max(most, anonymous_kib());
    }
    EXPECT_EQ(step.event, SinkEvent::Verified);
    EXPECT_EQ(sink->decoded_out(), size);
    if (counts_anonymous_memory) {
        EXPECT_LT(most - before, 8 * 1024) << "KiB of anonymous memory taken while the 64 MiB file was made";
    }
    sink.reset();
    EXPECT_EQ(read_file(folder / "Game.pak"), read_file(folder / "new"));
}
