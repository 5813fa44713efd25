// The links to the game's site and the hidden news panel.
#include "WindowFixture.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the user's web browser.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    // Routes every http and https address opened through QDesktopServices to the open slot below,
    // named by string, so clicks are recorded instead of reaching a browser.
    BrowserRecorder() {
        for (const char *scheme : {"http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unsets both schemes so the handlers last only as long as this recorder.
    ~BrowserRecorder() override {
        for (const char *scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    // Addresses in the order they were opened.
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

using Links = WindowTest;

// The expected list shows the Discord address as the home page with discord appended; the forum
// and Lb handlers, called directly, add nothing to it.
TEST_F(Links, ButtonsOpenTheSiteAndItsDiscordPageAndTheWindowStays) {
    BrowserRecorder browser;
    BundleOptions options;
    options.home_page = "https://play.brindlefen.test/";
    create_windows(options);
    ASSERT_TRUE(run_finished());

    QTest::mouseClick(MainFormFG->WebsiteBtn, Qt::LeftButton);
    QTest::mouseClick(MainFormFG->DiscordBtn, Qt::LeftButton);
    // Buttons without an address open nothing.
    MainFormFG->ForumBtnClick(MainFormFG->ForumBtn);
    MainFormFG->LbBtnClick(nullptr);

    EXPECT_EQ(browser.opened, QStringList({"https://play.brindlefen.test/", "https://play.brindlefen.test/discord"}));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(MainFormFG->isVisible());
}

TEST_F(Links, NewsPanelSendsItsLinksToTheBrowserOnceItsPageIsComplete) {
    BrowserRecorder recorder;
    create_windows();
    ASSERT_TRUE(run_finished());
    TMainForm &fg = *MainFormFG;
    ASSERT_NE(fg.browser, nullptr);
    EXPECT_TRUE(fg.browser->isHidden());
    EXPECT_FALSE(fg.browser_ready);
    EXPECT_EQ(fg.browser->geometry(), fg.Panel1->geometry());

    // While the first page loads, navigation stays in the panel.
    EXPECT_TRUE(fg.browser->Navigate(QStringLiteral("https://news.brindlefen.test/")));
    // A completion for another address, in a state short of complete, leaves browser_ready false.
    fg.browser->DocumentComplete(QStringLiteral("https://news.brindlefen.test/frame"), READYSTATE_INTERACTIVE);
    EXPECT_FALSE(fg.browser_ready);
    // Returning true here shows no box: the single box counted at the end comes from the later
    // call.
    EXPECT_TRUE(fg.browser->NewWindow());

    fg.browser->DocumentComplete(QStringLiteral("https://news.brindlefen.test/"), READYSTATE_COMPLETE);
    EXPECT_TRUE(fg.browser_ready);
    EXPECT_FALSE(fg.browser->isHidden());

    // Once ready, Navigate returns false and keeps the panel's address, handing the link to the
    // recorder instead.
    EXPECT_FALSE(fg.browser->Navigate(QStringLiteral("https://news.brindlefen.test/story")));
    EXPECT_EQ(fg.browser->LocationURL(), QStringLiteral("https://news.brindlefen.test/"));
    EXPECT_EQ(recorder.opened, QStringList({"https://news.brindlefen.test/story"}));

    // After ready, NewWindow returns false and shows one Information box whose text is the panel's
    // current address.
    EXPECT_FALSE(fg.browser->NewWindow());
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"https://news.brindlefen.test/");
    EXPECT_EQ(shown[0].caption, u"NewWindow2");
    EXPECT_EQ(shown[0].icon, platform::MsgIcon::Information);
}

}  // namespace

#include "LinksTest.moc"
