#include "quorvel_screens/inbox/inbox_cards.h"

#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/conversation/pieces/link_cards.h"
#include "quorvel_screens/plugins/plugin_views.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

QList<QList<int>> fieldRows(const QList<InboxCardField> &fields) {
    QList<QList<int>> rows;
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].isShort && i + 1 < fields.size() && fields[i + 1].isShort) {
            rows.append(QList<int>{i, i + 1});
            ++i;
        } else {
            rows.append(QList<int>{i});
        }
    }
    return rows;
}

QString cardFooter(const InboxCard &card) {
    QStringList parts;
    if (!card.footer.isEmpty())
        parts << card.footer;
    if (card.at)
        parts << kit::common::messageWhen(*card.at);
    return parts.join(QStringLiteral("  ·  "));
}

CardTap cardButtonTap(const QString &url, const QString &networkId) {
    if (url.startsWith(QLatin1String(kAssistantScheme), Qt::CaseInsensitive))
        return networkId == QLatin1String("claude") ? CardTap::assistant : CardTap::nothing;
    return CardTap::open;
}

namespace {

// A card's button: its text on paper with a rim.
class CardButton : public QAbstractButton {
public:
    explicit CardButton(const QString &text) {
        setText(text);
        setObjectName(QStringLiteral("card-button"));
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 24, fm.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor paper = t ? t->color(underMouse() || isDown() ? QStringLiteral("app-paper-3") : QStringLiteral("app-paper"))
                               : QColor(Qt::white);
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::lightGray);
        const QColor ink = t ? t->color(QStringLiteral("app-ink")) : QColor(Qt::black);
        const QColor accent = t ? t->color(QStringLiteral("app-accent")) : QColor(Qt::blue);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocus() ? accent : rule, hasFocus() ? 2 : 1));
        p.setBrush(paper);
        p.drawRoundedRect(box, 8, 8);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, text());
    }
};

// The box: paper, a rim, and the strip on the start side.
class CardBox : public QWidget {
public:
    std::optional<QColor> strip;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const QColor paper = t ? t->color(QStringLiteral("app-paper-2")) : QColor(0xF1F2F4);
        const QColor rule = t ? t->color(QStringLiteral("app-rule")) : QColor(Qt::lightGray);
        const QColor none = t ? t->color(QStringLiteral("app-ink-4")) : QColor(Qt::gray);
        const double radius = t ? 0.625 * t->lenOf(QStringLiteral("1rem")) : 10;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(QPen(rule, 1));
        p.setBrush(paper);
        p.drawPath(path);
        p.setClipPath(path);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.fillRect(rtl ? QRectF(width() - 4, 0, 4, height()) : QRectF(0, 0, 4, height()), strip.value_or(none));
    }
};

InboxText *cardText(const QString &text, const char *size, const char *ink, int weight, bool wrap = true) {
    auto *t = new InboxText(text, QString::fromLatin1(size), QString::fromLatin1(ink), weight);
    t->label()->setWordWrap(wrap);
    return t;
}

} // namespace

InboxCardView::InboxCardView(InboxCard card, CardActions actions, int maxWidth, QWidget *parent)
    : QWidget(parent), _card(std::move(card)), _actions(std::move(actions)), _maxWidth(maxWidth) {
    setObjectName(QStringLiteral("inbox-card"));
    setMaximumWidth(_maxWidth);
    build();
}

void InboxCardView::build() {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    if (!_card.pretext.isEmpty())
        col->addWidget(cardText(_card.pretext, "sm", "app-ink", 400));
    auto *box = new CardBox;
    box->setObjectName(QStringLiteral("inbox-card-box"));
    if (_card.color)
        box->strip = QColor::fromRgba(*_card.color);
    auto *in = new QVBoxLayout(box);
    in->setContentsMargins(16, 8, 12, 10);
    in->setSpacing(4);
    if (!_card.author.isEmpty())
        in->addWidget(cardText(_card.author, "xs", "app-ink-3", 600));
    if (!_card.title.isEmpty()) {
        auto *title = cardText(_card.title, "sm", "app-ink", 600);
        title->setObjectName(QStringLiteral("inbox-card-title"));
        if (_card.link) {
            QFont f = title->label()->font();
            f.setUnderline(true);
            title->label()->setFont(f);
            title->setCursor(Qt::PointingHandCursor);
            title->installEventFilter(this);
            title->setProperty("cardLink", *_card.link);
        }
        in->addWidget(title);
    }
    if (!_card.text.isEmpty())
        in->addWidget(cardText(_card.text, "sm", "app-ink", 400));
    for (const QList<int> &row : fieldRows(_card.fields)) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        for (int i : row) {
            const InboxCardField &f = _card.fields[i];
            auto *cell = new QVBoxLayout;
            cell->setSpacing(0);
            if (!f.title.isEmpty())
                cell->addWidget(cardText(f.title, "xs", "app-ink-3", 600));
            if (!f.value.isEmpty())
                cell->addWidget(cardText(f.value, "sm", "app-ink", 400));
            line->addLayout(cell, 1);
        }
        in->addLayout(line);
    }
    if (!_card.buttons.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        for (int i = 0; i < _card.buttons.size(); ++i) {
            auto *b = new CardButton(_card.buttons[i].text);
            connect(b, &QAbstractButton::clicked, this, [this, i] { tapButton(i); });
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        in->addLayout(buttons);
    }
    if (const QString foot = cardFooter(_card); !foot.isEmpty())
        in->addWidget(cardText(foot, "xs", "app-ink-3", 400));
    col->addWidget(box);
}

void InboxCardView::tapButton(int index) {
    if (index < 0 || index >= _card.buttons.size())
        return;
    const QString url = _card.buttons[index].url;
    switch (cardButtonTap(url, _actions.networkId)) {
    case CardTap::assistant:
        if (_actions.assistantAct)
            _actions.assistantAct(url);
        return;
    case CardTap::nothing:
        return;
    case CardTap::open:
        if (_actions.links.open) {
            auto t = conversation::linked_text::openLink(_actions.links, url, QPointer<QObject>(this));
            Q_UNUSED(t);
        }
        return;
    }
}

bool InboxCardView::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::MouseButtonRelease && watched->property("cardLink").isValid() && _actions.links.open) {
        auto t = conversation::linked_text::openLink(_actions.links, watched->property("cardLink").toString(),
                                                     QPointer<QObject>(this));
        Q_UNUSED(t);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

QList<QWidget *> inboxCards(const InboxMessage &message, CardActions actions) {
    QList<QWidget *> out;
    for (int i = 0; i < message.cards.size(); ++i) {
        auto *v = new InboxCardView(message.cards[i], actions);
        v->setObjectName(QStringLiteral("card-%1-%2").arg(message.id).arg(i));
        out << v;
    }
    return out;
}

LinkCardsOf linkCardsOf(PluginRegistry *registry, PluginStore *store) {
    if (!registry || !store)
        return {};
    return [registry, store](QWidget *context, const QString &words) {
        conversation::link_cards::LinkCardContext links{registry, store};
        // Each card is the plug-in's own view of that one link, made as the
        // app's conversations make it.
        links.embedCard = [registry, store, context](const QString &url, bool) -> QWidget * {
            const std::shared_ptr<QuorvelPlugin> embeds = registry->byId(QStringLiteral("embeds"));
            if (!embeds)
                return nullptr;
            const PluginPrefs prefs = registry->prefsOf(*embeds, store);
            MessagePlace place;
            place.facts.text = url;
            return registry->ask<QWidget *>(*embeds, nullptr, [&]() -> QWidget * {
                for (const ViewFill &fill : embeds->viewFills()) {
                    if (fill.slot != QLatin1String("conversation.message.under") || fill.place != typeid(MessagePlace))
                        continue;
                    const std::any made = fill.views(context, &place, prefs);
                    const auto *views = std::any_cast<PluginViews>(&made);
                    if (!views || views->isEmpty() || !views->first().make)
                        continue;
                    const stelvane::view::Element &e = views->first();
                    QWidget *card = e.make();
                    if (e.update)
                        e.update(*card);
                    return card;
                }
                return nullptr;
            });
        };
        return conversation::link_cards::linkCardsUnder(links, words);
    };
}

} // namespace quorvel::inbox_screens
