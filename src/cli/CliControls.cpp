/*
 * Adapts the downloader's label and bar controls to a terminal. Each CliLabel role forwards its
 * caption, visibility and tag changes to one shared CliTerminal. CliTerminal keeps a TransferTally
 * and writes status lines and a live line rewritten in place on stdout. A mutex serialises all of
 * CliTerminal's members except visible. dirty_ records that a live line is on screen, so the next
 * status line or finish erases it first.
 */
#include "CliControls.h"

#include "Printable.h"

#include <unistd.h>

#include <cstdio>

// live_ holds only when stdout is a terminal; the tally's clock starts here.
CliTerminal::CliTerminal() : live_(isatty(STDOUT_FILENO) == 1), tally_(TransferTally::Clock::now()) {}

void CliTerminal::clear_locked() {
    // The carriage return and erase-line sequence are written only when a live line stands.
    if (dirty_) std::fputs("\r\033[K", stdout);
    dirty_ = false;
    std::fflush(stdout);
}

void CliTerminal::clear_live_line() {
    std::lock_guard lock(mutex_);
    clear_locked();
}

void CliTerminal::status_line(const std::u16string &text) {
    std::lock_guard lock(mutex_);
    tally_.status_text(text);
    clear_locked();
    std::printf("%s\n", printable(text).c_str());
    std::fflush(stdout);
}

void CliTerminal::status_index(int index) {
    std::lock_guard lock(mutex_);
    tally_.status_index(index);
}

void CliTerminal::total_position(std::int64_t position, std::int64_t max) {
    std::lock_guard lock(mutex_);
    tally_.total_position(position, max, TransferTally::Clock::now());
}

void CliTerminal::progress(const std::u16string &amount, const std::u16string &speed) {
    std::lock_guard lock(mutex_);
    // Nothing is drawn off a terminal, while the amount label is hidden, or when both texts are
    // empty.
    if (!live_ || !shown_ || (amount.empty() && speed.empty())) return;
    std::printf("\r\033[K  %s  %s%s", printable(amount).c_str(), printable(speed).c_str(), tally_.time_left().c_str());
    std::fflush(stdout);
    dirty_ = true;
}

void CliTerminal::visible(bool shown) { shown_ = shown; }

void CliTerminal::finish() {
    std::lock_guard lock(mutex_);
    clear_locked();
    // Like the live line, the summary is for a person watching: scripts read
    // the status lines, which end with the engine's own last one.
    if (live_)
        if (auto summary = tally_.summary(TransferTally::Clock::now())) std::printf("%s\n", summary->c_str());
    std::fflush(stdout);
}

void CliLabel::SetCaption(const std::u16string &text) {
    bool changed = text != caption_;
    caption_ = text;
    switch (role_) {
    case Role::Status:
        // Status prints only on a change to non-empty text, so a repeated status stays silent.
        if (changed && !text.empty()) terminal_.status_line(text);
        break;
    case Role::Amount:
        // The amount label triggers the live line and takes the speed text from its partner.
        terminal_.progress(caption_, partner_ ? partner_->Caption() : u"");
        break;
    case Role::Speed:
        break;  // shown with the next amount
    }
}

void CliLabel::SetVisible(bool visible) {
    if (role_ == Role::Amount) terminal_.visible(visible);
}

void CliLabel::SetTag(int tag) {
    tag_ = tag;
    if (role_ == Role::Status) terminal_.status_index(tag);
}

void CliTotalBar::SetPosition(std::int64_t position) {
    ValueProgressBar::SetPosition(position);
    terminal_.total_position(position, Max());
}
