#pragma once
// The run's pending window changes and the texts that describe amounts and speeds.
#include <cstdint>
#include <string>

struct UiUpdate {
    std::int64_t file_position = 0, file_max = 0, total_position = 0, total_max = 0;
    std::u16string status_text, download_text, speed_text;
    bool file_position_changed = false, total_position_changed = false, file_max_changed = false,
         total_max_changed = false, status_text_changed = false, download_text_changed = false,
         speed_text_changed = false;

    UiUpdate &set_file_position(std::int64_t v);
    UiUpdate &set_file_max(std::int64_t v);
    UiUpdate &set_total_position(std::int64_t v);
    UiUpdate &set_total_max(std::int64_t v);
    UiUpdate &set_status_text(std::u16string v);
    UiUpdate &set_download_text(std::u16string v);
    UiUpdate &set_speed_text(std::u16string v);
    // Takes over what `other` changed (newer than what this holds) and leaves it unchanged-marked.
    UiUpdate &take_changes(UiUpdate &other);
    // Forgets the pending status text and file bar: what names and measures one file.
    UiUpdate &drop_file_changes();
};

// "1.0 MB of 2.3 MB" while the list arrives.
std::u16string list_amount_text(std::int64_t received, std::int64_t announced);
// "123 MB of 1.5 GB (8%)" while files arrive.
std::u16string transfer_amount_text(std::int64_t received, std::int64_t total);
// "999 B/s", "1 KB/s", "2.5 MB/s".
std::u16string speed_text(double bytes_per_second);

// A number in decimal, as the captions of system errors show it.
std::u16string number_text(long long value);
