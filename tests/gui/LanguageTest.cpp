// The interface languages: strings, the status line by its Tag, the label font
// and the language pictures of Start and Full check.
#include "WindowFixture.h"

#include "Platform/Utf.h"

#include <QFontInfo>

namespace {

using Language = WindowTest;

const QString arabic_checking = QString::fromUtf8("فحص الملفات");
const QString arabic_failed = QString::fromUtf8("لم يتم تحديث الملفات");

QImage picture_of(const TPicture &picture) { return picture.Graphic().convertToFormat(QImage::Format_ARGB32); }
QImage pack_image(std::int32_t id) { return skin_image(id).convertToFormat(QImage::Format_ARGB32); }

TEST_F(Language, LabelsUseTheEmbeddedFontByTheFaceOfStringZero) {
    create_windows();
    ASSERT_TRUE(run_finished());
    for (TLabel *label : {MainFormFG->lblStatus, MainFormFG->downloadStatus, MainFormFG->speedStatus}) {
        const QFontInfo shown(label->font());
        EXPECT_EQ(shown.family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(shown.styleName(), QStringLiteral("Bold"));
        EXPECT_EQ(shown.pixelSize(), 13);
    }
}

TEST_F(Language, ApplyLanguageFollowsTheStatusTag) {
    create_windows();
    ASSERT_TRUE(run_finished());
    TMainForm &fg = *MainFormFG;
    const QFont marked(QStringLiteral("DejaVu Serif"), 9);

    struct Case {
        int tag;
        QString caption_before;
        QString caption_after;
        bool fonts_change;
    };
    const Case cases[] = {
        {0, QStringLiteral("Custom text"), QStringLiteral("Custom text"), false},
        {3, QStringLiteral("Could not update files"), arabic_failed, true},
        {1, QStringLiteral("Checking files"), arabic_checking, true},
    };
    for (const Case &c : cases) {
        fg.lang_base = 0;
        fg.apply_language(u"");
        fg.lblStatus->SetTag(c.tag);
        fg.lblStatus->setText(c.caption_before);
        for (TLabel *label : {fg.lblStatus, fg.downloadStatus, fg.speedStatus}) label->setFont(marked);

        fg.lang_base = 100;
        fg.apply_language(u"");
        EXPECT_EQ(fg.lblStatus->text(), c.caption_after) << "Tag " << c.tag;
        EXPECT_EQ(fg.speedStatus->font().family() != marked.family(), c.fonts_change) << "Tag " << c.tag;
        // The strings and the pictures follow the language whatever the Tag.
        ASSERT_GE(fg.strings.size(), 13u);
        EXPECT_EQ(QString::fromStdU16String(fg.strings[1]), arabic_checking);
        EXPECT_EQ(picture_of(fg.StartBtn->UpPict()), pack_image(154));
        EXPECT_EQ(picture_of(fg.StartBtn->OverPict()), pack_image(155));
        EXPECT_EQ(picture_of(fg.FullCheckBtn->DisPict()), pack_image(150));
        // Start is enabled after the run: its Picture is the up picture.
        EXPECT_EQ(picture_of(fg.StartBtn->Picture()), pack_image(154));
    }
}

TEST_F(Language, SwitchingKeepsThePathOfTheStatusLineBothWays) {
    create_windows();
    ASSERT_TRUE(run_finished());
    TMainForm &fg = *MainFormFG;
    const QString path = QStringLiteral("Data\\Sound Effects\\ambient.wav");
    // Shown with the separators players read.
    const QString shown = QStringLiteral("Data/Sound Effects/ambient.wav");
    // A run in the middle of a file: the window knows the path from the run, not from its own text.
    engine::Snapshot fetching;
    fetching.phase = engine::Phase::Download;
    fetching.status = {-4, path.toStdU16String(), true};
    fg.ShowSnapshot(fetching);
    EXPECT_EQ(fg.lblStatus->text(), QStringLiteral("Downloading ") + shown);

    fg.secondlangBtnClick(fg.secondlangBtn);
    EXPECT_EQ(fg.lang_base, 100);
    EXPECT_EQ(fg.lblStatus->text(), QString::fromUtf8("تحميل ") + shown);

    fg.engBtnClick(fg.engBtn);
    EXPECT_EQ(fg.lang_base, 0);
    EXPECT_EQ(fg.lblStatus->text(), QStringLiteral("Downloading ") + shown);

    // Drawn in the second language, the path stays the run's whatever the template holds.
    fg.secondlangBtnClick(fg.secondlangBtn);
    fg.ShowSnapshot(fetching);
    EXPECT_EQ(fg.lblStatus->text(), QString::fromUtf8("تحميل ") + shown);
    fg.engBtnClick(fg.engBtn);
    EXPECT_EQ(fg.lblStatus->text(), QStringLiteral("Downloading ") + shown);

    // The button of the language in use changes nothing.
    fg.lblStatus->setText(QStringLiteral("Downloading elsewhere"));
    fg.engBtnClick(fg.engBtn);
    EXPECT_EQ(fg.lblStatus->text(), QStringLiteral("Downloading elsewhere"));
}

}  // namespace
