#pragma once
// The update list read as its bytes arrive: an event parser hands each child of
// the root to the caller while the rest is still on the wire. Nothing keeps the
// text or a tree of it, so the list costs only what the caller keeps of each
// entry.
//
//   ListParser parser(on_root, on_entry);
//   parser.feed(bytes) ... parser.feed(bytes);   // pieces of any size, in order
//   parser.finish();                             // the text ended
//   parser.error()                               // empty: well-formed
//
// The callbacks run inside feed() and finish(); the element they are given,
// and every text it points to, lives only for the call. An exception a callback
// throws stops the parse and leaves feed() or finish() once the parser is back
// in a consistent state.
#include "Protocol/UpdateList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace protocol {

class ListParser {
public:
    using OnRoot = std::function<void(const ListElement &root)>;
    // `index`: the element's place among the root's element children, from 0.
    using OnEntry = std::function<void(const ListElement &element, std::size_t index)>;

    ListParser(OnRoot on_root, OnEntry on_entry);
    ~ListParser();
    ListParser(const ListParser &) = delete;
    ListParser &operator=(const ListParser &) = delete;

    // Bytes after the text has been found malformed are ignored.
    void feed(std::string_view bytes);
    void finish();

    // Empty while the text is well-formed so far (after finish(): it is a
    // document). Else what is wrong, in the words the list's faults have always
    // been reported with ("Start-end tags mismatch", "No document element found"...).
    const std::string &error() const;
    // An element named "timestamp" anywhere, the root included.
    bool has_timestamp_element() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace protocol
