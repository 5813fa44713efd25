// The stored form of TMainForm: the window's properties and its controls, in
// control order, with their places and stored settings. Stored pictures come
// from the executable's FORM resources, named "<Control>.<Property>".
#include "MainWnd/StoredForm.h"

#include "MainWnd.h"

#include "Platform/ResourceBundle.h"
#include "QtPlatform/QtMessageBox.h"

#include <QColor>
#include <QFont>

#include <type_traits>

namespace {

constexpr bool shown = true, hidden = false, enabled = true, disabled = false;

// clang-format off
const StoredControl table[] = {
//   name              member                        place                   tag  visible enabled   click                            pack looks                  label colour         caption
    {"background",     &TMainForm::background,     layout::background,     0,   shown,  enabled},
    {"file_progress",  &TMainForm::file_progress,  layout::file_progress,  1,   hidden, enabled},
    {"CloseBtn",       &TMainForm::CloseBtn,       layout::close_btn,      0,   shown,  enabled,  &TMainForm::CloseBtnClick},
    {"total_progress", &TMainForm::total_progress, layout::total_progress, 1,   shown,  enabled},
    {"MinBtn",         &TMainForm::MinBtn,         layout::min_btn,        0,   shown,  enabled,  &TMainForm::MinBtnClick},
    {"WebsiteBtn",     &TMainForm::WebsiteBtn,     layout::website_btn,    0,   shown,  enabled,  &TMainForm::WebsiteBtnClick},
    {"ForumBtn",       &TMainForm::ForumBtn,       layout::forum_btn,      0,   hidden, disabled, &TMainForm::ForumBtnClick},
    {"FbBtn",          &TMainForm::FbBtn,          layout::fb_btn,         0,   hidden, disabled, &TMainForm::FbBtnClick},
    {"CpBtn",          &TMainForm::CpBtn,          layout::cp_btn,         0,   hidden, disabled, &TMainForm::CpBtnClick},
    {"downloadStatus", &TMainForm::downloadStatus, layout::download_status, 1,  shown,  enabled,  nullptr,                         nullptr,                    qRgb(170, 163, 156)},
    {"StartBtn",       &TMainForm::StartBtn,       layout::start_btn,      0,   shown,  disabled, &TMainForm::StartBtnClick,      &layout::start_looks},
    {"FullCheckBtn",   &TMainForm::FullCheckBtn,   layout::full_check_btn, 0,   shown,  disabled, &TMainForm::FullCheckBtnClick,  &layout::full_check_looks},
    {"lblStatus",      &TMainForm::lblStatus,      layout::lbl_status,     1,   shown,  enabled,  nullptr,                         nullptr,                    qRgb(170, 163, 156), "Loading..."},
    {"engBtn",         &TMainForm::engBtn,         layout::eng_btn,        0,   hidden, disabled, &TMainForm::engBtnClick},
    {"secondlangBtn",  &TMainForm::secondlangBtn,  layout::secondlang_btn, 100, hidden, disabled, &TMainForm::secondlangBtnClick},
    {"speedStatus",    &TMainForm::speedStatus,    layout::speed_status,   1,   shown,  enabled,  nullptr,                         nullptr,                    qRgb(155, 145, 137)},
    {"DiscordBtn",     &TMainForm::DiscordBtn,     layout::discord_btn,    0,   shown,  enabled,  &TMainForm::DiscordBtnClick},
    {"Panel1",         &TMainForm::Panel1,         layout::panel1,         0,   hidden, enabled},
};
// clang-format on

QImage stored_picture(const StoredControl &row, const char *property) {
    const auto *bytes = platform::find_resource("FORM", std::string(row.name) + "." + property);
    QImage image;
    if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    return image;
}

}  // namespace

std::span<const StoredControl> stored_controls() { return table; }

// The face of the label font before the string table names one, and its weight
// (the embedded face is bold).
QFont stored_label_font() {
    QFont font(QStringLiteral("Candara"));
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

void TMainForm::Configure(TImage &image, const StoredControl &) { image.SetAutoSize(true); }

void TMainForm::Configure(TALProgressBar &bar, const StoredControl &row) {
    // Straight into the control's own images, as a stored form does: the
    // setters' alpha removal and resizing do not apply.
    bar.Background() = stored_picture(row, "Background");
    bar.Bar() = stored_picture(row, "Bar");
    bar.Decoration() = stored_picture(row, "Decoration");
    bar.Peak() = stored_picture(row, "Peak");
    bar.SetMax(100);
}

void TMainForm::Configure(TImgBtn &button, const StoredControl &row) {
    button.SetAutoSize(true);
    const std::pair<const char *, TPicture &> pictures[] = {
        {"OverPict", button.OverPict()}, {"DownPict", button.DownPict()},
        {"UpPict", button.UpPict()},     {"DisPict", button.DisPict()},
        {"Picture", button.Picture()},
    };
    for (const auto &[property, picture] : pictures) {
        QImage image = stored_picture(row, property);
        if (!image.isNull()) picture.Assign(image);
    }
    if (!row.enabled) button.SetEnabled(false);
    if (row.click)
        connect(&button, &TImgBtn::OnClick, this, [this, click = row.click](TImgBtn *sender) {
            // An error in a handler is reported, and the window goes on.
            try {
                (this->*click)(sender);
            } catch (const std::exception &error) {
                show_exception(error);
            }
        });
}

void TMainForm::Configure(TLabel &label, const StoredControl &row) {
    label.SetTag(row.tag);
    label.setFont(stored_label_font());
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(row.font_colour));
    label.setPalette(palette);
    label.setText(QString::fromUtf8(row.caption));
}

void TMainForm::Configure(QWidget &panel, const StoredControl &) { panel.setAutoFillBackground(true); }

void TMainForm::CreateStoredControls() {
    setWindowTitle(QStringLiteral("Brindlefen"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(layout::window.size());
    QFont form_font(QStringLiteral("Tahoma"));
    form_font.setPixelSize(11);
    setFont(form_font);

    for (const StoredControl &row : table) {
        QWidget *control = std::visit(
            [&](auto TMainForm::*member) -> QWidget * {
                using Control = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                auto *created = new Control(this);
                created->setObjectName(row.name);
                // A button's pictures size it; the place is set first so that
                // an auto-sized picture of another size still wins.
                created->setGeometry(row.place);
                Configure(*created, row);
                this->*member = created;
                return created;
            },
            row.member);
        if (!qobject_cast<TImgBtn *>(control)) control->setEnabled(row.enabled);
        control->setProperty("Tag", row.tag);
        control->setVisible(row.visible);
        Controls.push_back(control);
    }
}

void TMainForm::DestroyControls() {
    for (auto control = Controls.rbegin(); control != Controls.rend(); ++control) delete *control;
    Controls.clear();
    for (const StoredControl &row : table) std::visit([this](auto TMainForm::*member) { this->*member = nullptr; }, row.member);
}

int TMainForm::Tag(const QWidget *control) const {
    if (const auto *label = qobject_cast<const TLabel *>(control)) return label->Tag();
    return control->property("Tag").toInt();
}
