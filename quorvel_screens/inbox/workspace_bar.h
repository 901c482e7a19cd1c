#pragma once

// What a workspace chat adds to the inbox chat screen: the topic strip over
// the thread, the notices above the composer (plug-ins' views, typing,
// join, archived, read-only, slow mode), whether the composer shows, the header's members
// and pins buttons, "Pin to the channel" in a message's menu, and the
// channel menu. For any other chat each of them adds nothing.

#include "quorvel_screens/inbox/workspace_pages.h"

#include <QWidget>

namespace quorvel::inbox_screens {

// The strip (top) or the notices (foot) of a workspace chat; no room for
// any other chat. Follows the network's changes.
class WorkspaceChatBar : public QWidget {
    Q_OBJECT
public:
    WorkspaceChatBar(WorkspaceDeps deps, QString chatId, bool top, QWidget *parent = nullptr);
    // What the bar shows, by line (for the strip its text).
    QStringList shownLines() const { return _lines; }

private:
    void rebuild();

    WorkspaceDeps _d;
    QString _chatId;
    bool _top;
    QStringList _lines;
};

// Whether the composer shows: not in a channel the user can't write in.
bool workspaceCanWrite(InboxNetwork *network, const QString &chatId);
// The header's buttons of a workspace chat, in order (members, pins, the plug-ins').
QList<QWidget *> workspaceChatActions(QWidget *context, const WorkspaceDeps &deps, const QString &chatId);
// The way from a workspace chat to its workspace's channels; none for any
// other chat.
QWidget *workspaceChannelsTap(QWidget *context, const WorkspaceDeps &deps, const QString &chatId);
// The workspace entries of a message's menu ("Pin to the channel", the plug-ins').
QList<kit::Choice> workspaceMessageChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId,
                                           const InboxMessage &message);
// The channel menu's entries; empty without a channel record.
QList<kit::Choice> workspaceChannelChoices(QWidget *context, const WorkspaceDeps &deps, const QString &chatId);
void showWorkspaceChannelMenu(QWidget *context, const WorkspaceDeps &deps, const QString &chatId);
// The address "Open in Discord" opens: the workspace's, a slash, the channel part.
QString discordChannelLink(const QString &workspaceUrl, const QString &chatId);

} // namespace quorvel::inbox_screens
