#pragma once

// The invite-people sheet: friends on the network (invited in the app),
// contacts (invited by text) and a typed number in one list, the other ways
// to invite above it, and a footer that sends, asking first when any pick
// goes by text.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_screens/friends/people_services.h"
#include "quorvel_messaging/inbox/people.h"
#include "quorvel_screens/friends/invite_target.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace brisomar {
class BrisomarSearchField;
enum class BrisomarToastTone;
} // namespace brisomar
namespace stelvane::view {
class Route;
}

namespace quorvel {

class Circle;
class Voice;
class VoiceChannel;

struct InviteCandidate {
    QString key; // "b:" + account id, or "n:" + number key (else the address)
    QString name;
    std::optional<Buddy> buddy;
    std::optional<QString> address;
    std::optional<QString> photo;
    bool onApp = false;
    bool typed = false;
};

namespace invite_people {

// What the candidates are made from.
struct CandidateLists {
    QList<Buddy> roomFriends;
    QList<Buddy> friends;
    QList<Someone> contacts;
    // The end-to-end id of an address; none: not known.
    std::function<std::optional<QString>(const QString &address)> idOf;
};
QList<InviteCandidate> candidates(const CandidateLists &lists, const QString &query);

QString inviterName(const QString &displayName, const std::optional<QString> &username);
QString secondLine(const InviteCandidate &c);
QString sendLabel(int picked);
// Empty when nothing goes by text.
QString byTextLine(int picked, int byText);
QString askTitle(bool canText, int byText, const QString &oneName);
QString askDetail(bool canText, bool paired, int friends);
// The note at the foot of the list while the contacts are read, or when
// nobody matches: the first that applies of looking, the trimmed search
// words, an unreadable list, and no one at all.
QString waitNote(bool looking, const QString &search, bool unreadable);
QString confirmLabel(bool canText, int byText);
// The toast after a run that reached someone: its text and whether some were missed.
QString invitedToast(int reached, const QStringList &pickedNames, const QStringList &missed);

// Opens the sheet on the root navigator; compose takes the invitation words.
stelvane::view::Route *showInvitePeople(QWidget *context, PeopleServices services, InviteTarget target,
                                        std::function<void(QString words)> compose);
// The circle opener: "Text an invite" writes in a new message in the shell,
// else the share sheet.
stelvane::view::Route *showCircleInvitePeople(QWidget *context, PeopleServices services, const Circle &circle);
// The space opener: nothing for a group's space, the blend sheet (blend,
// when given) for a blended one, else the sheet for the space.
stelvane::view::Route *showSpaceInvite(QWidget *context, PeopleServices services, QPointer<Voice> voice,
                                       const VoiceChannel &space,
                                       std::function<void(QWidget *, const VoiceChannel &)> blend = {});
} // namespace invite_people

class InvitePeopleSheet : public QWidget, public UsagePage {
    Q_OBJECT
public:
    QString usagePage() const override { return QStringLiteral("drawer/invite"); }
    InvitePeopleSheet(PeopleServices services, InviteTarget target, std::function<void(QString)> compose,
                      QWidget *parent = nullptr);

    QList<InviteCandidate> candidatesFor(const QString &query) const;
    QList<InviteCandidate> picked() const;
    void toggle(const QString &key);
    void typed(const QString &text);
    QCoro::Task<void> go();
    void back();
    void toggleQr();

    // For tests and the gallery.
    bool asking() const { return _asking; }
    bool busy() const { return _busy; }
    bool loaded() const { return _contacts.has_value(); }
    bool contactsFailed() const { return _contactsFailed; }
    const QStringList &chosen() const { return _chosen; }
    brisomar::BrisomarSearchField *searchField() const { return _search; }
    const InviteTarget &target() const { return _target; }
    // The last leave run of texts, so tests can wait for it.
    std::optional<QCoro::Task<void>> lastLeave;

Q_SIGNALS:
    void closed();

private Q_SLOTS:
    void rebuild();

private:
    QWidget *head();
    void rebuildWays();
    QList<InviteCandidate> rebuildList();
    void rebuildFoot(const QList<InviteCandidate> &all);
    QCoro::Task<void> load();
    QSet<QString> inside() const;
    bool canText() const;
    void close();
    void toast(const QString &text, brisomar::BrisomarToastTone tone);
    QWidget *personRow(const InviteCandidate &c, bool isInside);
    QWidget *footer(const QList<InviteCandidate> &picks);

    PeopleServices _s;
    InviteTarget _target;
    std::function<void(QString)> _compose;
    QStringList _chosen;
    bool _asking = false;
    bool _qr = false;
    QString _query;
    bool _busy = false;
    bool _sending = false;
    bool _closing = false;
    std::optional<QList<Someone>> _contacts;
    bool _contactsFailed = false;
    QHash<QString, InviteCandidate> _typed;

    QVBoxLayout *_top = nullptr;
    QWidget *_ways = nullptr;
    QWidget *_qrBox = nullptr;
    brisomar::BrisomarSearchField *_search = nullptr;
    QWidget *_list = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_foot = nullptr;
    QVBoxLayout *_footHolder = nullptr;
};

} // namespace quorvel
