/*
 * Shows one submission to a reviewer and sends the decision on it. The state object holds the
 * loaded submission and any decision under way; its changed signal queues a rebuild, which throws
 * the whole list away and makes it again from that state. Actions run as coroutines that hold the
 * screen through a QPointer and end in told, which shows the outcome and reads the submission
 * again once something was done. A decision the state still holds can be sent again by hand or
 * after a fresh sign-in. The typed note and the sign-in form are carried over from one rebuild to
 * the next.
 */
#include "quorvel_messaging/plugins_screens/review_item_page.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/plugins_screens/market_tasks.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/restyle.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/market/market_words.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_plugin_kit/review.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugins_screens {

namespace {

namespace lucide = stelvane::icons::lucide;
using market::ReviewRules;

// The key becomes the object name, and an empty one leaves the row unnamed. The row has no parent
// yet, so the caller must put it into a section.
kit::SettingRow *itemRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                         const QString &subtitle = {}, std::function<void()> onPress = {}, bool off = false,
                         std::optional<QColor> ink = std::nullopt)
{
    kit::SettingRowFields f = kit::SettingRowFields::titled(title);
    f.icon = icon;
    f.subtitle = subtitle;
    f.onPress = std::move(onPress);
    f.disabled = off;
    f.titleInk = ink;
    auto *row = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        row->setObjectName(key);
    return row;
}

// A screenshot cell: the picture at its own proportions, or why not.
class ShotCell : public QWidget {
public:
    // The width is settled here, once, from the height: a 1080 by 2400 picture at height 224 gets
    // 1080 * 224 / 2400 = 100. Without a picture the cell is half as wide as it is high while
    // waiting (112), and 0.6 of the height for a longer message (134).
    ShotCell(std::optional<QImage> picture, QString words, int height) : _picture(std::move(picture)), _words(std::move(words))
    {
        // The inner max keeps an image of zero height from dividing by zero; the outer one keeps a
        // very narrow picture at least a pixel wide.
        const int width = _picture ? std::max(1, _picture->width() * height / std::max(1, _picture->height()))
                                   : int(height * (_words == u"…" ? 0.5 : 0.6));
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto t = brisomar::BrisomarTheme::maybeOf(this);
        if (_picture) {
            // Filling the whole rect doesn't distort the picture, as the constructor gave the cell
            // its proportions.
            p.drawImage(rect(), *_picture);
            return;
        }
        p.fillRect(rect(), t ? t->color(QStringLiteral("app-paper-3")) : QColor(0xeeeeee));
        p.setPen(t ? t->color(QStringLiteral("app-ink-2")) : Qt::gray);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, _words);
    }

private:
    std::optional<QImage> _picture;
    QString _words;
};

} // namespace

// Sets up the empty scroll frame and starts reading; no rows are made here, since they need a
// theme and the widget may not be placed under one yet. The state is a child of the screen and
// goes with it.
ReviewItemScreen::ReviewItemScreen(market::MarketApi api, QString sid, InstalledPlugins *installed, QStringList trusted,
                                   QWidget *parent)
    : QWidget(parent), _installed(installed), _trusted(std::move(trusted))
{
    setObjectName(QStringLiteral("market-review-item-") + sid);
    _state = new market::ReviewItemState(std::move(api), std::move(sid), QStringLiteral("0.13.62"), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setAlignment(Qt::AlignHCenter);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    QPointer<ReviewItemScreen> self(this);
    connect(_state, &market::ReviewItemState::changed, this, [self] {
        if (self)
            self->scheduleRebuild();
    });
    // A QCoro task starts at once and goes on when its Task object is dropped. The page learns of
    // progress through the changed signal, not from this value.
    auto reading = _state->read();
    Q_UNUSED(reading);
}

ReviewItemScreen::~ReviewItemScreen() = default;

// Compares the signer's public key, as base64 text, with the trusted and the retired keys, so both
// lists must hold the same encoding. Without a signer the other two facts keep their defaults;
// without the installed plug-ins the key doesn't count as retired.
market::ReviewKeyFacts ReviewItemScreen::keyFacts() const
{
    market::ReviewKeyFacts k;
    const auto signer = _state->api().signer();
    k.hasSigner = signer != nullptr;
    if (signer) {
        const QString key = QString::fromLatin1(signer->publicKey().toBase64());
        k.builtIn = _trusted.contains(key);
        k.retired = _installed && _installed->retiredKeys().contains(key);
    }
    return k;
}

// Prefers what the package itself says over the store's view of it, and falls back to the
// plug-in's id when the name is empty. With no readable package, no name, id "quiet" and version
// 1.2.0 the title is "quiet 1.2.0".
QString ReviewItemScreen::title() const
{
    if (!_state->item)
        return tr("Submission");
    const auto p = _state->pack();
    const auto &v = _state->item->submission.view;
    const QString name = p ? p->name : (v.name.isEmpty() ? v.plugin : v.name);
    return (name.isEmpty() ? v.plugin : name) + u' ' + (p ? p->version : v.version);
}

// What is in the field now wins over the kept copy, which is only as fresh as the last rebuild or
// setNote.
QString ReviewItemScreen::note() const { return _noteField ? _noteField->toPlainText() : _note; }

// Both places must change: the next rebuild copies the field's text back into the kept note, so
// old text left in the field would return.
void ReviewItemScreen::setNote(const QString &text)
{
    _note = text;
    if (_noteField)
        _noteField->setPlainText(text);
}

// Makes the first build as soon as a theme can be reached. If there is none yet at Polish, Show
// gets another try; the flag keeps later events from building again.
bool ReviewItemScreen::event(QEvent *e)
{
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !_built &&
        brisomar::BrisomarTheme::maybeOf(this)) {
        _built = true;
        rebuild();
    }
    return QWidget::event(e);
}

// Puts the rebuild off to the next turn of the event loop, so several changes in a row cost one
// rebuild and a row isn't replaced while its own press is being handled. Changes before the first
// build can be ignored, because that build reads the state as it then is.
void ReviewItemScreen::scheduleRebuild()
{
    if (_pending || !_built)
        return;
    _pending = true;
    QPointer<ReviewItemScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so a change made during it can queue another.
        self->_pending = false;
        self->rebuild();
    });
}

// Danger decides the tone even when the outcome is done. Empty words show no toast, and only a
// done outcome reads the submission again; after any other, the page keeps what it has.
void ReviewItemScreen::told(const market::ReviewItemState::Outcome &o)
{
    if (!o.words.isEmpty())
        kit::common::toast(this, o.words, std::nullopt,
                           o.danger ? brisomar::BrisomarToastTone::danger
                                    : (o.done ? brisomar::BrisomarToastTone::success : brisomar::BrisomarToastTone::neutral));
    if (o.done) {
        auto reading = _state->read();
        Q_UNUSED(reading);
    }
}

// Goes on with what the sign-in was for: "read" loads the submission, any other purpose sends the
// held decision if there still is one. Both arguments are taken by value, so they live in the
// coroutine's own frame across each wait.
QCoro::Task<void> ReviewItemScreen::afterSignIn(QPointer<ReviewItemScreen> self, QString what)
{
    if (!self)
        co_return;
    if (what == u"read") {
        auto reading = self->_state->read();
        co_await std::move(reading);
    } else if (self->_state->held) {
        auto sending = self->_state->decide(*self->_state->held);
        const auto o = co_await std::move(sending);
        // The screen may have been closed during the wait, so the pointer is tested again before
        // use.
        if (self)
            self->told(o);
    }
}

void ReviewItemScreen::setAdmin(AdminCall admin, QString reviewer)
{
    _admin = std::move(admin);
    _reviewer = std::move(reviewer);
    // A refused read offers the sign-in form only when there is an admin call, so the page has to
    // be drawn again once one arrives.
    scheduleRebuild();
}

void ReviewItemScreen::startReview()
{
    QPointer<ReviewItemScreen> self(this);
    // A lambda coroutine reads its captures from the lambda object, not from its own frame, so
    // that object must outlive the waits. That is why the body is moved into keepRunning instead
    // of being called on the spot.
    auto body = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->_state->decide(market::ReviewItemState::decisionJson(QStringLiteral("start"), QString()));
        const auto o = co_await std::move(sending);
        if (self)
            self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

namespace {
// The note as sent: line ends made plain, trimmed, cut to the limit without splitting a pair.
QString noteToSend(const QString &typed, int most)
{
    QString text = market::MarketRead::marketWords(typed);
    if (text.size() > most) {
        // The limit counts UTF-16 units and must be at least 1, since the last kept unit is read
        // next. With a limit of 2000 and an emoji starting at index 1999, its first half would be
        // kept alone, so the cut moves back to 1999 units.
        int keep = most;
        if (QChar::isHighSurrogate(text.at(keep - 1).unicode()))
            --keep;
        text = text.left(keep);
        // The cut can land just after a space, so the end is trimmed once more.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
    }
    return text;
}
} // namespace

// Asks the same rule that greys out the row, so a press that comes after the facts have changed is
// dropped without a word. Unlike ask, it lets an empty note through.
void ReviewItemScreen::approve()
{
    if (ReviewRules::approveWhy(*_state, keyFacts()))
        return;
    QPointer<ReviewItemScreen> self(this);
    // Taken before the coroutine starts, so typing during the wait doesn't alter what is sent.
    const QString text = noteToSend(note(), 2000);
    auto body = [self, text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The clock goes in as a function, so the time is read when the state calls it, not when
        // the button is pressed.
        auto sending = self->_state->approve(text, [] { return stelvane::nowMs(); });
        const auto o = co_await std::move(sending);
        if (!self)
            co_return;
        // The note is cleared only when the approval went through, so a failed one leaves the text
        // for another try. It comes before told, which starts a new read.
        if (o.done)
            self->setNote(QString());
        self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// The kind is both the decision sent and the choice of wording: "changes" or "reject". Either
// needs a note, and one of spaces alone counts as empty, because the text is trimmed before the
// test.
void ReviewItemScreen::ask(const QString &kind)
{
    const QString text = noteToSend(note(), 2000);
    if (text.isEmpty()) {
        kit::common::toast(this, kind == u"changes" ? tr("Say what to change in the note first.")
                                                    : tr("Say why in the note first."));
        return;
    }
    QPointer<ReviewItemScreen> self(this);
    auto body = [self, kind, text]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto sending = self->_state->decide(market::ReviewItemState::decisionJson(kind, text));
        const auto o = co_await std::move(sending);
        if (!self)
            co_return;
        if (o.done)
            self->setNote(QString());
        self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Sends the held decision just as it was made. The note field isn't read again, so edits made
// since then don't go with it.
void ReviewItemScreen::sendHeld()
{
    if (!_state->held)
        return;
    QPointer<ReviewItemScreen> self(this);
    auto body = [self]() -> QCoro::Task<void> {
        // Tested again because the body dereferences the held decision itself.
        if (!self || !self->_state->held)
            co_return;
        auto sending = self->_state->decide(*self->_state->held);
        const auto o = co_await std::move(sending);
        if (self)
            self->told(o);
    };
    auto t = keepRunning(std::move(body));
    Q_UNUSED(t);
}

// Makes a read-only box of fixed height for code, one line of text per entry, with long lines
// scrolling instead of wrapping. It uses the theme without a test, so it may be called only once
// rebuild has found one.
QWidget *ReviewItemScreen::monoBox(const QStringList &lines, bool diff, double heightRem)
{
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    auto *box = new QPlainTextEdit;
    // Code reads left to right whatever the page's direction.
    box->setLayoutDirection(Qt::LeftToRight);
    // The widget's direction doesn't settle that of each paragraph, which Qt takes from the text
    // itself by default. Setting it on the document keeps a line that begins with right-to-left
    // letters at the left edge.
    QTextOption ltr = box->document()->defaultTextOption();
    ltr.setTextDirection(Qt::LeftToRight);
    box->document()->setDefaultTextOption(ltr);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFrameShape(QFrame::NoFrame);
    box->setFixedHeight(int(heightRem * rem));
    QFont mono(QStringLiteral("JetBrains Mono Variable"));
    mono.setStyleHint(QFont::Monospace);
    // A pixel size doesn't follow the text scale by itself, so the scale is multiplied in.
    mono.setPixelSize(int(t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this)));
    box->setFont(mono);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, t->color(QStringLiteral("app-paper-3")));
    pal.setColor(QPalette::Text, t->color(QStringLiteral("app-ink-2")));
    box->setPalette(pal);
    if (!diff) {
        box->setPlainText(lines.join(u'\n'));
        return box;
    }
    const QColor added = kit::app_colors::online(*t);
    const QColor removed = kit::app_colors::danger(*t);
    QTextCursor c(box->document());
    for (int i = 0; i < lines.size(); ++i) {
        // A new format for each line, so the colour of an added or removed line doesn't run on
        // into the next. The space belongs to the mark: "+ a" is coloured, "+a" is not.
        QTextCharFormat f;
        if (lines[i].startsWith(u"+ "))
            f.setForeground(added);
        else if (lines[i].startsWith(u"- "))
            f.setForeground(removed);
        // A new document already has one empty block, so a break before the first line would leave
        // a blank line on top.
        if (i > 0)
            c.insertBlock();
        c.insertText(lines[i], f);
    }
    return box;
}

// Saves what must survive, drops the old list and makes a new one from the state. It runs through
// without waiting, so references into the state stay good for the length of the call, while the
// rows' handlers, which run later, go through the guarded pointer instead.
void ReviewItemScreen::rebuild()
{
    if (!brisomar::BrisomarTheme::maybeOf(this))
        return; // no theme above it any more: it is going
    // Must come before the new field is made, which is filled from this copy; otherwise each
    // change of state would wipe what the reviewer is typing.
    if (_noteField)
        _note = _noteField->toPlainText();
    if (_signIn)
        _signIn->setParent(nullptr); // taken out before the old list goes
    if (_list) {
        _column->removeWidget(_list);
        // Deleted later rather than at once, so nothing is destroyed under an event handler of its
        // own that may still be running.
        _list->deleteLater();
    }
    // Sent on every rebuild, so a heading outside the page goes from "Submission" to the name and
    // version once the item is there.
    Q_EMIT titleChanged(title());
    const auto t = brisomar::BrisomarTheme::maybeOf(this);
    const double rem = t->lenOf(QStringLiteral("1rem"));
    const QColor danger = kit::app_colors::danger(*t);
    _list = new QWidget;
    _list->setMaximumWidth(760);
    auto *col = new QVBoxLayout(_list);
    col->setContentsMargins(int(rem * 1.25), int(rem * 0.5), int(rem * 1.25), int(rem * 2));
    col->setSpacing(int(rem * 1.25));
    QPointer<ReviewItemScreen> self(this);
    auto readAgain = [self] {
        if (self) {
            auto r = self->_state->read();
            Q_UNUSED(r);
        }
    };
    market::ReviewItemState &s = *_state;
    // The sign-in, made once for what it is for and kept while it is needed.
    auto signInFor = [&](const QString &what) -> QWidget * {
        // The form outlives the list it was shown in, so a rebuild with the same purpose puts the
        // same form back with its state. A new purpose needs a new one, since what happens after
        // signing in is fixed when the form is made.
        if (!_signIn || _signInFor != what) {
            delete _signIn;
            _signInFor = what;
            // This lambda isn't a coroutine itself: it passes copies to afterSignIn and returns
            // that task, which therefore doesn't depend on the lambda staying alive.
            auto after = [self, what]() -> QCoro::Task<void> { return afterSignIn(self, what); };
            _signIn = new AdminSignIn(_admin, after, _reviewer,
                                      what == u"read" ? QStringLiteral("market-review-signin")
                                                      : QStringLiteral("market-review-signin-sheet"));
        }
        return _signIn;
    };
    if (!s.item) {
        // Without an item, the cases run from the narrowest to the widest: no connection offers
        // another try, a refused admin offers the sign-in, any other error shows its message, and
        // no error means still loading. A refusal with no admin call to sign in with falls through
        // to the plain message.
        const QString code = s.error ? s.error->code() : QString();
        if (s.error && code == u"unreachable")
            col->addWidget(new kit::PaneSection(
                QString(), {itemRow("market-unreachable", lucide::globe, market::MarketError::unreachable().message()),
                            itemRow("market-review-again", lucide::refreshCw, tr("Try again"), {}, readAgain)}));
        else if (s.error && code == u"not_admin" && _admin)
            col->addWidget(signInFor(QStringLiteral("read")));
        else if (s.error)
            col->addWidget(new kit::PaneSection(
                QString(), {itemRow("market-review-error", lucide::circleAlert, s.error->message())}));
        else
            col->addWidget(new kit::PaneSection(QString(), {itemRow(QString(), lucide::clock, tr("Loading"))}));
        col->addStretch(1);
        _column->addWidget(_list);
        // The form lost its parent at the top and gets one again only when placed in the new list.
        // Still having none means this pass had no use for it.
        if (_signIn && !_signIn->parent())
            delete _signIn;
        return;
    }
    const market::SubmissionView &v = s.item->submission.view;
    const auto pack = s.pack();
    const auto key = keyFacts();

    // Warnings first.
    if (s.packageDigest != v.sha256)
        col->addWidget(new kit::PaneSection(
            QString(), {itemRow("market-review-mismatch", lucide::triangleAlert,
                                tr("This package isn't the one the store lists. Don't approve it."), {}, {}, false, danger)}));
    if (const auto wrong = ReviewRules::listingWrong(s))
        col->addWidget(new kit::PaneSection(
            QString(), {itemRow("market-review-listing-mismatch", lucide::triangleAlert, *wrong, {}, {}, false, danger)}));
    if (s.item->asked)
        col->addWidget(new kit::PaneSection(
            QString(), {itemRow("market-review-asked", lucide::messageSquare,
                                QStringLiteral("You asked: ") + s.item->asked->note,
                                QStringLiteral("Of ") + s.item->asked->version + QStringLiteral(", ") +
                                    (s.item->asked->status == u"rejected" ? QStringLiteral("not accepted")
                                                                          : QStringLiteral("changes asked for")) +
                                    u'.')}));

    // The head.
    {
        // The line under the title takes its parts from the package when there is one, else from
        // the store's view. An empty tagline is left out, and a missing developer reads "@?".
        QStringList under;
        const QString tagline = pack ? pack->tagline : v.tagline;
        const QString dev = (pack ? pack->developer : v.developer).value_or(QStringLiteral("?"));
        if (!tagline.isEmpty())
            under << tagline;
        under << QStringLiteral("@") + dev;
        under << market::MarketWords::statusWords(v);
        QList<QWidget *> rows{itemRow("market-review-head", lucide::puzzle, title(), under.join(QStringLiteral(" · ")))};
        // Starting is offered only for a submission nobody has begun on. Any decision under way
        // disables the row, but the wording changes only when that decision is the start itself.
        if (v.status == u"submitted")
            rows << itemRow("market-review-start", lucide::play, s.deciding == u"start" ? tr("Starting…") : tr("Start review"),
                            tr("Its developer sees it's being reviewed."), [self] {
                                if (self)
                                    self->startReview();
                            },
                            s.deciding.has_value());
        col->addWidget(new kit::PaneSection(QString(), rows));
    }

    // Checks.
    {
        QList<QWidget *> rows;
        if (s.packageDigest == v.sha256)
            rows << itemRow("market-review-sha", lucide::check, tr("SHA-256 matches"), s.packageDigest);
        else
            rows << itemRow("market-review-sha", lucide::triangleAlert, tr("SHA-256 doesn't match"),
                            QStringLiteral("Worked out here: ") + s.packageDigest + QStringLiteral(". The store says: ") +
                                v.sha256 + u'.');
        rows << itemRow("market-review-canonical", s.sentCanonical ? lucide::check : lucide::triangleAlert,
                        s.sentCanonical ? tr("Sent canonical") : tr("Not sent canonical"));
        // The package carries its own id and version, which can differ from those it was submitted
        // under; either difference adds this row.
        if (pack && (pack->id != v.plugin || pack->version != v.version))
            rows << itemRow(QString(), lucide::triangleAlert,
                            QStringLiteral("Its file says %1 %2, the submission %3 %4")
                                .arg(pack->id, pack->version, v.plugin, v.version));
        const QList<PackIssue> issues = s.parse ? s.parse->issues : QList<PackIssue>();
        if (issues.isEmpty()) {
            rows << itemRow(QString(), lucide::check, tr("No problems found"));
        } else {
            // Each line reads severity, code, place, message, such as "error too_long at tagline:
            // ..."; the place is left out when the issue has no path.
            const QStringList lines = market::MarketWords::issueLines(int(issues.size()), [&](int i) {
                const PackIssue &is = issues[i];
                return QString(is.severity == PackSeverity::error ? "error" : "warning") + u' ' + is.code +
                       (is.path.isEmpty() ? QString() : QStringLiteral(" at ") + is.path) + QStringLiteral(": ") +
                       is.message;
            });
            // The box grows with the list up to a limit: 3 lines take 1.5 + 3.6 = 5.1rem, while 9
            // would take 12.3 and are held at 12, after which the box scrolls.
            rows << monoBox(lines, false, std::min(12.0, 1.5 + lines.size() * 1.2));
        }
        auto *checks = new kit::PaneSection(tr("Checks"), rows);
        checks->setObjectName(QStringLiteral("market-review-checks"));
        col->addWidget(checks);
    }

    // The file and what changed.
    {
        // Falls back to the raw bytes read as UTF-8 when there is no tidied text, so the reviewer
        // still sees the file.
        const QString text = s.pretty.value_or(QString::fromUtf8(s.packageBytes));
        auto *file = new kit::PaneSection(tr("The file"), {monoBox(text.split(u'\n'), false, 22)});
        file->setObjectName(QStringLiteral("market-review-manifest"));
        col->addWidget(file);
        // Adds one comparison section. A diff, when there is one, is shown; otherwise the row
        // tells apart files too different to compare, a comparison still running, and one that
        // failed.
        const auto changes = [&](const char *key, const QString &heading, const std::optional<QStringList> &diff,
                                 bool tooDifferent) {
            QWidget *body = nullptr;
            if (diff)
                body = monoBox(ReviewRules::diffShown(*diff), true, 14);
            else
                body = itemRow(QString(), lucide::info,
                               tooDifferent ? tr("Too different to compare here")
                                            : (s.comparing ? tr("Comparing…") : tr("Couldn't compare them.")));
            auto *section = new kit::PaneSection(heading, {body});
            section->setObjectName(QString::fromLatin1(key));
            col->addWidget(section);
        };
        if (s.item->previous)
            changes("market-review-diff", QStringLiteral("Changes since ") + s.item->previous->version, s.sincePrevious,
                    s.previousTooDifferent);
        // Independent of the section above: a submission with both a previous version and an
        // earlier request shows both comparisons.
        if (s.item->asked)
            changes("market-review-diff-asked", tr("Changes since you asked"), s.sinceAsked, s.askedTooDifferent);
    }

    // Its listing.
    {
        QList<QWidget *> rows;
        const QStringList shas = ReviewRules::shotShas(s);
        if (shas.isEmpty()) {
            rows << itemRow(QString(), lucide::image, tr("No screenshots."));
        } else {
            auto *strip = new QWidget;
            auto *lay = new QHBoxLayout(strip);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(int(rem * 0.5));
            const int height = int(rem * 14);
            // The position in the list is the key to all the picture tables, and the order of the
            // tests matters: a picture first, then not finished yet, then failed to load, and last
            // a finished one that can't be shown, with its own note if it has one.
            for (int i = 0; i < shas.size(); ++i) {
                QWidget *cell = nullptr;
                if (s.pictures.contains(i))
                    cell = new ShotCell(s.pictures.value(i), {}, height);
                else if (!s.picturesDone.contains(i))
                    cell = new ShotCell(std::nullopt, QStringLiteral("…"), height);
                else if (s.picturesFailed.contains(i))
                    cell = new ShotCell(std::nullopt, tr("Couldn't load this picture. Refresh to try again."), height);
                else
                    cell = new ShotCell(std::nullopt, s.pictureNotes.value(i, tr("Can't show this picture here")), height);
                cell->setObjectName(QStringLiteral("market-review-shot-%1").arg(i));
                lay->addWidget(cell);
            }
            lay->addStretch(1);
            auto *scroller = new QScrollArea;
            // Set only after the strip is filled: the area doesn't resize its widget here, so the
            // strip keeps the size its cells ask for and scrolls sideways.
            scroller->setWidget(strip);
            scroller->setFrameShape(QFrame::NoFrame);
            // The extra rem leaves room under the pictures for the scroll bar.
            scroller->setFixedHeight(height + int(rem));
            scroller->viewport()->setAutoFillBackground(false);
            rows << scroller;
        }
        if (pack && !pack->whatsNew.isEmpty())
            rows << itemRow(QString(), lucide::sparkles, tr("What's new"), pack->whatsNew);
        // The package's own contact comes first, then the store's, then "None".
        rows << itemRow(QString(), lucide::link, tr("Help link or email"),
                        (pack ? pack->support : v.support).value_or(v.support.value_or(tr("None"))));
        // Stops at the first note by the developer; later ones aren't shown.
        for (const market::SubmissionNote &n : v.notes) {
            if (n.by == u"developer") {
                rows << itemRow(QString(), lucide::messageSquare, tr("The developer's notes"), n.text);
                break;
            }
        }
        auto *listing = new kit::PaneSection(tr("Its listing"), rows, {},
                                             tr("Check the screenshots show no real person's texts or number."));
        listing->setObjectName(QStringLiteral("market-review-listing"));
        col->addWidget(listing);
    }

    // The developer.
    {
        const market::DeveloperView &d = s.item->developer;
        QStringList under{s.item->submission.verified ? tr("Number verified") : tr("Number not verified")};
        if (d.blocked)
            under << tr("blocked");
        QList<QWidget *> rows{itemRow("market-review-developer",
                                      s.item->submission.verified ? lucide::badgeCheck : lucide::userRound,
                                      ReviewRules::developerTitle(d, v.developer), under.join(QStringLiteral(" · ")))};
        // At most eight earlier submissions, in the order the state gives them.
        for (int i = 0; i < s.item->history.size() && i < 8; ++i) {
            const auto &h = s.item->history[i];
            rows << itemRow(QString(), lucide::clock, h.version + QStringLiteral(" · ") + market::MarketWords::statusWords(h),
                            market::MarketWords::date(h.submittedAt));
        }
        col->addWidget(new kit::PaneSection(tr("The developer"), rows));
    }

    // The decision.
    {
        // The same rule approve tests, so the greyed row and the refused press agree.
        const auto why = ReviewRules::approveWhy(s, key);
        const bool waiting = ReviewRules::waiting(v);
        QList<QWidget *> rows;
        // The decision stays held while a new sign-in is needed. The reason is shown in either
        // case, the form only when there is an admin call to sign in with.
        if (s.held && s.heldForSignIn) {
            rows << itemRow("market-review-signin-reason", lucide::shieldCheck,
                            tr("The Marketplace wants a fresh admin sign-in for that. Your note and decision are kept."),
                            {}, {}, false, danger);
            if (_admin)
                rows << signInFor(QStringLiteral("decision"));
        }
        // Trying again is offered for both ways a decision can be left held: no connection, or a
        // sign-in wanted.
        if (s.held && (s.unreachable || s.heldForSignIn)) {
            if (s.unreachable)
                rows << itemRow(QString(), lucide::globe, market::MarketError::unreachable().message());
            rows << itemRow("market-review-again", lucide::refreshCw, tr("Try again"), {}, [self] {
                if (self)
                    self->sendHeld();
            },
                            s.deciding.has_value());
        }
        auto *field = new QPlainTextEdit;
        field->setObjectName(QStringLiteral("market-review-note"));
        field->setPlaceholderText(tr("A note for the developer: what to change, or why not. Needed to ask for changes or to reject."));
        // Filled from the copy saved at the top of this pass.
        field->setPlainText(_note);
        field->setFixedHeight(int(rem * 5));
        // Tab moves on to the next control instead of typing a tab into the note.
        field->setTabChangesFocus(true);
        field->setAccessibleName(tr("Note"));
        {
            QPalette pal = field->palette();
            pal.setColor(QPalette::Base, t->color(QStringLiteral("app-paper-3")));
            pal.setColor(QPalette::Text, t->color(QStringLiteral("app-ink")));
            pal.setColor(QPalette::PlaceholderText, t->color(QStringLiteral("app-ink-3")));
            field->setPalette(pal);
            field->setFrameShape(QFrame::NoFrame);
            field->setFont(kit::pageText(*t, t->fontSize(QStringLiteral("md"))).font());
        }
        // From here on note and setNote work on the new field instead of the outgoing one.
        _noteField = field;
        rows << field;
        // Withdrawing the previous version goes along with approving, so it is offered only while
        // this submission waits. Without a digest for the old copy the row stays, greyed, and says
        // why.
        if (s.item->previous && waiting) {
            if (s.previousDigest)
                rows << itemRow("market-review-revoke-previous", lucide::archive,
                                QStringLiteral("Withdraw %1 too").arg(s.item->previous->version) +
                                    (s.withdrawPreviousToo ? QStringLiteral(" ✓") : QString()),
                                tr("Off: devices that haven't updated keep it. On: it's switched off on each of them."),
                                [self] {
                                    if (self)
                                        self->_state->setWithdrawPreviousToo(!self->_state->withdrawPreviousToo);
                                });
            else
                rows << itemRow("market-review-revoke-previous-off", lucide::archive,
                                QStringLiteral("Withdraw %1 too").arg(s.item->previous->version),
                                tr("Can't from here: the copy of it the Marketplace sent doesn't check out on this device."),
                                {}, true);
        }
        QString approveLine = tr("Signed here with this device's key, and listed.");
        if (v.list == u"later")
            approveLine = tr("Its developer asked to list it themselves once it's approved.");
        // Closed by any reason against approving, and while any decision is being sent, which
        // keeps a second press from sending another.
        rows << itemRow("market-review-approve", lucide::circleCheck,
                        s.deciding == u"approve" ? tr("Approving…") : tr("Approve and list"), approveLine,
                        [self] {
                            if (self)
                                self->approve();
                        },
                        why.has_value() || s.deciding.has_value());
        rows << itemRow("market-review-changes", lucide::pencil,
                        s.deciding == u"changes" ? tr("Asking…") : tr("Ask for changes"), {},
                        [self] {
                            if (self)
                                self->ask(QStringLiteral("changes"));
                        },
                        !waiting || s.deciding.has_value());
        // Rejecting stays open a step longer than asking for changes: with the status
        // "changes_requested" that row is greyed, while this one can still be pressed.
        rows << itemRow("market-review-reject", lucide::ban,
                        s.deciding == u"reject" ? tr("Rejecting…") : tr("Reject"), {},
                        [self] {
                            if (self)
                                self->ask(QStringLiteral("reject"));
                        },
                        !(waiting || v.status == u"changes_requested") || s.deciding.has_value(), danger);
        col->addWidget(new kit::PaneSection(tr("The decision"), rows));
        // The reason is spelled out only while a decision is due; on a submission already settled
        // the greyed row stands alone.
        if (why && waiting) {
            // Why approving is closed, in the danger colour.
            auto *note = new QLabel(*why);
            note->setObjectName(QStringLiteral("market-review-approve-why"));
            // A QLabel otherwise guesses the format, and text that looks like markup would be
            // drawn as rich text.
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            kit::inkLabel(note, kit::pageText(*t, t->fontSize(QStringLiteral("sm"))), danger);
            col->addWidget(note);
        }
    }
    if (v.withdrawnByReview())
        col->addWidget(new kit::PaneSection(
            QString(), {itemRow(QString(), lucide::triangleAlert,
                                QStringLiteral("Withdrawn by review: ") + v.revokedWhy.value_or(QString()), {}, {}, false,
                                danger)}));
    auto *closing = new QLabel(QStringLiteral("Sent ") + market::MarketWords::date(v.submittedAt) +
                               (v.list == u"later" ? QStringLiteral(" · its developer lists it themselves") : QString()));
    closing->setTextFormat(Qt::PlainText);
    kit::inkLabel(closing, kit::pageText(*t, t->fontSize(QStringLiteral("sm"))), t->color(QStringLiteral("app-ink-2")));
    col->addWidget(closing);
    // Takes up the spare height, so a short page keeps its sections together at the top.
    col->addStretch(1);
    _column->addWidget(_list);
    // As in the early return: a form this pass didn't place is no longer needed.
    if (_signIn && !_signIn->parent())
        delete _signIn;
}

} // namespace quorvel::plugins_screens
