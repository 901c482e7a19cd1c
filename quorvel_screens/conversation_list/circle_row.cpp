/*
 * Turns each circle into a row of the conversation list and hooks those rows into the list's
 * services. circleRowsInto installs the callbacks; when the list asks for rows, circleRowOf reads
 * each circle through RowSources and builds its summary line, marks, id and date. The callbacks
 * hold the services as QPointers, so one that outlives its service gives an empty answer. A row
 * carries the circle's seed, not a pointer, and the face and menu callbacks look the circle up by
 * it again.
 */
#include "quorvel_screens/conversation_list/circle_row.h"

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "stelvane_base/clock.h"

namespace quorvel::circle_row {

// Hash 0 gives -1 and 0x3FFFFFFF gives -1073741824. The top two bits are dropped, so hashes that
// differ only there share an id.
qint64 recordIdOfHash(quint32 hash) { return -1 - qint64(hash & 0x3FFFFFFFu); }

// The text "a" hashes to 0xE40C292C, from which recordId makes -604776749. The product wraps at 32
// bits, as the hash needs.
quint32 seedHash(const QString &seed) {
    quint32 h = 2166136261u;
    for (const char c : seed.toUtf8()) {
        // Without the cast, a UTF-8 byte above 127 would be sign-extended where char is signed and
        // would change the upper bits too.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}

qint64 recordId(const QString &seed) { return recordIdOfHash(seedHash(seed)); }

namespace {
// The user's own "You" from the spaces service, in the language in use.
QString shownName(const QString &name) { return name == u"You" ? brisomar::words::t(name) : name; }
} // namespace

QString spaceCountText(int count) {
    return count == 1 ? brisomar::words::t(QStringLiteral("1 space"))
                      : brisomar::words::t(QStringLiteral("{count} spaces"), {{QStringLiteral("count"), QString::number(count)}});
}

QString talkText(const QStringList &names) {
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return circle_list::talkingAlone(names.first());
    // With four names only the first three are shown, and nothing tells of the fourth.
    QStringList shown;
    for (const QString &name : names.mid(0, 3))
        shown << shownName(name);
    return brisomar::words::t(QStringLiteral("{names} talking"), {{QStringLiteral("names"), shown.join(QStringLiteral(", "))}});
}

// Each lambda checks its QPointer at the time of the call, so the sources may be kept longer than
// the services they read.
RowSources RowSources::of(QPointer<Circles> circles, QPointer<Voice> voice) {
    RowSources s;
    s.lastMessage = [voice](const VoiceChannel &space) -> std::optional<HangoutMessage> {
        return voice ? voice->lastMessage(space) : std::nullopt;
    };
    s.myIdIn = [voice](const VoiceChannel &space) -> std::optional<QString> {
        if (!voice)
            return std::nullopt;
        // An open room's own id comes before the service's general one, since circleRowOf compares
        // it with the sender of that space's message.
        if (HangoutRoom *room = voice->hangoutFor(space))
            return room->me();
        return voice->me();
    };
    s.nameOf = [voice](const QString &person) { return voice ? voice->nameOf(person) : QStringLiteral("Someone"); };
    s.inVoice = [circles](const Circle &c) { return circles ? circles->inVoice(c) : QStringList(); };
    s.unread = [circles](const Circle &c) { return circles ? circles->unread(c) : 0; };
    s.mentions = [circles](const Circle &c) { return circles ? circles->mentions(c) : 0; };
    return s;
}

conversation_list::ListCircle circleRowOf(const Circle &circle, const RowSources &sources, qint64 nowMs) {
    const std::vector<VoiceChannel> spaces = circle.channels();

    // The newest message; of two as new, the earlier space's.
    std::optional<HangoutMessage> newest;
    // Points into the local vector above, which must stay unchanged while the pointer is in use.
    const VoiceChannel *newestIn = nullptr;
    if (sources.lastMessage)
        for (const VoiceChannel &space : spaces)
            if (auto m = sources.lastMessage(space); m && (!newest || m->at > newest->at)) {
                newest = std::move(m);
                newestIn = &space;
            }

    QString line = spaceCountText(int(spaces.size()));
    const QStringList talking = sources.inVoice ? sources.inVoice(circle) : QStringList();
    // People in voice take the line even when there is a message; the message then still gives the
    // row its date and time.
    if (!talking.isEmpty()) {
        QStringList names;
        for (const QString &id : talking.mid(0, 3))
            names << (sources.nameOf ? sources.nameOf(id) : id);
        line += QStringLiteral(" \u00b7 ") + talkText(names);
    } else if (newest) {
        QString sender;
        const std::optional<QString> mine = sources.myIdIn ? sources.myIdIn(*newestIn) : std::nullopt;
        if (mine && *mine == newest->from)
            sender = brisomar::words::t(QStringLiteral("You"));
        else if (!newest->name.isEmpty())
            sender = newest->name;
        else
            sender = shownName(sources.nameOf ? sources.nameOf(newest->from) : newest->from);
        line = newestIn->name + QStringLiteral(" \u00b7 ") + sender + QStringLiteral(": ") + newest->summary();
    }

    conversation_list::ListCircle row;
    row.seed = circle.seed;
    row.unread = sources.unread ? sources.unread(circle) : 0;
    // Counts everyone in voice, though the line names three at most.
    row.inVoice = int(talking.size());
    row.mentions = sources.mentions && sources.mentions(circle) > 0;
    row.showTime = newest.has_value();
    conversation_list::ListConversation &c = row.record;
    c.id = recordId(circle.seed);
    // A circle without messages is dated now, and showTime stays false so that the list can tell
    // this from a real message time.
    c.date = newest ? newest->at : nowMs;
    Person p;
    p.address = QStringLiteral("circle:") + circle.seed;
    p.name = circle.manifest.name;
    c.people = {p};
    c.snippet = line;
    c.unread = row.unread > 0;
    c.name = circle.manifest.name;
    // Hashes the circle's whole JSON, so an edit to the circle gives a new key, short of a hash
    // collision.
    row.faceKey = QString::number(seedHash(QString::fromStdString(circle.toJson().dump())));
    return row;
}

void circleRowsInto(conversation_list::ConversationsServices &s, QPointer<Circles> circles, QPointer<Voice> voice,
                    std::function<void(QWidget *context, const Circle &circle)> menu) {
    if (!circles)
        return;
    const RowSources sources = RowSources::of(circles, voice);
    s.circles = [circles, sources] {
        QList<conversation_list::ListCircle> rows;
        if (!circles)
            return rows;
        const qint64 now = stelvane::nowMs();
        for (const Circle &c : circles->circles())
            rows.append(circleRowOf(c, sources, now));
        return rows;
    };
    // The spaces' own hook already rebuilds on the spaces service's changes.
    const bool spacesTell = bool(s.onSpacesChanged);
    s.onCirclesChanged = [circles, voice, spacesTell](QObject *context, std::function<void()> changed) {
        if (circles)
            QObject::connect(circles, &Circles::changed, context, changed);
        if (voice && !spacesTell)
            QObject::connect(voice, &Voice::changed, context, changed);
    };
    s.circleFace = [circles](const QString &seed, double size) -> QWidget * {
        const Circle *c = circles ? circles->bySeed(seed) : nullptr;
        return c ? circleRowFace(*c, size) : nullptr;
    };
    s.circleMenu = [circles, menu = std::move(menu)](QWidget *context, QString seed) {
        const Circle *c = circles ? circles->bySeed(seed) : nullptr;
        if (c && menu)
            menu(context, *c);
    };
}

} // namespace quorvel::circle_row
