#pragma once
// The rules from a run's snapshot and notices to what the player reads: the
// status line in the interface language, the amount and speed lines, the text
// of a box. Every front end draws these same texts.
#include "Engine/Notice.h"
#include "Engine/Snapshot.h"
#include "Platform/MessageBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace face {

using Messages = std::vector<std::u16string>;

// The front ends' own messages, beside those the engine names.
enum FrontEndMessage : int {
    time_left = 24,                // "%s left"
    update_running_question = 25,  // "An update is running. Stop it and close?"
    close_tooltip = 26,            // "Close"
    minimize_tooltip = 27,         // "Minimize"
};

// Message i of the language, empty when it has none.
const std::u16string &message(const Messages &strings, int index);
// A template that takes an argument either holds "%s" for it or ends where it goes.
std::u16string compose(const std::u16string &pattern, const std::u16string &argument);
// The status line as the language says it; empty while the line is hidden.
std::u16string status_text(const engine::StatusLine &status, const Messages &strings);

// "1.0 MB of 2.3 MB" while the list arrives.
std::u16string list_amount_text(std::int64_t received, std::int64_t announced);
// "123 MB of 1.5 GB (8%)" while files arrive.
std::u16string transfer_amount_text(std::int64_t received, std::int64_t total);
// "999 B/s", "1 KB/s", "2.5 MB/s".
std::u16string speed_text(double bytes_per_second);
// The amount line of a snapshot (empty where the stage has none).
std::u16string amount_text(const engine::Snapshot &snapshot);
// The speed line of a snapshot with the time left as the language says it:
// "2.5 MB/s, 1:05 left" (empty before the first sample).
std::u16string speed_text(const engine::Snapshot &snapshot, const Messages &strings);

// The cause in words: "Data\\a.pak: Permission denied", "HTTP 404 Not Found
// (http://host/files.xml)", the server's excerpt, the network's reason.
std::u16string cause_text(const engine::Cause &cause, const Messages &strings);
// A box's whole text: the fixed words, then the cause on a line of its own.
std::u16string notice_text(const engine::Notice &notice, const Messages &strings);
// The icon of the box that shows a notice.
platform::MsgIcon box_icon(engine::NoticeIcon icon);
// Shows the notice as a box (the calling thread waits until it is closed).
void show_notice(const engine::Notice &notice, const Messages &strings);

// The reason phrase of an HTTP status ("Not Found"), empty for one unknown.
const char *http_reason(long status);

}  // namespace face
