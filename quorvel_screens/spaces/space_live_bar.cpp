/*
 * Shows who is in a space's call as a centred pill with a Join button, and hides itself when there
 * is nothing to tell. It reads the people, their names and the user's live room through the
 * LiveBarSource callbacks. A change of the service runs rebuild, which compares a key of the words
 * and the first three ids with the last one and builds the pill anew only when they differ. Widths
 * are kept apart from that: applySteps runs after each build and again on style, polish and parent
 * events, and fitLabel also on each resize.
 */
#include "quorvel_screens/spaces/space_live_bar.h"

#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/sibling_backdrop.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>

#include <cmath>

namespace quorvel::hangout_screen {
namespace {

namespace lucide = stelvane::icons::lucide;

// Spacing step n of the look above w, in whole logical pixels.
int liveStep(const QWidget *w, int n) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    // Without a theme these stock widths serve, so step 2 is 8; n indexes the array and must stay
    // within 0 to 2.
    static constexpr int kStock[] = {0, 4, 8};
    return t ? int(std::lround(t->space(n))) : kStock[n];
}

// The glass pill the row stands on: the chat under it blurred, where the
// bars over the chat keep a picture of it, then its see-through ground.
class LivePill : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Climbs to the nearest ancestor that has a backdrop as a direct child; with none, or with
        // no picture in it yet, only the ground is painted.
        for (QWidget *over = parentWidget(); over; over = over->parentWidget()) {
            auto *backdrop = over->findChild<brisomar::SiblingBackdrop *>(QString(), Qt::FindDirectChildrenOnly);
            if (!backdrop)
                continue;
            if (backdrop->image().isNull()) {
                backdrop->soon();
                break;
            }
            const double ratio = backdrop->image().devicePixelRatio();
            // The source rectangle is in the picture's own pixels, so the pill's place and size
            // within over are scaled by the ratio: at ratio 2 a pill at (10, 5) reads from (20,
            // 10).
            const QPointF at = mapTo(over, QPoint(0, 0));
            QPainterPath pill;
            pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.save();
            p.setClipPath(pill);
            p.drawImage(QRectF(rect()), backdrop->image(), QRectF(at * ratio, QSizeF(size()) * ratio));
            p.restore();
            break;
        }
        QColor ground = t->color(QStringLiteral("brisomar-bg"));
        ground.setAlphaF(ground.alphaF() * 0.82);
        // The rim is a hairline of the look, inside the pill.
        const double hair = std::max(0.0, t->len(QStringLiteral("brisomar-hairline")));
        // A pen straddles its path, so half its width comes off each side to keep the rim from
        // being cut at the edge. A hairline of 0 needs NoPen, because Qt still draws a pen of
        // width 0 one pixel wide.
        const QRectF box = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        p.setPen(hair > 0 ? QPen(t->color(QStringLiteral("brisomar-border-subtle")), hair) : QPen(Qt::NoPen));
        p.setBrush(ground);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// The online dot.
class LiveDot : public QWidget {
public:
    LiveDot() { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::app_colors::online(*t));
        p.drawEllipse(rect());
    }
};

// "Join", with its headphones, on the strong fill; drawn whole by itself.
class JoinButton : public QAbstractButton {
public:
    JoinButton() {
        setObjectName(QStringLiteral("space-live-join"));
        setText(stelvane::words::t(QStringLiteral("Join")));
        setAccessibleName(stelvane::words::t(QStringLiteral("Join voice")));
        setToolTip(accessibleName());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::pressed, this, [] { brisomar::haptic(brisomar::HapticKind::light); });
    }
    QSize sizeHint() const override {
        // Side room 10, icon 14, gap, word, side room 10: with a gap of 4 and a word 24 wide that
        // is 62. paintEvent lays out the same parts, so a change here has to be made there too.
        const QFontMetrics fm(wordsFont());
        return {10 + 14 + liveStep(this, 1) + fm.horizontalAdvance(text()) + 10, std::max(14, fm.height()) + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override {
        // Font and gap come from the theme found above the button, so the size hint can change
        // with the style or a new parent, and the layout is told to ask again.
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            updateGeometry();
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const auto [fillColor, ink] = backgrounds::strongFill(*t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = fillColor;
        if (isDown())
            fill.setAlphaF(fill.alphaF() * 0.85);
        // The fill stays 1.5 inside the edge, which leaves just the band that the 1.5 wide focus
        // ring, centred at 0.75, takes up; gaining focus moves nothing.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(t->color(QStringLiteral("app-accent")), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), height() / 2.0, height() / 2.0);
        }
        // Icon and word, centred, mirrored right to left.
        const QFont f = wordsFont();
        const QFontMetrics fm(f);
        const int wordW = fm.horizontalAdvance(text());
        const int gap = liveStep(this, 1);
        const int contentW = 14 + gap + wordW;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int x0 = (width() - contentW) / 2;
        // For a width of 62, a gap of 4 and a word of 24, x0 is 10: the icon stands at 10 and the
        // word at 28. Right to left the word is at 10 and the icon at 38.
        const int iconX = rtl ? width() - x0 - 14 : x0;
        const int wordX = rtl ? x0 : x0 + 14 + gap;
        const auto plan = brisomar::planAppIcon(lucide::headphones, ink, 2, false, brisomar::pixelLookAt(this), rtl);
        p.save();
        p.translate(iconX, (height() - 14) / 2.0);
        plan.painter.paint(p, QSizeF(14, 14));
        p.restore();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRect(wordX, 0, wordW, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    // One font for measuring and drawing, or the word would not fit the size asked for. Without a
    // theme the widget's own font is used.
    QFont wordsFont() const {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<JoinButton *>(this));
        QFont f = font();
        if (t)
            f = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this),
                              t->color(QStringLiteral("app-ink")))
                    .font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
};

} // namespace

LiveBarSource liveBarSourceOf(Voice &voice, PictureSources pictures) {
    // The callbacks share this weak pointer, so the bar may outlive the service; a name then falls
    // back to the id.
    QPointer<Voice> v(&voice);
    LiveBarSource s;
    s.inChannel = [v](const VoiceChannel &space) { return v ? v->inChannel(space) : QStringList(); };
    s.nameOf = [v](const QString &person) { return v ? v->nameOf(person) : person; };
    s.liveRoom = [v] { return v && v->liveCall() ? v->liveCall()->channel.room() : QString(); };
    s.listen = [v](QObject *context, std::function<void()> changed) {
        if (v)
            QObject::connect(v.data(), &Voice::changed, context, std::move(changed));
    };
    s.voice = v;
    s.pictures = std::move(pictures);
    return s;
}

SpaceLiveBar *liveBarOf(Voice &voice, VoiceChannel space, std::function<void(VoiceChannel)> onJoin) {
    return new SpaceLiveBar(liveBarSourceOf(voice), std::move(space), std::move(onJoin));
}

SpaceLiveBar *liveBarWith(Voice &voice, PictureSources pictures, VoiceChannel space,
                        std::function<void(VoiceChannel)> onJoin) {
    return new SpaceLiveBar(liveBarSourceOf(voice, std::move(pictures)), std::move(space), std::move(onJoin));
}

SpaceLiveBar::SpaceLiveBar(LiveBarSource source, VoiceChannel space, std::function<void(VoiceChannel)> onJoin,
                           QWidget *parent)
    : QWidget(parent), _source(std::move(source)), _space(std::move(space)), _onJoin(std::move(onJoin)) {
    setObjectName(QStringLiteral("space-live-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    if (_source.listen)
        _source.listen(this, [this] { rebuild(); });
    rebuild();
}

QString SpaceLiveBar::wordsFor(const QStringList &in, const std::function<QString(const QString &)> &nameOf) {
    const QString inVoice = stelvane::words::t(QStringLiteral(" in voice"));
    if (in.size() == 1)
        return (nameOf ? nameOf(in.first()) : in.first()) + inVoice;
    return QString::number(in.size()) + inVoice;
}

void SpaceLiveBar::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    fitLabel();
}

// Caps the words at 0.4 of the bar's width but not under 60: a bar 400 wide allows 160, one 100
// wide allows 60. rebuild calls it as well, since a new label starts without a cap.
void SpaceLiveBar::fitLabel() {
    // At most 0.4 of the screen's width.
    if (_label)
        _label->setMaximumWidth(std::max(60, int(0.4 * width())));
}

void SpaceLiveBar::rebuild() {
    const QStringList in = _source.inChannel ? _source.inChannel(_space) : QStringList();
    const bool there = _source.liveRoom && _source.liveRoom() == _space.room();
    const QString words = in.isEmpty() || there ? QString() : wordsFor(in, _source.nameOf);
    // With five people in, swapping the fourth for another changes neither the words nor the first
    // three ids, and nothing is rebuilt. The separator alone makes the key non-empty, so the first
    // call always goes on to build or hide.
    const QString key = words + QChar(0x1f) + in.mid(0, 3).join(QChar(0x1f));
    if (key == _key && (_pill != nullptr) == !words.isEmpty())
        return;
    _key = key;
    _words = words;
    auto *row = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
    // The spacers in _gaps belong to the pill's layout, so the list is emptied along with the
    // pill, or applySteps would touch freed items.
    if (_pill) {
        _pill->hide();
        // Deleted later, since a service change set off by a Join click can lead here while the
        // button is still sending clicked. Hiding it at once keeps the old pill from showing
        // beside the new one.
        _pill->deleteLater();
        _pill = nullptr;
        _join = nullptr;
        _label = nullptr;
        _gaps.clear();
    }
    if (words.isEmpty()) {
        setVisible(false);
        return;
    }
    auto *pill = new LivePill;
    _pill = pill;
    pill->setObjectName(QStringLiteral("space-live-pill"));
    auto *line = new QHBoxLayout(pill);
    line->setContentsMargins(12, 4, 4, 4);
    line->setSpacing(0);
    // Gaps of spacing steps 2, 1 and 2 around the faces and the words.
    const auto gap = [&](int step) {
        // The width is 0 until applySteps sets it at the end of rebuild; the layout owns the item
        // and _gaps only borrows it.
        auto *item = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        line->addItem(item);
        _gaps.append({item, step});
    };
    line->addWidget(new LiveDot, 0, Qt::AlignVCenter);
    gap(2);
    auto *faces = new QHBoxLayout;
    faces->setSpacing(2);
    for (const QString &id : in.mid(0, 3)) {
        CallFace *face =
            callFace(CallFaceSources{_source.voice, _source.pictures}, _space, id, _source.nameOf ? _source.nameOf(id) : id, 22);
        face->setFixedSize(22, 22); // the face alone: no room kept for its ripples
        faces->addWidget(face);
    }
    line->addLayout(faces);
    gap(1);
    auto *label = new SpaceText(words, QStringLiteral("sm"), QStringLiteral("app-ink"), 600);
    label->setObjectName(QStringLiteral("space-live-words"));
    label->setElided(true);
    _label = label;
    fitLabel();
    line->addWidget(label, 1, Qt::AlignVCenter);
    gap(2);
    auto *join = new JoinButton;
    _join = join;
    QPointer<SpaceLiveBar> self(this);
    connect(join, &QAbstractButton::clicked, this, [self] {
        if (self && self->_onJoin)
            self->_onJoin(self->_space);
    });
    line->addWidget(join, 0, Qt::AlignVCenter);
    pill->setAccessibleName(words);
    row->addStretch(1);
    row->addWidget(pill);
    row->addStretch(1);
    applySteps();
    setVisible(true);
}

void SpaceLiveBar::applySteps() {
    for (const auto &[item, step] : std::as_const(_gaps))
        item->changeSize(liveStep(this, step), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize does not tell the layout, which would go on using its cached sizes. The button's
    // hint holds a gap as well, so it is refreshed too.
    if (_pill && _pill->layout())
        _pill->layout()->invalidate();
    if (_join)
        _join->updateGeometry();
}

// With the stock steps this reads 8, 4, 8; it is empty while no pill stands.
QList<int> SpaceLiveBar::gaps() const {
    QList<int> out;
    for (const auto &gap : _gaps)
        out << gap.first->sizeHint().width();
    return out;
}

bool SpaceLiveBar::event(QEvent *e) {
    // The bar can be built without a parent, so a theme may first be found on polish or a parent
    // change.
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
        applySteps();
    return QWidget::event(e);
}

} // namespace quorvel::hangout_screen
