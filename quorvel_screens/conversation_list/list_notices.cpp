/*
 * Shows dismissible notice cards whose words are fixed here and whose visibility hangs on settings
 * flags. ListNotices::of() reads the flags, present() fills a card with one set of words, and the
 * dismiss click writes "off" to the same setting the flag was read from; the click handler does
 * not hide the card itself. The card paints its own background and icon, so its layout margins and
 * paintEvent() must agree on where the icon stands.
 */
#include "quorvel_screens/conversation_list/list_notices.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::conversation_list {

namespace lucide = stelvane::icons::lucide;

namespace {

constexpr double kIcon = 18;

} // namespace

namespace {
// The room a text link keeps at each side of its words.
constexpr int kLinkPad = 7;
} // namespace

ListTextLink::ListTextLink(bool underline, QWidget *parent) : KeyRinged(parent), _underline(underline) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ListTextLink::sizeHint() const {
    // Room round the words for the ring, clear of their letters.
    const QFontMetrics m(font());
    // Words 40 px wide ask for 54, as paintEvent() insets the text by the same pad on both sides.
    return {m.horizontalAdvance(text()) + 2 * kLinkPad, m.height() + 8};
}

void ListTextLink::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor ink = t ? t->color(QString::fromLatin1(isDown() ? "app-ink-3" : "app-ink")) : Qt::black;
    QFont f = font();
    f.setUnderline(_underline);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(rect().adjusted(kLinkPad, 0, -kLinkPad, 0), Qt::AlignVCenter | Qt::AlignLeading, text());
    if (ringShown()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(brisomar::focusRingColorAt(this), 2));
        // A 2 px pen centred 1 px inside the edge covers the outer 2 px exactly, so the widget's
        // bounds do not clip the ring.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

const ListNoticeWords &wordsNotice() {
    static const ListNoticeWords w{
        QStringLiteral("words-notice"),
        lucide::keyRound,
        QStringLiteral("Write down your recovery words"),
        QStringLiteral("Your username and password sign you in on another device. The 12 words are for when the "
                       "password is lost."),
        QStringLiteral("Show them"),
        QStringLiteral("Show my recovery words"),
        QStringLiteral("words_later"),
    };
    return w;
}

// The empty title and link make present() hide both, leaving the text and the dismiss button.
const ListNoticeWords &historyNotice() {
    static const ListNoticeWords w{
        QStringLiteral("history-part-notice"),
        lucide::rotateCcwClock,
        QString(),
        QStringLiteral("Your newest conversations came from your other device. Older conversations stay on your "
                       "other device."),
        QString(),
        QString(),
        QStringLiteral("history_partial"),
    };
    return w;
}

// Gives both notices as off when there are no settings or this is not the main list, so null
// settings are allowed.
ListNotices ListNotices::of(const AppState *settings, bool mainList) {
    ListNotices n;
    if (!settings || !mainList)
        return n;
    n.words = settings->flag(wordsNotice().setting, false);
    n.history = settings->flag(historyNotice().setting, false);
    return n;
}

// Builds the parts once and leaves them empty until present(). The dismiss button gets no handler
// here, because the setting it writes is known only then.
ListNotice::ListNotice() {
    auto *row = new QHBoxLayout(this);
    row->setSpacing(6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("notice-title"));
    _title->setWordWrap(true);
    _title->setTextFormat(Qt::PlainText);
    _text = new QLabel;
    _text->setObjectName(QStringLiteral("notice-text"));
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::PlainText);
    _link = new ListTextLink;
    _link->setObjectName(QStringLiteral("notice-link"));
    texts->addWidget(_title);
    texts->addWidget(_text);
    texts->addWidget(_link, 0, Qt::AlignLeading);
    row->addLayout(texts, 1);
    _dismiss = new brisomar::IconTap(lucide::x, QStringLiteral("Dismiss"));
    _dismiss->setObjectName(QStringLiteral("notice-dismiss"));
    _dismiss->setIconSize(16);
    _dismiss->setWash(false);
    row->addWidget(_dismiss, 0, Qt::AlignTop);
    placeMargins();
    // Connected once: the handler reads _onLink at click time, so a later present() swaps the
    // action without reconnecting.
    connect(_link, &QAbstractButton::clicked, this, [this] {
        brisomar::haptic(brisomar::HapticKind::light);
        if (_onLink)
            _onLink();
    });
}

QAbstractButton *ListNotice::dismiss() const { return _dismiss; }
QAbstractButton *ListNotice::link() const { return _link; }

void ListNotice::present(const ListNoticeWords &words, AppState *settings, std::function<void()> onLink) {
    _words = words;
    setObjectName(words.key);
    _onLink = std::move(onLink);
    _title->setText(words.title);
    _title->setVisible(!words.title.isEmpty());
    _text->setText(words.text);
    _link->setText(words.link);
    _link->setAccessibleName(words.linkMeaning);
    // Tests the member, since onLink was moved from above; a link with words but no action stays
    // hidden.
    _link->setVisible(!words.link.isEmpty() && _onLink);
    // Drops the handler of an earlier present(); otherwise one click would also turn off the
    // former notice's setting.
    _dismiss->disconnect(this);
    // The click may come after the settings are gone, and then it does nothing. The key is copied
    // for the handler, not read from words.
    QPointer<AppState> st(settings);
    const QString key = words.setting;
    connect(_dismiss, &QAbstractButton::clicked, this, [st, key] {
        if (st)
            st->set(key, QStringLiteral("off"));
    });
    setAccessibleName(words.title.isEmpty() ? words.text : words.title);
    restyle();
}

bool ListNotice::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        placeMargins();
    return Restyled::event(e);
}

void ListNotice::placeMargins() {
    // A layout's margins are not mirrored: the icon's room goes on the
    // leading side by hand.
    const int lead = 12 + int(kIcon) + 10, trail = 6;
    // The leading 40 is 12 of inset, 18 of icon and 10 of gap; it becomes the right margin when
    // the direction is right to left.
    if (layoutDirection() == Qt::RightToLeft)
        layout()->setContentsMargins(trail, 10, lead, 12);
    else
        layout()->setContentsMargins(lead, 10, trail, 12);
}

void ListNotice::applyTokens(const brisomar::Tokens &t) {
    const double scale = stelvane::view::textScaleAt(this);
    const double sm = t.fontSize(QStringLiteral("sm")) * scale;
    const QColor ink = t.color(QStringLiteral("app-ink")), ink2 = t.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_title, kit::pageText(t, sm, ink, 1.35, false, 0, QStringLiteral("semibold")), ink);
    kit::inkLabel(_text, kit::pageText(t, sm, ink2, 1.4), ink2);
    _link->setFont(kit::pageText(t, sm, ink, 1.35, false, 0, QStringLiteral("semibold")).font());
    // With a 16 px rem the target is 36 px square. The text scale is not applied to it here, only
    // to the fonts.
    const int target = int(std::lround(2.25 * t.lenOf(QStringLiteral("1rem"))));
    _dismiss->setBox(target);
    _dismiss->setFixedSize(target, target);
    updateGeometry();
    update();
}

void ListNotice::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = t->radius(QStringLiteral("lg"));
    p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
    p.setBrush(t->color(QStringLiteral("app-paper-2")));
    // The half-pixel inset centres the 1 px outline on the outermost pixels and keeps it from
    // being clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors the icon by hand to match placeMargins(): at width 300 it starts at 12, or at 270
    // from right to left.
    const double x = rtl ? width() - 12 - kIcon : 12;
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(_words.icon, t->color(QStringLiteral("app-ink-2")), 2, true,
                                                             false, false);
    p.save();
    p.translate(x, 12);
    plan.painter.paint(p, QSizeF(kIcon, kIcon));
    p.restore();
}

} // namespace quorvel::conversation_list
