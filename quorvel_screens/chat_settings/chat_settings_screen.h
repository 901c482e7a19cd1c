#pragma once

// The settings page of one phone-link conversation: who is in it, a network
// group's name and members, the friendship of a single person, the chat's own
// look, and mute, pin, archive and export. Friendship, archive and flag calls
// that fail are told in a toast and the conversation is read again.

#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace brisomar {
class BrisomarTextController;
}

#include <functional>
#include <optional>

class QScrollArea;

namespace quorvel {
class AppState;
class Buddies;
class Friends;
class Sms;
} // namespace quorvel

namespace quorvel::chat_settings {

using conversation_list::ListConversation;

struct ChatSettingsDeps {
    QPointer<Sms> phone;
    QPointer<Groups> groups;
    QPointer<Buddies> buddies;
    QPointer<Friends> friends;
    QPointer<AppState> settings;
    // The friend's safety number sheet; `changed` rebuilds the page.
    std::function<void(QWidget *context, const Buddy &record, std::function<void()> changed)> showSafety;
    // Where notices go; empty: the nearest toast host.
    std::function<void(const QString &text, bool danger)> toast;
    // The friend list's availability; empty: asks `friends`.
    std::function<bool()> friendsAvailable;
};

// The header's lock line for an encryption state that is on; empty otherwise.
QString lockLine(const E2eState &e2e);
// The members section's title: "1 member", "<n> members".
QString membersTitle(qsizetype n);
// How a member row is titled, and its second line ("" for none).
QString memberTitle(const GroupMember &m);
QString memberDetail(const GroupMember &m);
// The friend row's title and second line for a friend state.
std::pair<QString, QString> friendWords(const QString &friendState, const QString &label);
// Whether the friend row shows, by the blocked record, the state and availability.
bool friendRowShown(bool blocked, const E2eState &e2e, bool available);

class ChatSettingsScreen : public QWidget {
    Q_OBJECT
public:
    ChatSettingsScreen(ChatSettingsDeps deps, qint64 thread, QList<Person> people, QWidget *parent = nullptr);
    ~ChatSettingsScreen() override;

    static QString usagePage() { return QStringLiteral("conversation/settings"); }
    qint64 thread() const { return _thread; }
    const std::optional<ListConversation> &conversation() const { return _conversation; }
    const E2eState &e2e() const { return _e2e; }
    // How many times the conversation was read.
    int reads() const { return _reads; }
    // The title the header and the export use.
    QString title() const;
    QString chatName() const;

    // Rereads the conversation and the encryption state.
    void load();
    void rebuild();

    // The row actions, as the rows run them.
    void archiveRow();
    void flagRow(const QString &name, bool on);
    void friendRow();
    void exportRow();

private:
    std::optional<Group> network() const;
    bool isGroup() const;
    std::optional<QString> singleAddress() const;
    QString firstLabel() const;
    void tell(const QString &text, bool danger = false);
    // Runs a call; a throw toasts "Couldn't <what>: <error>" and reads the
    // conversation again.
    void guarded(const QString &what, std::function<QCoro::Task<void>()> call,
                 std::function<void()> done = {});
    void groupCall(std::function<QCoro::Task<void>()> call);
    QWidget *header();
    QList<QWidget *> sections();
    QWidget *groupNameSection(const std::optional<Group> &group);
    QWidget *groupMembersSection(const std::optional<Group> &group);
    QWidget *peopleSection();
    void offerFriendsFor(const Group &group);
    QWidget *lookSection();
    QWidget *privacySection(const QString &address);
    QWidget *safetyRow(const Buddy &record, const QString &label);
    QWidget *conversationSection();

    ChatSettingsDeps _deps;
    qint64 _thread;
    QList<Person> _people;
    std::optional<ListConversation> _conversation;
    E2eState _e2e;
    int _reads = 0;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    // The group name as typed: it outlives the rebuilds until it is saved or
    // the group's name changes (the key is the group's id and that name).
    QPointer<brisomar::BrisomarTextController> _nameText;
    QString _nameKey;
    QPointer<QWidget> _nameEdit;
    bool _replacing = false;
    QList<QMetaObject::Connection> _links;
};

} // namespace quorvel::chat_settings
