#pragma once
// The update list read as it arrives: each entry goes into the work list while
// the rest is still on the wire, and what the reading has to say is kept until
// the list has ended. Only then is the player told anything, in the order a
// reading of the whole text gives (a malformed text first, then a <timestamp>
// element, then the paths, then the entries), and only then does the caller
// get the entries: a signed list is checked between the two.
//
//   ListReader reader(reading);
//   reader.feed(bytes) ...            // as the answer arrives
//   reader.finish(files, self, ...)   // false once `tell` has been given why
#include "RunContext.h"

#include "Protocol/ListParser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ListReader {
public:
    explicit ListReader(const ListReading &reading = {});
    ListReader(const ListReader &) = delete;
    ListReader &operator=(const ListReader &) = delete;

    void feed(std::string_view bytes) { parser_.feed(bytes); }
    // The list has ended: the entries go into `files` (replacing what it held;
    // ordered by path, the first of paths that differ only in letter case kept)
    // and the self entry into `self_entry`. Bad data raises EngineError, with
    // `files` holding the entries before the bad one.
    bool finish(std::vector<File> &files, File &self_entry, ListFacts *facts, const Tell &tell);

private:
    void on_entry(const protocol::ListElement &element, std::size_t index);
    // The path the entry names for this kind of launcher; nullopt for a self
    // element that names none for it.
    std::optional<std::string_view> path_of(const protocol::ListElement &element, std::size_t index) const;
    // Checks the entry's path as the engine will use it; nullopt once the list is refused.
    std::optional<std::u16string> checked_path(std::string_view utf8);
    void read_sha256(File &file, const char *text);
    void read_self(const protocol::ListElement &element, std::u16string path);

    ListReading reading_;
    ListFacts facts_;
    std::vector<File> entries_;
    File self_;
    bool has_self_ = false;
    // Said while reading, told at the end if nothing comes before it.
    std::vector<Notice> path_notes_;  // too long paths, then at most one refused path
    bool path_refused_ = false;
    std::optional<Notice> digest_missing_;
    std::optional<EngineError> self_error_;  // then no entry is read
    std::optional<EngineError> stopped_;     // entries after it are not read
    protocol::ListParser parser_;
};

}  // namespace engine
