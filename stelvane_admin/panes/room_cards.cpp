/*
 * Builds the two cards from a shared pattern: each puts a CardBody inside an AdminCard and gives
 * it a function that makes the content from the current tokens and the card's state. When that
 * state changes, the card calls rebuild on the body instead of patching single widgets.
 * WhoPostsCard takes its state from the room, while EmbedCard keeps mode and theme itself and
 * derives the snippet from them. The monospace boxes and the copy helper at the top are also
 * offered to other panes through the header.
 */
#include "stelvane_admin/panes/room_cards.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_admin/panes/space_room.h"
#include "stelvane_admin/panes/who_posts.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace stelvane::admin {
namespace {

namespace lucide = icons::lucide;
using brisomar::Tokens;

// Built from a plain RGB number, for which QColor ignores the alpha byte, so both accents are
// opaque.
const QColor kBlue(0x8FC1E3);
const QColor kGold(0xF2C14E);

// Spacing as whole pixels for layouts. It rounds instead of truncating: 7.6 becomes 8, where a
// bare int cast would give 7.
int sp(const Tokens &t, int n) { return int(std::round(t.space(n))); }

// A surface whose content comes from a function, so a card needs no subclass of its own. The
// functions passed in below capture the card's raw this, so a body must not be built once its card
// is gone.
class CardBody : public PaneSurface {
public:
    explicit CardBody(std::function<QWidget *(const Tokens &)> make) : _make(std::move(make)) {}

protected:
    QWidget *make(const Tokens &t) override { return _make(t); }

private:
    std::function<QWidget *(const Tokens &)> _make;
};

// The key is the object name only; value must be the first field of one of the options, since that
// is the string the callers store or parse.
brisomar::BrisomarSegmentedControl *segments(const QString &key, QList<brisomar::BrisomarSegmentedOption> options,
                                             const QString &value, brisomar::BrisomarSegmentedSize size) {
    auto *s = new brisomar::BrisomarSegmentedControl;
    s->setObjectName(key);
    s->setSegmentedSize(size);
    s->setExpand(true);
    s->setOptions(std::move(options));
    s->setValue(value);
    return s;
}

// Padding and colours are filled in by the restyle event, not the constructor, and painting only
// uses the stored copies. A new token belongs in event(), or it will miss theme changes.
class MonoBox : public QWidget {
public:
    explicit MonoBox(const QString &text) {
        auto *l = new QVBoxLayout(this);
        // The text engine breaks lines at the line separator, not at a line feed.
        QString shown = text;
        // Only the shown copy is altered: "a\nb" is drawn as two lines by way of U+2028, while the
        // copy buttons take their text from the card and so keep real line feeds.
        shown.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        _text = parts::label(
            shown,
            [](const Tokens &t) {
                return quorvel::kit::pageText(t, parts::fontSize(t, "xs"), std::nullopt, 1.5, true);
            },
            0);
        _text->setOwnDirection(Qt::LeftToRight);
        // Code reads left to right in every layout: its lines start at the left too.
        setLayoutDirection(Qt::LeftToRight);
        l->addWidget(_text);
        _layout = l;
    }

protected:
    bool event(QEvent *e) override {
        // Without a theme the earlier padding and colours stay. The event goes on to QWidget in
        // either case.
        if (isRestyleEvent(e))
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                const int p = sp(*t, 3);
                _layout->setContentsMargins(p, p, p, p);
                _fill = t->color("app-paper-2");
                _rule = t->color("app-rule");
            }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _fill);
        p.setPen(QPen(_rule, 1));
        // The half-pixel inset centres the one-pixel pen on the edge pixels. In a 100 by 40 box
        // the outline runs from 0.5 to 99.5 across and 0.5 to 39.5 down, so no half of it is cut
        // off at the border.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QVBoxLayout *_layout;
    AdminText *_text;
    QColor _fill, _rule;
};

} // namespace

QWidget *monoBox(const QString &text, const QString &key) {
    auto *b = new MonoBox(text);
    b->setObjectName(key);
    return b;
}

// Shows said untranslated, so callers run it through words::t first, as the embed buttons do.
void copyWithToast(QWidget *context, const QString &text, const QString &said) {
    QGuiApplication::clipboard()->setText(text);
    brisomar::BrisomarToast::of(context).toast(said);
}

// WhoPostsCard

WhoPostsCard::WhoPostsCard(SpaceRoom *room, QWidget *parent) : QWidget(parent), _room(room) {
    // Runs on every build and reads the room afresh, so the selection, the line below it and the
    // disabled state agree with one another. The room is held by a QPointer; if it has been
    // destroyed, the card gets an empty widget.
    _body = new CardBody([this](const Tokens &t) -> QWidget * {
        if (!_room)
            return new QWidget;
        const WhoPosts shown = whoPostsIn(*_room);
        const auto said = [](const QString &words) { return stelvane::words::t(words); };
        // The option keys are a contract with whoPostsName, which picks the selected one, and
        // whoPostsOf, which choose() uses to parse the clicked one. Renaming a key here alone
        // breaks both directions.
        auto *control = segments("admin-who-posts",
                                 {{"all", said(QStringLiteral("Everyone")), {}, {}, false},
                                  {"comment", said(QStringLiteral("Comments only")), {}, {}, false},
                                  {"some", said(QStringLiteral("Only roles")), {}, {}, false}},
                                 whoPostsName(shown), brisomar::BrisomarSegmentedSize::md);
        // Those who can't manage the room still see the current choice but can't change it. This
        // is worked out again on each build, so a change of rights shows once the room emits
        // changed.
        control->setDisabled(!_room->canManage());
        control->setOnChanged([this](const QString &v) { choose(v); });
        auto *line = parts::label(
            said(whoPostsLine(shown)),
            [](const Tokens &tk) {
                return quorvel::kit::pageText(tk, parts::fontSize(tk, "sm"), tk.color("app-ink-3"), 1.4);
            },
            0);
        line->setObjectName("admin-who-posts-line");
        const QString title = said(QStringLiteral("Who may post"));
        const QString about = said(QStringLiteral("What newcomers can do; anyone given a role keeps that role's."));
        auto *col = parts::vbox(
            {new AdminCardHead(lucide::messageSquare, kBlue, title, about), control, parts::space(sp(t, 2)), line});
        return col;
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AdminCard(_body));
    // This also brings in changes made elsewhere, not just those picked on this card.
    if (_room)
        connect(_room, &SpaceRoom::changed, this, [this] { _body->rebuild(); });
}

// A string whoPostsOf doesn't know, or a room that is already gone, ends here without a toast and
// without any write.
void WhoPostsCard::choose(const QString &value) {
    const std::optional<WhoPosts> choice = whoPostsOf(value);
    if (!choice || !_room)
        return;
    QPointer<WhoPostsCard> self(this);
    auto body = [self, room = _room, c = *choice]() -> QCoro::Task<void> {
        auto set = setWhoPosts(room, c);
        const bool done = co_await std::move(set);
        if (!self || !stelvane::view::stillShown(self))
            co_return;
        if (!done) {
            quorvel::kit::common::toast(self, QStringLiteral("Couldn't change who may post"), std::nullopt,
                                        brisomar::BrisomarToastTone::danger);
            self->_body->rebuild(); // the selection goes back to what the roster says
        }
    };
    auto t = body();
    Q_UNUSED(t);
}

// EmbedCard

EmbedCard::EmbedCard(QString link, QWidget *parent) : QWidget(parent), _link(std::move(link)) {
    // Mode and theme live in the card, not in the controls, because a rebuild makes new controls
    // and would otherwise lose the selection.
    _body = new CardBody([this](const Tokens &t) -> QWidget * {
        auto *mode = segments("admin-embed-mode",
                              {{"chat", "Chat", {}, {}, false}, {"live", "Live", {}, {}, false}, {"feed", "Feed", {}, {}, false}},
                              _mode, brisomar::BrisomarSegmentedSize::sm);
        mode->setOnChanged([this](const QString &v) {
            // Store first, then rebuild: the build reads _mode for both the control and the
            // snippet box. Picking Live sets "live", and with the theme untouched the box then
            // shows embedSnippet(_link, "live", "auto").
            _mode = v;
            _body->rebuild();
        });
        auto *theme = segments("admin-embed-theme",
                               {{"auto", "Auto", {}, {}, false}, {"light", "Light", {}, {}, false}, {"dark", "Dark", {}, {}, false}},
                               _theme, brisomar::BrisomarSegmentedSize::sm);
        theme->setOnChanged([this](const QString &v) {
            _theme = v;
            _body->rebuild();
        });
        auto *copyLink = new AdminButton(
            {"Copy link", lucide::link, std::nullopt, false,
             [this] { copyWithToast(this, _link, stelvane::words::t(QStringLiteral("Link copied"))); },
             "admin-embed-copy-link"});
        copyLink->setObjectName("admin-embed-copy-link");
        // The snippet is worked out at the click, from the same fields as the box below, so what
        // is copied matches what is shown.
        auto *copyHtml = new AdminButton(
            {"Copy HTML", lucide::copy, kGold, true,
             [this] { copyWithToast(this, snippet(), stelvane::words::t(QStringLiteral("HTML copied"))); },
             "admin-embed-copy-html"});
        copyHtml->setObjectName("admin-embed-copy-html");
        return parts::vbox({new AdminCardHead(lucide::code, kGold, "On your website",
                                              "The link, and the HTML that puts this space on a page", copyLink),
                            monoBox(_link, "admin-embed-link"), parts::space(sp(t, 3)),
                            parts::hbox({mode, parts::space(sp(t, 2)), theme}, 0, {1, 0, 1}), parts::space(sp(t, 3)),
                            monoBox(snippet(), "admin-embed-code"), parts::space(sp(t, 3)), parts::atEnd(copyHtml)});
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new AdminCard(_body));
}

// Derived on each call and never stored, so there is no cached text to refresh when mode or theme
// changes.
QString EmbedCard::snippet() const { return embedSnippet(_link, _mode, _theme); }

} // namespace stelvane::admin
