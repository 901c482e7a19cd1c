#pragma once

// JPEG through libjpeg, which can keep the chroma whole (4:4:4) where the
// platform's writer always halves it.

#include <QByteArray>
#include <QImage>

namespace quorvel {

// The picture (any format; alpha is dropped) at a quality from 1 to 100,
// with whole chroma or the usual 4:2:0. Throws when libjpeg fails.
QByteArray jpegOf(const QImage &picture, int quality, bool wholeChroma);

} // namespace quorvel
