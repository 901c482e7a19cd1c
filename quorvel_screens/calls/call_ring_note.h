#pragma once

// The ring over every page while someone calls: a friend's call or a group
// member ringing the group. It names who calls and offers "Decline" and
// "Answer"; answering joins the ring's call (with the camera when the call
// asks for video) and then shows the call. An invitation into a space (a
// friend's, or one kept from earlier) says who invited and offers "Not now"
// and, for a space with a call, "Join". How a friend call placed from here
// ended unanswered ("<name> declined") is toasted.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class Voice;

class CallRingNote : public QWidget {
    Q_OBJECT
public:
    // answered: shows the call once joined (the shell's voice place).
    CallRingNote(QPointer<Voice> voice, std::function<void()> answered, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    // The card on show; none while nothing rings.
    QWidget *card() const;
    QLabel *words() const { return _words; }
    brisomar::BrisomarPressable *answer() const { return _answer; }
    brisomar::BrisomarPressable *decline() const { return _decline; }
    brisomar::BrisomarPressable *notNow() const { return _notNow; }
    brisomar::BrisomarPressable *join() const { return _join; }

    // Who rings, as the card says it.
    static QString wordsFor(const QString &from, const QString &space, bool friendCall, bool video);
    // Who invited into which space, as the card says it.
    static QString inviteWordsFor(const QString &from, const QString &space);

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void restyle();
    void place();
    void take();
    void refuse();

    QPointer<Voice> _voice;
    std::function<void()> _answered;
    QWidget *_child;
    QWidget *_card;
    QLabel *_words;
    brisomar::BrisomarPressable *_decline;
    brisomar::BrisomarPressable *_answer;
    brisomar::BrisomarPressable *_notNow;
    brisomar::BrisomarPressable *_join;
    bool _joining = false;
};

} // namespace quorvel
