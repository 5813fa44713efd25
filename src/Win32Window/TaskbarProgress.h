#pragma once
// The launcher's taskbar button shows the update's progress (ITaskbarList3).
// Every call is also recorded ("taskbar state normal", "taskbar value 5 100";
// see WindowRecord.h): Wine's taskbar shows none of it.
#include <cstdint>
#include <memory>

struct HWND__;

namespace win32 {

class TaskbarProgress {
public:
    explicit TaskbarProgress(HWND__ *window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

    // Normal progress while files arrive; none otherwise.
    void set_progress_shown(bool shown);
    void set_value(std::uint64_t done, std::uint64_t total);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace win32
