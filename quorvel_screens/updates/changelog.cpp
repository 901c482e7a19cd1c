/*
 * Holds the release notes built into the app as one constant list, each entry giving a version, a
 * date and its lines of text, from the newest release to the oldest. Callers get a reference to
 * the shared list, so reading it copies nothing.
 */
#include "quorvel_screens/updates/whats_new.h"

namespace quorvel::updates {

const QList<ReleaseNotes> &changelog() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ guarantees a single construction even when two threads make the first call
    // together.
    static const QList<ReleaseNotes> history = {
        {QStringLiteral("0.13.62"), QStringLiteral("2026-12-11"),
         {QStringLiteral("Go anywhere with one press: the search key finds chats, people, circles and settings alike."),
          QStringLiteral("Updates when they're needed: the app looks for a new version as you move between pages, "
                         "and tells you once it is ready."),
          QStringLiteral("Share feedback: tell us what went wrong, or what went right, with up to three screenshots."),
          QStringLiteral("Pairing a relay on another device: scan the code the relay shows and it is yours."),
          QStringLiteral("Fixes: calls that connect show where they stand, and say when they are through.")}},
        {QStringLiteral("0.13.61"), QStringLiteral("2026-11-27"),
         {QStringLiteral("Relay map you can move: drag and zoom to see every relay of the network."),
          QStringLiteral("Safety numbers: compare them with a friend to know that nobody sits between you."),
          QStringLiteral("Keyboard shortcuts: put any command on the keys you like.")}},
        {QStringLiteral("0.13.60"), QStringLiteral("2026-11-12"),
         {QStringLiteral("Host a relay: run one from the console and offer it to your circles."),
          QStringLiteral("Reply quotes: a reply shows the words it answers.")}},
    };
    return history;
}

} // namespace quorvel::updates
