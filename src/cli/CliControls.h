#pragma once
// The window's controls as a terminal shows them: status changes as lines, the
// amount and speed as one live line when stdout is a terminal.
#include "DownloaderThread/Controls.h"

#include <cstdint>
#include <string>

class CliTerminal {
public:
    CliTerminal();
    void status_line(const std::u16string &text);
    void progress(const std::u16string &amount, const std::u16string &speed);
    void visible(bool shown);
    void finish();

private:
    bool live_;
    bool shown_ = false;
    bool dirty_ = false;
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
    void SetTag(int tag) override { tag_ = tag; }

private:
    CliTerminal &terminal_;
    Role role_;
    CliLabel *partner_;  // the amount label shows the speed label's text beside its own
    std::u16string caption_;
    int tag_ = 1;
};
