#pragma once

// The pages of a team workspace (Discord's servers, Slack's workspaces):
// the workspace's face, opening one of its chats, the pinned messages, the
// members of a channel or the whole workspace, and one member's profile,
// with the pieces they share (page frame, sentence, pill button). All data
// comes from the network's helper; every answer that comes after its page
// went away is dropped.

#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_screens/inbox/inbox_services.h"
#include "quorvel_screens/kit/choices.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace stelvane {
class Timer;
namespace view {
class LazyList;
}
} // namespace stelvane
namespace brisomar {
class BrisomarPressable;
class Tokens;
} // namespace brisomar

namespace quorvel::inbox_screens {

class InboxText;

// What the workspace pages stand on: the network and what its chat screens
// are handed.
struct WorkspaceDeps {
    QPointer<InboxNetwork> network;
    InboxScreenServices services;
    AccountHelper *helper() const { return workspacesOf(network); }
};

// The colour of a service's workspace initials: indigo for Discord, purple else.
QColor workspaceInk(const brisomar::Tokens &tokens, const QString &service);

// The square face of a workspace: its picture when the file is there and
// decodes, else its initials on a gradient of the service's ink.
class WorkspaceFace : public QWidget {
    Q_OBJECT
public:
    WorkspaceFace(InboxWorkspace workspace, double size, QWidget *parent = nullptr);
    // "?" for no word; the first grapheme of one or two words, upper-cased.
    static QString initials(const QString &name);
    // Whether the last paint drew the picture (else the initials).
    bool drewPicture() const { return _drewPicture; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    InboxWorkspace _w;
    double _size;
    bool _drewPicture = false;
    QImage _picture;
    int _pictureSide = 0;
};

// Opens a workspace chat by id, on a stand-in chat when the network does not
// list it yet (a one-to-one screen only for a direct chat).
void openWorkspaceChat(QWidget *context, const WorkspaceDeps &deps, const QString &chatId, const QString &title);
// The stand-in chat for an id the network does not list.
InboxChat workspacePlaceholderChat(InboxNetwork *network, const QString &chatId, const QString &title);

// A failure's own sentence, without a leading word naming its kind.
QString plainFailure(const std::exception &e);

// The pill button: filled or outlined, small or normal, with an icon.
brisomar::BrisomarPressable *workspaceButton(const QString &label, std::function<void()> onTap, bool filled,
                                             bool small, const stelvane::icons::LucideIcon *icon = nullptr);
// The centred sentence standing in a list's place.
QWidget *workspaceSaid(const QString &text, bool error);

// Shows a page in the shell's pane as "workspace:<id>", else pushes it.
void openWorkspacePage(QWidget *context, QWidget *page, const QString &id);
// Always pushes the page over the current screen.
void openWorkspaceAside(QWidget *context, QWidget *page);
// Joins a channel; a refusal says "Couldn't join: …" while context shows.
void joinWorkspaceChannel(QWidget *context, AccountHelper *helper, const QString &chatId);

// A row of a found or pinned message.
struct FoundRowParts {
    QString head; // sender · chat · time
    QString body;
    QString semantic;
};
FoundRowParts foundRowParts(const AccountHelper &helper, const QString &chatId, const InboxMessage &m,
                            const QDateTime &now = QDateTime::currentDateTime());

// The page frame the workspace lists share: title, subtitle, an optional
// search field over the body.
class WorkspacePage : public QWidget {
    Q_OBJECT
public:
    WorkspacePage(QString title, QWidget *search, QWidget *parent = nullptr);
    void setSubtitle(const std::optional<QString> &subtitle);
    std::optional<QString> subtitle() const { return _subtitle; }
    QString title() const { return _title; }
    // Replaces the body under the search field.
    void setBody(QWidget *body);
    QWidget *body() const { return _body; }

protected:
    // Escape goes back, as the page's Back does.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void build();
    QString _title;
    std::optional<QString> _subtitle;
    QWidget *_search;
    QWidget *_page = nullptr;
    QWidget *_holder = nullptr;
    QVBoxLayout *_holderLayout = nullptr;
    QWidget *_body = nullptr;
};

// A channel's pinned messages, with "Copy" and "Unpin" on each.
class WorkspacePinsPage : public WorkspacePage {
    Q_OBJECT
public:
    WorkspacePinsPage(WorkspaceDeps deps, QString chatId, QWidget *parent = nullptr);
    std::optional<QList<InboxMessage>> pins() const { return _pins; }
    std::optional<QString> error() const { return _error; }
    // The menu of one pinned message.
    QList<kit::Choice> menuOf(const InboxMessage &m);
    QCoro::Task<void> list();

private:
    void rebuild();
    QCoro::Task<void> unpin(QString messageId);

    WorkspaceDeps _d;
    QString _chatId;
    std::optional<QList<InboxMessage>> _pins;
    std::optional<QString> _error;
};

// A person's row: face, name, tags, handle, title and status.
class WorkspacePersonRow : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePersonRow(QWidget *parent = nullptr);
    WorkspacePersonRow(WorkspaceMember member, QString presence, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    // Shows another member (a row the list reuses).
    void present(const WorkspaceMember &member, const QString &presence, std::function<void()> onTap);
    static QString secondLine(const WorkspaceMember &m);
    static QStringList tags(const WorkspaceMember &m);
    QString semantic() const { return _semantic; }

private:
    void build(const WorkspaceMember &member, bool active, bool reacts);

    QString _semantic;
    brisomar::BrisomarPressable *_press = nullptr;
    QWidget *_face = nullptr;
    InboxText *_name = nullptr;
    InboxText *_sub = nullptr;
    QHBoxLayout *_top = nullptr;
    QStringList _tagged;
    QList<QWidget *> _tagWidgets;
};

// The status words of a member: the emoji of the shortcode, then the text.
QString workspaceStatus(const WorkspaceMember &m);

// The members of a channel (filtered as loaded, page by page) or the people
// of the whole workspace (one search per pause in typing).
class WorkspaceMembersPage : public WorkspacePage {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;

    WorkspaceMembersPage(WorkspaceDeps deps, QString team, std::optional<QString> channel, bool newMessage,
                         QWidget *parent = nullptr);
    ~WorkspaceMembersPage() override;
    QLineEdit *search() const { return _search; }
    QList<WorkspaceMember> shown() const;
    int asked() const { return _asked; }
    QString next() const { return _next; }
    std::optional<QString> error() const { return _error; }
    // Runs one load; more appends the channel's next page.
    QCoro::Task<void> find(bool more = false);

private:
    void typed();
    void rebuild();
    void showPeople(const QList<WorkspaceMember> &people);
    void takePeople(QList<WorkspaceMember> people);
    void press(const WorkspaceMember &m);
    QCoro::Task<void> askPresence(QStringList ids);

    WorkspaceDeps _d;
    QString _team;
    std::optional<QString> _channel;
    bool _newMessage;
    QLineEdit *_search = nullptr;
    std::optional<QList<WorkspaceMember>> _people;
    QList<std::pair<QString, QString>> _folded; // each loaded person's name and handle, lower-cased
    QString _next;
    std::optional<QString> _error;
    stelvane::Timer *_debounce = nullptr; // the running search pause, made on first typing
    int _asked = 0;
    QPointer<stelvane::view::LazyList> _list; // the body while people are shown
};

// One line of a workspace's channel list: a category's heading, or a
// channel (a thread nested under its channel).
struct ChannelListLine {
    QString heading; // set for a heading line only
    std::optional<WorkspaceChannel> channel;
    bool nested = false;
};
// The channels in the service's order: uncategorised ones first, then each
// category by its position; in each, channels by position and name, each
// followed by its threads.
QList<ChannelListLine> channelListLines(const QList<WorkspaceChannel> &channels);

// The channels of a workspace: a row opens its chat; one the user is not in
// offers "Join" where the service lets the user join.
class WorkspaceChannelsPage : public WorkspacePage {
    Q_OBJECT
public:
    WorkspaceChannelsPage(WorkspaceDeps deps, QString team, QWidget *parent = nullptr);
    std::optional<QList<WorkspaceChannel>> channels() const { return _channels; }
    std::optional<QString> error() const { return _error; }
    QCoro::Task<void> list();

private:
    void rebuild();
    QWidget *channelRow(const WorkspaceChannel &c, bool nested);
    QCoro::Task<void> join(QString chatId);

    WorkspaceDeps _d;
    QString _team;
    std::optional<QList<WorkspaceChannel>> _channels;
    std::optional<QString> _error;
    int _asked = 0;
};

// One member: face, name, title, presence, "Message", then the facts.
class WorkspaceProfilePage : public QWidget {
    Q_OBJECT
public:
    WorkspaceProfilePage(WorkspaceDeps deps, QString team, WorkspaceMember member, QWidget *parent = nullptr);
    const WorkspaceMember &member() const { return _p; }
    // (label, value) of the facts shown, in order.
    QList<std::pair<QString, QString>> facts() const;

private:
    void rebuild();
    QCoro::Task<void> fuller();

    WorkspaceDeps _d;
    QString _team;
    WorkspaceMember _p;
    QWidget *_holder = nullptr;
};

// Opens the direct chat with a member, or says why not.
QCoro::Task<void> writeToMember(QWidget *context, WorkspaceDeps deps, QString team, WorkspaceMember member);

} // namespace quorvel::inbox_screens
