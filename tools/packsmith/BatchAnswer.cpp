/*
 * Streams the contents of a list of named objects from a tree, block by block, for a batch answer.
 * The constructor keeps the names and the codecs the asker welcomed. Each call to next_block
 * returns the next piece of at most 64 KiB from the open file. When that file ends it opens the
 * next name's file, and once every name is served it returns an empty view. The first name that
 * cannot be found or opened ends the stream with protocol::missing_answer text. Each returned view
 * points into buffer_ and holds only until the next call.
 */
#include "BatchAnswer.h"

#include "Protocol/Batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace packsmith {

namespace {

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

BatchAnswer::BatchAnswer(std::filesystem::path tree, std::vector<std::string> names, protocol::CodecSet welcomed)
    : lookup_(std::move(tree)), names_(std::move(names)), welcomed_(welcomed) {}

BatchAnswer::~BatchAnswer() { close_object(); }

// Setting object_ to -1 after closing lets the destructor and next_block call this again without
// closing the same descriptor twice.
void BatchAnswer::close_object() {
    if (object_ >= 0) ::close(object_);
    object_ = -1;
}

// An extra codec's variant comes first, if it exists and the asker welcomed that codec, tried in
// codec_table order. Otherwise the plain name is used. An invalid name gives nullopt and is
// answered as missing.
std::optional<std::filesystem::path> BatchAnswer::find_object(const std::string &name) {
    if (!protocol::is_object_name(name)) return std::nullopt;
    for (const protocol::CodecRow &row : protocol::codec_table) {
        if (!protocol::is_extra(row.codec) || !welcomed_.has(row.codec)) continue;
        if (auto found = lookup_.find(protocol::object_name(protocol::list_path_of(name), row.codec))) return found;
    }
    return lookup_.find(name);
}

std::string_view BatchAnswer::next_block() {
    for (;;) {
        if (object_ >= 0) {
            buffer_.resize(block_size);
            ssize_t got = ::read(object_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error(std::string("cannot read an object: ") + std::strerror(errno));
            if (got > 0) return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
            close_object();
        }
        // Once every name is served, including after a missing one moved next_name_ to the end,
        // each further call returns an empty view.
        if (next_name_ == names_.size()) return {};
        // Names are looked up only when their turn comes, so an object that a
        // publish replaces meanwhile is sent whole, old or new.
        const std::string &name = names_[next_name_++];
        std::optional<std::filesystem::path> path = find_object(name);
        if (path) object_ = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        // This covers both a name with no file and a file that failed to open. Moving next_name_
        // to the end makes the missing answer the last block sent.
        if (object_ < 0) {
            next_name_ = names_.size();
            buffer_ = protocol::missing_answer(name);
            return buffer_;
        }
    }
}

}  // namespace packsmith
