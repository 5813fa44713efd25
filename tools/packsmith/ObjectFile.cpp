/*
 * Reads a source file once, in 64 KB blocks, and feeds each block to MD5, SHA-256 and every
 * requested encoder. write_objects opens an output with an encoder for each codec that has a
 * target path, streams the file through them, finishes every encoder, and only then commits the
 * files. digest_file is the same pass with no targets, so it only hashes.
 */
#include "ObjectFile.h"

#include "PosixFile.h"
#include "ObjectEncoders.h"

#include "Protocol/Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <vector>

namespace packsmith {

namespace {

constexpr std::size_t block_size = 64 * 1024;

// Calls `consume` with each block of the file, and digests the file on the way.
FileDigest read_in_blocks(const FileDescriptor &in, const std::function<void(const char *, std::size_t)> &consume,
                          const BytesRead &on_read) {
    protocol::Md5Hasher md5;
    protocol::Sha256Hasher sha256;
    FileDigest digest;
    std::vector<char> block(block_size);
    for (;;) {
        ssize_t got = ::read(in.get(), block.data(), block.size());
        // A read interrupted by a signal is retried instead of being treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw file_error(in.path(), "cannot read");
        if (got == 0) break;
        md5.update(block.data(), static_cast<std::size_t>(got));
        sha256.update(block.data(), static_cast<std::size_t>(got));
        consume(block.data(), static_cast<std::size_t>(got));
        // The size counts the bytes actually read, not the size the file reported when it was
        // opened.
        digest.size += static_cast<std::uint64_t>(got);
        if (on_read) on_read(static_cast<std::size_t>(got));
    }
    digest.md5 = protocol::to_hex(md5.finish());
    digest.sha256 = protocol::to_hex(sha256.finish());
    return digest;
}

}  // namespace

FileDigest digest_file(const std::filesystem::path &source, const BytesRead &on_read) {
    return write_objects(source, {}, on_read).digest;
}

WrittenObjects write_objects(const std::filesystem::path &source, const ObjectTargets &targets,
                             const BytesRead &on_read) {
    const FileDescriptor in(source, O_RDONLY);
    // An object's temporary file with the encoder that fills it.
    struct Output {
        Output(protocol::Codec codec_, const std::filesystem::path &target, std::uint64_t content_size)
            : codec(codec_), file(target), encoder(make_encoder(codec_, file, content_size)) {}
        protocol::Codec codec;
        OutputFile file;
        std::unique_ptr<ObjectEncoder> encoder;
    };
    std::vector<std::unique_ptr<Output>> outputs;
    for (const protocol::CodecRow &row : protocol::codec_table) {
        // Outputs follow the order of codec_table, and codecs with an empty target are skipped.
        const std::filesystem::path &target = targets[row.codec];
        if (target.empty()) continue;
        // The throwing overload does nothing for an existing folder and throws if the folder
        // cannot be made.
        std::filesystem::create_directories(target.parent_path());
        outputs.push_back(std::make_unique<Output>(row.codec, target, in.size()));
    }
    WrittenObjects written;
    written.digest = read_in_blocks(
        in,
        [&](const char *data, std::size_t size) {
            for (const auto &output : outputs) output->encoder->write(data, size);
        },
        on_read);
    // Every encoder finishes before any file is committed, so an exception while finishing one
    // leaves no object renamed into place.
    for (const auto &output : outputs) written.sizes.set(output->codec, output->encoder->finish());
    for (const auto &output : outputs) output->file.commit();
    return written;
}

}  // namespace packsmith
