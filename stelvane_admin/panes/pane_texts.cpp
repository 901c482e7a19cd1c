/*
 * Turns manifests, SDK space records and plain counts into the sentences, labels and figures the
 * panes print, and decides what a membership row may offer. The functions keep no state and draw
 * nothing: a pane passes in its records and gets text, a number, an icon or an Offer back.
 * Sentences that go through words::t hand over an English template with {placeholders}, while
 * those of people_texts, apart from emptyList, are joined from plain literals. For a kick or a ban
 * the people pane asks offerIn first, then takes the question, then the Outcome pair, whose two
 * texts exist before the step has run.
 */
#include "stelvane_admin/panes/pane_texts.h"

#include "stelvane_admin/sdk_spaces.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_base/words.h"

#include <QUrl>

namespace stelvane::admin {

namespace lucide = icons::lucide;

const icons::LucideIcon &spaceKindIcon(quorvel::SpaceKind kind) {
    switch (kind.id()) {
    case quorvel::SpaceKind::Voice: return lucide::headphones;
    case quorvel::SpaceKind::Text: return lucide::messageSquare;
    case quorvel::SpaceKind::Files: return lucide::folder;
    // Open shares the compass below with any id that has no case here, so a new kind shows the
    // compass until it gets a case of its own.
    case quorvel::SpaceKind::Open: break;
    }
    return lucide::compass;
}

namespace overview_texts {

// Two circles with 2 and 3 spaces, 1 own space and 2 SDK spaces give 8.
int spaceCount(const std::vector<quorvel::Circle> &circles, int ownSpaces, int sdkSpaces) {
    int n = ownSpaces + sdkSpaces;
    for (const quorvel::Circle &c : circles)
        n += int(c.manifest.ordered().size());
    return n;
}

int banCount(const std::vector<quorvel::Circle> &circles) {
    int n = 0;
    for (const quorvel::Circle &c : circles)
        n += int(c.manifest.removed().size());
    return n;
}

QString roleIn(const quorvel::CircleManifest &manifest, const std::optional<QString> &me) {
    const QString owner = manifest.ownerId();
    // An empty owner id is ruled out before the comparison, so a manifest without an owner makes
    // nobody the owner.
    if (me && !owner.isEmpty() && owner == *me)
        return QStringLiteral("Owner");
    // Has to come before the last line, which dereferences me.
    if (!me)
        return QStringLiteral("Mod");
    return manifest.granted(*me) ? QStringLiteral("Admin") : QStringLiteral("Mod");
}

QString sdkPlace(const SdkSpace &space) {
    if (auto relay = space.relay())
        return *relay;
    // Only the host is kept: scheme, port and path of the site's origin are dropped.
    return QUrl(quorvel::siteOrigin()).host();
}

std::optional<QString> moreInPeople(int people) {
    // The 8 stands again in the subtraction, so both must change together with the number of
    // people shown: 8 people give nothing, 11 give "3 more in People".
    if (people <= 8)
        return std::nullopt;
    return stelvane::words::t(QStringLiteral("{n} more in People")).replace(QStringLiteral("{n}"), QString::number(people - 8));
}

} // namespace overview_texts

namespace circle_texts {

QString headLine(int spaces, int here, int banned) {
    using stelvane::words::t;
    const auto n = [](int v) { return QList<std::pair<QString, QString>>{{QStringLiteral("n"), QString::number(v)}}; };
    // Singular and plural are two separate templates, picked before the look-up; 0 takes the
    // plural, as in "0 spaces · 0 here · 2 banned".
    return t(spaces == 1 ? QStringLiteral("{n} space") : QStringLiteral("{n} spaces"), n(spaces)) +
           QStringLiteral(" · ") + t(QStringLiteral("{n} here"), n(here)) + QStringLiteral(" · ") +
           t(QStringLiteral("{n} banned"), n(banned));
}

} // namespace circle_texts

namespace space_texts {

QString headLine(const QString &subtitle, int banned) {
    return subtitle + QStringLiteral(" · ") +
           stelvane::words::t(QStringLiteral("{n} banned"), {{QStringLiteral("n"), QString::number(banned)}});
}

// The leading space and dot belong to the looked-up text, so a translation has to carry them or
// the kind and the next word run together.
QString ownSubtitle(quorvel::SpaceKind kind) { return kind.label() + stelvane::words::t(QStringLiteral(" · yours")); }

QString waiting(const QString &name, bool tried) {
    const QList<std::pair<QString, QString>> named{{QStringLiteral("name"), name}};
    if (tried)
        return stelvane::words::t(QStringLiteral("{name} can't be opened until the relay is reached."), named);
    return stelvane::words::t(QStringLiteral("Opening {name}…"), named);
}

} // namespace space_texts

namespace people_texts {

QString emptyList(const QString &search, bool bannedOnly) {
    using stelvane::words::t;
    // The search is tested first, so an empty result under the Banned filter still quotes the
    // search. The text isn't trimmed: a single space counts as a search.
    if (!search.isEmpty())
        return t(QStringLiteral("No one matches \"{search}\"."), {{QStringLiteral("search"), search}});
    if (bannedOnly)
        return t(QStringLiteral("Nobody is banned from your circles."));
    return t(QStringLiteral("Nobody has been seen in your circles yet."));
}

QString detailSubtitle(bool here, int memberships, int bannedFrom) {
    // Here, 3 memberships and 1 ban read "Here now · in 3 of your circles, banned from 1"; with no
    // bans the part from the comma on is left out.
    QString s = (here ? QStringLiteral("Here now") : QStringLiteral("Not here now")) + QStringLiteral(" · in ") +
                QString::number(memberships) + QStringLiteral(" of your circles");
    if (bannedFrom > 0)
        s += QStringLiteral(", banned from ") + QString::number(bannedFrom);
    return s;
}

QString roleCell(bool owner, bool admin, const std::optional<QString> &roleName) {
    // Owner beats admin, and either one hides the circle's own role name, which shows for plain
    // members only.
    if (owner)
        return QStringLiteral("Owner");
    if (admin)
        return QStringLiteral("Admin");
    return roleName ? *roleName : QStringLiteral("Member");
}

QString kickQuestion(const QString &name, const QString &circle) {
    return QStringLiteral("Kick ") + name + QStringLiteral(" out of ") + circle +
           QStringLiteral("? They can come back if invited again.");
}

QString banQuestion(const QString &name, const QString &circle) {
    return QStringLiteral("Ban ") + name + QStringLiteral(" from ") + circle +
           QStringLiteral("? They are kept out, the circle gets a new key, and nobody there hears them.");
}

QString banAllQuestion(const QString &name, int circles) {
    return QStringLiteral("Ban ") + name + QStringLiteral(" from all ") + QString::number(circles) +
           QStringLiteral(" of your circles they are in?");
}

QString banAllChoice(int circles) { return QStringLiteral("Ban from ") + QString::number(circles) + QStringLiteral(" circles"); }

Outcome kicked(const QString &circle) {
    return {QStringLiteral("Kicked out of ") + circle, QStringLiteral("Couldn't kick them out of ") + circle};
}
Outcome banned(const QString &circle) {
    return {QStringLiteral("Banned from ") + circle, QStringLiteral("Couldn't ban them from ") + circle};
}
Outcome unbanned(const QString &circle) {
    return {QStringLiteral("Unbanned from ") + circle, QStringLiteral("Couldn't unban them from ") + circle};
}
Outcome bannedAll(int circles) {
    // Names no number, since some of the bans may have gone through when the step as a whole
    // reports failure.
    return {QStringLiteral("Banned from ") + QString::number(circles) + QStringLiteral(" circles"),
            QStringLiteral("Couldn't ban them from every circle")};
}

} // namespace people_texts

namespace people_rules {

bool mayUnban(const quorvel::CircleManifest &manifest, const std::optional<QString> &me) {
    return me && manifest.canSign(*me);
}

Offer offerIn(const quorvel::CircleManifest &manifest, const std::optional<QString> &me, const QString &person,
              bool owner, bool banned) {
    // me is tested before it is dereferenced, and one's own row gets no kick or ban. Someone
    // banned but still listed falls through to the next test.
    if (me && *me != person && manifest.mayRemove(*me, person) && !banned)
        return Offer::kickAndBan;
    // A reader who can't sign the manifest gets one of the notes below, even for a banned person.
    if (banned && mayUnban(manifest, me))
        return Offer::unban;
    return owner ? Offer::ownerNote : Offer::roleNote;
}

} // namespace people_rules

namespace sdk_texts {

QString subtitle(const SdkSpace &space) {
    QString where;
    // The relay named by the link wins, as in sdkPlace, but the fallback here is the host of the
    // space's own hub address.
    if (auto relay = space.relay())
        where = *relay;
    else
        where = QUrl(space.hubUrl()).host();
    return stelvane::words::t(QStringLiteral("Made with the SDK \u00b7 {where}"), {{QStringLiteral("where"), where}});
}

QString openedAs(const SdkSpace &space) {
    // An id of 12 characters or fewer is shown whole, still followed by the ellipsis.
    return stelvane::words::t(QStringLiteral("Opened as the owner, {id}\u2026"),
                              {{QStringLiteral("id"), space.ownerId().left(12)}});
}

QString unreachable(const SdkSpace &space, const QString &why) {
    // The reason closes the sentence, so it gets exactly one full stop when it has none: " timed
    // out " becomes "timed out." and "refused." stays as it is.
    QString reason = why.trimmed();
    if (!reason.endsWith(u'.'))
        reason += u'.';
    QString out = stelvane::words::t(QStringLiteral("Can't reach this space's relay at {address}: {why}"),
                                     {{QStringLiteral("address"), space.hubUrl()}, {QStringLiteral("why"), reason}});
    // A link names its relay by host and is reached over wss://; a relay that
    // takes plain ws:// only is reached by its own address.
    if (!space.hub && space.relay())
        out += u' ' + stelvane::words::t(QStringLiteral("If the relay takes ws:// only, forget the space here and add "
                                                        "it again with the relay's ws:// address."));
    return out;
}

QString forgetQuestion(const SdkSpace &space) {
    return stelvane::words::t(
        QStringLiteral("Forget {name} on this computer? Keep its key somewhere else first if you want it back."),
        {{QStringLiteral("name"), space.space.name}});
}

QString postsGoUnder(const QString &as) {
    return stelvane::words::t(QStringLiteral("Posts from here go under {name}"), {{QStringLiteral("name"), as}});
}

} // namespace sdk_texts

} // namespace stelvane::admin
