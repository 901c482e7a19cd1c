#pragma once

// The list view of a running call: the connecting banner and the headset
// line, optionally everyone's video tiles, one row per person (the user
// first) and placeholders for those still being reached. Made again from
// the session, its media and the space's room on each of their changes.

#include "quorvel_screens/calls/call_face.h"
#include "stelvane_voice/gst/media_track.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class CircleBlends;
class VideoShapes;
class HangoutRoom;
class Voice;
class VoiceSession;

// One person of the panel, as plain values.
struct CallPanelPerson {
    QString id;   // "me" for the user
    QString name; // "You" for the user
    bool me = false;
    bool guest = false;
    bool muted = false;  // not heard
    bool mine = false;   // silenced by the user
    bool all = false;    // muted for everyone in the space
    bool screen = false; // sharing a screen
    stelvane::voice::gst::StreamRef video;
    std::optional<QString> username;
    QString ownName; // the user's own name in the session; the face's
};

// The mute icon of a person: "lock", "volume-x" or "mic-off"; empty when heard.
QString callPanelMuteIcon(const CallPanelPerson &person);

// The connection words under a person's name, keyed "link-words-<id>";
// none for the user or without media. Follows the media's links.
class LinkWordsLine : public QWidget {
    Q_OBJECT
public:
    LinkWordsLine(QPointer<VoiceSession> session, QString id, QWidget *parent = nullptr);
    // The words shown; empty when none.
    QString words() const { return _words; }
    bool failed() const { return _failed; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _follow();
    QPointer<VoiceSession> _session;
    QString _id;
    QString _words;
    bool _failed = false;
};

// One person's row: the face in its link badge, the name line with its
// marks, the circle tag chip, the link words and the trailing icons. A
// secondary click or a long press opens the person's sheet.
class CallPanelRow : public QWidget {
    Q_OBJECT
public:
    CallPanelRow(CallPanelPerson person, QWidget *face, QString nameLine, std::optional<QColor> nameInk,
                 QWidget *chip, QWidget *words, std::function<void(QWidget *)> open, QWidget *parent = nullptr);
    const CallPanelPerson &person() const { return _person; }
    // The name line as drawn: the name, then its marks.
    QString nameLine() const { return _line; }
    QStringList marks() const;
    // The trailing icons, in order ("video", then the mute icon).
    QStringList icons() const;
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    CallPanelPerson _person;
    QString _line;
    std::function<void(QWidget *)> _open;
    class QTimer *_press = nullptr;
    bool _pressed = false;
};

// One video tile of the panel: the picture, the name line at the bottom
// with its mute icon; a tap runs the action.
class CallPanelTile : public QWidget {
    Q_OBJECT
public:
    struct Shown {
        QString label;
        bool muted = false;
        QString muteIcon;
        stelvane::voice::gst::StreamRef stream;
        bool mirror = false;
        bool screen = false;
        bool contain = false;
        std::function<void(QWidget *)> tap;
    };
    explicit CallPanelTile(Shown shown, QWidget *parent = nullptr);
    const Shown &shown() const { return _shown; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    Shown _shown;
    QWidget *_view = nullptr;
    QWidget *_name = nullptr;
};

class CallPanel : public QWidget {
    Q_OBJECT
public:
    // blends: where a blended space's circle tags come from; none shows none.
    CallPanel(QPointer<Voice> voice, QPointer<VoiceSession> session, bool showVideos, CallFaceSources faces = {},
              QPointer<CircleBlends> blends = {}, QWidget *parent = nullptr);

    static constexpr double avatar = 52;
    // The default tile size for n videos with the given spacing, screen
    // height and available width.
    static QSizeF videoTile(int n, double spacing, double screenHeight, double width);
    // The user, then the session's members.
    static std::vector<CallPanelPerson> peopleOf(Voice &voice, VoiceSession &session);

    QList<CallPanelRow *> rows() const;
    CallPanelRow *rowOf(const QString &id) const;
    QList<CallPanelTile *> tiles() const;
    // The placeholder of those still being reached; none when nobody is.
    QWidget *coming() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _rebuildSoon();
    void _rebuild();
    void _follow();
    void _levels();
    QWidget *_row(const CallPanelPerson &p, HangoutRoom *room);
    QWidget *_chip(const CallPanelPerson &p, HangoutRoom *room) const;
    QWidget *_tiles(const std::vector<CallPanelPerson> &videos);
    QWidget *_coming(int count) const;
    void _placeTiles();

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _session;
    bool _showVideos;
    CallFaceSources _faces;
    QPointer<CircleBlends> _blends;
    QVBoxLayout *_column = nullptr;
    QWidget *_body = nullptr;
    QWidget *_tileBox = nullptr;
    QList<QMetaObject::Connection> _watch;
    struct Shown {
        QString id;
        bool muted = false;
        QPointer<CallFace> face;
    };
    std::vector<Shown> _faceViews;
    QPointer<VideoShapes> _shapes;
    int _videoCount = 0;
    bool _posted = false;
};

// The panel in a scrolling list, its last row bottom pixels clear of the end.
QScrollArea *scrollingPanel(CallPanel *panel, int bottom, const QString &name);

} // namespace quorvel
