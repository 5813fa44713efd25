#pragma once
// The answer to a batch request: the objects named in it back to back, in the
// order of the names. The first name that the tree has no object for is answered
// by "Missing <name>", and the answer ends there: the launcher asks again from
// that name, and everything after it would be read as more of the text.
// A batch that welcomes extra codecs gets, for each name, the file's object in
// the first of them (in the table's order) that the tree has, and its bzip2
// object otherwise.
// Produced block by block, so objects of any size pass through one buffer.
#include "TreePath.h"

#include "Protocol/Codec.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace packsmith {

class BatchAnswer {
public:
    // `tree` must be canonical.
    BatchAnswer(std::filesystem::path tree, std::vector<std::string> names, protocol::CodecSet welcomed = {});
    ~BatchAnswer();
    BatchAnswer(const BatchAnswer &) = delete;
    BatchAnswer &operator=(const BatchAnswer &) = delete;

    // The next bytes of the answer, valid until the next call; empty at the end.
    // A "Missing" text comes whole in one block. Throws std::runtime_error when an
    // object cannot be read to its end: the answer must then be cut off, since
    // what follows would look like more of it.
    std::string_view next_block();

private:
    void close_object();
    std::optional<std::filesystem::path> find_object(const std::string &name);

    TreeLookup lookup_;
    const std::vector<std::string> names_;
    const protocol::CodecSet welcomed_;
    std::size_t next_name_ = 0;
    int object_ = -1;
    std::string buffer_;
};

}  // namespace packsmith
