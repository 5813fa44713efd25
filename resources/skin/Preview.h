#pragma once
#include <QDir>

namespace skin {

// Composes the written pictures the way the launcher shows them (the window in
// both languages, and every picture enlarged on a checkerboard) for a look
// by eye; nothing of the build uses these.
bool write_previews(const QDir &pictures, const QDir &destination);

}  // namespace skin
