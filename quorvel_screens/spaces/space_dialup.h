#pragma once

// The space chat under the bevelled retro chrome: a chat-room transcript
// (one line per message, the author's name in colour, host lines for the
// day, the room and who came and went) with the people beside it, or in a
// strip above it on a narrow window.

#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/circles/circle_system_notes.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace stelvane::voice {
class LevelsValue;
}

namespace quorvel {

class Circles;
class HangoutRoom;
namespace kit {
class RecycledRows;
}

namespace hangout_screen {

namespace dialup_room {
inline constexpr int mostPresenceLines = 200;
inline constexpr int sidePanelFrom = 560;
inline constexpr int sidePanelWidth = 200;

// Someone entering (came) or leaving the room at a time.
struct PresenceLine {
    qint64 at = 0;
    bool came = false;
    QString id;
    bool operator==(const PresenceLine &) const = default;
};

// The entered and left lines: the people present are remembered from the
// first run that sees someone (or any later run), and each later change
// writes a line per person; the newest 200 are kept.
struct Presence {
    std::vector<PresenceLine> lines;
    std::optional<QSet<QString>> present;
    bool firstRun = true;
    // One room change; open: the room is open.
    void update(bool open, const QSet<QString> &now, qint64 at);
    // The chat moved to another room.
    void reset() { *this = {}; }
};

// One person of the people list.
struct DialupPerson {
    QString id;
    bool me = false;
    QString name;
    bool voice = false;
    bool operator==(const DialupPerson &) const = default;
};

// What the people list is made from.
struct PeopleFacts {
    bool callSpace = false;  // a voice or open-floor space
    bool inThisCall = false; // the user's live call is this space
    QString me;              // the user's id in the room
    QStringList inCall;      // the call's people, without the user
    // The people present in the room (without the user), with whether their
    // presence says they are in the call.
    std::vector<std::pair<QString, bool>> present;
    std::function<QString(const QString &)> nameOf;
};
std::vector<DialupPerson> people(const PeopleFacts &f);

// The height of the expanded people box under the strip: 44 per person
// for up to 4 people, plus 8.
int peopleBoxHeight(int people);
// Whether the people stand in the side panel at this width.
bool sidePanel(int width);

// "<name> has entered the room." or "… has left the room.", the name cut
// to the line's 16 characters.
QString presenceWords(const QString &name, bool came);
// The head of the transcript.
QStringList headLines(const QString &spaceName);

// The host line of a circle's note: a join's greeting, else its line.
QString noteWords(const CircleSystemNote &note);
// The notes the transcript tells: a blend's, and the joins of the circle's
// greet space; the circle's other notes and its welcome card stay out.
std::vector<CircleSystemNote> transcriptNotes(Circles *circles, const VoiceChannel &channel);

// One record of the transcript, oldest first: a message, a presence line or
// a circle's note.
struct Record {
    qint64 at = 0;
    const HangoutMessage *message = nullptr;
    std::optional<PresenceLine> presence;
    std::optional<CircleSystemNote> note;
    bool dayAbove = false;  // a day line stands above it
    bool lastOfRun = false; // for a message: it carries the time
};
std::vector<Record> records(const std::vector<HangoutMessage> &timeline, const std::vector<PresenceLine> &lines,
                            const QTimeZone &zone, const std::vector<CircleSystemNote> &notes = {});
// The small words after a message line: the time when it ends its run,
// "edited", "held for review", joined by " · "; empty when none apply.
QString metaLine(const QString &time, bool lastOfRun, bool edited, bool held);
} // namespace dialup_room

// A voice or open-floor space: one with a call.
bool callSpaceOf(const VoiceChannel &space);

// What the transcript's menu and people do, handed in by the chat.
struct DialupHooks {
    std::function<void(const HangoutMessage &)> reply, thread, edit, remove;
    std::function<void(const QString &id)> openPerson;
};

class SpaceDialupRoom : public QWidget {
    Q_OBJECT
public:
    SpaceDialupRoom(SpaceServices services, HangoutRoom *room, DialupHooks hooks, QWidget *parent = nullptr);

    const dialup_room::Presence &presence() const { return _presence; }
    std::vector<dialup_room::DialupPerson> peopleNow() const;
    bool peopleOpen() const { return _peopleOpen; }
    void setPeopleOpen(bool open);
    // The transcript's lines as read, top first (host lines and messages).
    QStringList lines() const;
    // Opens the message menu.
    void menu(const HangoutMessage &message);
    // The entries that menu shows for a message.
    QStringList menuEntries(const HangoutMessage &message) const;
    QWidget *peoplePanel() const { return _people; }
    QWidget *peopleStrip() const { return _strip; }
    QWidget *peopleBox() const { return _box; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _roomChanged();
    void _rebuild();
    void _place();
    QWidget *_peopleList(bool withTitle);
    // The levels of the user's call when it is this room's.
    stelvane::voice::LevelsValue *_levels() const;
    QWidget *_messageLine(const dialup_room::Record &r, const QDateTime &now);
    // One line of the transcript: what it reads, and its key (a line never
    // changes for its key). Only the lines in view and near it are made.
    struct Entry {
        enum class Kind { host, message, going } kind = Kind::host;
        QString key = {};
        QString words = {};      // host
        int index = 0;      // message: in _timeline; going: in _going
        bool lastOfRun = false;
    };
    void _addMessages(std::vector<Entry> &entries);
    QWidget *_make(const Entry &e);
    void _take(std::vector<Entry> entries);

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    DialupHooks _hooks;
    dialup_room::Presence _presence;
    bool _peopleOpen = false;
    QScrollArea *_scroll = nullptr;
    QWidget *_frame = nullptr; // the sunken frame around the transcript
    QString _paletteKey;
    QWidget *_list = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    ::quorvel::kit::RecycledRows *_rows = nullptr;
    std::vector<Entry> _entries;
    std::vector<HangoutMessage> _timeline; // as the entries read it
    QList<QPointer<QWidget>> _going;       // messages whose files go up
    int _goingTurn = 0;
    QWidget *_people = nullptr; // the side panel
    QWidget *_strip = nullptr;  // the narrow strip
    QWidget *_box = nullptr;    // the strip's expanded list
    bool _wide = true;
    bool _stick = true;
    QString _peopleKey;
};

} // namespace hangout_screen
} // namespace quorvel
