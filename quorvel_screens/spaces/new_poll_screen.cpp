/*
 * Builds the poll form once and, after an edit, replaces only the two rows that depend on the
 * input: the one that adds an answer and the one that asks. The text fields live outside those two
 * boxes, so typed text and the cursor survive. An edit, a new answer or the switch ends in
 * _rebuild, which asks ready(); ask() makes the same readyPoll check again before sending through
 * the room. The room is held weakly and may be gone by then.
 */
#include "quorvel_screens/spaces/new_poll_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

// The question only gates the result and is not part of it, so ask() hands its text to the room
// separately. A question of three spaces gives nullopt whatever the answers are.
std::optional<PollSpec> readyPoll(const QString &question, const QStringList &answers, bool multi) {
    if (question.trimmed().isEmpty())
        return std::nullopt;
    return PollSpec::of(answers, multi);
}

namespace {

// A field on a row of its own inside a section's card.
QWidget *fieldRow(QWidget *field, int above = 8) {
    auto *row = new QWidget;
    auto *line = new QVBoxLayout(row);
    // Two answer rows with above = 4 meet at 4 + 4 = 8, as their column has no spacing of its own.
    line->setContentsMargins(12, above, 12, above);
    line->addWidget(field);
    return row;
}

// Takes everything out of the box at once, while the widgets themselves die later. The box must
// have a layout, as one from boxOf does.
void clearBox(QWidget *box) {
    while (QLayoutItem *item = box->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater(); // a press on it may still be running
        }
        // takeAt hands over the layout item; deleting it leaves its widget alone.
        delete item;
    }
}

QWidget *boxOf() {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return box;
}

} // namespace

NewPollScreen::NewPollScreen(HangoutRoom *room, QWidget *parent) : QWidget(parent), _room(room) {
    setObjectName(QStringLiteral("new-poll"));
    QPointer<NewPollScreen> self(this);
    _question = new brisomar::BrisomarInput;
    _question->setObjectName(QStringLiteral("poll-question"));
    _question->setFieldSize(brisomar::BrisomarFieldSize::md);
    _question->setPlaceholder(brisomar::words::t(QStringLiteral("Ask something")));
    _question->setSemanticLabel(brisomar::words::t(QStringLiteral("Question")));
    _question->setMaxLength(mostQuestion);
    _question->setAutofocus(true);
    _question->setOnChanged([self](const QString &) {
        // Waits for the next turn of the event loop, so the field has finished its own handling
        // before rows are replaced. With self as the context, the timer is dropped if the screen
        // dies first.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->_rebuild();
            });
    });

    _answerBox = boxOf();
    _addBox = boxOf();
    auto *answers = new QWidget;
    auto *answersCol = new QVBoxLayout(answers);
    answersCol->setContentsMargins(0, 4, 0, 0); // the answers stand 8 apart
    answersCol->setSpacing(0);
    answersCol->addWidget(_answerBox);
    answersCol->addWidget(_addBox);
    for (int i = 0; i < 2; ++i)
        _answerBox->layout()->addWidget(fieldRow(_answerField(i), 4));

    const QString multiWords = QStringLiteral("Let people choose more than one");
    _multiSwitch = new brisomar::BrisomarSwitch;
    _multiSwitch->setObjectName(QStringLiteral("poll-multi"));
    _multiSwitch->setValue(false);
    _multiSwitch->setSemanticLabel(brisomar::words::t(multiWords));
    _multiSwitch->setOnChanged([self](bool on) {
        if (self)
            self->setMulti(on);
    });
    auto *multiRow = new kit::SettingRow(kit::SettingRowFields::titled(multiWords).with([&](auto &r) {
        r.valueWidget = _multiSwitch;
    }));
    _askBox = boxOf();

    brisomar::QuorvelPageOptions o;
    o.heading = brisomar::words::t(QStringLiteral("New poll"));
    o.body = space_kinds::formOf({
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Question")), {fieldRow(_question)}),
        new kit::PaneSection(brisomar::words::t(QStringLiteral("Answers")), {answers}),
        new kit::PaneSection(QString(), {multiRow}),
        new kit::PaneSection(QString(), {_askBox}),
    });
    o.showBack = true;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // Comes last because it reads the question and the answers and fills both boxes.
    _rebuild();
}

// Also appends the field to _answers, so index must be the list's size at the call. Index 2 gives
// the object name poll-answer-2 and the label "Answer 3". The caller has to place the field in a
// row.
brisomar::BrisomarInput *NewPollScreen::_answerField(int index) {
    auto *field = new brisomar::BrisomarInput;
    const QString name =
        brisomar::words::t(QStringLiteral("Answer {n}"), {{QStringLiteral("n"), QString::number(index + 1)}});
    field->setObjectName(QStringLiteral("poll-answer-%1").arg(index));
    field->setFieldSize(brisomar::BrisomarFieldSize::md);
    field->setPlaceholder(name);
    field->setSemanticLabel(name);
    field->setMaxLength(mostAnswer);
    QPointer<NewPollScreen> self(this);
    field->setOnChanged([self](const QString &) {
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->_rebuild();
            });
    });
    _answers << field;
    return field;
}

QStringList NewPollScreen::_answerTexts() const {
    QStringList out;
    for (const brisomar::BrisomarInput *a : _answers)
        out << a->text();
    return out;
}

bool NewPollScreen::ready() const { return readyPoll(_question->text(), _answerTexts(), _multi).has_value(); }

// Serves both the switch and callers in code, so it sets the switch too. _multi has to change
// before _rebuild, since ready() reads it.
void NewPollScreen::setMulti(bool on) {
    _multi = on;
    _multiSwitch->setValue(on);
    _rebuild();
}

void NewPollScreen::addAnswer() {
    // Checked here as well as in _rebuild, since a second tap may already be queued when the tenth
    // answer goes in.
    if (_answers.size() >= mostAnswers)
        return;
    QWidget *row = fieldRow(_answerField(int(_answers.size())), 4);
    _answerBox->layout()->addWidget(row);
    row->show();
    _rebuild();
}

void NewPollScreen::_rebuild() {
    QPointer<NewPollScreen> self(this);
    clearBox(_addBox);
    if (_answers.size() < mostAnswers) {
        kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Add an answer"));
        f.icon = lucide::plus;
        f.onPress = [self] {
            // addAnswer() ends in _rebuild, which clears the box holding this very row, so it must
            // not run inside the row's press.
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->addAnswer();
                });
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("poll-add-answer"));
        _addBox->layout()->addWidget(row);
        row->show();
    }
    clearBox(_askBox);
    const bool isReady = ready();
    kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Ask"));
    f.icon = lucide::check;
    f.subtitle = brisomar::words::t(isReady ? QStringLiteral("Everyone here can vote.")
                                            : QStringLiteral("Write a question and at least two answers."));
    f.disabled = !isReady;
    // The press is wired only when the poll is ready; the next edit builds a new row with the
    // state of that moment.
    if (isReady)
        f.onPress = [self] {
            if (self)
                self->ask();
        };
    auto *ask = new kit::SettingRow(std::move(f));
    ask->setObjectName(QStringLiteral("poll-ask"));
    _askBox->layout()->addWidget(ask);
    ask->show();
}

void NewPollScreen::ask() {
    // Reads the fields afresh: the row's state may lag behind the text by one turn of the event
    // loop.
    const std::optional<PollSpec> poll = readyPoll(_question->text(), _answerTexts(), _multi);
    if (!poll)
        return;
    // A room that is gone and a poll the room refuses end alike: a toast, with the page and its
    // typed text kept.
    if (!_room || !_room->sendPoll(_question->text(), *poll)) {
        kit::common::toast(this, QStringLiteral("Couldn't ask the poll here."), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    // Pops only while this page is the navigator's current route; otherwise the pop would close
    // whatever lies on top of it.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->maybePop();
}

} // namespace quorvel::hangout_screen
