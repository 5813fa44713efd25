#pragma once
// Every picture of the launcher's skin, drawn from scratch.
#include "Canvas.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace skin {

// Image -1: the window's backdrop and shape, 800 x 600 with per-pixel alpha.
QImage paint_backdrop();
// The gilded ring with the moonlit fen inside, alone and square.
QImage paint_emblem();
// The desktop entry's icon at `size` x `size`: the emblem, its gilt made
// bold enough to read at small sizes.
QImage paint_icon(int size);

// The big lettered buttons: Start glows like embers, Full check is quieter slate.
enum class Tone { Ember, Slate };
QImage paint_word_button(QSize size, const QString &word, qreal pixel_size, Look look, Tone tone);

// Round buttons with a glyph, from the 12 x 11 window gems to the link badges.
enum class Glyph { Close, Minimise, Globe, Chat, LetterF };
QImage paint_round_button(QSize size, Glyph glyph, Look look);

// Small plaques: the language switches and the text links.
QImage paint_tag_button(QSize size, const QString &word, qreal pixel_size, Look look);

struct BarPictures {
    QImage background, bar, peak, decoration;
};
BarPictures paint_bar(QSize size, QSize peak);

}  // namespace skin
