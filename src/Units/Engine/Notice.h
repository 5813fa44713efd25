#pragma once
// What a run has to tell the player, as a value: the front end shows it (a box,
// a line on stderr) in the interface language. The fixed words and caption come
// first; the cause follows in words, never as a bare number.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class NoticeIcon { None, Error, Warning };

// Why something failed. Every field is optional; the words are made from all of them.
struct Cause {
    std::u16string path;          // the file or folder concerned
    int system_error = 0;         // errno (or the system's code) of a failed call
    std::u16string system_words;  // the system's words for it
    long http_status = 0;         // the server's status, 400 and above
    std::string address;          // the address asked for
    std::u16string server_text;   // an excerpt of what the server sent, printable
    std::u16string words;         // anything else: the network's reason, the codec's
    // When 0 or more, the words are message `message` of the interface
    // language, with `words` as its argument.
    int message = -1;
    bool empty() const {
        return path.empty() && system_error == 0 && http_status == 0 && address.empty() && server_text.empty() &&
               words.empty() && message < 0;
    }
};

// One server of several that a run asked, and why it did not serve.
struct ServerFailure {
    std::string address;  // the server's base address
    Cause cause;
};

struct Notice {
    NoticeIcon icon = NoticeIcon::Error;
    std::u16string caption;
    // The text: message `message` of the interface language when it is 0 or
    // more, then `text`, then message `hint` on a line of its own, then the
    // cause's words on a line of their own, then each failed server on a line
    // of its own.
    int message = -1;
    std::u16string text;
    int hint = -1;
    Cause cause;
    // When every server of several failed: each one and why, in the order asked.
    std::vector<ServerFailure> servers;
};

// Messages of the interface language that notices and causes use.
enum Message : int {
    could_not_update = 3,       // "Could not update files"
    folder_not_updatable = 13,  // "The client folder cannot be updated."
    server_said = 14,           // "The server said: %s"
    data_damaged = 15,          // "The %s data is damaged."
    data_beyond_size = 16,      // "The %s data unpacks to more than the listed size."
    data_after_last = 17,       // "The answer goes on after the last file's data."
    launcher_not_replaced = 18, // "The launcher could not be replaced."
    waiting_for_other_run = 19, // "Waiting for the other launcher in this folder…"
    list_not_downloaded = 20,   // "The list of files could not be downloaded."
    try_again_connection = 21,  // "Check the internet connection, then try again."
    try_again_kept = 22,        // "Try again: the files already downloaded are kept."
    free_space_then_retry = 23, // "Free some disk space, then try again."
};

// The cause of a failed system call on `path`.
Cause system_cause(std::u16string path, int error);

}  // namespace engine
