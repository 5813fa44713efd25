#include "MessageBox.h"

#include "Utf.h"

#include <cstdio>

namespace platform {

namespace {
std::mutex handler_mutex;

void write_to_stderr(const std::u16string &text, const std::u16string &caption, MsgIcon) {
    std::string line = to_utf8(caption) + ": " + to_utf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

MessageBoxHandler &current_handler() {
    static MessageBoxHandler handler = write_to_stderr;
    return handler;
}
}  // namespace

void message_box(const std::u16string &text, const std::u16string &caption, MsgIcon icon) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handler_mutex);
        handler = current_handler();
    }
    handler(text, caption, icon);
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
    std::lock_guard lock(handler_mutex);
    MessageBoxHandler previous = std::move(current_handler());
    current_handler() = handler ? std::move(handler) : MessageBoxHandler(write_to_stderr);
    return previous;
}

RecordingMessageBoxes::RecordingMessageBoxes() {
    previous_ = set_message_box_handler([this](const std::u16string &text, const std::u16string &caption, MsgIcon icon) {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon});
    });
}

RecordingMessageBoxes::~RecordingMessageBoxes() { set_message_box_handler(std::move(previous_)); }

std::vector<RecordedBox> RecordingMessageBoxes::boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

void RecordingMessageBoxes::clear() {
    std::lock_guard lock(mutex_);
    boxes_.clear();
}

}  // namespace platform
