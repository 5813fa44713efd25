// Taskbar progress on a real D-Bus session bus (the test runs under
// dbus-run-session): a dock listening for the launcher-entry signal sees the
// progress of a run and its end.
#include "WindowFixture.h"

#include "QtPlatform/DBusTaskbar.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace {

// A dock: a connection of its own that listens for every launcher entry.
class Dock : public QObject {
    Q_OBJECT
public:
    Dock() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"))) {
        connected = bus.connect(QString(), QString(), TDBusTaskbar::interface, QStringLiteral("Update"), this,
                                SLOT(Update(QString, QVariantMap)));
    }
    ~Dock() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    QDBusConnection bus;
    bool connected = false;
    QStringList uris;
    std::vector<QVariantMap> updates;

public slots:
    void Update(const QString &app_uri, const QVariantMap &properties) {
        uris << app_uri;
        updates.push_back(properties);
    }
};

using TaskbarBus = WindowTest;

TEST_F(TaskbarBus, ADockReceivesTheProgressOfARunAndItsEnd) {
    Dock dock;
    ASSERT_TRUE(dock.connected);
    create_windows();
    ASSERT_NE(MainFormFG->taskbar, nullptr);
    ASSERT_TRUE(run_finished());
    // A download phase as the window draws it (a run on loopback is over
    // before the window's next look), then its end.
    engine::Snapshot downloading;
    downloading.phase = engine::Phase::Download;
    downloading.taskbar_progress = true;
    downloading.total = {2'000'000, 5'000'000};
    MainFormFG->ShowSnapshot(downloading);
    engine::Snapshot over = downloading;
    over.phase = engine::Phase::Finished;
    over.taskbar_progress = false;
    MainFormFG->ShowSnapshot(over);

    auto progress_shown = [&] {
        for (const QVariantMap &update : dock.updates)
            if (update.contains("progress") && update.value("progress-visible").toBool()) return true;
        return false;
    };
    auto ended = [&] { return !dock.updates.empty() && !dock.updates.back().value("progress-visible", true).toBool(); };
    ASSERT_TRUE(wait_until([&] { return progress_shown() && ended() && dock.updates.size() >= 3; }));

    // Created without progress, then the run's fractions, then none again.
    EXPECT_FALSE(dock.updates.front().value("progress-visible", true).toBool());
    double last = -1;
    for (const QVariantMap &update : dock.updates) {
        if (!update.contains("progress")) continue;
        const double fraction = update.value("progress").toDouble();
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
        last = fraction;
    }
    EXPECT_DOUBLE_EQ(last, 0.4);
    for (const QString &uri : dock.uris) EXPECT_EQ(uri, QStringLiteral("application://brindlefen.desktop"));
}

}  // namespace

#include "TaskbarBusTest.moc"
