#pragma once
// The window's controls as a terminal shows them: status changes as lines, the
// amount, speed and time left as one live line when stdout is a terminal, and
// what the run fetched once it is over.
#include "TransferTally.h"

#include "DownloaderThread/Controls.h"

#include <cstdint>
#include <mutex>
#include <string>

class CliTerminal {
public:
    CliTerminal();
    void status_line(const std::u16string &text);
    void status_index(int index);
    void total_position(std::int64_t position, std::int64_t max);
    void progress(const std::u16string &amount, const std::u16string &speed);
    void visible(bool shown);
    // Before a line goes to stderr: the live line is drawn again with the next report.
    void clear_live_line();
    // Clears the live line and prints the summary of a run that fetched files.
    void finish();

private:
    void clear_locked();

    std::mutex mutex_;  // boxes come from the run's workers
    bool live_;
    bool shown_ = false;
    bool dirty_ = false;
    TransferTally tally_;
};

class CliLabel : public ILabel {
public:
    enum class Role { Status, Amount, Speed };
    CliLabel(CliTerminal &terminal, Role role, CliLabel *partner = nullptr)
        : terminal_(terminal), role_(role), partner_(partner) {}
    void SetCaption(const std::u16string &text) override;
    std::u16string Caption() const override { return caption_; }
    void SetVisible(bool visible) override;
    int Tag() const override { return tag_; }
    void SetTag(int tag) override;

private:
    CliTerminal &terminal_;
    Role role_;
    CliLabel *partner_;  // the amount label shows the speed label's text beside its own
    std::u16string caption_;
    int tag_ = 1;
};

// The total bar: its position is the bytes fetched so far in a file phase.
class CliTotalBar : public ValueProgressBar {
public:
    explicit CliTotalBar(CliTerminal &terminal) : terminal_(terminal) {}
    void SetPosition(std::int64_t position) override;

private:
    CliTerminal &terminal_;
};
