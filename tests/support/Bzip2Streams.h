#pragma once
// Reading what the update server sends: bzip2 streams, alone or back to back.
#include <cstddef>
#include <string>
#include <string_view>

// The content of data that must be exactly one whole bzip2 stream.
std::string bunzip2(std::string_view data);

// A batch answer taken apart in order: whole streams, and texts in their place.
class BatchAnswerReader {
public:
    explicit BatchAnswerReader(std::string answer) : answer_(std::move(answer)) {}
    // Decompresses the whole stream that comes next; throws if none does.
    std::string next_stream();
    // Takes `text` when it comes next; false (taking nothing) otherwise.
    bool next_text_is(std::string_view text);
    bool at_end() const { return position_ == answer_.size(); }
    // How many bytes of the answer were taken so far.
    std::size_t position() const { return position_; }

private:
    std::string answer_;
    std::size_t position_ = 0;
};
