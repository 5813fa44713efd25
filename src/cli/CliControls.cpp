#include "CliControls.h"

#include "Platform/Utf.h"

#include <unistd.h>

#include <cstdio>

CliTerminal::CliTerminal() : live_(isatty(STDOUT_FILENO) == 1) {}

void CliTerminal::status_line(const std::u16string &text) {
    if (dirty_) std::fputs("\r\033[K", stdout);
    dirty_ = false;
    std::printf("%s\n", platform::to_utf8(text).c_str());
    std::fflush(stdout);
}

void CliTerminal::progress(const std::u16string &amount, const std::u16string &speed) {
    if (!live_ || !shown_ || (amount.empty() && speed.empty())) return;
    std::printf("\r\033[K  %s  %s", platform::to_utf8(amount).c_str(), platform::to_utf8(speed).c_str());
    std::fflush(stdout);
    dirty_ = true;
}

void CliTerminal::visible(bool shown) { shown_ = shown; }

void CliTerminal::finish() {
    if (dirty_) std::fputs("\r\033[K", stdout);
    dirty_ = false;
    std::fflush(stdout);
}

void CliLabel::SetCaption(const std::u16string &text) {
    bool changed = text != caption_;
    caption_ = text;
    switch (role_) {
    case Role::Status:
        if (changed && !text.empty()) terminal_.status_line(text);
        break;
    case Role::Amount:
        terminal_.progress(caption_, partner_ ? partner_->Caption() : u"");
        break;
    case Role::Speed:
        break;  // shown with the next amount
    }
}

void CliLabel::SetVisible(bool visible) {
    if (role_ == Role::Amount) terminal_.visible(visible);
}
