#include "QtMessageBox.h"

#include "Platform/MessageBox.h"
#include "Platform/Thread.h"
#include "Platform/Utf.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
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
    const QString title = QString::fromStdU16String(caption), body = QString::fromStdU16String(text);
    // Without a window manager no caption is drawn at all: a box without text
    // shows its caption inside, so that it reads the same everywhere.
    QMessageBox box(qt_icon(icon), title, body.isEmpty() ? title : body, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The box sizes itself to its text; a short text would leave the caption
    // cut short on the title bar. A spacer across the grid keeps it wider.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(caption_width(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

}  // namespace

int caption_width(const QString &caption) {
    // Window managers draw captions in a bold face, beside an icon and three
    // buttons; the application's font in bold is a fair measure of the text.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 160;
}

void install_qt_message_boxes() {
    platform::set_message_box_handler([](const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            show_box(text, caption, icon);
        else
            platform::ui_dispatcher().run_sync([&] { show_box(text, caption, icon); });
    });
    // Asked on the GUI thread only: the window asks before it closes.
    platform::set_question_handler([](const std::u16string &text, const std::u16string &caption) {
        return QMessageBox::question(nullptr, QString::fromStdU16String(caption), QString::fromStdU16String(text),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
}

void show_exception(const std::exception &error) {
    platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
}
