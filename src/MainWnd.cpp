#include "MainWnd.h"

#include "MainWnd/GameStart.h"
#include "MainWnd/LauncherIcon.h"
#include "DesktopShortcut.h"
#include "RunTexts.h"
#include "WindowView.h"
#include "WindowRules.h"
#include "StartupSettings.h"
#include "Settings.h"

#include "Platform/Application.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"
#include "QtPlatform/DBusTaskbar.h"
#include "QtPlatform/QtMessageBox.h"
#include "QtPlatform/QtUiDispatcher.h"
#include "QtPlatform/Translucency.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

TMainForm *MainForm = nullptr;
TMainForm *MainFormFG = nullptr;

namespace {

// Image -1 with its alpha multiplied into the colour, rounded to the nearest
// integer: what a per-pixel-alpha window is given to show.
QImage premultiplied(const QImage &png) {
    const QImage source = png.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            auto scale = [a](int c) { return (c * a + 127) / 255; };
            row[x] = qRgba(scale(qRed(in[x])), scale(qGreen(in[x])), scale(qBlue(in[x])), a);
        }
    }
    return out;
}

// The pixels that a window of this image lets through: those with no alpha at all.
QRegion opaque_part(const QImage &image) {
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            int start = x;
            while (x < image.width() && qAlpha(row[x]) != 0) ++x;
            region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

// Without a compositor a translucent pixel is drawn as its colour over black:
// the soft shadow around the outline would turn into a dark halo. The skin's
// shadow stays below two thirds opacity while its outline's softened edge does
// not, so a cut there keeps the outline whole and drops the shadow.
QImage hard_edged(const QImage &png) {
    constexpr int solid = 160;
    QImage out = png.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = qAlpha(row[x]) >= solid ? (row[x] | 0xFF000000u) : 0u;
    }
    return out;
}

}  // namespace

TMainForm::TMainForm(QWidget *parent) : QWidget(parent) {
    CreateStoredControls();
    run_timer.setInterval(100);
    connect(&run_timer, &QTimer::timeout, this, &TMainForm::ShowRun);
}

TMainForm::~TMainForm() {
    delete browser;
    browser = nullptr;
    ReleaseWorker();
    hit_mask = QImage();
    taskbar = nullptr;
    taskbar_owner.reset();
    if (MainFormFG == this) MainFormFG = nullptr;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate(QObject *Sender) {
    if (Sender == MainForm)
        FormCreateBackground();
    else
        FormCreateForeground();
}

void TMainForm::FormCreateBackground() {
    face::read_settings();
    const bool shortcut = !stamped::settings.skip_shortcut && !stamped::settings.shortcut_name.empty();
    if (shortcut) install_launcher_icons();
    if (!stamped::settings.skip_shortcut)
        desktop::CreateDesktopIcon(platform::to_utf16(platform::executable_path()), stamped::settings.shortcut_name,
                          platform::to_utf16(platform::executable_folder()), u"Play Brindlefen",
                          platform::to_utf16(desktop::launcher_icon_name));

    QImage P;
    pack.Load(1);
    pack.GetImage(-1, P);
    resize(P.size());
    setWindowIcon(launcher_window_icon());

    translucent = translucency_available();
    if (translucent) {
        // The desktop composes the window from its alpha; fully transparent
        // pixels also let the pointer through, as they do on a layered window.
        layered_image = premultiplied(P);
        setAttribute(Qt::WA_TranslucentBackground);
        outline = opaque_part(P);
    } else {
        layered_image = hard_edged(P);
        outline = opaque_part(layered_image);
    }
    ShapeWindow();
    update();

    DestroyControls();
}

void TMainForm::FormCreateForeground() {
    // Inside the body's window: one window on the desktop, moved, minimised
    // and closed as one.
    if (MainForm) {
        setParent(MainForm, Qt::Widget);
        move(0, 0);
    }

    pack.Load(1);
    register_interface_fonts();
    apply_language(u"");

    BuildRegion();
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    FoldWhiteIntoMask();
    if (MainForm) MainForm->ShapeWindow();

    taskbar_owner = TDBusTaskbar::create(QStringLiteral("application://%1.desktop").arg(QGuiApplication::desktopFileName()));
    taskbar = taskbar_owner.get();
    if (taskbar) taskbar->SetProgressState(TaskbarState::NoProgress);

    StartBtn->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);
    BuildHitMask();
    CreateBrowser();
    StartRun(false);
}

void TMainForm::StartRun(bool full_check) {
    auto next = std::make_unique<engine::Run>(face::run_options(full_check));
    if (next->result().outcome == engine::Outcome::BadAddress) {
        // The player is told; the updater ends before any run.
        while (std::optional<engine::Notice> notice = next->take_notice())
            face::show_notice(*notice, strings);
        platform::exit_now(1);
    }
    ReleaseWorker();
    worker = std::move(next);
    run_ended = false;
    worker->start();
    run_timer.start();
}

void TMainForm::ReleaseWorker() {
    if (!worker) return;
    run_timer.stop();
    worker->cancel();
    worker->wait();
    worker.reset();
}

void TMainForm::ShowRun() {
    // A box is open: the loop it runs calls here again, and the run waits for it anyway.
    if (!worker || showing_notice || run_ended) return;
    const bool finished = worker->finished();
    std::optional<engine::Notice> notice = worker->take_notice();
    ShowSnapshot(worker->snapshot());
    if (notice) {
        showing_notice = true;
        face::show_notice(*notice, strings);
        showing_notice = false;
        if (worker) worker->acknowledge();
        return;
    }
    if (!finished) return;
    run_ended = true;
    run_timer.stop();
    const engine::RunResult result = worker->result();
    stamped::settings.stored_timestamp = result.stored_timestamp;
    RunEnded(result);
}

void TMainForm::ShowSnapshot(const engine::Snapshot &s) {
    // Until the run reports, the window shows what its stored form says.
    // Only a run that has ended offers Start; the game is looked for then.
    const bool game_present = s.controls_enabled && platform::file_exists(face::game_path());
    const std::optional<face::WindowView> view = face::window_view(s, strings, game_present);
    if (!view) return;
    status_argument = view->status_argument;
    lblStatus->SetTag(view->status_tag);
    lblStatus->SetCaption(view->status);
    downloadStatus->SetVisible(view->amounts_visible);
    speedStatus->SetVisible(view->amounts_visible);
    downloadStatus->SetCaption(view->amount);
    speedStatus->SetCaption(view->speed);
    file_progress->SetPosition(view->file_bar.position);
    file_progress->SetMax(view->file_bar.max);
    total_progress->SetPosition(view->total_bar.position);
    total_progress->SetMax(view->total_bar.max);
    StartBtn->SetEnabled(view->start_enabled);
    FullCheckBtn->SetEnabled(view->full_check_enabled);
    if (!taskbar) return;
    if (view->taskbar_progress != taskbar_normal) {
        taskbar_normal = view->taskbar_progress;
        taskbar->SetProgressState(taskbar_normal ? TaskbarState::Normal : TaskbarState::NoProgress);
    }
    if (taskbar_normal && (view->total_bar.position != taskbar_done || view->total_bar.max != taskbar_total)) {
        taskbar_done = view->total_bar.position;
        taskbar_total = view->total_bar.max;
        taskbar->SetProgressValue(static_cast<std::uint64_t>(std::max<std::int64_t>(taskbar_done, 0)),
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(taskbar_total, 0)));
    }
}

void TMainForm::RunEnded(const engine::RunResult &result) {
    switch (result.outcome) {
    case engine::Outcome::SelfUpdateStarted:
        // The replacement script waits for this process to end.
        platform::application_terminate();
        break;
    default:
        break;
    }
}

bool TMainForm::StopForClose() {
    TMainForm *runner = MainFormFG ? MainFormFG : this;
    if (runner->worker && !runner->worker->finished() &&
        !platform::ask(face::message(strings, face::update_running_question), platform::to_utf16(layout::window_title)))
        return false;
    runner->ReleaseWorker();
    return true;
}

void TMainForm::CloseBtnClick(QObject *) {
    if (StopForClose()) OnCloseNow(0);
}

void TMainForm::MinBtnClick(QObject *) { window()->showMinimized(); }

void TMainForm::StartBtnClick(QObject *) {
    const std::string game = face::game_path();
    // A game that does not start must not look like one that did: the launcher
    // stays, and says why.
    if (const QString why = start_game(game); !why.isEmpty()) {
        platform::message_box(platform::to_utf16(game) + u"\n" + why.toStdU16String(), u"Error",
                              platform::MsgIcon::Error);
        return;
    }
    if (MainForm) MainForm->close();
}

void TMainForm::FullCheckBtnClick(QObject *) {
    StartBtn->SetEnabled(false);
    FullCheckBtn->SetEnabled(false);
    StartRun(true);
}

void TMainForm::paintEvent(QPaintEvent *event) {
    if (layered_image.isNull()) return QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, layered_image);
}

void TMainForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Presses are judged on the window itself, before any control sees them,
    // as a hit test does.
    if (QWindow *window = isWindow() ? windowHandle() : nullptr) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
}

// Alt+F4 or the window manager's close closes the launcher as the close button does.
void TMainForm::closeEvent(QCloseEvent *event) {
    if (!StopForClose()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

// Return starts the game when Start is offered; Esc closes, as the close button does.
void TMainForm::keyPressEvent(QKeyEvent *event) {
    TMainForm *controls = MainFormFG ? MainFormFG : this;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (controls->StartBtn && controls->StartBtn->Enabled()) controls->StartBtnClick(controls->StartBtn);
        return;
    case Qt::Key_Escape: controls->CloseBtnClick(controls->CloseBtn); return;
    default: QWidget::keyPressEvent(event);
    }
}

namespace {
void CreateForm(TMainForm *&reference) {
    reference = new TMainForm();
    try {
        reference->FormCreate(reference);
    } catch (const std::exception &error) {
        show_exception(error);
    }
}
}  // namespace

void CreateForms() {
    CreateForm(MainForm);
    CreateForm(MainFormFG);
    MainFormFG->show();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        MainForm->move(screen->geometry().center() - MainForm->rect().center());
    // Shown whole: the controls appear with the body, not after it.
    MainForm->show();
}

void DestroyForms() {
    delete MainFormFG;
    delete MainForm;
}
