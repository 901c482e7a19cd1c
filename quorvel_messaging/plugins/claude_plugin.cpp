/*
 * Supplies the wording with which the Claude plug-in presents itself. The methods build their
 * strings afresh and change no state; the one variable part is the API host given to the
 * constructor, which reaches() puts into its text.
 */
#include "quorvel_messaging/plugins/claude_plugin.h"

namespace quorvel {

QString ClaudePlugin::tagline() const { return QStringLiteral("Give Claude tasks from your phone, or ask it in a circle's chat."); }

QString ClaudePlugin::pitch() const {
    return QStringLiteral("Write @Claude and a question in any of a circle's chats, and Claude answers there for everyone to see.");
}

QString ClaudePlugin::description() const {
    // The adjacent literals join into one string, so each piece but the last has to keep its
    // trailing space.
    return QStringLiteral("Claude as a chat of your own, which works on your code on your computer, several tasks at once, from any of "
                          "your devices; and @Claude in a circle's spaces, which answers there with an Anthropic API key one of the "
                          "circle's admins gives it.");
}

QStringList ClaudePlugin::adds() const {
    // The first entry spans two literals, so the list has five entries, not six.
    return {
        QStringLiteral("A Claude chat in Messages: each message a task, worked on in its own thread by Claude on your computer, through "
                       "the Anthropic API"),
        QStringLiteral("Settings › Claude: your code's folder, what Claude may do, how many tasks at once"),
        QStringLiteral("@Claude in the mention list of a circle's chats"),
        QStringLiteral("Answers in the chat, as replies to the question"),
        QStringLiteral("Who may ask, by role, as Ask Claude"),
    };
}

QList<PluginReach> ClaudePlugin::reaches() const {
    // Filled by position, so the three strings of an entry must stay in the order of PluginReach's
    // fields. The texts tell users where data goes and where the key is kept, but nothing here
    // enforces that: a change in that behaviour needs a change of wording too.
    return {
        {QStringLiteral("laptop"), QStringLiteral("Your code, on your computer"),
         QStringLiteral("A computer of yours with your Anthropic API key asks Anthropic and runs Claude's commands there, in the folder "
                        "Settings › Claude names: it reads, changes, commits, pushes and releases as you allow. Your other devices only "
                        "send it words.")},
        {QStringLiteral("globe"), QStringLiteral("Anthropic's servers, from one admin's device"),
         QStringLiteral("A question and the chat before it go from the device that answers for the circle to ") + _apiHost +
             QStringLiteral(". The relay sees none of it.")},
        {QStringLiteral("file-text"), QStringLiteral("The circle's Notion, where it has Notion on"),
         QStringLiteral("Claude reads what the circle's Notion integration was shared, and files requests on the feedback board its "
                        "admins name.")},
        {QStringLiteral("key-round"), QStringLiteral("An Anthropic API key, on that device alone"),
         QStringLiteral("Kept in that device's keychain, never in the circle's page: the circle's members never hold it.")},
    };
}

} // namespace quorvel
