#pragma once
// What a front end reads of a run when it wants to draw: the run's state as
// values, copied out under the run's lock. Every count of one stage is in one
// unit, so bars, amounts, percentages and the time left agree and end together.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class Phase {
    Starting,    // not yet at the list
    Waiting,     // another launcher is updating the folder; this one waits for it
    List,        // the update list arrives
    SelfUpdate,  // the new launcher arrives
    Check,       // the local files are judged
    Download,    // the files that need it arrive
    Finished,    // the run is over (its result says how)
};

// The status line: message `index` of the interface language, or with a negative
// index message -index followed by `argument` (a path). `shown` false: the line is
// empty while the index stays (a language switch rebuilds nothing).
struct StatusLine {
    int index = 0;
    std::u16string argument;
    bool shown = false;
    bool operator==(const StatusLine &) const = default;
};

// `done` of `total`, in the unit of the stage: bytes of the list as sent, entries
// judged, or bytes written into the client folder against the listed sizes.
struct Amount {
    std::int64_t done = 0, total = 0;
    bool operator==(const Amount &) const = default;
};

// One transfer in flight: the entry it writes, and its bytes written of its size.
struct TransferRow {
    std::u16string path;
    std::int64_t done = 0, expected = 0;
};

struct Snapshot {
    std::uint64_t version = 0;  // grows with every change
    Phase phase = Phase::Starting;
    StatusLine status;
    std::uint64_t status_changes = 0;  // how many status lines the run has had
    bool amounts_shown = false;        // the amount and speed lines are on show
    Amount total;                      // the stage as a whole (the total bar)
    Amount file;                       // the file on show (the file bar), or the list
    std::vector<TransferRow> transfers;
    Amount files;  // entries put in place, of the entries to fetch
    // Bytes the download phase wrote, of its total; kept once the run is over.
    Amount fetched;
    // Bytes per second as they came over the wire (compressed), sampled at most
    // once a second; none while no sample is due.
    std::optional<double> wire_rate;
    // Seconds until the stage's total is written, at the rate of the last seconds.
    std::optional<double> seconds_left;
    bool taskbar_progress = false;  // the taskbar button shows the total
    bool controls_enabled = false;  // Start and Full check
};

}  // namespace engine
