#include "RunContext.h"

#include "Platform/Clock.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <cstdio>

UiUpdate &UiUpdate::set_file_position(std::int64_t v) { file_position = v; file_position_changed = true; return *this; }
UiUpdate &UiUpdate::set_file_max(std::int64_t v) { file_max = v; file_max_changed = true; return *this; }
UiUpdate &UiUpdate::set_total_position(std::int64_t v) { total_position = v; total_position_changed = true; return *this; }
UiUpdate &UiUpdate::set_total_max(std::int64_t v) { total_max = v; total_max_changed = true; return *this; }
UiUpdate &UiUpdate::set_status_text(std::u16string v) { status_text = std::move(v); status_text_changed = true; return *this; }
UiUpdate &UiUpdate::set_download_text(std::u16string v) { download_text = std::move(v); download_text_changed = true; return *this; }
UiUpdate &UiUpdate::set_speed_text(std::u16string v) { speed_text = std::move(v); speed_text_changed = true; return *this; }

UiUpdate &UiUpdate::take_changes(UiUpdate &other) {
    if (other.file_position_changed) set_file_position(other.file_position);
    if (other.file_max_changed) set_file_max(other.file_max);
    if (other.total_position_changed) set_total_position(other.total_position);
    if (other.total_max_changed) set_total_max(other.total_max);
    if (other.status_text_changed) set_status_text(std::move(other.status_text));
    if (other.download_text_changed) set_download_text(std::move(other.download_text));
    if (other.speed_text_changed) set_speed_text(std::move(other.speed_text));
    other = UiUpdate{};
    return *this;
}

UiUpdate &UiUpdate::drop_file_changes() {
    status_text_changed = file_max_changed = file_position_changed = false;
    return *this;
}

namespace {
template <typename... Args> std::string format(const char *fmt, Args... args) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}
std::u16string widen(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }
}  // namespace

std::u16string list_amount_text(std::int64_t received, std::int64_t announced) {
    return widen(format("%.1lf MB of %.1f MB", received * 1e-6, announced * 1e-6));
}

std::u16string transfer_amount_text(std::int64_t received, std::int64_t total) {
    std::string text = received <= 1000000000 ? format("%.0lf MB of ", received * 1e-6)
                                              : format("%.1lf GB of ", received * 1e-9);
    text += total <= 1000000000 ? format("%.0lf MB", total * 1e-6) : format("%.1lf GB", total * 1e-9);
    // A self entry without a size has total -1: the text is still shown.
    std::int64_t percent = total != 0 ? (received * 100) / total : 0;
    text += format(" (%u%%)", static_cast<unsigned>(static_cast<std::uint32_t>(percent)));
    return widen(text);
}

std::u16string speed_text(double v) {
    if (v < 1000) return widen(format("%.0f B/s", v));
    if (v < 1000000) return widen(format("%.0f KB/s", v * 0.001));
    return widen(format("%.1f MB/s", v * 1e-6));
}

// --- operations carried onto the user-interface thread ---

RunContext::RunContext(const DownloadSettings &settings_, ITaskbar **taskbar_, double *stored_timestamp_)
    : settings(settings_), taskbar(taskbar_), stored_timestamp(stored_timestamp_),
      tick_frequency(platform::tick_frequency()) {}

void RunContext::apply_ui(UiUpdate &changes) {
    auto held = hold_reporting();
    ui.take_changes(changes);
    apply_ui();
}

void RunContext::apply_ui() {
    auto held = hold_reporting();
    platform::TThread::Synchronize([this] {
        if (ui.file_position_changed && settings.file_bar) settings.file_bar->SetPosition(ui.file_position);
        if (ui.file_max_changed && settings.file_bar) settings.file_bar->SetMax(ui.file_max);
        if (ui.total_position_changed && settings.total_bar) {
            settings.total_bar->SetPosition(ui.total_position);
            // The taskbar gets the bar as it is now, before a new maximum of this same call.
            if (taskbar && *taskbar)
                (*taskbar)->SetProgressValue(static_cast<std::uint64_t>(settings.total_bar->Position()),
                                             static_cast<std::uint64_t>(settings.total_bar->Max()));
        }
        if (ui.total_max_changed && settings.total_bar) settings.total_bar->SetMax(ui.total_max);
        if (ui.status_text_changed && settings.status_label) settings.status_label->SetCaption(ui.status_text);
        if (ui.download_text_changed && settings.download_label) settings.download_label->SetCaption(ui.download_text);
        if (ui.speed_text_changed && settings.speed_label) settings.speed_label->SetCaption(ui.speed_text);
        ui.file_position_changed = ui.file_max_changed = ui.total_position_changed = ui.total_max_changed = false;
        ui.status_text_changed = ui.download_text_changed = ui.speed_text_changed = false;
    });
}

void RunContext::apply_controls() {
    auto held = hold_reporting();
    platform::TThread::Synchronize([this] {
        if (settings.start_button) settings.start_button->SetEnabled(controls_enabled);
        if (settings.check_button) settings.check_button->SetEnabled(controls_enabled);
    });
}

void RunContext::set_status_index(int index) {
    auto held = hold_reporting();
    platform::TThread::Synchronize([this, index] {
        if (settings.status_label) settings.status_label->SetTag(index);
    });
}

void RunContext::show_transfer_labels(bool visible) {
    auto held = hold_reporting();
    platform::TThread::Synchronize([this, visible] {
        if (settings.download_label) settings.download_label->SetVisible(visible);
        if (settings.speed_label) settings.speed_label->SetVisible(visible);
    });
}

void RunContext::set_taskbar_state(TaskbarState state) {
    auto held = hold_reporting();
    platform::TThread::Synchronize([this, state] {
        if (taskbar && *taskbar) (*taskbar)->SetProgressState(state);
    });
}

void RunContext::message_box(const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
    auto held = hold_reporting();
    last_text_ = text;
    last_caption_ = caption;
    platform::message_box(text, caption, icon);
}

const std::u16string &RunContext::message(std::size_t i) const {
    static const std::u16string none;
    return settings.strings && i < settings.strings->size() ? (*settings.strings)[i] : none;
}

std::u16string number_text(long long value) { return widen(std::to_string(value)); }
