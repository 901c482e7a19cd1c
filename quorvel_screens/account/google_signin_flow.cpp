#include "quorvel_screens/account/google_signin_flow.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/element.h"
#include "stelvane_view/text_scale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::ui {

namespace gs = google_signin;

namespace {

brisomar::TokensPtr tokensNear(QWidget *w)
{
    return brisomar::BrisomarTheme::maybeOf(w);
}

enum class Ink { main, muted, danger };

QLabel *words(const QString &text, Ink ink = Ink::main, bool small = false, bool heading = false)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("gsInk", int(ink));
    l->setProperty("gsSmall", small);
    l->setProperty("gsHeading", heading);
    return l;
}

// The small text size of the look, grown with the text where w stands.
double smallAt(const brisomar::Tokens &t, const QWidget *w) {
    return t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(w);
}

void styleWords(QLabel *l, const brisomar::Tokens &t)
{
    const Ink ink = Ink(l->property("gsInk").toInt());
    const bool small = l->property("gsSmall").toBool();
    const bool heading = l->property("gsHeading").toBool();
    QColor color = t.color(QStringLiteral("app-ink"));
    if (ink == Ink::muted)
        color = t.color(QStringLiteral("app-ink-2"));
    else if (ink == Ink::danger)
        color = kit::app_colors::danger(t);
    const double size = t.fontSize(small ? QStringLiteral("sm") : QStringLiteral("md")) * stelvane::view::textScaleAt(l);
    l->setFont(kit::pageText(t, size, color, std::nullopt, false, 0,
                             heading ? QStringLiteral("semibold") : QStringLiteral("regular"))
                   .font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
}

// A button of the flow: filled or outlined, with a label.
class FlowButton : public brisomar::BrisomarPressable {
public:
    explicit FlowButton(QWidget *parent = nullptr) : BrisomarPressable(parent)
    {
        setButton(true);
        setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &s) { paintFace(p, box, s); });
    }
    void set(const QString &label, bool filled, std::function<void()> onTap)
    {
        _label = label;
        _filled = filled;
        setSemanticLabel(label);
        setOnTap(std::move(onTap));
        const auto t = tokensNear(this);
        const QFont f = t ? kit::pageText(*t, smallAt(*t, this),
                                          std::nullopt, std::nullopt, false, 0,
                                          QStringLiteral("medium"))
                                .font()
                          : font();
        const QFontMetricsF m(f);
        const double h = (t ? t->len(QStringLiteral("brisomar-control-height-md")) : 36) * stelvane::view::textScaleAt(this);
        const QSize size(int(std::ceil(m.horizontalAdvance(label) + h)), int(std::ceil(h)));
        setPreferredSize(size);
        setMinimumSize(size);
        updateGeometry();
        update();
    }
    QString label() const { return _label; }
    bool filled() const { return _filled; }

private:
    void paintFace(QPainter &p, const QRectF &box, const brisomar::PressState &s)
    {
        const auto t = tokensNear(this);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = t->len(QStringLiteral("brisomar-control-radius"));
        QColor fill = _filled ? t->color(QStringLiteral("brisomar-accent-solid")) : QColor(Qt::transparent);
        QColor ink = _filled ? t->color(QStringLiteral("brisomar-accent-contrast")) : t->color(QStringLiteral("app-ink"));
        if (!_filled && (s.hovered || s.pressed))
            fill = t->color(QStringLiteral("brisomar-hover"));
        if (_filled && s.pressed)
            fill = fill.darker(110);
        if (s.disabled) {
            fill.setAlphaF(fill.alphaF() * 0.5);
            ink.setAlphaF(0.55);
        }
        p.setPen(_filled ? Qt::NoPen : QPen(t->color(QStringLiteral("brisomar-border-strong")), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setPen(ink);
        p.setFont(kit::pageText(*t, smallAt(*t, this), ink,
                                std::nullopt, false, 0,
                                QStringLiteral("medium"))
                      .font());
        p.drawText(box, Qt::AlignCenter, _label);
        if (s.focused) {
            p.setPen(QPen(t->color(QStringLiteral("brisomar-focus-ring")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        }
    }
    QString _label;
    bool _filled = true;
};

// A bordered card: stronger while it is the one to look at; a step card
// carries its number in a disc, filled while current.
class FlowCard : public QWidget {
public:
    explicit FlowCard(int number = 0) : _number(number)
    {
        auto *outer = new QHBoxLayout(this);
        outer->setSpacing(12);
        if (_number > 0) {
            _disc = new QWidget;
            _disc->setFixedSize(26, 26);
            outer->addWidget(_disc, 0, Qt::AlignTop);
        }
        _body = new QVBoxLayout;
        _body->setSpacing(8);
        outer->addLayout(_body, 1);
    }
    QVBoxLayout *body() const { return _body; }
    void setStrong(bool strong)
    {
        _strong = strong;
        update();
    }
    bool strong() const { return _strong; }
    void restyle(const brisomar::Tokens &t)
    {
        const int pad = int(t.space(4));
        layout()->setContentsMargins(pad, pad, pad, pad);
        // The step's number grows with the text.
        if (_disc) {
            const int side = int(std::lround(26 * stelvane::view::textScaleAt(this)));
            _disc->setFixedSize(side, side);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = tokensNear(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = t->radius(QStringLiteral("lg"));
        const QColor edge = _strong ? t->color(QStringLiteral("brisomar-accent-solid"))
                                    : t->color(QStringLiteral("brisomar-border-subtle"));
        p.setPen(QPen(edge, _strong ? 2 : 1));
        p.setBrush(t->color(QStringLiteral("brisomar-surface")));
        const double inset = _strong ? 1 : 0.5;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
        if (!_disc)
            return;
        const QRectF d = QRectF(_disc->geometry()).adjusted(1, 1, -1, -1);
        const QColor accent = t->color(QStringLiteral("brisomar-accent-solid"));
        p.setPen(_strong ? Qt::NoPen : QPen(t->color(QStringLiteral("brisomar-border-strong")), 1.2));
        p.setBrush(_strong ? accent : QColor(Qt::transparent));
        p.drawEllipse(d);
        const QColor ink = _strong ? t->color(QStringLiteral("brisomar-accent-contrast"))
                                   : t->color(QStringLiteral("app-ink-2"));
        p.setPen(ink);
        p.setFont(kit::pageText(*t, smallAt(*t, this), ink,
                                std::nullopt, false, 0,
                                QStringLiteral("semibold"))
                      .font());
        p.drawText(d, Qt::AlignCenter, QString::number(_number));
    }

private:
    int _number = 0;
    bool _strong = false;
    QWidget *_disc = nullptr;
    QVBoxLayout *_body = nullptr;
};

// The warning icon drawn in the danger colour.
class WarnMark : public QWidget {
public:
    WarnMark() { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto t = tokensNear(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto plan = brisomar::planAppIcon(stelvane::icons::lucide::triangleAlert, kit::app_colors::danger(*t),
                                                2, false, false, false);
        plan.painter.paint(p, QSizeF(size()));
    }
};

const QString kLooksWrong = QStringLiteral(
    "That doesn't look like the copied request. Copy it again with Copy as cURL, and paste all of it.");

} // namespace

struct GoogleSignInParts {
    QWidget *emoji = nullptr;
    QLabel *emojiGlyph = nullptr;
    QWidget *steps = nullptr;
    FlowCard *box = nullptr;
    QLabel *boxTitle = nullptr;
    QLabel *boxText = nullptr;
    FlowButton *syncButton = nullptr;
    FlowCard *cards[4] = {};
    FlowButton *copyButton = nullptr;
    FlowButton *pairButton = nullptr;
    QWidget *problemRow = nullptr;
    QLabel *problem = nullptr;
    QList<FlowCard *> allCards;
};

GoogleSignInFlow::GoogleSignInFlow(GoogleSignInSetup setup, QWidget *parent)
    : QWidget(parent), _setup(std::move(setup)), _parts(std::make_unique<GoogleSignInParts>())
{
    if (_setup.extensionPage.isEmpty())
        _setup.extensionPage = siteOrigin() + QStringLiteral("/keys");
    build();
    refresh();
    lookForSyncedSignIn();
}

GoogleSignInFlow::~GoogleSignInFlow() = default;

void GoogleSignInFlow::buildEmojiCard(QVBoxLayout *column)
{
    auto &w = *_parts;
    auto *emoji = new FlowCard();
    w.allCards << emoji;
    emoji->setStrong(true);
    emoji->body()->addWidget(words(QStringLiteral("On your phone"), Ink::main, false, true));
    emoji->body()->addWidget(words(QStringLiteral("Google Messages asks you to tap an emoji. Tap this one:")));
    w.emojiGlyph = new QLabel;
    w.emojiGlyph->setAlignment(Qt::AlignCenter);
    w.emojiGlyph->setObjectName(QStringLiteral("gsEmoji"));
    emoji->body()->addWidget(w.emojiGlyph);
    emoji->body()->addWidget(words(
        QStringLiteral("If nothing shows on the phone, open Google Messages: the question is waiting there."),
        Ink::muted, true));
    w.emoji = emoji;
    column->addWidget(emoji);
}

void GoogleSignInFlow::build()
{
    auto &w = *_parts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    buildEmojiCard(column);

    auto *steps = new QWidget;
    auto *list = new QVBoxLayout(steps);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    w.steps = steps;
    column->addWidget(steps);

    w.box = new FlowCard();
    w.allCards << w.box;
    w.boxTitle = words(QString(), Ink::main, false, true);
    w.boxText = words(QString(), Ink::muted, true);
    w.box->body()->addWidget(w.boxTitle);
    w.box->body()->addWidget(w.boxText);
    w.syncButton = new FlowButton;
    w.box->body()->addWidget(w.syncButton, 0, Qt::AlignLeft);
    list->addWidget(w.box);

    list->addWidget(words(QStringLiteral(
        "Google only lets this be done in a computer's browser (it needs the browser's developer tools). Do steps 1 "
        "and 2 on a computer, then get the copied text to this phone (email or a note to yourself) and paste it in "
        "step 3. Or simpler: pair Stelvane on your computer instead (Settings › Google Messages there).")));

    auto card = [&](int n, const QString &title) {
        auto *c = new FlowCard(n);
        c->body()->addWidget(words(title, Ink::main, false, true));
        w.cards[n - 1] = c;
        w.allCards << c;
        list->addWidget(c);
        return c;
    };

    FlowCard *one = card(1, QStringLiteral("Sign in to Google in a private window"));
    one->body()->addWidget(words(QStringLiteral(
        "Open this link in a private (incognito) window and sign in with the Google account Google Messages on your "
        "phone uses. A private window keeps the browser from changing the sign-in afterwards. Don't go anywhere "
        "else in that window.")));
    w.copyButton = new FlowButton;
    one->body()->addWidget(w.copyButton, 0, Qt::AlignLeft);
    one->body()->addWidget(words(
        QStringLiteral("Firefox works best (Ctrl+Shift+P, ⇧⌘P on a Mac). Chrome and Edge: Ctrl+Shift+N (⇧⌘N). "
                       "Safari: File › New Private Window. If Google refuses a sign-in from Chrome, use Firefox: "
                       "Chrome can lock a sign-in to itself."),
        Ink::muted, true));

    FlowCard *two = card(2, QStringLiteral("Copy the sign-in"));
    two->body()->addWidget(words(
        QStringLiteral("Once it shows a page of text (") + _setup.configPage +
        QStringLiteral("), open the developer tools (F12, or ⌥⌘I on a Mac), choose Network and reload the page. "
                       "Right-click the request named \"config\" and choose Copy › Copy as cURL (\"Copy as cURL "
                       "(bash)\" on Windows).")));
    two->body()->addWidget(words(QStringLiteral("Safari: turn on Settings › Advanced › Show features for web "
                                                "developers first, then Develop › Show Web Inspector › Network."),
                                 Ink::muted, true));

    FlowCard *three = card(3, QStringLiteral("Paste it here"));
    three->body()->addWidget(words(QStringLiteral("The copied request"), Ink::muted, true));
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("gsPaste"));
    _field->setPlaceholder(QStringLiteral("curl '") + _setup.configPage + QStringLiteral("' -H …"));
    _field->setOnChanged([this](const QString &text) { setPasted(text); });
    _field->setOnCommit([this] {
        auto t = pair();
        Q_UNUSED(t);
    });
    three->body()->addWidget(_field);
    auto *pairRow = new QHBoxLayout;
    pairRow->setSpacing(12);
    w.pairButton = new FlowButton;
    w.pairButton->setObjectName(QStringLiteral("gsPair"));
    pairRow->addWidget(w.pairButton);
    pairRow->addWidget(words(QStringLiteral("Then close the private window. Don't sign out in it."), Ink::muted, true),
                       1);
    three->body()->addLayout(pairRow);
    w.problemRow = new QWidget;
    auto *problemLine = new QHBoxLayout(w.problemRow);
    problemLine->setContentsMargins(0, 0, 0, 0);
    problemLine->setSpacing(8);
    problemLine->addWidget(new WarnMark, 0, Qt::AlignTop);
    w.problem = words(QString(), Ink::danger, true);
    problemLine->addWidget(w.problem, 1);
    three->body()->addWidget(w.problemRow);

    FlowCard *four = card(4, QStringLiteral("Tap the emoji on your phone"));
    four->body()->addWidget(words(
        QStringLiteral("Google Messages on your phone asks you to choose an emoji. Stelvane shows here which one.")));

    column->addStretch(1);
}

void GoogleSignInFlow::refresh()
{
    auto &w = *_parts;
    const bool asked = _setup.askedEmoji.has_value();
    w.emoji->setVisible(asked);
    w.steps->setVisible(!asked);
    w.emojiGlyph->setText(_setup.askedEmoji.value_or(QString()));

    const bool synced = _synced.has_value();
    w.box->setStrong(synced);
    w.boxTitle->setText(synced ? QStringLiteral("Your browser has signed in for you")
                               : QStringLiteral("Or let your browser do steps 1 to 3"));
    w.boxText->setText(
        synced ? QStringLiteral("The Stelvane keys extension signed in to Google in a private window and synced it "
                                "to your account. Pair with it, then tap the emoji on your phone.")
               : QStringLiteral("The Stelvane keys extension for Chrome signs in to Google in a private window and "
                                "hands the sign-in to all your devices: add it from ") +
                     _setup.extensionPage +
                     QStringLiteral(", open it and choose Set up Google Messages. This page then has a button for "
                                    "it."));
    w.syncButton->setVisible(synced);
    w.syncButton->set(_pairing ? QStringLiteral("Asking Google…")
                               : QStringLiteral("Use the Google sign-in from your browser"),
                      true, _pairing || !synced ? std::function<void()>() : [this] {
                          auto t = pairSynced();
                          Q_UNUSED(t);
                      });

    const int step = currentStep();
    for (int i = 0; i < 4; ++i)
        w.cards[i]->setStrong(i + 1 == step);
    w.copyButton->set(QStringLiteral("Copy the link"), step == 1, [this] { copyLink(); });
    const bool canPair = !_pairing && !_pasted.trimmed().isEmpty();
    w.pairButton->set(_pairing ? QStringLiteral("Asking Google…") : QStringLiteral("Pair"), true,
                      canPair ? std::function<void()>([this] {
                          auto t = pair();
                          Q_UNUSED(t);
                      })
                              : std::function<void()>());
    const auto problem = shownProblem();
    w.problemRow->setVisible(problem.has_value());
    w.problem->setText(problem.value_or(QString()));
    Q_EMIT stateChanged();
}

void GoogleSignInFlow::restyle()
{
    const auto t = tokensNear(this);
    if (!t)
        return;
    for (QLabel *l : findChildren<QLabel *>()) {
        if (l->property("gsInk").isValid())
            styleWords(l, *t);
    }
    for (FlowCard *c : _parts->allCards)
        c->restyle(*t);
    // The emoji in large type (5rem).
    QFont big = _parts->emojiGlyph->font();
    big.setPixelSize(int(std::lround(t->lenOf(QStringLiteral("5rem")))));
    _parts->emojiGlyph->setFont(big);
    refresh();
}

bool GoogleSignInFlow::event(QEvent *e)
{
    const bool style = e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType();
    const bool handled = QWidget::event(e);
    if (style)
        restyle();
    return handled;
}

void GoogleSignInFlow::setAskedEmoji(std::optional<QString> emoji)
{
    _setup.askedEmoji = std::move(emoji);
    refresh();
}

void GoogleSignInFlow::setProblemText(std::optional<QString> problem)
{
    _setup.problemText = std::move(problem);
    refresh();
}

QString GoogleSignInFlow::signInLink() const
{
    QUrl chooser(_setup.accountChooser);
    QUrlQuery query(chooser);
    query.removeAllQueryItems(QStringLiteral("continue"));
    query.addQueryItem(QStringLiteral("continue"), QString::fromUtf8(QUrl::toPercentEncoding(_setup.configPage)));
    chooser.setQuery(query);
    return chooser.toString(QUrl::FullyEncoded);
}

int GoogleSignInFlow::currentStep() const
{
    if (!_pasted.isEmpty())
        return 3;
    return _linkCopied ? 2 : 1;
}

std::optional<QString> GoogleSignInFlow::shownProblem() const
{
    return _problem ? _problem : _setup.problemText;
}

void GoogleSignInFlow::setPasted(const QString &text)
{
    _pasted = text;
    _problem.reset();
    refresh();
}

void GoogleSignInFlow::copyLink()
{
    if (auto *clip = QGuiApplication::clipboard())
        clip->setText(signInLink());
    kit::common::toast(this, QStringLiteral("Copied"));
    _linkCopied = true;
    refresh();
}

QCoro::Task<void> GoogleSignInFlow::pair()
{
    if (_pairing)
        co_return;
    const gs::CookieMap cookies = gs::googleCookiesIn(_pasted);
    const QStringList missing = gs::googleCookiesMissing(cookies);
    if (!missing.isEmpty()) {
        _problem = cookies.isEmpty()
                       ? kLooksWrong
                       : QStringLiteral("It's missing ") + missing.join(QStringLiteral(", ")) +
                             QStringLiteral(". Make sure you copied the \"config\" request, signed in, and pasted "
                                            "all of it.");
        refresh();
        co_return;
    }
    if (!_setup.onPair)
        co_return;
    _problem.reset();
    _pairing = true;
    refresh();
    QPointer<GoogleSignInFlow> self(this);
    auto pairing = _setup.onPair(cookies);
    const std::optional<QString> answer = co_await std::move(pairing);
    if (!self)
        co_return;
    _pairing = false;
    _problem = answer;
    refresh();
}

QCoro::Task<void> GoogleSignInFlow::pairSynced()
{
    if (!_synced || _pairing || !_setup.onPair)
        co_return;
    _problem.reset();
    _pairing = true;
    refresh();
    QPointer<GoogleSignInFlow> self(this);
    auto pairing = _setup.onPair(_synced->cookies);
    const std::optional<QString> answer = co_await std::move(pairing);
    if (!self)
        co_return;
    _pairing = false;
    if (answer)
        _problem = *answer + QStringLiteral(" The sign-in may have ended: set up Google Messages again in the "
                                            "extension, or do the steps below.");
    else
        _problem.reset();
    refresh();
}

void GoogleSignInFlow::lookForSyncedSignIn()
{
    if (!_setup.curlSync)
        return;
    QPointer<GoogleSignInFlow> self(this);
    auto sync = _setup.curlSync;
    auto look = [](QPointer<GoogleSignInFlow> flow, std::shared_ptr<CurlSync> curl) -> QCoro::Task<void> {
        auto asking = curl->entryOf(QStringLiteral("gmessages"));
        const std::optional<CurlEntry> entry = co_await std::move(asking);
        if (!flow || !entry || !gs::googleCookiesMissing(entry->cookies).isEmpty())
            co_return;
        flow->_synced = entry;
        flow->refresh();
    };
    auto t = look(self, sync);
    Q_UNUSED(t);
}

} // namespace quorvel::ui
