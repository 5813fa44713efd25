// Links to the game's web site and the news panel, whose links also go to the
// user's own browser.
#include "MainWnd.h"

#include "WindowRules.h"

#include "Platform/MessageBox.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

void open_address(const QString &address) {
    if (address.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(address));
}

void open_link(face::ControlAction action) { open_address(QString::fromStdU16String(face::link_address(action))); }

}  // namespace

void TMainForm::WebsiteBtnClick(QObject *) { open_link(face::ControlAction::Website); }
void TMainForm::DiscordBtnClick(QObject *) { open_link(face::ControlAction::Discord); }

void TMainForm::ForumBtnClick(QObject *) { open_address({}); }
void TMainForm::FbBtnClick(QObject *) { open_address({}); }
void TMainForm::CpBtnClick(QObject *) { open_address({}); }
void TMainForm::LbBtnClick(QObject *) { open_address({}); }

void TMainForm::CreateBrowser() {
    browser_ready = false;
    browser = new TWebBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setGeometry(Panel1->geometry());
    browser->OnDocumentComplete = [this](TWebBrowser *sender, const QString &url) { BrowserDocumentComplete(sender, url); };
    browser->OnBeforeNavigate2 = [this](TWebBrowser *sender, const QString &url, bool &cancel) {
        BrowserBeforeNavigate2(sender, url, cancel);
    };
    browser->OnNewWindow2 = [this](TWebBrowser *sender, bool &cancel) { BrowserNewWindow2(sender, cancel); };
    browser->hide();
}

void TMainForm::BrowserDocumentComplete(TWebBrowser *, const QString &) {
    // A frame that finished while the page still loads changes nothing.
    if (browser->ReadyState() != READYSTATE_COMPLETE) return;
    browser_ready = true;
    browser->show();
    Panel1->lower();
    browser->raise();
    update();
}

void TMainForm::BrowserBeforeNavigate2(TWebBrowser *, const QString &URL, bool &Cancel) {
    // Once the panel shows its page, every link leaves it for the user's browser.
    if (!browser_ready) return;
    Cancel = true;
    open_address(URL);
}

void TMainForm::BrowserNewWindow2(TWebBrowser *, bool &Cancel) {
    if (!browser_ready) return;
    Cancel = true;
    platform::message_box(browser->LocationURL().toStdU16String(), u"NewWindow2", platform::MsgIcon::Information);
}
