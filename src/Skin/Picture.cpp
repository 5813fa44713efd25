/*
 * Replaces the image, then calls OnChange unconditionally when it is set.
 */
#include "Picture.h"

void TPicture::Assign(const QImage &graphic) {
    FGraphic = graphic;
    if (OnChange) OnChange(this);
}
