// Interface languages: the string table's blocks, the embedded label font, and
// the Start and Full check pictures, which carry words.
#include "MainWnd.h"

#include "Messages.h"
#include "RunTexts.h"
#include "WindowView.h"
#include "WindowRules.h"

#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <cstdlib>
#include <map>

namespace {

// What each registered face resolves to: the family of the font behind it.
std::map<QString, QString> face_families;
// The weight of the embedded face: asking for another one would let the font
// system pick an installed font instead.
QFont::Weight embedded_weight = QFont::Bold;

[[noreturn]] void font_failure(const char16_t *step) {
    platform::message_box(u"Failure", step, platform::MsgIcon::Error);
    platform::exit_now(1);
}

QStringList add_font_resource(const std::u16string &name) {
    const auto *bytes = face::font_bytes(name);
    if (!bytes) font_failure(u"FindResource");
    if (bytes->empty()) font_failure(u"LoadResource");
    const QByteArray data(reinterpret_cast<const char *>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) font_failure(u"AddFontMemResourceEx");
    QRawFont raw(data, 13);
    if (raw.isValid()) embedded_weight = static_cast<QFont::Weight>(raw.weight());
    return QFontDatabase::applicationFontFamilies(id);
}

QFont label_font(const std::u16string &face) {
    const QString name = QString::fromStdU16String(face);
    auto family = face_families.find(name);
    QFont font(family == face_families.end() ? name : family->second);
    font.setPixelSize(13);
    font.setWeight(embedded_weight);
    return font;
}

}  // namespace

void register_font_resource(const std::u16string &name) { add_font_resource(name); }

void register_interface_fonts() {
    for (std::int32_t base = 0;; base += 100) {
        const std::u16string entry = load_string(base);
        if (entry.empty()) return;
        const QStringList families = add_font_resource(face::font_resource_of(entry));
        if (families.isEmpty()) continue;
        const QString face = QString::fromStdU16String(face::label_face_of(entry));
        face_families[face] = families.first();
        // The stored form's labels ask for the face by name before any language is applied.
        if (face != families.first()) QFont::insertSubstitution(face, families.first());
    }
}

void TMainForm::apply_language(const std::u16string &argument) {
    strings = load_language_strings(lang_base);
    const std::u16string face = face::label_face_of(face::message(strings, 0));

    const int tag = lblStatus->Tag();
    if (tag != 0) {
        lblStatus->SetCaption(face::status_text_for_tag(tag, argument, strings));
        const QFont font = label_font(face);
        for (TLabel *label : {lblStatus, downloadStatus, speedStatus}) label->setFont(font);
    }

    for (const face::ControlRow &row : face::control_table()) {
        if (row.tooltip >= 0)
            std::visit([&](auto TMainForm::*member) {
                (this->*member)->setToolTip(QString::fromStdU16String(face::message(strings, row.tooltip)));
            }, member_of(row));
        if (!row.pack_looks) continue;
        TImgBtn *button = this->*std::get<TImgBtn *TMainForm::*>(member_of(row));
        const layout::PackLooks &looks = *row.pack_looks;
        QImage holder;
        pack.GetImage(lang_base + looks.disabled, holder);
        button->DisPict().Assign(holder);
        if (!button->Enabled()) button->Picture().Assign(holder);
        pack.GetImage(lang_base + looks.up, holder);
        button->UpPict().Assign(holder);
        if (button->Enabled()) button->Picture().Assign(holder);
        // A pack without a pressed look shows the up look pressed.
        if (pack.HasImage(lang_base + looks.down)) pack.GetImage(lang_base + looks.down, holder);
        button->DownPict().Assign(holder);
        pack.GetImage(lang_base + looks.over, holder);
        button->OverPict().Assign(holder);
    }
}

void TMainForm::SwitchLanguage(TImgBtn *button) {
    const int base = Tag(button);
    if (base == lang_base) return;
    lang_base = base;
    // The run names the path; the language only says what is done with it.
    apply_language(status_argument);
}

void TMainForm::engBtnClick(QObject *) { SwitchLanguage(engBtn); }
void TMainForm::secondlangBtnClick(QObject *) { SwitchLanguage(secondlangBtn); }
