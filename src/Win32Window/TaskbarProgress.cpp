/*
 * Shows progress on the window's taskbar button through an ITaskbarList3 created for that window,
 * and records every call with record_line. If creating or initialising the list fails, list stays
 * null and the setters only record.
 */
#include "Win32Window/TaskbarProgress.h"

#include "Win32Window/WindowRecord.h"

#include <windows.h>
#include <shobjidl.h>

#include <string>

namespace win32 {

struct TaskbarProgress::Parts {
    HWND window = nullptr;
    ITaskbarList3 *list = nullptr;
};

TaskbarProgress::TaskbarProgress(HWND__ *window) : parts_(std::make_unique<Parts>()) {
    parts_->window = window;
    // The list is kept only when HrInit succeeds too; otherwise it is released here and nulled, so
    // the destructor skips it.
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void **>(&parts_->list))) &&
        FAILED(parts_->list->HrInit())) {
        parts_->list->Release();
        parts_->list = nullptr;
    }
}

TaskbarProgress::~TaskbarProgress() {
    if (parts_->list) parts_->list->Release();
}

void TaskbarProgress::set_progress_shown(bool shown) {
    if (parts_->list) parts_->list->SetProgressState(parts_->window, shown ? TBPF_NORMAL : TBPF_NOPROGRESS);
    record_line(shown ? "taskbar state normal" : "taskbar state none");
}

void TaskbarProgress::set_value(std::uint64_t done, std::uint64_t total) {
    if (parts_->list) parts_->list->SetProgressValue(parts_->window, done, total);
    record_line("taskbar value " + std::to_string(done) + " " + std::to_string(total));
}

}  // namespace win32
