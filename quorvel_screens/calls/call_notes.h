#pragma once

// Two overlays of a call: the note that the call moved to another of the
// user's devices, over every page; and the live captions' last lines.

#include "brisomar/src/components/toast.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {

class CallCaptions;
class MovedAway;
class Voice;

class CallMovedNote : public QWidget {
    Q_OBJECT
public:
    CallMovedNote(QPointer<MovedAway> moved, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    // The note on show; none when no call moved.
    brisomar::BrisomarToast *note() const { return _note; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();

    QPointer<MovedAway> _moved;
    QWidget *_child;
    QPointer<brisomar::BrisomarToast> _note;
};

class CaptionsPanel : public QWidget {
    Q_OBJECT
public:
    CaptionsPanel(QPointer<CallCaptions> captions, QPointer<Voice> voice, QWidget *parent = nullptr);
    // The lines as drawn: speaker, two spaces, text; and which are partial.
    QStringList shownLines() const { return _lines; }
    QList<bool> partial() const { return _partial; }
    // The words as last drawn, each line's cut to three lines.
    QStringList drawn() const { return _drawn; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QPointer<CallCaptions> _captions;
    QPointer<Voice> _voice;
    QStringList _lines;
    QList<QString> _names;
    QList<bool> _partial;
    QStringList _drawn;
};

} // namespace quorvel
