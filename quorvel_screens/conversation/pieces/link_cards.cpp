/*
 * Turns the links in a message's text into cards. BlendLinkCard parses an invitation once, in its
 * constructor; the result decides whether the widget builds its rows or stays empty, and the
 * sizing and painting methods test it again. Preview cards take another path: pluginCards supplies
 * a context whose embedCard asks the plug-in for a view, and linkCardsUnder checks that context,
 * takes the links cardLinks picked and calls embedCard for them. Invitations are left out of that
 * path, so they never get a preview card as well.
 */
#include "quorvel_screens/conversation/pieces/link_cards.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/message_text/message_format.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/words.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

namespace quorvel::conversation {

namespace {

// May be null when no theme is found, so callers carry their own fallback numbers and colours. The
// cast is there because the lookup takes a non-const widget.
brisomar::TokensPtr cardTokens(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// The disc a blend wears without its badge: the host circle's hue.
class DrawnBlendBadge : public QWidget {
public:
    DrawnBlendBadge(double size, QString hue) : _size(size), _hue(std::move(hue)) {
        setFixedSize(int(size), int(size));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c(0x5B6CF0);
        // The hue is looked up at paint time, so a changed theme shows at the next repaint; the
        // fixed colour stands in without a theme.
        if (const brisomar::TokensPtr t = cardTokens(this))
            c = kit::app_colors::hueSwatch(*t, _hue);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // Two rings overlapping: circles brought together.
        QPen ring(Qt::white, std::max(1.5, _size / 16));
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // At size 36 the radius is 7.2 and the centres lie 3.96 either side of the middle, 7.92
        // apart. That is less than two radii, so the rings cross. The pen is 36 / 16 = 2.25 wide.
        const double r = _size * 0.2;
        p.drawEllipse(QPointF(_size / 2 - r * 0.55, _size / 2), r, r);
        p.drawEllipse(QPointF(_size / 2 + r * 0.55, _size / 2), r, r);
    }

private:
    double _size;
    QString _hue;
};

} // namespace

BlendLinkCard::BlendLinkCard(const QString &text, BlendLinkDeps deps, QWidget *parent)
    : QWidget(parent), _invite(BlendInvite::parse(text)), _deps(std::move(deps)) {
    // Without an invitation no layout is made. restyle() relies on that to return early, and the
    // size methods answer zero, so a row holding this widget gets no gap.
    if (!_invite) {
        hide();
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    // The link is cut out of the surrounding text; when none can be picked out, the whole trimmed
    // text is what open() hands on.
    _link = BlendInvite::linkIn(text).value_or(text.trimmed());
    setObjectName(QStringLiteral("blend-link-card-") + _invite->id());
    setAttribute(Qt::WA_Hover);

    auto *col = new QVBoxLayout(this);
    col->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    auto *head = new QHBoxLayout;
    // The factory may be unset or may return null; both cases end in the drawn disc.
    QWidget *badge = _deps.badge ? _deps.badge(36) : nullptr;
    if (!badge)
        badge = new DrawnBlendBadge(36, _invite->hostHue);
    badge->setObjectName(QStringLiteral("blend-link-card-badge"));
    head->addWidget(badge, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    // The names come from the invitation: plain text, one line each.
    auto *name = new kit::ThemeText(_invite->name, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    // The name is someone else's text, so markup in it must show as typed and not be rendered.
    name->setTextFormat(Qt::PlainText);
    name->setElided(true);
    name->setObjectName(QStringLiteral("blend-link-card-name"));
    const QString hosted = stelvane::words::t(QStringLiteral("Blend")) + QStringLiteral(" · ") +
                           stelvane::words::t(QStringLiteral("hosted by {host}"), {{QStringLiteral("host"), _invite->hostName}});
    auto *host = new kit::ThemeText(hosted, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    host->setTextFormat(Qt::PlainText);
    host->setElided(true);
    host->setObjectName(QStringLiteral("blend-link-card-host"));
    lines->addWidget(name);
    lines->addWidget(host);
    // The stretch gives the two lines the width left beside the badge; longer names are elided
    // there.
    head->addLayout(lines, 1);
    col->addLayout(head);
    kit::SettingsWord::Look look;
    look.minHeight = 0;
    look.inset = QMarginsF(0, 2, 0, 2);
    auto *button = new kit::SettingsWord(stelvane::words::t(QStringLiteral("Bring a circle in")), [this] { open(); }, look);
    // heightForWidth() finds the button by this name, so the two strings must change together.
    button->setObjectName(QStringLiteral("blend-link-card-open"));
    col->addWidget(button, 0, Qt::AlignLeading);
    restyle();
}

void BlendLinkCard::open() {
    if (_invite && _deps.open)
        _deps.open(_link);
}

// Runs at the end of the constructor and again on style events, so it sets absolute values and can
// be repeated freely.
void BlendLinkCard::restyle() {
    auto *col = qobject_cast<QVBoxLayout *>(layout());
    if (!col)
        return;
    const brisomar::TokensPtr t = cardTokens(this);
    const auto space = [&](int n) { return t ? int(std::round(t->space(n))) : 4 * n; };
    const bool bevel = kit::dialup::isDialup(this);
    // heightForWidth() repeats this inset and the spacings below; change them in both places or
    // the measured height no longer matches the layout.
    const int inside = bevel ? space(2) + 2 : space(3);
    // The space above the card is inside its own box, kept clear of paint.
    col->setContentsMargins(inside, space(1) + inside, inside, inside);
    col->setSpacing(space(2));
    // Item 0 is the badge row because the constructor adds it first.
    if (auto *head = qobject_cast<QHBoxLayout *>(col->itemAt(0)->layout()))
        head->setSpacing(space(3));
    const double rem = t ? t->lenOf(QStringLiteral("1rem")) : 16;
    setMaximumWidth(int(30 * rem));
}

QSize BlendLinkCard::sizeHint() const { return _invite ? QWidget::sizeHint() : QSize(0, 0); }
QSize BlendLinkCard::minimumSizeHint() const { return _invite ? QWidget::minimumSizeHint() : QSize(0, 0); }
int BlendLinkCard::heightForWidth(int width) const {
    if (!_invite)
        return 0;
    Q_UNUSED(width);
    // Measured from the theme and the text size now, not from the labels'
    // last styling: a row measured before they restyle keeps its height.
    const brisomar::TokensPtr t = cardTokens(this);
    const auto space = [&](int n) { return t ? t->space(n) : 4.0 * n; };
    const bool bevel = kit::dialup::isDialup(this);
    const double inside = bevel ? space(2) + 2 : space(3);
    const QFontMetricsF md(conversation::pieces_look::textFont(this, QStringLiteral("md")));
    const QFontMetricsF xs(conversation::pieces_look::textFont(this, QStringLiteral("xs")));
    const double head = std::max(36.0, md.height() + xs.height());
    const QWidget *button = findChild<QWidget *>(QStringLiteral("blend-link-card-open"));
    const double press = std::max(md.height() + 4, button ? double(button->sizeHint().height()) : 0.0);
    // Without a theme or bevel, with text heights of 20 and 16 and a button no taller than 24: 4
    // above + 2 × 12 inside + 36 head + 8 between + 24 button = 96.
    const int measured = int(std::ceil(space(1) + 2 * inside + head + space(2) + press));
    // The layout's own minimum is the floor, so a child that needs more room than the estimate is
    // not cut.
    return std::max(measured, layout() ? layout()->totalMinimumSize().height() : 0);
}

bool BlendLinkCard::event(QEvent *e) {
    // A new parent can bring another theme, so reparenting restyles just as a style change does.
    if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) {
        restyle();
        update();
    }
    return QWidget::event(e);
}

void BlendLinkCard::paintEvent(QPaintEvent *) {
    if (!_invite)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = cardTokens(this);
    const double above = t ? t->space(1) : 4;
    const QRectF box = QRectF(rect()).adjusted(0, above, 0, 0);
    if (t && kit::dialup::isDialup(this)) {
        const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
        brisomar::bevel::paint(p, box, palette, brisomar::BevelStyle::raised, std::nullopt,
                               brisomar::bevel::ringOf(devicePixelRatioF()), 2);
        return;
    }
    const double radius = t ? t->radius(QStringLiteral("lg")) : 12;
    const double hair = t && t->raw(QStringLiteral("brisomar-hairline")) ? t->len(QStringLiteral("brisomar-hairline")) : 1;
    const QColor ground = t ? t->color(QStringLiteral("app-paper-2")) : QColor(0xF1F2F4);
    const QColor rim = t ? t->color(QStringLiteral("app-rule")) : QColor(0xD9DCE1);
    p.setPen(QPen(rim, hair));
    p.setBrush(ground);
    // A stroke is centred on its path, so moving in by half the line's width keeps the rim whole
    // inside the box.
    p.drawRoundedRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), radius, radius);
}

namespace link_cards {

// The host must follow the start, "//" or a dot: a subdomain matches, a longer name merely ending
// in the same letters does not. The invitation's content is not parsed here.
bool isBlendLink(const QString &url) {
    static const QRegularExpression pattern(QStringLiteral(R"((^|//|\.)(quorvel\.net|qvl\.link)/join/#b\.)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(url).hasMatch();
}

QStringList cardLinks(const QString &text, const std::function<bool(const QString &url)> &skip, bool bare) {
    QStringList out;
    if (text.isEmpty() || (!bare && !text.contains(QStringLiteral("://"))))
        return out;
    QSet<QString> seen;
    for (const MessageLink &l : MessageLink::find(text)) {
        // Skipped and repeated links don't count towards the limit: for A, A, B, C the result is
        // A, B.
        if ((skip && skip(l.url)) || isBlendLink(l.url) || seen.contains(l.url))
            continue;
        seen.insert(l.url);
        out << l.url;
        if (out.size() == 2)
            break;
    }
    return out;
}

QList<QWidget *> linkCardsUnder(const LinkCardContext &context, const QString &text,
                                const std::function<bool(const QString &url)> &skip) {
    QList<QWidget *> out;
    if (text.isEmpty() || (!context.bareLinks && !text.contains(QStringLiteral("://"))) || !context.registry ||
        !context.settings || !context.embedCard)
        return out;
    const std::shared_ptr<QuorvelPlugin> embeds = context.registry->byId(QStringLiteral("embeds"));
    if (!embeds || !context.registry->isOn(*embeds, *context.settings))
        return out;
    const bool others = context.registry->prefsOf(*embeds, context.settings).flag(QStringLiteral("others"));
    // The limit was applied before cards are made, so a link whose card comes back null is not
    // replaced by a third one.
    for (const QString &url : cardLinks(text, skip, context.bareLinks)) {
        QWidget *card = context.embedCard(url, others);
        if (!card)
            continue;
        card->setObjectName(QStringLiteral("embed-") + url);
        out << card;
    }
    return out;
}

LinkCardContext pluginCards(PluginRegistry *registry, PluginStore *settings, QWidget *context) {
    LinkCardContext links{registry, settings};
    if (!registry || !settings)
        return links;
    // The widget may be destroyed before a card is asked for; the guarded pointer then reads null.
    // The registry and settings are held as plain pointers and must outlive the returned context.
    QPointer<QWidget> over(context);
    links.embedCard = [registry, settings, over](const QString &url, bool) -> QWidget * {
        // Looked up again for each link, so the plug-in and its preferences are those of the
        // moment. The flag argument is ignored because the view receives the whole preferences.
        const std::shared_ptr<QuorvelPlugin> embeds = registry->byId(QStringLiteral("embeds"));
        if (!embeds)
            return nullptr;
        const PluginPrefs prefs = registry->prefsOf(*embeds, settings);
        MessagePlace place;
        place.facts.text = url;
        return registry->ask<QWidget *>(*embeds, nullptr, [&]() -> QWidget * {
            for (const ViewFill &fill : embeds->viewFills()) {
                // The place is passed by bare address, so its type must match before the fill is
                // called.
                if (fill.slot != QLatin1String("conversation.message.under") || fill.place != typeid(MessagePlace))
                    continue;
                const std::any made = fill.views(over.data(), &place, prefs);
                // The pointer form of the cast gives null on another type instead of throwing, and
                // the loop moves on to the next fill.
                const auto *views = std::any_cast<PluginViews>(&made);
                if (!views || views->isEmpty() || !views->first().make)
                    continue;
                const stelvane::view::Element &e = views->first();
                QWidget *card = e.make();
                // Making and filling are separate steps, so the new card is updated once before it
                // is handed out.
                if (e.update)
                    e.update(*card);
                return card;
            }
            return nullptr;
        });
    };
    return links;
}

} // namespace link_cards

} // namespace quorvel::conversation
