#pragma once
// Taskbar progress for Linux desktops: the launcher-entry signal on the session
// bus, which docks and panels (Plasma, Dash to Dock, Plank, ...) show on the
// application's button.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

enum class TaskbarState { NoProgress, Normal };

class TDBusTaskbar {
public:
    // The signal's sender object; one path per process is all a listener needs.
    static constexpr const char *object_path = "/com/brindlefen/launcher";
    static constexpr const char *interface = "com.canonical.Unity.LauncherEntry";

    // nullptr when there is no session bus: the window then shows no taskbar progress.
    // `app_uri` names the desktop entry, "application://NAME.desktop".
    static std::unique_ptr<TDBusTaskbar> create(const QString &app_uri);

    void SetProgressValue(std::uint64_t completed, std::uint64_t total);
    void SetProgressState(TaskbarState state);

private:
    TDBusTaskbar(QDBusConnection bus, QString app_uri);
    void update(const QVariantMap &properties);

    QDBusConnection bus_;
    QString app_uri_;
};
