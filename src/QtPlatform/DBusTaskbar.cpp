#include "DBusTaskbar.h"

#include <QDBusMessage>

std::unique_ptr<TDBusTaskbar> TDBusTaskbar::create(const QString &app_uri) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::unique_ptr<TDBusTaskbar>(new TDBusTaskbar(bus, app_uri));
}

TDBusTaskbar::TDBusTaskbar(QDBusConnection bus, QString app_uri) : bus_(std::move(bus)), app_uri_(std::move(app_uri)) {}

void TDBusTaskbar::update(const QVariantMap &properties) {
    QDBusMessage signal = QDBusMessage::createSignal(object_path, interface, "Update");
    signal << app_uri_ << properties;
    bus_.send(signal);
}

void TDBusTaskbar::SetProgressValue(std::uint64_t completed, std::uint64_t total) {
    // Like the Windows taskbar, a value shows the progress even from the "no
    // progress" state; the signal carries a fraction instead of two numbers.
    double fraction = total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
    if (fraction > 1.0) fraction = 1.0;
    update({{"progress", fraction}, {"progress-visible", true}});
}

void TDBusTaskbar::SetProgressState(TaskbarState state) {
    update({{"progress-visible", state == TaskbarState::Normal}});
}
