/*
 * Builds review images from pictures already written to disk: a window mock-up on a blue desk with
 * English text and one on a light desk with Arabic text, enlarged close-ups of four regions of
 * each, and a contact sheet of every picture. draw_window lays the backdrop, a composed progress
 * bar, button pictures from the `pack` folder (chosen by a numbered look from layout) and from the
 * `form` folder (chosen by control name), and sample status text at the layout's rectangles.
 * Because everything is read back from files, the previews show the saved PNGs and not the
 * in-memory images. write_previews reports success only when every save succeeds.
 */
#include "Preview.h"

#include "Canvas.h"
#include "MainWnd/Layout.h"

#include <QImage>
#include <QPainter>

namespace skin {

namespace {

// Files are converted to premultiplied ARGB32 so that every picture is drawn with the same format.
QImage load(const QDir &dir, const QString &name) { return QImage(dir.filePath(name)).convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The bar's own composition: groove, the revealed stream, the flare centred
// on the stream's edge, then the glass.
QImage compose_bar(const QDir &form, const QString &control, int percent) {
    const QImage background = load(form, control + ".Background.png"), bar = load(form, control + ".Bar.png");
    const QImage peak = load(form, control + ".Peak.png"), decoration = load(form, control + ".Decoration.png");
    // The edge position is an integer percentage of the width: for W = 300 at 65 %, e = 195.
    const int W = background.width(), H = background.height(), e = W * percent / 100;
    // The buffer has no alpha channel and is never filled, so its background picture must cover it
    // completely.
    QImage buffer(W, H, QImage::Format_RGB32);
    QPainter p(&buffer);
    p.drawImage(0, 0, background);
    p.drawImage(QRect(0, 0, e, H), bar, QRect(0, 0, e, H));
    const int pw = peak.width(), ph = peak.height();
    // The flare is centred horizontally on e, with its width rounded down to even. Vertically it
    // is centred on the bar: for H = 20 and a 30-pixel peak it spans y = −5 with height 30.
    p.drawImage(QRect(e - pw / 2, (H - ph) / 2, pw / 2 * 2, (ph + H) / 2 - (H - ph) / 2), peak);
    p.drawImage(0, 0, decoration);
    return buffer;
}

void draw_window(QPainter &p, const QDir &pack, const QDir &form, bool arabic) {
    using namespace layout;
    p.drawImage(0, 0, load(pack, "-1.png"));
    // Arabic pictures in the pack are numbered 100 above their English counterparts, so a file
    // name is base plus the look's number from layout.
    const int base = arabic ? 100 : 0;
    // The Arabic bar is shown full, the English one at 65 %.
    p.drawImage(qrect(total_progress).topLeft(), compose_bar(form, "total_progress", arabic ? 100 : 65));
    // The Arabic preview shows Start hovered and Full check disabled.
    const int start = arabic ? start_looks.over : start_looks.up;
    const int full_check = arabic ? full_check_looks.disabled : full_check_looks.up;
    p.drawImage(qrect(start_btn).topLeft(), load(pack, QString::number(base + start) + ".png"));
    p.drawImage(qrect(full_check_btn).topLeft(), load(pack, QString::number(base + full_check) + ".png"));
    // Form pictures are named Control.Look.png, so the Arabic preview shows every icon button in
    // its hover look.
    const char *look = arabic ? "OverPict" : "Picture";
    for (auto [control, place] : {std::pair{"CloseBtn", close_btn}, {"MinBtn", min_btn}, {"WebsiteBtn", website_btn},
                                  {"DiscordBtn", discord_btn}}) {
        p.drawImage(qrect(place).topLeft(), load(form, QStringLiteral("%1.%2.png").arg(control, look)));
    }
    QFont font = face_font(13);
    p.setFont(font);
    const QColor label(170, 163, 156), speed = label;
    auto text = [&](const QRect &r, const QColor &c, const QString &s) {
        p.setPen(c);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, s);
    };
    text(qrect(speed_status), speed, "1.24 MB/s, 0:31 left");
    text(qrect(download_status), label, "38.2 MB / 58.7 MB");
    text(qrect(lbl_status), label, arabic ? QStringLiteral("جميع الملفات محدثة") : QStringLiteral("Downloading Data\\maps\\fen.pak"));
}

QImage sheet(const QDir &pack, const QDir &form) {
    QStringList files;
    // The 800 × 600 backdrop is too big for the sheet and is left out.
    for (const QString &f : pack.entryList({"*.png"}, QDir::Files, QDir::Name))
        if (f != "-1.png") files << pack.filePath(f);
    for (const QString &f : form.entryList({"*.png"}, QDir::Files, QDir::Name)) files << form.filePath(f);
    const int zoom = 2, width = 1000;
    QImage out(width, 1400, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(60, 60, 64));
    QPainter p(&out);
    // This is an 8-pixel checkerboard whose rows alternate their offset, so transparent areas of
    // the pictures stay visible.
    for (int y = 0; y < out.height(); y += 8)
        for (int x = (y / 8) % 2 * 8; x < width; x += 16) p.fillRect(x, y, 8, 8, QColor(80, 80, 86));
    // Pictures up to 200 pixels wide are flowed left to right at double size with 8-pixel gaps. A
    // row wraps when the next picture would pass the right margin, and `row` tracks the tallest
    // picture in the current row.
    int x = 8, y = 8, row = 0;
    for (const QString &f : files) {
        const QImage image(f);
        if (image.width() > 200) continue;
        const QSize s = image.size() * zoom;
        if (x + s.width() > width - 8) {
            x = 8;
            y += row + 8;
            row = 0;
        }
        p.drawImage(QRect(QPoint(x, y), s), image);
        x += s.width() + 8;
        row = std::max(row, s.height());
    }
    y += row + 8;
    // Wider pictures are stacked one per row below the flowed ones.
    for (const QString &f : files) {
        const QImage image(f);
        if (image.width() <= 200) continue;
        p.drawImage(QRect(QPoint(8, y), image.size() * zoom), image);
        y += image.height() * zoom + 8;
    }
    p.end();
    // The canvas is cropped to the height actually used, but never taller than its 1400 pixels.
    return out.copy(0, 0, width, std::min(out.height(), y));
}

}  // namespace

bool write_previews(const QDir &pictures, const QDir &destination) {
    // The destination folder is created, parents included, when it does not exist yet.
    if (!destination.exists() && !QDir().mkpath(destination.path())) return false;
    const QDir pack(pictures.filePath("pack")), form(pictures.filePath("form"));
    bool ok = true;
    for (bool arabic : {false, true}) {
        QImage desk(800, 600, QImage::Format_ARGB32_Premultiplied);
        // A light and a dark desktop, to judge the shape's edge against both.
        desk.fill(arabic ? QColor(196, 200, 206) : QColor(58, 92, 132));
        QPainter p(&desk);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw_window(p, pack, form, arabic);
        p.end();
        const QString name = arabic ? "window-ar" : "window-en";
        ok = desk.save(destination.filePath(name + ".png")) && ok;
        // Close-ups of the busiest corners, enlarged three times.
        const QRect details[] = {{500, 260, 300, 260}, {120, 370, 300, 150}, {0, 0, 300, 150}, {200, 20, 400, 350}};
        // The fourth region is enlarged only twice, the others three times.
        for (int i = 0; i < 4; ++i) {
            const QRect r = details[i];
            // The save comes before `&& ok`, so one failed write does not skip the remaining
            // files.
            ok = desk.copy(r).scaled(r.size() * (i == 3 ? 2 : 3)).save(destination.filePath(QStringLiteral("%1-detail%2.png").arg(name).arg(i))) && ok;
        }
    }
    return sheet(pack, form).save(destination.filePath("sheet.png")) && ok;
}

}  // namespace skin
