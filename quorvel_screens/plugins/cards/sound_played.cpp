/*
 * Draws a dark pill with a sound's emoji and a line saying who played it. The board's change
 * signal runs follow(), which works out the words, caches them in _shownText and asks for a new
 * layout and repaint. Size and painting go by that cached text, while the emoji is read from the
 * board each time.
 */
#include "quorvel_screens/plugins/cards/sound_played.h"

#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/panel_accessibility.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel::plugin_cards {

namespace {
constexpr int kSoundStep1 = 4, kSoundStep2 = 8, kSoundStep3 = 12;
} // namespace

SoundPlayedLine::SoundPlayedLine(SoundPlayedServices services, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _s(std::move(services))
{
    setObjectName(QStringLiteral("sound-played"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Later changes come by signal; the direct call below picks up a sound that is already
    // showing. The widget is not visible yet, so that first call announces nothing.
    if (_s.board)
        connect(_s.board.data(), &Soundboard::changed, this, [this] { follow(); });
    follow();
}

QString SoundPlayedLine::text() const
{
    if (!_s.board || !_s.board->shown())
        return {};
    const BoardShown &shown = *_s.board->shown();
    const bool mine = shown.by == u"me";
    // A missing nameOf, or a name of blanks, ends as "Someone". The muted note is added only to
    // other people's sounds.
    QString who = mine ? QStringLiteral("You") : (_s.nameOf ? _s.nameOf(shown.by) : QString());
    if (who.trimmed().isEmpty())
        who = QStringLiteral("Someone");
    QString line = who + QStringLiteral(" played ") + shown.sound.name;
    if (!mine && _s.board->quiet())
        line += QStringLiteral(" (muted here)");
    return line;
}

QString SoundPlayedLine::emoji() const
{
    if (!_s.board || !_s.board->shown())
        return {};
    const QString e = _s.board->shown()->sound.emoji;
    return e.isEmpty() ? BoardSound::fallbackFace() : e;
}

void SoundPlayedLine::follow()
{
    const QString now = text();
    // A signal that leaves the words as they were stops here, so it is not announced twice.
    if (now == _shownText)
        return;
    _shownText = now;
    // Set before the announcement, so the new words are in place when it is made.
    setAccessibleName(now);
    updateGeometry();
    update();
    if (!now.isEmpty() && isVisible())
        brisomar::announce(this);
}

QSize SoundPlayedLine::sizeHint() const
{
    if (_shownText.isEmpty())
        return {0, 0};
    const QFontMetrics m(fontAt(this, QStringLiteral("sm"), QFont::DemiBold));
    const int inner = m.height() + 2 * kSoundStep1;
    // Outer margins, inner padding, emoji, gap and words. With a font height of 16 the pill is 24
    // high and the widget 32, which leaves 4 above and below.
    return {2 * kSoundStep3 + 2 * kSoundStep3 + m.horizontalAdvance(emoji()) + kSoundStep2 + m.horizontalAdvance(_shownText),
            inner + 2 * kSoundStep1};
}

QRectF SoundPlayedLine::pill() const
{
    const QFontMetricsF m(fontAt(this, QStringLiteral("sm"), QFont::DemiBold));
    // At a width of 200 the pill gets at most 176, and longer words are cut when painted. Below 24
    // the room is held at 0 rather than going negative.
    const double room = std::max(0.0, double(width()) - 2 * kSoundStep3);
    const double natural = 2 * kSoundStep3 + m.horizontalAdvance(emoji()) + kSoundStep2 + m.horizontalAdvance(_shownText);
    const double w = std::min(room, natural);
    const double h = m.height() + 2 * kSoundStep1;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return QRectF(rtl ? width() - kSoundStep3 - w : kSoundStep3, kSoundStep1, w, h);
}

void SoundPlayedLine::applyTokens(const brisomar::Tokens &)
{
    // The tokens can change the font, and with it the measured size.
    updateGeometry();
}

void SoundPlayedLine::paintEvent(QPaintEvent *)
{
    if (_shownText.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = pill();
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, QColor::fromRgba(0xCC000000));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont emojiFont = fontAt(this, QStringLiteral("sm"));
    const QFont font = fontAt(this, QStringLiteral("sm"), QFont::DemiBold);
    const QRectF inner = box.adjusted(kSoundStep3, 0, -kSoundStep3, 0);
    const double ew = QFontMetricsF(emojiFont).horizontalAdvance(emoji());
    p.setFont(emojiFont);
    p.setPen(Qt::white);
    const QRectF emojiBox(rtl ? inner.right() - ew : inner.left(), inner.top(), ew, inner.height());
    p.drawText(emojiBox, Qt::AlignCenter, emoji());
    // The emoji keeps its width and the words give way: an inner width of 152 with an emoji of 18
    // leaves 152 - 18 - 8 = 126.
    const double tw = std::max(0.0, inner.width() - ew - kSoundStep2);
    const QRectF textBox(rtl ? inner.left() : inner.left() + ew + kSoundStep2, inner.top(), tw, inner.height());
    p.setFont(font);
    const QString cut = QFontMetricsF(font).elidedText(_shownText, Qt::ElideRight, tw);
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), cut);
}

} // namespace quorvel::plugin_cards
