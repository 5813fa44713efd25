#pragma once
// What the update engine needs of the window: a few small interfaces that each
// front end implements over its own widgets. The engine touches them only on the
// user-interface thread (through the reporting channel).
#include <cstdint>
#include <string>

class ILabel {
public:
    virtual ~ILabel() = default;
    virtual void SetCaption(const std::u16string &text) = 0;
    virtual std::u16string Caption() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int Tag() const = 0;  // the status label keeps the status index here
    virtual void SetTag(int tag) = 0;
};

class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void SetPosition(std::int64_t position) = 0;
    virtual void SetMax(std::int64_t max) = 0;
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Max() const = 0;
};

class IButton {
public:
    virtual ~IButton() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

enum class TaskbarState { NoProgress, Normal };

class ITaskbar {
public:
    virtual ~ITaskbar() = default;
    virtual void SetProgressValue(std::uint64_t completed, std::uint64_t total) = 0;
    virtual void SetProgressState(TaskbarState state) = 0;
};

// Controls that only hold their values, for front ends that show them some other way.
class ValueProgressBar : public IProgressBar {
public:
    void SetPosition(std::int64_t position) override { position_ = position; }
    void SetMax(std::int64_t max) override { max_ = max; }
    std::int64_t Position() const override { return position_; }
    std::int64_t Max() const override { return max_; }

private:
    std::int64_t position_ = 0, max_ = 100;
};

class ValueButton : public IButton {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};
