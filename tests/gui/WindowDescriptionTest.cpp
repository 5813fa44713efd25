// The toolkit-neutral description of the window: the Qt window is built from
// its control table, and draws what its rules make of a snapshot.
#include "WindowFixture.h"

#include "ControlTable.h"
#include "WindowView.h"

#include <QAbstractButton>

namespace {

using WindowDescription = WindowTest;

// Row i of the table must be fg.Controls[i]: same name, place, tag and visibility, and
// control_named must return the address of that very row.
TEST_F(WindowDescription, EveryRowOfTheTableIsAControlInItsPlaceAndOrder) {
    create_windows();
    ASSERT_NE(MainFormFG, nullptr);
    const TMainForm &fg = *MainFormFG;
    const auto rows = face::control_table();
    // Counts are compared first and fatally, so indexing fg.Controls by the table's index stays in
    // range.
    ASSERT_EQ(fg.Controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const face::ControlRow &row = rows[i];
        SCOPED_TRACE(row.name);
        const QWidget *control = fg.Controls[i];
        EXPECT_EQ(control->objectName().toStdString(), row.name);
        EXPECT_EQ(control->geometry(), layout::qrect(row.place));
        EXPECT_EQ(fg.Tag(control), row.tag);
        // isVisibleTo the form holds whether or not the form itself is shown yet.
        EXPECT_EQ(control->isVisibleTo(&fg), row.visible);
        EXPECT_EQ(face::control_named(row.name), &row);
    }
    EXPECT_EQ(face::control_named("NoSuchBtn"), nullptr);
}

// member_of refuses, by throwing std::logic_error, both a name with no member and a known name
// whose kind differs.
TEST_F(WindowDescription, ARowTheWindowCannotBindIsRefusedByName) {
    const face::ControlRow unknown{"NoSuchBtn", face::ControlKind::Button, {0, 0, 1, 1}};
    EXPECT_THROW(member_of(unknown), std::logic_error);
    // Copies the real StartBtn row and changes only its kind, so the kind alone causes the
    // refusal.
    face::ControlRow other_kind = *face::control_named("StartBtn");
    other_kind.kind = face::ControlKind::Label;
    EXPECT_THROW(member_of(other_kind), std::logic_error);
    // Each row has a handler exactly when its action is not None.
    for (const face::ControlRow &row : face::control_table())
        EXPECT_EQ(handler_of(row.action) != nullptr, row.action != face::ControlAction::None) << row.name;
}

TEST(WindowView, ASnapshotBecomesTextsBarsAndButtons) {
    // Entry 0 holds a resource and a face split by a bar; tag -2 reads entry 2 and fills its %s,
    // tag 3 reads entry 3 as it stands.
    const face::Messages strings = {u"FONT|Face", u"one", u"Downloading %s", u"three"};
    engine::Snapshot s;
    EXPECT_FALSE(face::window_view(s, strings, true)) << "a run that has not reported leaves the stored form";

    s.phase = engine::Phase::Download;
    s.status = {-2, u"Data\\a.pak", true};
    s.amounts_shown = true;
    s.total = {50, 200};
    s.file = {5, 10};
    s.taskbar_progress = true;
    s.controls_enabled = false;
    std::optional<face::WindowView> view = face::window_view(s, strings, true);
    ASSERT_TRUE(view);
    // Traced: tag -2 picks "Downloading %s" and the argument Data\a.pak is shown as Data/a.pak,
    // while status_argument keeps the raw text with its backslash.
    EXPECT_EQ(view->status, u"Downloading Data/a.pak") << "shown with the separators players read";
    EXPECT_EQ(view->status_tag, -2);
    EXPECT_EQ(view->status_argument, u"Data\\a.pak");
    EXPECT_TRUE(view->amounts_visible);
    EXPECT_EQ(view->total_bar.position, 50);
    EXPECT_EQ(view->total_bar.max, 200);
    EXPECT_EQ(view->file_bar.position, 5);
    EXPECT_EQ(view->file_bar.max, 10);
    EXPECT_FALSE(view->start_enabled);
    EXPECT_TRUE(view->taskbar_progress);

    s.phase = engine::Phase::Finished;
    s.status = {3, u"", true};
    s.controls_enabled = true;
    view = face::window_view(s, strings, true);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->status, u"three");
    EXPECT_TRUE(view->start_enabled);
    EXPECT_TRUE(view->full_check_enabled);
    // Without the game there is nothing to start, whatever the run's end; a full check may bring it.
    view = face::window_view(s, strings, false);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->start_enabled);
    EXPECT_TRUE(view->full_check_enabled);
}

TEST(WindowView, TheStatusIsSaidAgainInAnotherLanguageByItsTag) {
    const face::Messages english = {u"", u"", u"Downloading %s"}, other = {u"", u"", u"تنزيل %s"};
    // Tags 2 and -2 both read entry 2; only the negative one substitutes the argument, turning
    // backslashes into slashes. Tag 9, past the three entries, gives an empty text.
    EXPECT_EQ(face::status_text_for_tag(-2, u"a\\b", english), u"Downloading a/b");
    EXPECT_EQ(face::status_text_for_tag(-2, u"a/b", other), u"تنزيل a/b");
    EXPECT_EQ(face::status_text_for_tag(2, u"a/b", english), u"Downloading %s") << "no argument for a plain message";
    EXPECT_EQ(face::status_text_for_tag(9, u"", english), u"") << "a message the language lacks";
    // Text before the bar names the font resource and text after it the label's face; without a
    // bar the resource is empty and the whole text is the face.
    EXPECT_EQ(face::font_resource_of(u"ARABIC_FONT|Noto Naskh"), u"ARABIC_FONT");
    EXPECT_EQ(face::label_face_of(u"ARABIC_FONT|Noto Naskh"), u"Noto Naskh");
    EXPECT_EQ(face::font_resource_of(u"Candara"), u"");
    EXPECT_EQ(face::label_face_of(u"Candara"), u"Candara");
}

}  // namespace
