#pragma once
// Modal message boxes without an owner window. The front end installs how they
// are shown; the calling thread waits until the user has closed the box.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Error, Warning, Information };

using MessageBoxHandler = std::function<void(const std::u16string &text, const std::u16string &caption, MsgIcon icon)>;

void message_box(const std::u16string &text, const std::u16string &caption, MsgIcon icon);
// Installs the handler and returns the previous one. The default writes to stderr.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

// A yes-or-no question; true for yes. Without a front end that asks, the
// answer is yes: the player's request stands.
using QuestionHandler = std::function<bool(const std::u16string &text, const std::u16string &caption)>;
bool ask(const std::u16string &text, const std::u16string &caption);
QuestionHandler set_question_handler(QuestionHandler handler);

// Answers every question with `answer` while it lives, and records them.
class RecordingQuestions {
public:
    explicit RecordingQuestions(bool answer);
    ~RecordingQuestions();
    RecordingQuestions(const RecordingQuestions &) = delete;
    RecordingQuestions &operator=(const RecordingQuestions &) = delete;
    std::vector<std::u16string> asked() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::u16string> asked_;
    QuestionHandler previous_;
};

struct RecordedBox {
    std::u16string text;
    std::u16string caption;
    MsgIcon icon;
};

// Records every box shown while it lives (tests assert on text, caption and icon).
class RecordingMessageBoxes {
public:
    RecordingMessageBoxes();
    ~RecordingMessageBoxes();
    RecordingMessageBoxes(const RecordingMessageBoxes &) = delete;
    RecordingMessageBoxes &operator=(const RecordingMessageBoxes &) = delete;
    std::vector<RecordedBox> boxes() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedBox> boxes_;
    MessageBoxHandler previous_;
};

}  // namespace platform
