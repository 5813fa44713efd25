// Start-up problems that end the launcher: a missing or unusable font
// resource, and a missing image pack, which ends it before any window shows.
#include "LauncherBundle.h"

#include "MainWnd.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using ::testing::ExitedWithCode;

// Ends the process with status 3 as soon as any window is about to show.
class ShowGuard : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            _exit(3);
        return false;
    }
};

void start_launcher(const BundleOptions &options) {
    InstalledBundle bundle(options);
    CreateForms();
    _exit(4);  // not reached: every case here ends the launcher during start-up
}

TEST(StartupFailure, MissingImagePackEndsBeforeAnyWindow) {
    BundleOptions options;
    options.with_pack = false;
    EXPECT_EXIT(
        {
            ShowGuard guard;
            qApp->installEventFilter(&guard);
            start_launcher(options);
        },
        ExitedWithCode(1), "");
}

struct FontCase {
    const char *what;
    BundleOptions options;
    const char *caption;
};

BundleOptions without_font() {
    BundleOptions options;
    options.with_font = false;
    return options;
}
BundleOptions font_named_nothing() {
    BundleOptions options;
    options.string0 = "Candara";
    return options;
}
BundleOptions font_not_a_font() {
    BundleOptions options;
    options.font = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    return options;
}

class FontFailure : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontFailure, ShowsFailureWithTheStepAndEndsWithStatusOne) {
    // Without the window's own boxes installed, a box is a line "caption: text" on stderr.
    EXPECT_EXIT(start_launcher(GetParam().options), ExitedWithCode(1),
                std::string(GetParam().caption) + ": Failure");
}

INSTANTIATE_TEST_SUITE_P(StartupFailure, FontFailure,
                         ::testing::Values(FontCase{"missing", without_font(), "FindResource"},
                                           FontCase{"string zero without a bar", font_named_nothing(), "FindResource"},
                                           FontCase{"not a font", font_not_a_font(), "AddFontMemResourceEx"}),
                         [](const auto &info) {
                             std::string name = info.param.what;
                             for (char &c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
