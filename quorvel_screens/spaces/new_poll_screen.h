#pragma once

// The page that asks a new poll in a space: the question, two to ten
// answers, whether people may choose more than one, and "Ask", which sends
// the poll through the room and closes the page. Nothing is kept when the
// page is left without asking.

#include "quorvel_messaging/spaces/hangout_message.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace brisomar {
class BrisomarInput;
class BrisomarSwitch;
}

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

// The poll the typed answers make (trimmed, empty ones dropped, each cut to
// 80, the first ten), when the question is not blank and two answers remain.
std::optional<PollSpec> readyPoll(const QString &question, const QStringList &answers, bool multi);

class NewPollScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int mostAnswers = 10;
    static constexpr int mostQuestion = 300;
    static constexpr int mostAnswer = 80;

    explicit NewPollScreen(HangoutRoom *room, QWidget *parent = nullptr);

    brisomar::BrisomarInput *question() const { return _question; }
    const QList<brisomar::BrisomarInput *> &answers() const { return _answers; }
    brisomar::BrisomarSwitch *multiSwitch() const { return _multiSwitch; }
    bool multi() const { return _multi; }
    // "Let people choose more than one".
    void setMulti(bool on);
    bool ready() const;
    // "Add an answer", while fewer than ten.
    void addAnswer();
    // "Ask": sends the poll and pops the page, or toasts and keeps it.
    void ask();

private:
    QStringList _answerTexts() const;
    brisomar::BrisomarInput *_answerField(int index);
    void _rebuild();

    QPointer<HangoutRoom> _room;
    bool _multi = false;
    brisomar::BrisomarInput *_question = nullptr;
    QList<brisomar::BrisomarInput *> _answers;
    QWidget *_answerBox = nullptr;
    QWidget *_addBox = nullptr;
    QWidget *_askBox = nullptr;
    brisomar::BrisomarSwitch *_multiSwitch = nullptr;
};

} // namespace hangout_screen
} // namespace quorvel
