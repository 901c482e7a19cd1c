/*
 * Draws the strip as one body widget that is rebuilt from the stored state each time that state
 * changes. The constructor shows the given replies at once; start() then asks the model for
 * replies and afterwards for its status, and redraws after each useful answer. A tap on the
 * summary chip runs sum(), which redraws as busy, waits, stores the text and redraws again. Both
 * coroutines hold a QPointer and check it after each wait, because the widget can be destroyed
 * meanwhile.
 */
#include "quorvel_screens/plugins/cards/smart_replies.h"

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel::plugin_cards {

namespace {

// The summary's box: paper, rule and the sparkles at its start.
class SummaryBox : public kit::Restyled<QWidget> {
public:
    explicit SummaryBox(QWidget *parent = nullptr) : Restyled<QWidget>(parent) { setObjectName(QStringLiteral("smart-summary")); }

protected:
    void applyTokens(const brisomar::Tokens &) override
    {
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        const double r = t ? t->radius(QStringLiteral("lg")) : 12.0;
        // The half-pixel inset keeps the whole 1-pixel outline inside the widget instead of
        // cutting it at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(inkAt(this, QStringLiteral("app-rule"), QColor(0xDDDDE2)), 1));
        p.setBrush(inkAt(this, QStringLiteral("app-paper-2"), QColor(0xF4F4F6)));
        p.drawRoundedRect(box, r, r);
        // Left to right, these numbers go with the row margin set in rebuild(): at text scale 1
        // the icon spans 12 to 26 and the words begin at 12 + 14 + 8 = 34. Change both together.
        const double icon = 14 * textScale(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF at(rtl ? width() - 12 - icon : 12, 8 + 2, icon, icon);
        paintNamedIcon(p, this, QStringLiteral("sparkles"), at, inkAt(this, QStringLiteral("app-ink-2"), Qt::darkGray),
                       2.2);
    }
};

} // namespace

SmartReplyChips::SmartReplyChips(QStringList replies, QList<RecentLine> recent, std::optional<replies::CatchUp> catchUp,
                                 ChipServices services, LocalAiCalls ai, QWidget *parent)
    : QWidget(parent), _replies(std::move(replies)), _recent(std::move(recent)), _catchUp(std::move(catchUp)),
      _services(std::move(services)), _ai(std::move(ai))
{
    setObjectName(QStringLiteral("smart-replies"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Needs the column layout made above, since rebuild() adds the body to it.
    rebuild();
    // The coroutine runs up to its first wait right here, and dropping the task object does not
    // stop it.
    auto t = start();
    Q_UNUSED(t);
}

QString SmartReplyChips::summaryChipText(const replies::CatchUp &catchUp, bool summing)
{
    if (summing)
        return QStringLiteral("Summing up…");
    return catchUp.one ? QStringLiteral("Summarize")
                       : QStringLiteral("Summarize ") + QString::number(catchUp.count) + QStringLiteral(" messages");
}

QCoro::Task<void> SmartReplyChips::start()
{
    QPointer<SmartReplyChips> self(this);
    if (!_recent.isEmpty() && _ai.replies) {
        auto asking = _ai.replies(_recent);
        const QStringList got = co_await std::move(asking);
        if (!self)
            co_return;
        // An empty answer keeps the replies given to the constructor and spares a redraw.
        if (!got.isEmpty()) {
            self->_device = got;
            self->rebuild();
        }
    }
    if (self && self->_catchUp && self->_ai.status) {
        auto asking = self->_ai.status();
        const QString status = co_await std::move(asking);
        if (!self)
            co_return;
        if (status == u"available") {
            self->_canSum = true;
            self->rebuild();
        }
    }
}

QCoro::Task<void> SmartReplyChips::sum()
{
    // The _summing check lets one request run at a time, even if sum() is called from outside the
    // chip.
    if (!_catchUp || _summing || !_ai.summarize)
        co_return;
    QPointer<SmartReplyChips> self(this);
    _summing = true;
    rebuild();
    auto asking = _ai.summarize(_catchUp->text);
    const std::optional<QString> got = co_await std::move(asking);
    if (!self)
        co_return;
    self->_summing = false;
    // No answer and an answer of blanks count alike: _summary stays unset, so the rebuild below
    // brings the chip back enabled for another try.
    const QString trimmed = got ? got->trimmed() : QString();
    if (!trimmed.isEmpty())
        self->_summary = trimmed;
    else if (self->_services.toast)
        self->_services.toast(QStringLiteral("Couldn't sum that up"), false);
    self->rebuild();
}

void SmartReplyChips::closeSummary()
{
    // _summary stays set, and rebuild() offers the chip only while it is unset, so closing the
    // summary does not bring the chip back.
    _closed = true;
    rebuild();
}

void SmartReplyChips::rebuild()
{
    const QString key = shownReplies().join(QChar(0));
    // Fades only if a visible body showed other replies. Going from "Yes", "No" to "Sure" fades; a
    // chip turning to "Summing up…" leaves the key as it was and swaps at once. The first build
    // has no body and never fades.
    const bool fade = _body && _body->isVisible() && !_body->size().isEmpty() && key != _shownKey;
    _shownKey = key;
    // The picture and the place must be taken before the old body is hidden.
    const QPixmap before = fade ? _body->grab() : QPixmap();
    const QRect at = _body ? _body->geometry() : QRect();
    if (_body) {
        _body->hide();
        // Deleted later, not now: sum() gets here from the click of a chip inside this very body.
        _body->deleteLater();
    }
    // The old chip goes with the old body, so summaryChip() must not keep handing it out.
    _sumChip = nullptr;
    _body = new QWidget(this);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<SmartReplyChips> self(this);
    if (summaryShown()) {
        auto *holder = new QWidget;
        auto *outer = new QHBoxLayout(holder);
        outer->setContentsMargins(12, 8, 12, 0);
        auto *box = new SummaryBox;
        auto *row = new QHBoxLayout(box);
        const int icon = int(14 * textScale(this));
        row->setContentsMargins(12 + icon + 8, 8, 4, 8);
        row->setSpacing(8);
        auto *words = new WrapText(QStringLiteral("smart-summary-text"), QStringLiteral("sm"), QFont::Normal,
                                   QStringLiteral("app-ink"), 12);
        words->setText(*_summary);
        words->setAccessibleName(QStringLiteral("Summary"));
        row->addWidget(words, 1, Qt::AlignTop);
        auto *close = new brisomar::IconTap(stelvane::icons::lucide::x, QStringLiteral("Close the summary"));
        close->setObjectName(QStringLiteral("smart-summary-close"));
        close->setIconSize(14);
        connect(close, &QAbstractButton::clicked, this, [self] {
            // Queued, so the rebuild that discards this button starts only after its click has
            // been fully handled.
            if (self)
                QMetaObject::invokeMethod(self, [self] { if (self) self->closeSummary(); }, Qt::QueuedConnection);
        });
        row->addWidget(close, 0, Qt::AlignTop);
        outer->addWidget(box);
        column->addWidget(holder);
    }
    QList<QWidget *> extras;
    if (_catchUp && _canSum && !_summary) {
        _sumChip = new IconChip(QStringLiteral("sparkles"), summaryChipText(*_catchUp, _summing),
                                QStringLiteral("Summarize what came in"), QStringLiteral("sm"));
        _sumChip->setObjectName(QStringLiteral("smart-summarize"));
        _sumChip->setReply(true);
        _sumChip->setEnabled(!_summing);
        connect(_sumChip, &QAbstractButton::clicked, this, [self] {
            if (self) {
                auto t = self->sum();
                Q_UNUSED(t);
            }
        });
        extras << _sumChip;
    }
    column->addWidget(new ReplyChips(shownReplies(), _services, extras));
    static_cast<QVBoxLayout *>(layout())->addWidget(_body);
    _body->show();
    if (fade)
        crossFade(before, at);
}

void SmartReplyChips::crossFade(const QPixmap &before, const QRect &at)
{
    auto *leaving = new QLabel(this);
    leaving->setObjectName(QStringLiteral("smart-replies-leaving"));
    leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
    leaving->setPixmap(before);
    // The picture is in no layout, so it is placed by hand where the old body stood. It lets
    // presses through to the new chips beneath.
    leaving->setGeometry(at);
    auto *out = new QGraphicsOpacityEffect(leaving);
    leaving->setGraphicsEffect(out);
    leaving->show();
    leaving->raise();
    QPointer<QWidget> body = _body;
    auto *in = new QGraphicsOpacityEffect(body);
    in->setOpacity(0);
    body->setGraphicsEffect(in);
    // Another rebuild may discard the body during the 180 ms, so the animation reaches its effect
    // through a guarded pointer. The animation itself belongs to the leaving label and ends with
    // it.
    QPointer<QGraphicsOpacityEffect> fadingIn = in;
    auto *fade = new QVariantAnimation(leaving);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, leaving, [out, fadingIn](const QVariant &v) {
        out->setOpacity(1 - v.toDouble());
        if (fadingIn)
            fadingIn->setOpacity(v.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, leaving, [leaving, body, fadingIn] {
        // Takes the effect off only if it is still the one set here; setGraphicsEffect(nullptr)
        // also deletes it.
        if (body && fadingIn && body->graphicsEffect() == fadingIn)
            body->setGraphicsEffect(nullptr);
        leaving->deleteLater();
    });
    fade->start();
}

} // namespace quorvel::plugin_cards
