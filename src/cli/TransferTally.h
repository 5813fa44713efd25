#pragma once
// What launcher-cli adds to the engine's reports: the time left while files
// arrive, and what a run fetched in all. It learns both from what the engine
// shows: "Downloading <path>" lines name the files, the total bar counts bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>

// "999 bytes", "12 KB", "3.4 MB", "340 MB", "1.5 GB".
std::string amount_text(std::int64_t bytes);

class TransferTally {
public:
    using Clock = std::chrono::steady_clock;
    explicit TransferTally(Clock::time_point start) : start_(start) {}

    void status_index(int index);
    void status_text(const std::u16string &text);
    void total_position(std::int64_t position, std::int64_t max, Clock::time_point now);

    // ", 1:22 left" once the rate of the last seconds is known; empty before.
    std::string time_left() const;
    // "Fetched 12 files, 340 MB, in 1:23." after a run that ended up to date
    // with files fetched.
    std::optional<std::string> summary(Clock::time_point now) const;

private:
    struct Sample {
        Clock::time_point when;
        std::int64_t position;
    };
    bool fetching() const { return index_ == fetching_index; }

    static constexpr int fetching_index = -4;  // "Downloading " and a path
    static constexpr int done_index = 6;       // "You may start the game"
    Clock::time_point start_;
    int index_ = 0;
    std::set<std::u16string> files_;
    std::int64_t earlier_phases_ = 0, phase_ = 0, max_ = 0;
    std::deque<Sample> samples_;  // the current phase's last seconds
};
