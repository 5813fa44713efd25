// The stored form of TMainForm: the window's properties and its controls, in
// control order, with their places and stored settings. Stored pictures come
// from the executable's FORM resources, named "<Control>.<Property>".
#include "MainWnd.h"

#include "Platform/ResourceBundle.h"
#include "QtPlatform/QtMessageBox.h"

#include <QColor>
#include <QFont>

#include <initializer_list>

namespace {

enum class Kind { Image, Bar, Button, Label, Panel };

struct StoredControl {
    const char *name;
    Kind kind;
    QRect place;
    int tag;
    bool visible;
    bool enabled;
    void (TMainForm::*click)(QObject *);
    QRgb font_colour;    // labels
    const char *caption; // labels
};

constexpr bool shown = true, hidden = false, enabled = true, disabled = false;
constexpr QRgb no_colour = 0;

// clang-format off
const StoredControl stored_controls[] = {
    {"background",     Kind::Image,  {0, 0, 800, 600},     0,   shown,  enabled,  nullptr,                        no_colour, nullptr},
    {"file_progress",  Kind::Bar,    {8, 8, 427, 23},      1,   hidden, enabled,  nullptr,                        no_colour, nullptr},
    {"CloseBtn",       Kind::Button, {676, 340, 12, 11},   0,   shown,  enabled,  &TMainForm::CloseBtnClick,      no_colour, nullptr},
    {"total_progress", Kind::Bar,    {163, 429, 359, 30},  1,   shown,  enabled,  nullptr,                        no_colour, nullptr},
    {"MinBtn",         Kind::Button, {652, 358, 12, 11},   0,   shown,  enabled,  &TMainForm::MinBtnClick,        no_colour, nullptr},
    {"WebsiteBtn",     Kind::Button, {705, 311, 27, 26},   0,   shown,  enabled,  &TMainForm::WebsiteBtnClick,    no_colour, nullptr},
    {"ForumBtn",       Kind::Button, {8, 37, 121, 21},     0,   hidden, disabled, &TMainForm::ForumBtnClick,      no_colour, nullptr},
    {"FbBtn",          Kind::Button, {737, 343, 27, 26},   0,   hidden, disabled, &TMainForm::FbBtnClick,         no_colour, nullptr},
    {"CpBtn",          Kind::Button, {8, 64, 121, 21},     0,   hidden, disabled, &TMainForm::CpBtnClick,         no_colour, nullptr},
    {"downloadStatus", Kind::Label,  {180, 412, 203, 18},  1,   shown,  enabled,  nullptr,                        qRgb(170, 163, 156), ""},
    {"StartBtn",       Kind::Button, {525, 423, 198, 40},  0,   shown,  disabled, &TMainForm::StartBtnClick,      no_colour, nullptr},
    {"FullCheckBtn",   Kind::Button, {571, 479, 105, 23},  0,   shown,  disabled, &TMainForm::FullCheckBtnClick,  no_colour, nullptr},
    {"lblStatus",      Kind::Label,  {180, 457, 345, 18},  1,   shown,  enabled,  nullptr,                        qRgb(170, 163, 156), "Loading..."},
    {"engBtn",         Kind::Button, {773, 8, 19, 12},     0,   hidden, disabled, &TMainForm::engBtnClick,        no_colour, nullptr},
    {"secondlangBtn",  Kind::Button, {773, 26, 19, 12},    100, hidden, disabled, &TMainForm::secondlangBtnClick, no_colour, nullptr},
    {"speedStatus",    Kind::Label,  {206, 387, 188, 19},  1,   shown,  enabled,  nullptr,                        qRgb(155, 145, 137), ""},
    {"DiscordBtn",     Kind::Button, {704, 343, 29, 28},   0,   shown,  enabled,  &TMainForm::DiscordBtnClick,    no_colour, nullptr},
    {"Panel1",         Kind::Panel,  {784, 50, 465, 17},   0,   hidden, enabled,  nullptr,                        no_colour, nullptr},
};
// clang-format on

QImage stored_picture(const char *control, const char *property) {
    const auto *bytes = platform::find_resource("FORM", std::string(control) + "." + property);
    QImage image;
    if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    return image;
}

void load_button(TImgBtn &button, const char *name) {
    button.SetAutoSize(true);
    const std::pair<const char *, TPicture &> pictures[] = {
        {"OverPict", button.OverPict()}, {"DownPict", button.DownPict()},
        {"UpPict", button.UpPict()},     {"DisPict", button.DisPict()},
        {"Picture", button.Picture()},
    };
    for (const auto &[property, picture] : pictures) {
        QImage image = stored_picture(name, property);
        if (!image.isNull()) picture.Assign(image);
    }
}

void load_bar(TALProgressBar &bar, const char *name) {
    // Straight into the control's own images, as a stored form does: the
    // setters' alpha removal and resizing do not apply.
    bar.Background() = stored_picture(name, "Background");
    bar.Bar() = stored_picture(name, "Bar");
    bar.Decoration() = stored_picture(name, "Decoration");
    bar.Peak() = stored_picture(name, "Peak");
    bar.SetMax(100);
}

}  // namespace

// The face of the label font before the string table names one, and its weight
// (the embedded face is bold).
QFont stored_label_font() {
    QFont font(QStringLiteral("Candara"));
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

void TMainForm::CreateStoredControls() {
    setWindowTitle(QStringLiteral("Brindlefen"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(800, 600);
    QFont form_font(QStringLiteral("Tahoma"));
    form_font.setPixelSize(11);
    setFont(form_font);

    for (const StoredControl &stored : stored_controls) {
        QWidget *control = nullptr;
        switch (stored.kind) {
        case Kind::Image: {
            auto *image = new TImage(this);
            image->SetAutoSize(true);
            control = image;
            break;
        }
        case Kind::Bar: {
            auto *bar = new TALProgressBar(this);
            load_bar(*bar, stored.name);
            control = bar;
            break;
        }
        case Kind::Button: {
            auto *button = new TImgBtn(this);
            button->setObjectName(stored.name);
            button->setGeometry(stored.place);
            load_button(*button, stored.name);
            if (!stored.enabled) button->SetEnabled(false);
            if (stored.click)
                connect(button, &TImgBtn::OnClick, this, [this, click = stored.click](TImgBtn *sender) {
                    // An error in a handler is reported, and the window goes on.
                    try {
                        (this->*click)(sender);
                    } catch (const std::exception &error) {
                        show_exception(error);
                    }
                });
            control = button;
            break;
        }
        case Kind::Label: {
            auto *label = new TLabel(this);
            label->SetTag(stored.tag);
            label->setFont(stored_label_font());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor(stored.font_colour));
            label->setPalette(palette);
            label->setText(QString::fromUtf8(stored.caption));
            control = label;
            break;
        }
        case Kind::Panel: {
            control = new QWidget(this);
            control->setAutoFillBackground(true);
            break;
        }
        }
        control->setObjectName(stored.name);
        if (stored.kind != Kind::Button) {
            control->setGeometry(stored.place);
            control->setEnabled(stored.enabled);
        }
        control->setProperty("Tag", stored.tag);
        control->setVisible(stored.visible);
        Controls.push_back(control);
    }

    background = findChild<TImage *>("background");
    file_progress = findChild<TALProgressBar *>("file_progress");
    CloseBtn = findChild<TImgBtn *>("CloseBtn");
    total_progress = findChild<TALProgressBar *>("total_progress");
    MinBtn = findChild<TImgBtn *>("MinBtn");
    WebsiteBtn = findChild<TImgBtn *>("WebsiteBtn");
    ForumBtn = findChild<TImgBtn *>("ForumBtn");
    FbBtn = findChild<TImgBtn *>("FbBtn");
    CpBtn = findChild<TImgBtn *>("CpBtn");
    downloadStatus = findChild<TLabel *>("downloadStatus");
    StartBtn = findChild<TImgBtn *>("StartBtn");
    FullCheckBtn = findChild<TImgBtn *>("FullCheckBtn");
    lblStatus = findChild<TLabel *>("lblStatus");
    engBtn = findChild<TImgBtn *>("engBtn");
    secondlangBtn = findChild<TImgBtn *>("secondlangBtn");
    speedStatus = findChild<TLabel *>("speedStatus");
    DiscordBtn = findChild<TImgBtn *>("DiscordBtn");
    Panel1 = findChild<QWidget *>("Panel1");
}

int TMainForm::Tag(const QWidget *control) const {
    if (const auto *label = qobject_cast<const TLabel *>(control)) return label->Tag();
    return control->property("Tag").toInt();
}
