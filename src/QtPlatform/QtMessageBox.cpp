#include "QtMessageBox.h"

#include "Platform/MessageBox.h"
#include "Platform/Thread.h"
#include "Platform/Utf.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

namespace {

QMessageBox::Icon qt_icon(platform::MsgIcon icon) {
    switch (icon) {
    case platform::MsgIcon::Error: return QMessageBox::Critical;
    case platform::MsgIcon::Warning: return QMessageBox::Warning;
    case platform::MsgIcon::Information: return QMessageBox::Information;
    case platform::MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

void show_box(const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
    QMessageBox box(qt_icon(icon), QString::fromStdU16String(caption), QString::fromStdU16String(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void install_qt_message_boxes() {
    platform::set_message_box_handler([](const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            show_box(text, caption, icon);
        else
            platform::ui_dispatcher().run_sync([&] { show_box(text, caption, icon); });
    });
}

void show_exception(const std::exception &error) {
    platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
}
