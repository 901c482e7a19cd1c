/*
 * Shows who is in an SMS space and, on the device of the user whose phone does the texting, lets
 * them add and remove people reached by text. What appears depends on the space's texter, which is
 * looked up afresh rather than stored: no texter gives a note alone, another person's phone adds
 * the member list, and the user's own phone adds the texted people and the form. Actions go to the
 * shared SmsSpaces service, and its changed signal leads back to a full redraw. The two input
 * fields are carried across redraws.
 */
#include "quorvel_screens/inbox/texted_people_screen.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/sms_space.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/circle_people.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

// Follows the channel to its circle and the channel's seed to a space, giving null as soon as a
// link is missing. A space without a texter is null as well, so a result that isn't null has one.
const CircleSpace *smsSpaceOf(SmsSpaces &spaces, const VoiceChannel &channel) {
    Circles *circles = spaces.circles ? spaces.circles() : nullptr;
    const Circle *circle = circles ? circles->circleOf(channel) : nullptr;
    const CircleSpace *space = circle ? circle->space(channel.seed) : nullptr;
    return space && smsTexterOf(*space) ? space : nullptr;
}

TextedPeopleScreen::TextedPeopleScreen(VoiceChannel channel, SmsSpaces &spaces, QWidget *parent)
    : QWidget(parent), _channel(std::move(channel)), _spaces(&spaces) {
    setObjectName(QStringLiteral("texted-people"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    _column = new QVBoxLayout(inner);
    _column->setContentsMargins(16, 12, 16, 16);
    _column->setSpacing(12);
    scroll->setWidget(inner);
    // The fields live as long as the screen, so a rebuild keeps what is typed.
    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("texted-name"));
    _name->setPlaceholder(QStringLiteral("Name"));
    _name->setAccessibleName(QStringLiteral("Their name"));
    _number = new brisomar::BrisomarInput;
    _number->setObjectName(QStringLiteral("texted-number"));
    _number->setPlaceholder(QStringLiteral("Phone number"));
    _number->setAccessibleName(QStringLiteral("Their phone number"));
    // The phone keyboard, kept through the field's own hints as the look changes.
    _number->setType(brisomar::BrisomarInputType::tel);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("People by text");
    o.body = scroll;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(page);
    // The list is redrawn from the service's signal, not by the actions below, so changes that
    // start elsewhere show up in the same way.
    connect(&spaces, &SmsSpaces::changed, this, &TextedPeopleScreen::rebuild);
    rebuild();
}

// The id of the person whose phone texts for the space, or none when the service is gone or this
// is no SMS space.
std::optional<QString> TextedPeopleScreen::texter() const {
    if (!_spaces)
        return std::nullopt;
    const CircleSpace *space = smsSpaceOf(*_spaces, _channel);
    return space ? smsTexterOf(*space) : std::nullopt;
}

// True when that person is this user. It also implies that _spaces is still there, which rebuild()
// relies on after asking it.
bool TextedPeopleScreen::mine() const {
    const auto t = texter();
    return t && _spaces && _spaces->me && *t == _spaces->me();
}

QString TextedPeopleScreen::callout() const {
    const auto t = texter();
    if (!t)
        return QStringLiteral("This isn't an SMS space.");
    if (mine())
        return QStringLiteral("Your phone texts for ") + _channel.name +
               QStringLiteral(": what is written here goes to each person below by text, from your number and on your plan, "
                              "and what they text back comes in here. Keep Stelvane running for it to carry on.");
    // Without a name lookup the texter's bare id stands in the sentence.
    const QString who = _spaces && _spaces->nameOf ? _spaces->nameOf(*t) : *t;
    return who + QStringLiteral("'s phone texts for ") + _channel.name +
           QStringLiteral(": people without the app are in it by text, and what they send comes in marked 📱. Only that "
                          "phone knows their numbers.");
}

// Builds the rows' data from the circle's people, joined with what the service knows of numbers.
// Each person gets a line saying how messages reach them; shares is set for the user alone, and
// only where there is a choice to make.
QList<TextedMember> TextedPeopleScreen::members() const {
    QList<TextedMember> out;
    if (!_spaces)
        return out;
    Circles *circles = _spaces->circles ? _spaces->circles() : nullptr;
    const Circle *circle = circles ? circles->circleOf(_channel) : nullptr;
    std::vector<CirclePerson> people = circle ? circlePeople(*circles, *circle) : std::vector<CirclePerson>();
    // Puts the user first and leaves the others in the order circlePeople gave; a plain partition
    // could shuffle them.
    std::stable_partition(people.begin(), people.end(), [](const CirclePerson &p) { return p.me; });
    const bool isMine = mine();
    const auto texterId = texter();
    QHash<QString, QString> linked;
    // Members' numbers are read only where this user's phone does the texting. Elsewhere the map
    // stays empty, and other members fall through to "In the app".
    if (isMine)
        for (const TextedPerson &p : _spaces->people(_channel.seed))
            if (p.member)
                linked.insert(*p.member, p.number);
    // An empty string stands for no linked number from here on, whether the lookup is missing or
    // returns none.
    const QString myNumber = _spaces->myNumber ? _spaces->myNumber().value_or(QString()) : QString();
    for (const CirclePerson &p : people) {
        TextedMember m;
        m.id = p.id;
        m.me = p.me;
        m.name = p.name;
        if (p.me) {
            // Three cases for a user with a number: the texter has byText set; another member who
            // shares has it too; one who doesn't share has none, and so gets the message icon in
            // place of the phone.
            if (!myNumber.isEmpty() && (isMine || _spaces->sharesNumber(_channel.seed)))
                m.byText = myNumber;
            if (isMine)
                m.how = myNumber.isEmpty() ? QStringLiteral("Your phone texts for this space. You see everything here.")
                                           : QStringLiteral("Your phone texts for this space from ") + myNumber +
                                                 QStringLiteral(". You see everything here.");
            else if (myNumber.isEmpty())
                m.how = QStringLiteral("In the app. Link your number in Settings › Me to get its messages by text too.");
            else {
                // The number goes to the texter's phone only when the user says so.
                m.shares = _spaces->sharesNumber(_channel.seed);
                // A set but false shares still gives a switch, turned off, while an unset one
                // gives no switch. So a member with a number and sharing off sees "Your number
                // stays on this device…" with the switch beside it.
                m.how = *m.shares ? myNumber + QStringLiteral(" goes, sealed, to the texter's phone alone: its messages "
                                                              "come to you by text, as well as here.")
                                  : QStringLiteral("In the app. Your number stays on this device until you turn this on.");
            }
        } else if (texterId && p.id == *texterId) {
            m.how = QStringLiteral("Their phone texts for this space");
        } else if (linked.contains(p.id)) {
            m.byText = linked.value(p.id);
            m.how = QStringLiteral("By text, ") + linked.value(p.id) + QStringLiteral(", and in the app");
        } else {
            m.how = QStringLiteral("In the app");
        }
        out << m;
    }
    return out;
}

// The members' rows, the user's own with its switch when it has one.
QList<QWidget *> TextedPeopleScreen::memberRows() const {
    QList<QWidget *> memberRows;
    for (const TextedMember &m : members()) {
        kit::SettingRowFields f;
        f.icon = m.byText ? lucide::smartphone : lucide::messageSquare;
        f.title = m.me ? QStringLiteral("You") : m.name;
        f.subtitle = m.how;
        if (m.shares) {
            auto *sw = new brisomar::BrisomarSwitch;
            sw->setObjectName(QStringLiteral("sms-share-number"));
            sw->setValue(*m.shares);
            sw->setSemanticLabel(QStringLiteral("Get its messages by text"));
            // The handler takes copies rather than this, so it depends on neither the screen nor
            // the loop's m, which is gone by the time the switch is used.
            QPointer<SmsSpaces> spaces = _spaces;
            const QString seed = _channel.seed;
            // The service's change rebuilds the rows, this switch with them.
            sw->setOnChanged([spaces, seed](bool on) {
                if (spaces)
                    spaces->setSharesNumber(seed, on);
            });
            f.valueWidget = sw;
        }
        auto *row = new kit::SettingRow(f);
        row->setObjectName(QStringLiteral("sms-member-") + m.id);
        memberRows << row;
    }
    return memberRows;
}

// Draws the page again from the service's present state, stopping early for viewers who may see
// less. Both fields leave their old section first, as deleting that section would delete them and
// their text.
void TextedPeopleScreen::rebuild() {
    if (_name->parentWidget())
        _name->setParent(nullptr);
    if (_number->parentWidget())
        _number->setParent(nullptr);
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Turning the sharing switch can lead here while its own handler is still running, so
            // old widgets are hidden now and deleted once control is back in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *note = new kit::SettingsCallout(std::nullopt, callout());
    note->setObjectName(QStringLiteral("texted-callout"));
    _column->addWidget(note);
    if (!texter()) {
        _column->addStretch(1);
        return;
    }
    _column->addWidget(new kit::PaneSection(QStringLiteral("Members"), memberRows()));
    // Adding and removing are for the texter's own device; others stop at the member list.
    if (!mine()) {
        _column->addStretch(1);
        return;
    }
    QList<QWidget *> textedRows;
    const std::vector<TextedPerson> people = _spaces->people(_channel.seed);
    if (people.empty()) {
        auto *nobody = new InboxText(
            stelvane::words::t(QStringLiteral("Nobody yet. Members whose number is linked to Stelvane are added by "
                                              "themselves when they come in; add anyone else below. Each gets a text "
                                              "saying how it works and how to leave.")),
            QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        nobody->setObjectName(QStringLiteral("texted-nobody"));
        nobody->label()->setWordWrap(true);
        nobody->layout()->setContentsMargins(12, 10, 12, 10);
        textedRows << nobody;
    }
    QPointer<TextedPeopleScreen> self(this);
    for (const TextedPerson &p : people) {
        kit::SettingRowFields f;
        f.icon = lucide::smartphone;
        f.title = p.name;
        f.subtitle = p.number + (p.member ? QStringLiteral(" · a member, by their linked number") : QString());
        // Copies for the press handler, since p refers into a list that ends with this redraw. The
        // number is what the service removes by; the name is the menu's title.
        const QString number = p.number, name = p.name;
        f.onPress = [self, number, name] {
            if (!self)
                return;
            kit::ChoicesOptions o;
            o.title = name;
            kit::common::showChoices(self,
                                     {kit::Choice{QStringLiteral("Take out of the space"), lucide::userMinus,
                                                  [self, number] {
                                                      // Tested again, apart from the check on the row's
                                                      // press: the menu can stay open while the screen or
                                                      // the service goes away.
                                                      if (!self || !self->_spaces)
                                                          return;
                                                      // The dropped task runs on by itself. Nothing is
                                                      // redrawn here; the row goes when the service
                                                      // signals a change and no longer lists the number.
                                                      auto t = self->_spaces->remove(self->_channel, number);
                                                      Q_UNUSED(t);
                                                  },
                                                  true}},
                                     o);
        };
        auto *row = new kit::SettingRow(f);
        row->setObjectName(QStringLiteral("texted-") + p.number);
        textedRows << row;
    }
    _column->addWidget(new kit::PaneSection(QStringLiteral("In it by text"), textedRows));
    kit::SettingRowFields addRow;
    addRow.icon = lucide::userPlus;
    addRow.title = QStringLiteral("Add and text them");
    addRow.onPress = [self] {
        if (!self)
            return;
        auto t = self->add();
        Q_UNUSED(t);
    };
    auto *addButton = new kit::SettingRow(addRow);
    addButton->setObjectName(QStringLiteral("texted-add"));
    _column->addWidget(new kit::PaneSection(QStringLiteral("Add someone by text"), {_name, _number, addButton}));
    // Leaving their old parent hid both fields, and joining the new section doesn't show them
    // again.
    _name->show();
    _number->show();
    _column->addStretch(1);
}

// Sends the typed name and number to the service and tells the outcome in a toast. The name may be
// blank; whether the number will do is left to the service, whose false and whose exception are
// told in the same words.
QCoro::Task<void> TextedPeopleScreen::add() {
    QPointer<TextedPeopleScreen> self(this);
    if (!_spaces)
        co_return;
    const QString name = _name->lineEdit()->text(), number = _number->lineEdit()->text();
    auto t = _spaces->add(_channel, name, number, std::nullopt);
    bool added = false;
    try {
        added = co_await std::move(t);
    } catch (const std::exception &) {
        added = false; // told below, as a refusal
    }
    // A screen gone or covered by another page by now says nothing.
    if (!self || !self->isVisible())
        co_return;
    if (!added) {
        kit::common::toast(self, QStringLiteral("They couldn't be added: a number is needed, and once is enough."));
        co_return;
    }
    // A blank name gives way to the number: name "  " with number " 555 0100 " reads "555 0100 is
    // texted now". The trimming is for the toast alone; the service was given the text as typed.
    const QString shown = name.trimmed().isEmpty() ? number.trimmed() : name.trimmed();
    kit::common::toast(self, shown + QStringLiteral(" is texted now"));
    // Cleared only after success, so a refused entry stays in the fields to be corrected.
    self->_name->lineEdit()->clear();
    self->_number->lineEdit()->clear();
}

} // namespace quorvel::inbox_screens
