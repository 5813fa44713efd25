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

class CliProgressBar : public IProgressBar {
public:
    void SetPosition(std::int64_t position) override { position_ = position; }
    void SetMax(std::int64_t max) override { max_ = max; }
    std::int64_t Position() const override { return position_; }
    std::int64_t Max() const override { return max_; }

private:
    std::int64_t position_ = 0, max_ = 100;
};

class CliButton : public IButton {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};
