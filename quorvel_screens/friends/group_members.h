#pragma once

// Who is in an outside network's group chat: owner, admins and members,
// each under its heading, with how many are shown of a large group.

#include "quorvel_messaging/inbox/group_details.h"
#include "quorvel_screens/kit/theme_text.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::view {
class Route;
}

namespace quorvel {

class Sms;

namespace group_members {

struct MemberGroup {
    QString title; // "Owner", "Admins" or "Members", untranslated
    QList<GroupPerson> people;
};
// Owner, Admins, Members, each in the people's order; empty ones left out.
QList<MemberGroup> groupMemberGroups(const QList<GroupPerson> &people);

// A section's heading line in the group screens.
QWidget *heading(const QString &text);

// The members drawer of a chat: "Members" over the chat's title and face;
// a member's press closes it and opens the group drawer (phone: where that
// drawer picks pictures). Null without a navigator.
stelvane::view::Route *showGroupMembers(QWidget *context, std::shared_ptr<InboxNetwork> network, QString chatId,
                                        QString picture, QString title, QPointer<Sms> phone = nullptr);

} // namespace group_members

// One member: face, name ("You" for the user), number; pressable.
class GroupMemberRow : public kit::PressRow {
    Q_OBJECT
public:
    GroupMemberRow(const QString &networkId, GroupPerson person, std::function<void()> onPress,
                   QWidget *parent = nullptr);
    const GroupPerson &person() const { return _person; }
    // The name, "You", "Owner" or else "Admin", and the number, joined with ", ".
    static QString spokenLabel(const GroupPerson &p);

private:
    GroupPerson _person;
};

// The members of a group chat, loaded when it opens.
class GroupMembersList : public QWidget {
    Q_OBJECT
public:
    GroupMembersList(std::shared_ptr<InboxNetwork> network, QString chatId, QWidget *parent = nullptr);
    const std::optional<GroupDetails> &details() const { return _details; }
    const std::optional<QString> &error() const { return _error; }
    bool loaded() const { return _loaded; }
    QCoro::Task<void> load();
    void setOnPress(std::function<void(const GroupPerson &)> onPress) { _onPress = std::move(onPress); }

private:
    void rebuild();
    QWidget *members(const GroupDetails &d);
    std::shared_ptr<InboxNetwork> _network;
    QString _chat;
    std::optional<GroupDetails> _details;
    std::optional<QString> _error;
    bool _loaded = false;
    std::function<void(const GroupPerson &)> _onPress;
    QWidget *_shown = nullptr;
};

namespace group_loading {
// The network's details of a chat, or the failure's text.
struct Asked {
    std::optional<GroupDetails> details;
    std::optional<QString> failure;
};
QCoro::Task<Asked> ask(std::shared_ptr<InboxNetwork> network, QString chat);
} // namespace group_loading

} // namespace quorvel
