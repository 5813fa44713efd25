/*
 * Keeps the browser's state and fires its handlers. Navigate records the URL and loading state
 * unless OnBeforeNavigate2 cancels, DocumentComplete stores the state before notifying, and
 * NewWindow reports whether a handler refused.
 */
#include "WebBrowser.h"

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent) {}

bool TWebBrowser::Navigate(const QString &url) {
    bool cancel = false;
    if (OnBeforeNavigate2) OnBeforeNavigate2(this, url, cancel);
    if (cancel) return false;
    FLocationURL = url;
    FReadyState = READYSTATE_LOADING;
    return true;
}

void TWebBrowser::DocumentComplete(const QString &url, TReadyState state) {
    FReadyState = state;
    if (OnDocumentComplete) OnDocumentComplete(this, url);
}

bool TWebBrowser::NewWindow() {
    bool cancel = false;
    if (OnNewWindow2) OnNewWindow2(this, cancel);
    return !cancel;
}
