// The window's message boxes: their caption is never cut short, and a box
// without text shows its caption inside, where no window manager draws one.
#include "QtPlatform/QtMessageBox.h"

#include "Platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QString title, text;
    int width = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows one box through the installed handler and reads it while it is up.
Shown show(const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(), box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text(), box->width(),
                 box->icon()};
        box->accept();
    });
    platform::message_box(text, caption, icon);
    return shown;
}

// What a window manager needs for a caption: its text in a bold face, and
// room for the title bar's icon and at least three buttons.
int room_for(const QString &caption) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + 3 * 24;
}

class QtMessageBoxes : public ::testing::Test {
protected:
    QtMessageBoxes() : previous(platform::set_message_box_handler(nullptr)) { install_qt_message_boxes(); }
    ~QtMessageBoxes() override { platform::set_message_box_handler(previous); }
    platform::MessageBoxHandler previous;
};

TEST_F(QtMessageBoxes, CaptionFitsAndAnEmptyTextShowsTheCaption) {
    struct Case {
        std::u16string text, caption;
        platform::MsgIcon icon;
        QString shown_text;
        QMessageBox::Icon shown_icon;
    };
    const Case cases[] = {
        {u"", u"Unable to download...", platform::MsgIcon::Error, QStringLiteral("Unable to download..."),
         QMessageBox::Critical},
        {u"No settings. Please use Packsmith.exe", u"Error", platform::MsgIcon::Error,
         QStringLiteral("No settings. Please use Packsmith.exe"), QMessageBox::Critical},
        {u"x", u"Error in XML file! A caption far longer than its text", platform::MsgIcon::Warning, QStringLiteral("x"),
         QMessageBox::Warning},
        {u"", u"2", platform::MsgIcon::None, QStringLiteral("2"), QMessageBox::NoIcon},
    };
    for (const Case &c : cases) {
        const QString caption = QString::fromStdU16String(c.caption);
        const Shown shown = show(c.text, c.caption, c.icon);
        EXPECT_EQ(shown.title, caption);
        EXPECT_EQ(shown.text, c.shown_text) << caption.toStdString();
        EXPECT_EQ(shown.icon, c.shown_icon) << caption.toStdString();
        EXPECT_GE(shown.width, room_for(caption)) << caption.toStdString();
    }
}

}  // namespace
