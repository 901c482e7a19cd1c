#pragma once

// The details of an outside network's group chat, in a drawer: its face,
// name, description, message timer, members, rules, invite link and leaving.

#include "quorvel_screens/analytics/usage.h"
#include "quorvel_messaging/inbox/group_details.h"
#include "quorvel_screens/kit/choices.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace stelvane::view {
class Route;
}

namespace quorvel {

class Sms;

namespace group_drawer {
// Opening it: the inbox's chat screen and the conversation list call
// showGroupDrawer for an outside network's group chat.
// "Off", "30 seconds", … "4 weeks"; any other value as "<n> seconds".
QString timerWords(int seconds);
// The people section's title: "1 person", else "<n> people".
QString peopleCount(int n);
// phone: where a new picture is picked (none: "Choose a picture" does nothing).
stelvane::view::Route *showGroupDrawer(QWidget *context, std::shared_ptr<InboxNetwork> network, QString chatId,
                                       QPointer<Sms> phone = nullptr);
} // namespace group_drawer

class GroupDrawer : public QWidget, public UsagePage {
    Q_OBJECT
public:
    QString usagePage() const override { return QStringLiteral("drawer/group"); }
    GroupDrawer(std::shared_ptr<InboxNetwork> network, QString chatId, QWidget *parent = nullptr);
    const std::optional<GroupDetails> &details() const { return _details; }
    const std::optional<QString> &error() const { return _error; }
    bool loaded() const { return _loaded; }
    QCoro::Task<void> load();
    // Sends a change; the toast's words on success.
    QCoro::Task<void> change(GroupChange change, QString done);
    // What pressing a person offers: admin, removal, their number.
    QList<kit::Choice> personChoices(const GroupPerson &p);
    void personMenu(const GroupPerson &p);
    void timerMenu();
    void pictureMenu();
    // Picks a picture on the phone link, copies it here and sends it.
    QCoro::Task<void> choosePicture();
    void setPhone(QPointer<Sms> phone) { _phone = std::move(phone); }
    // The network's contacts not in the group yet, or a toast.
    void addPeople();
    bool busy() const { return _busy; }
    // The invite link on the clipboard, and a toast.
    void copyInviteLink();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    void setBusy(bool busy);
    void placeSpinner();
    QWidget *faceRow(const GroupDetails &d);
    void timerRow(QVBoxLayout *col, const GroupDetails &d);
    void linkRow(QVBoxLayout *col, const GroupDetails &d);
    void saveName(const QString &text);
    void saveDescription(const QString &text);
    void infoRows(QVBoxLayout *col, const GroupDetails &d);
    void peopleRows(QVBoxLayout *col, const GroupDetails &d);
    void leaveRow(QVBoxLayout *col, const GroupDetails &d);
    void addRules(QVBoxLayout *col);
    std::shared_ptr<InboxNetwork> _network;
    QString _chat;
    std::optional<GroupDetails> _details;
    std::optional<QString> _error;
    bool _loaded = false;
    bool _busy = false;
    QString _name, _description;
    QVBoxLayout *_column = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_shown = nullptr;
    QWidget *_spinner = nullptr;
    QPointer<Sms> _phone;
};

} // namespace quorvel
