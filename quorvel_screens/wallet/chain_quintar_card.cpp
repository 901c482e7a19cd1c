/*
 * Draws an on-chain Quintar record as a column of rows that is thrown away and built anew on each
 * change. A new record and the end of a link attempt rebuild at once; the model's changed signal,
 * a theme change and the start of a link go through soon(), which gathers them into one rebuild on
 * the next event loop turn. link() reports through _busy and _failure, which rebuild() reads for
 * the button's words and the warning row.
 */
#include "quorvel_screens/wallet/chain_quintar_card.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/theme_text.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_screens/kit/day_words.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::wallet_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// A mark and a text side by side, aligned at the top.
QWidget *chainItem(const stelvane::icons::LucideIcon &icon, std::optional<QColor> ink, double markSize,
                   kit::ThemeText *text, const QString &key, int gap) {
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(gap);
    auto *mark = new brisomar::AppIcon(icon, markSize);
    if (ink)
        mark->setColor(ink);
    lay->addWidget(mark, 0, Qt::AlignTop);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setObjectName(key + QStringLiteral("-text"));
    lay->addWidget(text, 1);
    return row;
}

QWidget *chainGap(int px) {
    auto *g = new QWidget;
    g->setFixedHeight(px);
    return g;
}

// The link button: a mark and a bold label, in the second ink while pressed.
class ChainLinkButton : public QWidget {
public:
    ChainLinkButton(const QString &label, const QString &said, std::function<void()> tap) {
        setObjectName(QStringLiteral("souls-chain-link"));
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(6);
        _mark = new brisomar::AppIcon(lucide::link, 14);
        lay->addWidget(_mark, 0, Qt::AlignVCenter);
        _label = new kit::ThemeText(label, QStringLiteral("sm"), QStringLiteral("app-ink"), 700);
        _label->setObjectName(QStringLiteral("souls-chain-link-text"));
        lay->addWidget(_label, 0, Qt::AlignVCenter);
        lay->addStretch(1);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("souls-chain-link-press"));
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setSemanticLabel(said);
        _press->setButton(true);
        _press->setOnTap(std::move(tap));
        // The tokens are looked up at each press change, not kept from construction, so the
        // colours come from the theme in force at that moment.
        connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this](brisomar::PressState s) {
            const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
            if (!tk)
                return;
            const QColor ink = tk->color(s.pressed ? QStringLiteral("app-ink-2") : QStringLiteral("app-ink"));
            _mark->setColor(ink);
            QPalette pal = _label->palette();
            pal.setColor(QPalette::WindowText, ink);
            _label->setPalette(pal);
        });
    }
    brisomar::BrisomarPressable *press() const { return _press; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Only the mark and its words take the press, not the empty rest of the row. With hints of
        // 14 for the mark and 100 for the label the area is 14 + 6 + 100 + 8 = 128 wide, or the
        // row's width when that is less. The 6 repeats the layout's spacing and must change with
        // it.
        const int w = std::min(width(), _mark->sizeHint().width() + 6 + _label->sizeHint().width() + 8);
        _press->setGeometry(0, 0, w, height());
        _press->raise();
    }

private:
    brisomar::AppIcon *_mark;
    kit::ThemeText *_label;
    brisomar::BrisomarPressable *_press;
};

} // namespace

ChainQuintarCard::ChainQuintarCard(ChainQuintar record, QPointer<quintar::QuintarV2> v2, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _record(std::move(record)), _v2(std::move(v2)) {
    setObjectName(QStringLiteral("souls-chain"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(0);
    // The model is optional: without it the card shows the record alone and offers no link.
    if (_v2)
        connect(_v2, &quintar::QuintarV2::changed, this, [this] { soon(); });
    rebuild();
}

void ChainQuintarCard::setRecord(const ChainQuintar &record) {
    // An equal record leaves the body standing, so the link button is not replaced under a finger
    // for nothing.
    if (record == _record)
        return;
    _record = record;
    rebuild();
}

bool ChainQuintarCard::offersLink() const {
    // The button needs a model whose own() holds, and then either a record without a wallet or
    // another wallet being linked. A record that has a wallet, with no other linked, shows none.
    return _v2 && _v2->own() && (!_record.wallet || _v2->otherLinked());
}

QString ChainQuintarCard::linkLabel() const {
    // _busy covers an attempt begun from this card, linking() one that the model reports from
    // elsewhere; either changes the words.
    if (_busy || (_v2 && _v2->linking()))
        return t("Working…");
    return _v2 && _v2->otherLinked() ? t("Link this wallet instead") : t("Link your Stelvane wallet");
}

QCoro::Task<void> ChainQuintarCard::link() {
    // Checked here as well as in rebuild(), because a second press can arrive before the button
    // has been redrawn without its action.
    if (_busy || !_v2 || _v2->linking())
        co_return;
    QPointer<ChainQuintarCard> self(this);
    QPointer<quintar::QuintarV2> v2 = _v2;
    _busy = true;
    _failure.reset();
    // Drawn busy after the press that started it has returned.
    soon();
    // The outcome is kept in the coroutine's own frame until the card is known to be alive; the
    // catch blocks may run after the card has gone, so they must not touch a member.
    std::optional<QString> said;
    try {
        auto linking = v2->link();
        co_await std::move(linking);
    } catch (const quintar::QuintarSpendError &e) {
        // A spending error carries words for the user and is shown as it is. Other exceptions are
        // logged, and the card shows a general sentence instead of their text.
        said = e.message();
    } catch (const std::exception &e) {
        stelvane::devLog(u"quintar", QStringLiteral("linking from the chain card: ") + stelvane::errorText(e));
        said = t("That didn't work. Look in your wallet before sending again.");
    }
    if (!self)
        co_return;
    // Both fields are set before the rebuild, so the row for the failure and a button that can be
    // pressed again appear together. After a success said is empty and no failure row is drawn.
    _busy = false;
    _failure = said;
    rebuild();
}

// Asks for one rebuild on the next event loop turn, however many calls come before it. The delay
// matters for link(), which runs inside the button's tap: rebuilding there would delete the button
// while its handler is still on the stack.
void ChainQuintarCard::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<ChainQuintarCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so that a change reported while it runs can schedule another
        // turn.
        self->_scheduled = false;
        self->rebuild();
    });
}

void ChainQuintarCard::applyTokens(const brisomar::Tokens &) {
    // Tokens that arrive while a rebuild is placing its widgets, or before there is a body, are
    // ignored; rebuild() reads the theme itself.
    if (_building || !_body)
        return;
    soon();
}

void ChainQuintarCard::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A bevelled theme gets square corners, the others the theme's large radius.
    const double r = kit::settings_kit::bevel(*tk) ? 0 : tk->radius(QStringLiteral("lg"));
    p.setPen(Qt::NoPen);
    p.setBrush(tk->color(QStringLiteral("app-paper-3")));
    p.drawRoundedRect(QRectF(rect()), r, r);
}

void ChainQuintarCard::rebuild() {
    // Guards against being entered again while the widgets below are made and placed, which would
    // delete the half-built body.
    if (_building)
        return;
    _building = true;
    // Deleted at once and not later, so the old and the new body never share the column. Deleting
    // the widget also takes it out of the layout, and the guarded pointer turns null.
    delete _body;
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    // The plain numbers stand in while no theme is found, so the card can already be laid out.
    const int s1 = tk ? int(tk->space(1)) : 4, s2 = tk ? int(tk->space(2)) : 8, s3 = tk ? int(tk->space(3)) : 12;
    const int s4 = tk ? int(tk->space(4)) : 16;
    _column->setContentsMargins(s4, s4, s4, s4);
    const std::optional<QColor> gold = tk ? std::optional<QColor>(quintarGold(*tk)) : std::nullopt;
    const std::optional<QColor> danger = tk ? std::optional<QColor>(kit::app_colors::danger(*tk)) : std::nullopt;
    const std::optional<QColor> ink2 = tk ? std::optional<QColor>(tk->color(QStringLiteral("app-ink-2"))) : std::nullopt;
    _body = new QWidget;
    auto *col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Tells whether a row already stands above, so gaps fall between rows and the first one starts
    // at the top edge.
    bool any = false;
    const auto bold = [](const QString &text) {
        return new kit::ThemeText(text, QStringLiteral("md"), QStringLiteral("app-ink"), 700);
    };
    const auto small = [](const QString &text) {
        return new kit::ThemeText(text, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
    };
    if (_record.wallet) {
        col->addWidget(chainItem(lucide::wallet, gold, 18,
                                 bold(tf("{n} in your wallet", {{"n", soulsCount(_record.balance)}})),
                                 QStringLiteral("souls-chain-balance"), s2));
        any = true;
    }
    if (_record.locked > 0) {
        if (any)
            col->addWidget(chainGap(s2));
        col->addWidget(chainItem(lucide::lock, gold, 18,
                                 bold(tf("{n} quintar locked", {{"n", soulsCount(_record.locked)}})),
                                 QStringLiteral("souls-chain-locked"), s2));
        if (!_record.wallet) {
            auto *why = small(t("It moves to your wallet once one is linked. Your Stelvane wallet links itself on a "
                                "device that has your recovery words."));
            why->setWordWrap(true);
            why->setObjectName(QStringLiteral("souls-chain-why"));
            col->addWidget(chainGap(s1));
            col->addWidget(why);
        }
        any = true;
    }
    // Adds one small row, with a gap only when something precedes it. Without an ink of its own
    // the mark takes the second ink, as the coming, spending and held rows do; the warnings pass
    // the danger colour.
    const auto line = [&](const stelvane::icons::LucideIcon &icon, std::optional<QColor> ink, const QString &text,
                          const QString &key) {
        if (any)
            col->addWidget(chainGap(s2));
        col->addWidget(chainItem(icon, ink ? ink : ink2, 16, small(text), key, s2));
        any = true;
    };
    if (_record.coming > 0)
        line(lucide::arrowDownToLine, std::nullopt,
             tf("{n} on its way to your wallet", {{"n", soulsCount(_record.coming)}}), QStringLiteral("souls-chain-coming"));
    if (_record.spending > 0)
        line(lucide::arrowUpToLine, std::nullopt, tf("{n} being spent", {{"n", soulsCount(_record.spending)}}),
             QStringLiteral("souls-chain-spending"));
    // The row needs both an amount and a date: a held amount without a date is left out, as the
    // sentence could not be completed.
    if (_record.heldN() > 0)
        if (const std::optional<QDateTime> until = _record.heldUntil())
            line(lucide::hourglass, std::nullopt,
                 tf("{n} earned, held until {date}",
                    {{"n", soulsCount(_record.heldN())}, {"date", network::dayWords(until->toMSecsSinceEpoch())}}),
                 QStringLiteral("souls-chain-held"));
    if (_v2 && _v2->otherLinked())
        line(lucide::circleAlert, danger, t("Another wallet is linked to your account, so Quintar can't be spent from here."),
             QStringLiteral("souls-chain-other"));
    if (_failure)
        line(lucide::circleAlert, danger, *_failure, QStringLiteral("souls-chain-said"));
    if (offersLink()) {
        if (any)
            col->addWidget(chainGap(s3));
        QPointer<ChainQuintarCard> self(this);
        const bool off = _busy || (_v2 && _v2->linking());
        // The spoken label keeps naming the action while the visible one reads "Working…".
        const QString said = _v2 && _v2->otherLinked() ? t("Link this wallet instead") : t("Link your Stelvane wallet");
        // While a link is under way the button stays in place but gets an empty action.
        auto *button = new ChainLinkButton(linkLabel(), said, off ? std::function<void()>() : [self] {
            if (!self)
                return;
            // The task is dropped on purpose: a QCoro task starts at once and runs on without its
            // handle, and link() guards itself against the card going away.
            auto linking = self->link();
            Q_UNUSED(linking);
        });
        col->addWidget(button);
    }
    _column->addWidget(_body);
    _building = false;
    // Shown explicitly, since the card may already be on screen when its body is replaced.
    _body->show();
    updateGeometry();
}

} // namespace quorvel::wallet_screens
