/*
 * Keeps the process-wide handlers for message boxes and yes-or-no questions behind one mutex, with
 * defaults that write to stderr and answer yes. message_box and ask copy the current handler under
 * the lock and call it after releasing it, so a handler that waits for the user, or one that
 * installs another handler, does not run while the lock is held. The recording classes install a
 * handler for their lifetime and put the previous one back when destroyed, so they nest when
 * destroyed in reverse order.
 */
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
    // A function-local static, so the default is in place before any caller uses it, whatever the
    // order of static initialization.
    static MessageBoxHandler handler = write_to_stderr;
    return handler;
}

bool answer_yes(const std::u16string &, const std::u16string &) { return true; }

QuestionHandler &current_question_handler() {
    static QuestionHandler handler = answer_yes;
    return handler;
}
}  // namespace

bool ask(const std::u16string &text, const std::u16string &caption) {
    QuestionHandler handler;
    {
        std::lock_guard lock(handler_mutex);
        handler = current_question_handler();
    }
    return handler(text, caption);
}

QuestionHandler set_question_handler(QuestionHandler handler) {
    std::lock_guard lock(handler_mutex);
    QuestionHandler previous = std::move(current_question_handler());
    // An empty handler restores the default instead of leaving nothing to call.
    current_question_handler() = handler ? std::move(handler) : QuestionHandler(answer_yes);
    return previous;
}

RecordingQuestions::RecordingQuestions(bool answer) {
    // Questions are recorded under the object's own mutex, since they may be asked from several
    // threads.
    previous_ = set_question_handler([this, answer](const std::u16string &text, const std::u16string &) {
        std::lock_guard lock(mutex_);
        asked_.push_back(text);
        return answer;
    });
}

RecordingQuestions::~RecordingQuestions() { set_question_handler(std::move(previous_)); }

std::vector<std::u16string> RecordingQuestions::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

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
