#pragma once
// The launcher's window: one borderless top-level window, so that the desktop
// knows one launcher (one taskbar entry, one window to minimise, restore and
// close) and a drag cannot tear it apart. Two forms of one class make it: the
// body (MainForm), the top-level window, shows the skin's outline with
// per-pixel alpha where a compositor runs and as a hard-edged shape where none
// does; the controls (MainFormFG), a child form over the whole body cut down
// to its controls, carries the status lines, the bars and the buttons, and
// drives the update runs.
#include "Engine/Run.h"
#include "Platform/Application.h"
#include "Platform/Process.h"
#include "MainWnd/Label.h"
#include "MainWnd/StoredForm.h"
#include "MainWnd/WebBrowser.h"
#include "QtPlatform/DBusTaskbar.h"
#include "Skin/ALProgressBar.h"
#include "Skin/Image.h"
#include "Skin/ImgBtn.h"
#include "Skin/PngPack.h"

#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Answers of the hit test, as the window system of the original asked for them.
enum THitTest { HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2 };

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // Builds the stored form: the window's properties and every control.
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- controls: the members that the stored form's table fills ---
    TImage *background = nullptr;
    TALProgressBar *file_progress = nullptr;
    TImgBtn *CloseBtn = nullptr;
    TALProgressBar *total_progress = nullptr;
    TImgBtn *MinBtn = nullptr;
    TImgBtn *WebsiteBtn = nullptr;
    TImgBtn *ForumBtn = nullptr;
    TImgBtn *FbBtn = nullptr;
    TImgBtn *CpBtn = nullptr;
    TLabel *downloadStatus = nullptr;
    TImgBtn *StartBtn = nullptr;
    TImgBtn *FullCheckBtn = nullptr;
    TLabel *lblStatus = nullptr;
    TImgBtn *engBtn = nullptr;
    TImgBtn *secondlangBtn = nullptr;
    TLabel *speedStatus = nullptr;
    TImgBtn *DiscordBtn = nullptr;
    QWidget *Panel1 = nullptr;
    std::vector<QWidget *> Controls;  // all of the above, in control order
    int Tag(const QWidget *control) const;

    // --- members ---
    TDBusTaskbar *taskbar = nullptr;      // null where no session bus carries taskbar progress
    std::vector<std::u16string> strings;  // messages of the current language
    int lang_base = 0;
    TPngPack pack;
    QImage hit_mask;  // controls: non-black where a press drags the window
    std::unique_ptr<engine::Run> worker;
    TWebBrowser *browser = nullptr;
    bool browser_ready = false;

    QImage layered_image;  // body: image -1 as shown, premultiplied or hard-edged
    bool translucent = true;  // body: drawn with per-pixel alpha (a compositor runs)
    QRegion outline;       // body: the pixels image -1 paints, as shown
    QRegion region;        // controls: their rectangles less transparent button pixels

    // --- handlers ---
    void FormCreate(QObject *Sender);
    void CloseBtnClick(QObject *Sender);
    void MinBtnClick(QObject *Sender);
    void StartBtnClick(QObject *Sender);
    void FullCheckBtnClick(QObject *Sender);
    void engBtnClick(QObject *Sender);
    void secondlangBtnClick(QObject *Sender);
    void WebsiteBtnClick(QObject *Sender);
    void ForumBtnClick(QObject *Sender);
    void FbBtnClick(QObject *Sender);
    void CpBtnClick(QObject *Sender);
    void DiscordBtnClick(QObject *Sender);
    void LbBtnClick(QObject *Sender);
    void BrowserDocumentComplete(TWebBrowser *Sender, const QString &URL);
    void BrowserBeforeNavigate2(TWebBrowser *Sender, const QString &URL, bool &Cancel);
    void BrowserNewWindow2(TWebBrowser *Sender, bool &Cancel);

    // Loads the current language's strings, rebuilds the status line from its
    // Tag (with `argument` after a template that takes one) and gives Start and
    // Full check their pictures in that language.
    void apply_language(const std::u16string &argument);

    // Draws a state of the run: texts in the current language, bars, buttons, taskbar.
    void ShowSnapshot(const engine::Snapshot &snapshot);

    // --- window messages ---
    // What a press at a point of the screen does: nothing while the window is
    // disabled, work a control where the controls take it, drag the window
    // anywhere else on the body and on the drag areas among the controls.
    THitTest WMNCHitTest(QPoint global_position);

    // How the launcher ends at once when the player closes it (tests watch it instead).
    std::function<void(int)> OnCloseNow = [](int code) { platform::exit_now(code); };

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateStoredControls();
    void DestroyControls();
    void Configure(TImage &image, const face::ControlRow &row);
    void Configure(TALProgressBar &bar, const face::ControlRow &row);
    void Configure(TImgBtn &button, const face::ControlRow &row);
    void Configure(TLabel &label, const face::ControlRow &row);
    void Configure(QWidget &panel, const face::ControlRow &row);
    void FormCreateBackground();
    void FormCreateForeground();
    void BuildRegion();
    void FoldWhiteIntoMask();
    // The window's shape: the body's outline and whatever the controls show.
    void ShapeWindow();
    void BuildHitMask();
    void CreateBrowser();
    // True when the launcher may close now: no update runs, or the player
    // agreed to stop it. The run is then stopped; what it fetched stays.
    bool StopForClose();
    void StartRun(bool full_check);
    void ReleaseWorker();
    // Draws the run as it is now (at most ten times a second), shows its
    // notices in order, and acts once it has ended.
    void ShowRun();
    // What the window does once a run has ended: close where the updater closes.
    void RunEnded(const engine::RunResult &result);
    void SwitchLanguage(TImgBtn *button);

    std::unique_ptr<TDBusTaskbar> taskbar_owner;
    QTimer run_timer;
    bool showing_notice = false, run_ended = false;
    std::u16string status_argument;  // the path the status line names
    std::int64_t taskbar_done = -1, taskbar_total = -1;
    bool taskbar_normal = false;

    // A press on a drag area moves the window until its release.
    bool dragging = false;
    QPoint drag_offset;
    // The compositor was asked to look at the shown window again.
    bool compositor_refreshed = false;
    // The small button a press beside it went to, until the release.
    TImgBtn *reached_button = nullptr;
    // The small button whose reach holds `at` (in the controls' coordinates)
    // where no control lies; nullptr elsewhere.
    TImgBtn *SmallButtonAround(QPoint at) const;
    // Sends a press or release of the left button to a small button, at its
    // centre when `inside`, outside it when not.
    static void SendToButton(TImgBtn &button, QEvent::Type type, bool inside);
};

extern TMainForm *MainForm;    // the body: the top-level window, the application's main form
extern TMainForm *MainFormFG;  // the controls, a child of the body

// Registers the font resource `name` for this process; on failure shows
// "Failure" with the failing step as caption and ends the process with status 1.
void register_font_resource(const std::u16string &name);

// Registers the font of every language block (the part of string B before its
// first "|", for B = 0, 100, ... up to the first empty one) and lets the face
// named after the "|" resolve to it.
void register_interface_fonts();

// The window's part of the entry point: creates MainForm, then MainFormFG in
// it, each built by its creation handler, and shows the window; errors of a
// creation handler are reported and the window is shown as far as it was built.
void CreateForms();
// Destroys both forms, the controls first, waiting for a run in progress.
void DestroyForms();
