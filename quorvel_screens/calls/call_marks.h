#pragma once

// What the call's lists draw their words and marks with: a font of the
// theme's size token, and the drawn icon of a status or mute mark by name.

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel::call_marks {

// The theme's font size token ("sm", "md") at the weight, grown with the
// app's text size; 14 without a theme.
inline QFont fontAt(const QWidget *w, const char *size, int weight) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    QFont f = w->font();
    f.setPixelSize(std::max(1, int(std::lround((t ? t->fontSize(QString::fromLatin1(size)) : 14) *
                                               stelvane::view::textScaleAt(w)))));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// "music", "lock", "volume-x", "mic-off" or "video"; any other name is the
// microphone.
inline const stelvane::icons::LucideIcon &markIcon(const QString &name) {
    namespace lucide = stelvane::icons::lucide;
    if (name == u"music")
        return lucide::music;
    if (name == u"lock")
        return lucide::lock;
    if (name == u"volume-x")
        return lucide::volumeX;
    if (name == u"mic-off")
        return lucide::micOff;
    if (name == u"video")
        return lucide::video;
    return lucide::mic;
}

} // namespace quorvel::call_marks
