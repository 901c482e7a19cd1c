/*
 * Builds the feedback form and the drawer around it. The constructor lays out the lasting parts
 * once, and refresh() redoes what depends on _type, _shots, _adding and _sending. addShot() and
 * send() both raise their flag, refresh, wait on the matching function in _ways, then lower the
 * flag and refresh again, unless the form was deleted during the wait. Failures end in a toast and
 * keep the form's contents; a sent report emits sent() and closes the drawer the form stands in.
 * FeedbackButton is the way in for callers.
 */
#include "quorvel_screens/feedback/feedback_screen.h"

#include "quorvel_screens/kit/hair_rule.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/pieces/text_select_gestures.h"
#include "quorvel_screens/feedback/feedback_nudge.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/updates/notice_drawer.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quorvel::feedback {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;

namespace {
QString trw(const char *english) { return t(QString::fromUtf8(english)); }

QWidget *keyed(QWidget *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

} // namespace

std::optional<QString> cleanUsername(const std::optional<QString> &name) {
    if (!name)
        return std::nullopt;
    QString n = name->trimmed();
    // Only one sign goes: " @ann " gives "ann", "@@ann" gives "@ann", and a lone "@" leaves
    // nothing and so counts as no username.
    if (n.startsWith(u'@'))
        n.remove(0, 1);
    if (n.isEmpty())
        return std::nullopt;
    return n;
}

// Each section gets a pad of its own, so inset narrows the sections while the rules between them
// run the full width. The result has no parent; the caller's layout takes it over.
QWidget *parted(int inset, int gap, const QList<QWidget *> &sections) {
    auto *out = new QWidget;
    auto *col = new QVBoxLayout(out);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            col->addSpacing(gap / 2);
            col->addWidget(keyed(new kit::HairRule, QStringLiteral("feedback-rule-%1").arg(i)));
            // Takes what the first half left, so an odd gap keeps its full height: 15 is split
            // into 7 and 8.
            col->addSpacing(gap - gap / 2);
        }
        auto *pad = new QWidget;
        auto *row = new QVBoxLayout(pad);
        row->setContentsMargins(inset, 0, inset, 0);
        row->addWidget(sections[i]);
        col->addWidget(pad);
    }
    return out;
}

// _username is built from _ways.username and not from ways, which has been moved from by then.
// This holds because the class declares _ways before _username, and members are set up in that
// order.
FeedbackScreen::FeedbackScreen(FeedbackWays ways, bool inDrawer, QWidget *parent)
    : Restyled(parent), _ways(std::move(ways)), _inDrawer(inDrawer), _username(cleanUsername(_ways.username)) {
    setObjectName(QStringLiteral("feedback-screen"));
    // The callbacks below hold this guarded pointer, since a choice list or a row may call back
    // after the form is gone.
    QPointer<FeedbackScreen> self = this;
    QList<QWidget *> sections;

    _typeRow = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("What is it?")).with([&](auto &r) {
        r.icon = lucide::messageSquareWarning;
        r.value = label(_type);
        r.onPress = [self] {
            if (!self)
                return;
            // Built at each press, so the check mark stands at the type chosen by then. setType()
            // leads to refresh(), which writes the new label into this row.
            QList<kit::Choice> choices;
            for (const FeedbackTypeInfo &info : feedbackTypes()) {
                const FeedbackType type = info.type;
                choices << kit::Choice{QString::fromUtf8(info.label),
                                       type == self->_type ? lucide::check : lucide::circle, [self, type] {
                                           if (self)
                                               self->setType(type);
                                       }};
            }
            kit::common::showChoices(self, choices, {trw("What is it?"), nullptr, {}, {}});
        };
    }));
    _typeRow->setObjectName(QStringLiteral("feedback-type"));
    sections << _typeRow;

    auto *fields = new QWidget;
    auto *fcol = new QVBoxLayout(fields);
    fcol->setContentsMargins(0, 0, 0, 0);
    _title = new brisomar::BrisomarInput;
    _title->setObjectName(QStringLiteral("feedback-title"));
    _title->setPlaceholder(trw("A title, if you like"));
    _title->lineEdit()->setAccessibleName(trw("Title"));
    fcol->addWidget(_title);
    _text = new QPlainTextEdit;
    _text->setObjectName(QStringLiteral("feedback-text"));
    _text->setPlaceholderText(trw("What happened?"));
    _text->setAccessibleName(trw("What happened"));
    _text->setTabChangesFocus(true);
    _text->setMinimumHeight(120);
    // Held on a word, a finger selects it, as in a composer.
    new conversation::TextSelectGestures(_text);
    // In line with the title field's box.
    auto *textRow = new QHBoxLayout;
    textRow->setContentsMargins(4, 0, 4, 0);
    textRow->addWidget(_text);
    fcol->addLayout(textRow);
    sections << fields;

    // Without a username there is no switch and _nameSwitch stays null, which is why setWithName()
    // checks it; withName() is then false whatever _withName holds.
    if (_username) {
        _nameSwitch = new brisomar::BrisomarSwitch;
        _nameSwitch->setObjectName(QStringLiteral("feedback-name-switch"));
        _nameSwitch->setValue(_withName);
        _nameSwitch->setSemanticLabel(trw("Include my username"));
        _nameSwitch->setOnChanged([self](bool on) {
            if (self)
                self->setWithName(on);
        });
        // The username is the user's own text, shown as it stands.
        auto *name = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Include my username")).with([&](auto &r) {
            r.icon = lucide::userRound;
            r.subtitle = u'@' + *_username;
            r.valueWidget = _nameSwitch;
        }));
        sections << keyed(name, QStringLiteral("feedback-name"));
    }

    auto *shotsBox = new QWidget;
    _shotsColumn = new QVBoxLayout(shotsBox);
    _shotsColumn->setContentsMargins(0, 0, 0, 0);
    _thumbs = new QWidget;
    _thumbs->setObjectName(QStringLiteral("feedback-shots"));
    // The layout installs itself on _thumbs. refresh() casts it back to QHBoxLayout without a
    // check, so the kind of layout must not change here alone.
    new QHBoxLayout(_thumbs);
    _thumbs->layout()->setContentsMargins(0, 0, 0, 0);
    _shotsColumn->addWidget(_thumbs);
    sections << shotsBox;

    auto *sendBox = new QWidget;
    _sendHolder = new QVBoxLayout(sendBox);
    _sendHolder->setContentsMargins(0, 0, 0, 0);
    sections << sendBox;

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 8);
    col->addWidget(parted(16, 16, sections));
    col->addStretch(1);
    // Has to come last: refresh() fills _thumbs, _shotsColumn and _sendHolder, and makes the first
    // add row and send button.
    refresh();
}

void FeedbackScreen::setType(FeedbackType type) {
    _type = type;
    refresh();
}

void FeedbackScreen::setWithName(bool on) {
    _withName = on;
    if (_nameSwitch)
        _nameSwitch->setValue(on);
}

// The parts that follow the state: the type's label, the thumbnails, the
// add row and the send button.
void FeedbackScreen::refresh() {
    QPointer<FeedbackScreen> self = this;
    if (_typeRow && _typeRow->valueLabel())
        _typeRow->valueLabel()->setText(t(label(_type)));

    auto *thumbs = _thumbs->layout();
    // takeAt hands over the layout item but leaves its widget a child of _thumbs, so both are
    // deleted. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = thumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < _shots.size(); ++i) {
        QImage image;
        image.loadFromData(_shots[i].data);
        auto *thumb = new QLabel;
        thumb->setObjectName(QStringLiteral("feedback-shot-%1").arg(i));
        thumb->setFixedSize(64, 64);
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setAccessibleName(_shots[i].name);
        // The scaling keeps the shape, so 1920 by 1080 becomes 64 by 36. A shot that doesn't
        // decode keeps an empty box with its accessible name.
        if (!image.isNull())
            thumb->setPixmap(QPixmap::fromImage(image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        thumbs->addWidget(thumb);
    }
    static_cast<QHBoxLayout *>(thumbs)->addStretch(1);
    _thumbs->setVisible(!_shots.isEmpty());

    delete _addRow;
    // The row is off in the same three cases in which addShot() returns at once: three shots held,
    // a pick under way, or no picker. Only the first is explained in the subtitle.
    const bool full = _shots.size() >= kMostShots;
    _addRow = new kit::SettingRow(kit::SettingRowFields::titled(QStringLiteral("Add a screenshot")).with([&](auto &r) {
        r.icon = lucide::image;
        r.subtitle = full ? trw("Up to 3 screenshots go with feedback.") : QString();
        r.disabled = full || _adding || !_ways.pick;
        r.onPress = [self] {
            if (self) {
                // Dropping a QCoro task does not stop it; addShot() runs on after the press is
                // handled.
                auto adding = self->addShot();
                Q_UNUSED(adding);
            }
        };
    }));
    _addRow->setObjectName(QStringLiteral("feedback-add-shot"));
    _shotsColumn->addWidget(_addRow);

    delete _send;
    auto *send = new relay_host::InkButton(_sending ? trw("Sending…") : trw("Send"),
                                           _sending ? std::function<void()>() : [self] {
                                               if (self)
                                                   self->send();
                                           },
                                           lucide::send);
    send->setObjectName(QStringLiteral("feedback-send"));
    send->setSemanticLabel(trw("Send"));
    _send = send;
    _sendHolder->addWidget(send);
}

QCoro::Task<void> FeedbackScreen::addShot() {
    QPointer<FeedbackScreen> self = this;
    if (_adding || _shots.size() >= kMostShots || !_ways.pick)
        co_return;
    // Set before the wait, so a second press while the picker is open ends at the check above. The
    // end of the method clears it, after a failed pick too, because the catch falls through.
    _adding = true;
    refresh();
    try {
        auto picking = _ways.pick();
        const QList<std::pair<QByteArray, QString>> picked = co_await std::move(picking);
        // The form may be deleted while the picker is open. From here on members are reached
        // through self, not through this.
        if (!self)
            co_return;
        bool failed = false, leftOver = false;
        for (const auto &[bytes, name] : picked) {
            // With two shots held and three picked, the first goes in and the second ends the loop
            // with leftOver set. A picture shotOf can't use takes up no place.
            if (self->_shots.size() >= kMostShots) {
                leftOver = true;
                break;
            }
            if (std::optional<FeedbackShot> shot = shotOf(name, bytes))
                self->_shots << *shot;
            else
                failed = true;
        }
        if (failed)
            kit::common::toast(self, trw("Couldn't use that picture."), std::nullopt, brisomar::BrisomarToastTone::danger);
        else if (leftOver)
            kit::common::toast(self, trw("Up to 3 screenshots go with feedback."));
    } catch (const std::exception &e) {
        if (self)
            kit::common::toast(self, trw("Couldn't add the screenshot: ") + QString::fromUtf8(e.what()), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    }
    // Needed again, since a pick that threw skipped the check in the try block.
    if (!self)
        co_return;
    self->_adding = false;
    self->refresh();
}

void FeedbackScreen::send() {
    if (_sending || !_ways.send)
        return;
    // The report is a copy of the form at this moment, so typing or adding a shot while it is on
    // its way does not change it.
    FeedbackReport report;
    report.type = _type;
    report.title = _title->lineEdit()->text().trimmed();
    report.text = _text->toPlainText().trimmed();
    if (withName())
        report.username = _username;
    report.shots = _shots;
    sendNow(this, std::move(report));
}

// Static, with both arguments by value, so the coroutine keeps its own copies and has no this that
// could go stale. It runs up to the first wait within send()'s call, so self is still alive until
// then.
QCoro::Task<void> FeedbackScreen::sendNow(QPointer<FeedbackScreen> self, FeedbackReport report) {
    self->_sending = true;
    self->refresh();
    // Still unset after the wait means failure. An empty id is a success for which the service
    // gave no id.
    std::optional<QString> id;
    QString problem;
    try {
        auto sending = self->_ways.send(std::move(report));
        id = co_await std::move(sending);
    } catch (const FeedbackError &e) {
        problem = e.sentence();
    } catch (const std::exception &e) {
        problem = trw("Couldn't send your feedback: ") + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->_sending = false;
    ++self->_settled;
    self->refresh();
    if (!id) {
        // The form keeps what the user wrote. The service's words are shown
        // as plain text.
        kit::common::toast(self, problem, std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    kit::common::toast(self, id->isEmpty() ? trw("Thanks! Your feedback was sent.") : trw("Thanks! Sent as ") + *id);
    Q_EMIT self->sent(*id);
    // self is tested again because a slot on sent() may have deleted the form.
    if (self && self->_inDrawer)
        for (QWidget *w = self->parentWidget(); w; w = w->parentWidget())
            if (auto *drawer = qobject_cast<updates::NoticeDrawer *>(w)) {
                // The nearest drawer above the form is closed, and the walk ends at once, since w
                // may not outlive the close.
                drawer->close();
                break;
            }
}

void FeedbackScreen::applyTokens(const brisomar::Tokens &tk) {
    // The text field takes the look's paper, ink and rule.
    const QColor ink = tk.color(QStringLiteral("app-ink"));
    const QColor paper = tk.color(QStringLiteral("app-paper"));
    const QColor rule = tk.color(QStringLiteral("app-rule"));
    const QColor faint = tk.color(QStringLiteral("app-ink-3"));
    _text->setFont(kit::pageText(tk, tk.fontSize(QStringLiteral("md")), ink).font());
    _text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                        "padding: 6px; } QPlainTextEdit:focus { border: 2px solid %4; }")
                             .arg(paper.name(), ink.name(), rule.name(), tk.color(QStringLiteral("app-accent")).name()));
    QPalette p = _text->palette();
    p.setColor(QPalette::PlaceholderText, faint);
    _text->setPalette(p);
}

namespace feedback_screen {

QWidget *feedbackDrawer(FeedbackWays ways) {
    // The true tells the form it stands in a drawer, so a sent report closes this one.
    auto *drawer = new updates::NoticeDrawer(QStringLiteral("Share feedback"), trw("It goes to the Stelvane team"),
                                             lucide::messageSquareWarning, new FeedbackScreen(std::move(ways), true));
    drawer->setObjectName(QStringLiteral("feedback-drawer"));
    drawer->setUsagePage(QStringLiteral("feedback"));
    return drawer;
}

QCoro::Task<void> showFeedbackDrawer(QWidget *context, FeedbackWays ways) {
    // context is used only here, before the wait, so it may go away while the drawer is open.
    // Looking up the navigator before building the drawer means that returning without one leaves
    // no widget behind.
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        co_return;
    QWidget *drawer = feedbackDrawer(std::move(ways));
    auto shown = nav->pushForResult(drawer, stelvane::view::Transition::sheet());
    co_await std::move(shown);
}

} // namespace feedback_screen

void FeedbackButton::open(QWidget *context, const FeedbackWays &ways) {
    // Runs until the drawer closes; nothing waits for it.
    auto showing = feedback_screen::showFeedbackDrawer(context, ways);
    Q_UNUSED(showing);
}

std::function<void(QWidget *)> FeedbackButton::opener(FeedbackWays ways) {
    // The lambda keeps its own FeedbackWays and each press copies them into the coroutine, so it
    // can be run many times.
    return [ways = std::move(ways)](QWidget *from) { open(from, ways); };
}

} // namespace quorvel::feedback
