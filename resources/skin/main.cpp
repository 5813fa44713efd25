// skin-painter: draws every picture of the launcher's skin into a folder.
//
//   skin-painter OUT SANS.ttf SERIF.ttf [--preview DIR]
//
// OUT/pack/<id>.png are the image pack's pictures, OUT/form/<Control>.<Property>.png
// the pictures stored with the window's controls, OUT/icon/<size>.png the
// desktop entry's icon. The output depends only on
// this program and the two font files, so the build can remake it at will.
#include "Face/ControlTable.h"
#include "MainWnd/Layout.h"
#include "Pictures.h"
#include "Preview.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace skin;

// One file to write: its path under OUT, a painter that runs only when main reaches the entry, and
// whether save_png may drop the alpha channel.
struct Output {
    QString path;
    std::function<QImage()> paint;
    bool opaque = false;
};

// Maps a look to the suffix of the stored property. Up leaves the switch and takes the final
// return, so every path returns a name.
const char *property_of(Look look) {
    switch (look) {
    case Look::Over: return face::stored::over;
    case Look::Down: return face::stored::down;
    case Look::Disabled: return face::stored::disabled;
    case Look::Up: break;
    }
    return face::stored::up;
}

// Gives the picture's number within a language block. Adding a language base of 0 or 100 gives the
// pack file's number.
int pack_id(const layout::PackLooks &looks, Look look) {
    switch (look) {
    case Look::Disabled: return looks.disabled;
    case Look::Over: return looks.over;
    case Look::Down: return looks.down;
    case Look::Up: break;
    }
    return looks.up;
}

// The lettered buttons travel in the image pack, one set per language base.
void add_language(std::vector<Output> &out, int base, const QString &full_check, qreal check_px, const QString &start,
                  qreal start_px) {
    // Each of the four looks adds two pack pictures, the full-check button and the start button.
    // The lambdas capture the texts and sizes by value, so they outlive this call.
    for (const Look look : {Look::Disabled, Look::Up, Look::Over, Look::Down}) {
        out.push_back({QStringLiteral("pack/%1.png").arg(base + pack_id(layout::full_check_looks, look)), [=] {
                           return paint_word_button(layout::qrect(layout::full_check_btn).size(), full_check, check_px, look, Tone::Slate);
                       }});
        out.push_back({QStringLiteral("pack/%1.png").arg(base + pack_id(layout::start_looks, look)), [=] {
                           return paint_word_button(layout::qrect(layout::start_btn).size(), start, start_px, look, Tone::Ember);
                       }});
    }
}

// When with_picture is set, the "Picture" entry comes first, painted in the Up look. Then comes
// one entry per listed look. Paths here are bare "<Control>.<Property>"; every_picture adds the
// folder and extension.
void add_button(std::vector<Output> &out, const QString &control, std::initializer_list<Look> looks, bool with_picture,
                std::function<QImage(Look)> paint) {
    if (with_picture) out.push_back({control + "." + face::stored::picture, [=] { return paint(Look::Up); }});
    for (Look look : looks) out.push_back({control + "." + property_of(look), [=] { return paint(look); }});
}

// All four pictures of a bar come from one paint_bar call. Every lambda copy holds the same shared
// cache, so whichever entry is painted first fills it and the rest reuse it. The cache counts as
// empty while its background is null.
void add_bar(std::vector<Output> &out, const QString &control, QSize size, QSize peak) {
    auto pictures = std::make_shared<BarPictures>();
    auto get = [=]() -> const BarPictures & {
        if (pictures->background.isNull()) *pictures = paint_bar(size, peak);
        return *pictures;
    };
    // Background and bar are saved opaque; peak and decoration keep the default false, so their
    // transparency survives.
    out.push_back({control + "." + face::stored::background, [=] { return get().background; }, true});
    out.push_back({control + "." + face::stored::bar, [=] { return get().bar; }, true});
    out.push_back({control + "." + face::stored::peak, [=] { return get().peak; }});
    out.push_back({control + "." + face::stored::decoration, [=] { return get().decoration; }});
}

std::vector<Output> every_picture() {
    std::vector<Output> out;
    // The backdrop takes number -1, outside both language blocks.
    out.push_back({QStringLiteral("pack/-1.png"), [] { return paint_backdrop(); }});
    // Base 0 holds the English texts and base 100 the second language's, each with its own pixel
    // sizes. For example, the English start button's Over look becomes pack/(0 +
    // start_looks.over).png.
    add_language(out, 0, QStringLiteral("Full check"), 11, QStringLiteral("Start"), 19);
    add_language(out, 100, QStringLiteral("فحص كامل"), 12, QStringLiteral("ابدأ"), 22);

    // Form pictures are gathered apart so one pass below can prefix them. "CloseBtn.OverPict"
    // becomes "form/CloseBtn.OverPict.png".
    std::vector<Output> form;
    const auto all = {Look::Over, Look::Down, Look::Up};
    // Only the two language buttons below get a disabled picture.
    const auto with_disabled = {Look::Over, Look::Down, Look::Up, Look::Disabled};
    add_button(form, "CloseBtn", all, true, [](Look l) { return paint_round_button(layout::qrect(layout::close_btn).size(), Glyph::Close, l); });
    add_button(form, "MinBtn", all, true, [](Look l) { return paint_round_button(layout::qrect(layout::min_btn).size(), Glyph::Minimise, l); });
    add_button(form, "WebsiteBtn", all, true,
               [](Look l) { return paint_round_button(layout::qrect(layout::website_btn).size(), Glyph::Globe, l); });
    add_button(form, "DiscordBtn", all, true,
               [](Look l) { return paint_round_button(layout::qrect(layout::discord_btn).size(), Glyph::Chat, l); });
    // Forum, control-panel and Fb buttons pass false, so they get no "Picture" entry, only their
    // looks.
    add_button(form, "ForumBtn", all, false,
               [](Look l) { return paint_tag_button(layout::qrect(layout::forum_btn).size(), QStringLiteral("Forum"), 11, l); });
    add_button(form, "CpBtn", all, false,
               [](Look l) { return paint_tag_button(layout::qrect(layout::cp_btn).size(), QStringLiteral("Control Panel"), 11, l); });
    add_button(form, "FbBtn", all, false, [](Look l) { return paint_round_button(layout::qrect(layout::fb_btn).size(), Glyph::LetterF, l); });
    add_button(form, "engBtn", with_disabled, true,
               [](Look l) { return paint_tag_button(layout::qrect(layout::eng_btn).size(), QStringLiteral("EN"), 8, l); });
    add_button(form, "secondlangBtn", with_disabled, true,
               [](Look l) { return paint_tag_button(layout::qrect(layout::secondlang_btn).size(), QStringLiteral("ع"), 10, l); });
    add_bar(form, "file_progress", layout::qrect(layout::file_progress).size(), layout::qsize(layout::file_peak));
    add_bar(form, "total_progress", layout::qrect(layout::total_progress).size(), layout::qsize(layout::total_peak));
    // Entries are moved out because form is not used after this loop.
    for (Output &o : form) {
        o.path = "form/" + o.path + ".png";
        out.push_back(std::move(o));
    }
    // The desktop entry's icon, in the sizes icon themes use.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        out.push_back({QStringLiteral("icon/%1.png").arg(size), [size] { return paint_icon(size); }});
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    // Drawing needs no display; the build machine may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before fonts are loaded or anything is painted. Its
    // arguments() starts with the program name, so args[1] is OUT.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Only two shapes are accepted: exactly three operands, or three operands followed by
    // "--preview DIR". Usage errors exit with 2 and every other failure with 1.
    if (args.size() != 4 && !(args.size() == 6 && args[4] == "--preview")) {
        std::fprintf(stderr, "usage: skin-painter OUT SANS.ttf SERIF.ttf [--preview DIR]\n");
        return 2;
    }
    if (!load_faces(args[2], args[3])) {
        std::fprintf(stderr, "skin-painter: cannot load the fonts %s and %s\n", qPrintable(args[2]), qPrintable(args[3]));
        return 1;
    }
    const QDir out(args[1]);
    // mkpath also creates OUT itself when needed. All three folders must exist before the first
    // save.
    if (!out.mkpath("pack") || !out.mkpath("form") || !out.mkpath("icon")) {
        std::fprintf(stderr, "skin-painter: cannot create %s\n", qPrintable(args[1]));
        return 1;
    }
    // Each picture is painted and written in list order, one at a time. The first failure stops
    // the run and leaves the earlier files in place.
    for (const Output &o : every_picture()) {
        if (!save_png(o.paint(), out.filePath(o.path), o.opaque)) {
            std::fprintf(stderr, "skin-painter: cannot write %s\n", qPrintable(out.filePath(o.path)));
            return 1;
        }
    }
    // Previews run only after every picture is written, reading them back from OUT.
    if (args.size() == 6 && !write_previews(out, QDir(args[5]))) {
        std::fprintf(stderr, "skin-painter: cannot write the previews to %s\n", qPrintable(args[5]));
        return 1;
    }
    return 0;
}
