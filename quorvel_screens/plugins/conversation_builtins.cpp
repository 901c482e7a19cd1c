/*
 * Decides when the built-in plug-ins add something to a conversation and gathers the data for it;
 * the views come from maker functions handed in. Each viewFills() returns no fill when its makers
 * are unset, otherwise one fill for the slot under a message or above the composer, whose callback
 * may still return no views for the place it is given. The callbacks hold copies of what they need
 * instead of the plug-in object, and those that depend on the phone's own channel ask for it anew
 * on each run.
 */
#include "quorvel_screens/plugins/conversation_builtins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_messaging/message_text/message_format.h"

#include "stelvane_base/clock.h"

#include <QSet>

namespace quorvel {

namespace {

using Views = PluginViews;

QDateTime convNow() { return QDateTime::fromMSecsSinceEpoch(stelvane::nowMs()); }

bool ownChannelOf(const OwnChannel &own) { return own && own(); }

// The newest recent line from the other side, else the user's own; none when there is none.
std::optional<QString> lastTextFor(const ComposerPlace &place, bool theirs)
{
    for (auto it = place.recent.crbegin(); it != place.recent.crend(); ++it) {
        // With theirs true this stops at the first line whose mine is false. The recent lines run
        // from oldest to newest, so the walk starts at the back.
        if (it->mine != theirs)
            return it->text;
    }
    return std::nullopt;
}

} // namespace

QList<MessageAction> ActionsPlugin::offered(const QString &text, const QDateTime &now, bool ownChannel)
{
    QList<MessageAction> all = actions::actionsIn(text, now);
    if (!ownChannel)
        all.removeIf([](const MessageAction &a) { return a.kind != u"code" && a.kind != u"track"; });
    return all;
}

QList<ViewFill> ActionsPlugin::viewFills() const
{
    if (!_views.actions)
        return {};
    return {ViewFill::at<MessagePlace>(
        QStringLiteral("conversation.message.under"),
        [views = _views, own = _own](QWidget *context, const MessagePlace &place, const PluginPrefs &) {
            const QList<MessageAction> found = offered(place.facts.text, convNow(), ownChannelOf(own));
            return found.isEmpty() ? Views{} : Views{views.actions(context, found)};
        })};
}

QStringList EmbedsPlugin::linksOf(const QString &text)
{
    QStringList out;
    // Spares text without "://" the full link search; it also means that a bare host name gives no
    // preview, whatever find() would make of it.
    if (!text.contains(QStringLiteral("://")))
        return out;
    QSet<QString> seen;
    for (const MessageLink &l : MessageLink::find(text)) {
        // Repeats do not count toward the limit of two: links a, a, b, c give a, b.
        if (seen.contains(l.url))
            continue;
        seen.insert(l.url);
        out << l.url;
        if (out.size() == 2)
            break;
    }
    return out;
}

QList<ViewFill> EmbedsPlugin::viewFills() const
{
    if (!_views.embed)
        return {};
    return {ViewFill::at<MessagePlace>(QStringLiteral("conversation.message.under"),
                                       [views = _views](QWidget *context, const MessagePlace &place, const PluginPrefs &prefs) {
                                           const bool any = prefs.flag(QStringLiteral("others"));
                                           Views out;
                                           for (const QString &link : linksOf(place.facts.text))
                                               out << views.embed(context, link, any);
                                           return out;
                                       })};
}

QString RepliesPlugin::stripKey(const ComposerPlace &place, const QString &answered)
{
    // Thread 7 with its latest line at 1000 gives "replies:7:1000:" and then the hash. A later
    // line changes the key even when the user wrote it; with no recent lines the time part is 0.
    const qint64 latest = place.recent.isEmpty() ? 0 : place.recent.back().at;
    return QStringLiteral("replies:%1:%2:%3").arg(place.thread).arg(latest).arg(qHash(answered));
}

QList<ViewFill> RepliesPlugin::viewFills() const
{
    if (!_views.replies && !_views.promise)
        return {};
    return {ViewFill::at<ComposerPlace>(
        QStringLiteral("conversation.composer.above"),
        [views = _views, own = _own](QWidget *context, const ComposerPlace &place, const PluginPrefs &prefs) {
            if (!place.draft.trimmed().isEmpty())
                return Views{};
            // Suggestions come first: once they apply, the promise check below is not reached, so
            // at most one of the two views stands above the composer.
            if (prefs.flag(QStringLiteral("suggest")) && place.lastIn && views.replies) {
                const bool smart = prefs.flag(QStringLiteral("smart"));
                // Without "smart" the maker gets no conversation lines and no catch-up, only the
                // replies to the last incoming text.
                const QList<RecentLine> recent = smart ? place.recent : QList<RecentLine>();
                const auto catchUp = smart ? replies::catchUpOf(place.recent) : std::nullopt;
                return Views{views.replies(context, stripKey(place, *place.lastIn), replies::repliesFor(*place.lastIn),
                                           recent, catchUp)};
            }
            if (!prefs.flag(QStringLiteral("nudge")) || !ownChannelOf(own) || !place.lastOut || !views.promise)
                return Views{};
            const auto promise = replies::promiseIn(*place.lastOut, convNow());
            if (!promise)
                return Views{};
            // Only a known contact outside a group gives a name; otherwise the maker gets an empty
            // one.
            const QString name = place.contact && !place.group ? place.title : QString();
            return Views{views.promise(context, place.thread, name, *place.lastOut, *promise)};
        })};
}

QList<ViewFill> StrangersPlugin::viewFills() const
{
    if (!_views.stranger)
        return {};
    return {ViewFill::at<ComposerPlace>(
        QStringLiteral("conversation.composer.above"),
        [views = _views, own = _own](QWidget *context, const ComposerPlace &place, const PluginPrefs &prefs) {
            // The dismissal is kept per thread, as "away_7" for thread 7; the callback below
            // writes the same key that this test reads.
            const QString away = QStringLiteral("away_%1").arg(place.thread);
            if (!ownChannelOf(own) || place.group || place.contact || place.people.isEmpty()
                || prefs.flag(away, false))
                return Views{};
            const QString text = lastTextFor(place, true).value_or(lastTextFor(place, false).value_or(QString()));
            const QString address = place.people.front();
            // The callback can run long after this call, so it takes its own copy of the prefs
            // instead of the reference, and is mutable because it writes to that copy.
            PluginPrefs setting = prefs;
            return Views{views.stranger(context, address, strangers::strangerGuess(address, text),
                                        [setting, away]() mutable { setting.set(away, QStringLiteral("on")); })};
        })};
}

} // namespace quorvel
