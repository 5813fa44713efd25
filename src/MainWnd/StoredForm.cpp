// The stored form of TMainForm: the window's properties and its controls, in
// control order, with their places and stored settings. Stored pictures come
// from the executable's FORM resources, named "<Control>.<Property>".
#include "MainWnd/StoredForm.h"

#include "MainWnd.h"

#include "Platform/ResourceBundle.h"
#include "QtPlatform/QtMessageBox.h"

#include <QColor>
#include <QFont>

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

struct Binding {
    const char *name;
    ControlMember member;
};

// The first binding whose name matches is returned, and each name appears once. The member's
// pointer type also fixes which control class CreateStoredControls creates for the row.
const Binding bindings[] = {
    {"background", &TMainForm::background},
    {"file_progress", &TMainForm::file_progress},
    {"CloseBtn", &TMainForm::CloseBtn},
    {"total_progress", &TMainForm::total_progress},
    {"MinBtn", &TMainForm::MinBtn},
    {"WebsiteBtn", &TMainForm::WebsiteBtn},
    {"ForumBtn", &TMainForm::ForumBtn},
    {"FbBtn", &TMainForm::FbBtn},
    {"CpBtn", &TMainForm::CpBtn},
    {"downloadStatus", &TMainForm::downloadStatus},
    {"StartBtn", &TMainForm::StartBtn},
    {"FullCheckBtn", &TMainForm::FullCheckBtn},
    {"lblStatus", &TMainForm::lblStatus},
    {"engBtn", &TMainForm::engBtn},
    {"secondlangBtn", &TMainForm::secondlangBtn},
    {"speedStatus", &TMainForm::speedStatus},
    {"DiscordBtn", &TMainForm::DiscordBtn},
    {"Panel1", &TMainForm::Panel1},
};

// The kind of control a member holds.
face::ControlKind kind_of(const ControlMember &member) {
    // The kind comes from the member's declared pointee type: a TImage member is
    // ControlKind::Image, and any type not listed, such as QWidget, falls to Panel.
    return std::visit(
        [](auto TMainForm::*field) {
            using Control = std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<TMainForm &>().*field)>>;
            if constexpr (std::is_same_v<Control, TImage>) return face::ControlKind::Image;
            else if constexpr (std::is_same_v<Control, TALProgressBar>) return face::ControlKind::ProgressBar;
            else if constexpr (std::is_same_v<Control, TImgBtn>) return face::ControlKind::Button;
            else if constexpr (std::is_same_v<Control, TLabel>) return face::ControlKind::Label;
            else return face::ControlKind::Panel;
        },
        member);
}


// Looks up the FORM resource named for this row and property and decodes it as PNG. A missing
// resource or undecodable bytes give a null image.
QImage stored_picture(const face::ControlRow &row, const char *property) {
    const auto *bytes = platform::find_resource("FORM", face::stored_picture_name(row, property));
    QImage image;
    if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    return image;
}

}  // namespace

// Linear search by name. A match whose member kind differs from row.kind throws instead of
// returning, so a label row can never fill a button member.
ControlMember member_of(const face::ControlRow &row) {
    for (const Binding &binding : bindings)
        if (std::string_view(binding.name) == row.name) {
            if (kind_of(binding.member) != row.kind) throw std::logic_error(std::string(row.name) + " is another kind of control");
            return binding.member;
        }
    throw std::logic_error(std::string("the window has no control ") + row.name);
}

// Returns a member-function pointer taking QObject *, which Configure's click connection calls
// with the clicked button as sender.
void (TMainForm::*handler_of(face::ControlAction action))(QObject *) {
    using Action = face::ControlAction;
    switch (action) {
    // None gives nullptr, which Configure reads as no click connection.
    case Action::None: return nullptr;
    case Action::Close: return &TMainForm::CloseBtnClick;
    case Action::Minimize: return &TMainForm::MinBtnClick;
    case Action::Start: return &TMainForm::StartBtnClick;
    case Action::FullCheck: return &TMainForm::FullCheckBtnClick;
    case Action::English: return &TMainForm::engBtnClick;
    case Action::SecondLanguage: return &TMainForm::secondlangBtnClick;
    case Action::Website: return &TMainForm::WebsiteBtnClick;
    case Action::Forum: return &TMainForm::ForumBtnClick;
    case Action::Facebook: return &TMainForm::FbBtnClick;
    case Action::ControlPanel: return &TMainForm::CpBtnClick;
    case Action::Discord: return &TMainForm::DiscordBtnClick;
    }
    return nullptr;
}

void TMainForm::Configure(TImage &image, const face::ControlRow &) { image.SetAutoSize(true); }

void TMainForm::Configure(TALProgressBar &bar, const face::ControlRow &row) {
    // Straight into the control's own images, as a stored form does: the
    // setters' alpha removal and resizing do not apply.
    bar.Background() = stored_picture(row, face::stored::background);
    bar.Bar() = stored_picture(row, face::stored::bar);
    bar.Decoration() = stored_picture(row, face::stored::decoration);
    bar.Peak() = stored_picture(row, face::stored::peak);
    bar.SetMax(100);
}

void TMainForm::Configure(TImgBtn &button, const face::ControlRow &row) {
    button.SetAutoSize(true);
    const std::pair<const char *, TPicture &> pictures[] = {
        {face::stored::over, button.OverPict()}, {face::stored::down, button.DownPict()},
        {face::stored::up, button.UpPict()},     {face::stored::disabled, button.DisPict()},
        {face::stored::picture, button.Picture()},
    };
    for (const auto &[property, picture] : pictures) {
        QImage image = stored_picture(row, property);
        // A property whose resource is missing or unreadable keeps the button's current picture,
        // since a null image is never assigned.
        if (!image.isNull()) picture.Assign(image);
    }
    // Only a disabled row is applied here. Buttons are skipped by the generic setEnabled in
    // CreateStoredControls, so this is their only path to disabled.
    if (!row.enabled) button.SetEnabled(false);
    // The window is the connection's context object, so the connection is dropped when the window
    // is destroyed.
    if (const auto click = handler_of(row.action))
        connect(&button, &TImgBtn::OnClick, this, [this, click](TImgBtn *sender) {
            // An error in a handler is reported, and the window goes on.
            try {
                (this->*click)(sender);
            } catch (const std::exception &error) {
                // Only exceptions derived from std::exception are caught here.
                show_exception(error);
            }
        });
}

void TMainForm::Configure(TLabel &label, const face::ControlRow &row) {
    // The label keeps the tag in its own field, which Tag() reads first. Its colour goes into the
    // WindowText role that TLabel's painter uses.
    label.SetTag(row.tag);
    label.setFont(layout::qfont(layout::stored_label_font));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, layout::qcolour(row.font_colour));
    label.setPalette(palette);
    label.setText(QString::fromUtf8(row.caption));
}

void TMainForm::Configure(QWidget &panel, const face::ControlRow &) { panel.setAutoFillBackground(true); }

// Builds the frameless window and creates one control per table row, in table order, each as a
// child of the window. Controls keeps that order for later walks and for reverse deletion.
void TMainForm::CreateStoredControls() {
    setWindowTitle(QString::fromUtf8(layout::window_title));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(layout::qsize(layout::window.size()));
    setFont(layout::qfont(layout::form_font));

    for (const face::ControlRow &row : face::control_table()) {
        QWidget *control = std::visit(
            [&](auto TMainForm::*member) -> QWidget * {
                using Control = std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                // Control is the member's pointee type, so the row's kind, already checked by
                // member_of, decides the class.
                auto *created = new Control(this);
                created->setObjectName(row.name);
                // A button's pictures size it; the place is set first so that
                // an auto-sized picture of another size still wins.
                created->setGeometry(layout::qrect(row.place));
                Configure(*created, row);
                this->*member = created;
                return created;
            },
            member_of(row));
        // Buttons are skipped, because Configure has already applied a disabled row to them.
        if (!qobject_cast<TImgBtn *>(control)) control->setEnabled(row.enabled);
        // Every control carries the row's tag as a dynamic property, but for labels Tag() reads
        // the label's own field instead.
        control->setProperty("Tag", row.tag);
        control->setVisible(row.visible);
        Controls.push_back(control);
    }
}

// Deletes in reverse creation order, then nulls every member named in the control table, so no
// member points at a deleted control.
void TMainForm::DestroyControls() {
    for (auto control = Controls.rbegin(); control != Controls.rend(); ++control) delete *control;
    Controls.clear();
    for (const face::ControlRow &row : face::control_table())
        std::visit([this](auto TMainForm::*member) { this->*member = nullptr; }, member_of(row));
}

// A label's tag comes from TLabel::Tag, which Configure sets. Any other control reads the dynamic
// Tag property, giving 0 when it was never set.
int TMainForm::Tag(const QWidget *control) const {
    if (const auto *label = qobject_cast<const TLabel *>(control)) return label->Tag();
    return control->property("Tag").toInt();
}
