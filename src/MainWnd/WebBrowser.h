#pragma once
// The news panel's browser. Nothing ever gives it a page, so it carries no
// browser engine: it keeps the state and the notifications that the window's
// handlers are written against, and a page shown in it one day would arrive
// through them.
#include <QString>
#include <QWidget>

#include <functional>

enum TReadyState { READYSTATE_UNINITIALIZED = 0, READYSTATE_LOADING = 1, READYSTATE_LOADED = 2,
                   READYSTATE_INTERACTIVE = 3, READYSTATE_COMPLETE = 4 };

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);

    TReadyState ReadyState() const { return FReadyState; }
    QString LocationURL() const { return FLocationURL; }

    std::function<void(TWebBrowser *Sender, const QString &URL)> OnDocumentComplete;
    std::function<void(TWebBrowser *Sender, const QString &URL, bool &Cancel)> OnBeforeNavigate2;
    std::function<void(TWebBrowser *Sender, bool &Cancel)> OnNewWindow2;

    // What a page engine would report; also how tests drive the panel.
    bool Navigate(const QString &url);              // false when a handler cancelled it
    void DocumentComplete(const QString &url, TReadyState state);
    bool NewWindow();                               // false when a handler refused it

private:
    TReadyState FReadyState = READYSTATE_UNINITIALIZED;
    QString FLocationURL;
};
