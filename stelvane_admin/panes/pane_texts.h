#pragma once

// The words and figures of the console's panes, made from the services'
// records: what each pane says, kept apart from how it is drawn.

#include "quorvel_messaging/circles/circle.h"

#include <QString>

#include <optional>
#include <vector>

namespace stelvane::icons {
struct LucideIcon;
}

namespace stelvane::admin {

struct SdkSpace;

// A space kind's icon ("headphones", "message-square", "folder", "compass").
const icons::LucideIcon &spaceKindIcon(quorvel::SpaceKind kind);

namespace overview_texts {
// Spaces of the circles' manifests, plus own and SDK spaces.
int spaceCount(const std::vector<quorvel::Circle> &circles, int ownSpaces, int sdkSpaces);
// The removed lists' sizes summed: one person banned twice counts twice.
int banCount(const std::vector<quorvel::Circle> &circles);
// "Owner", "Admin" or "Mod" for the signed-in id (none: not known yet).
QString roleIn(const quorvel::CircleManifest &manifest, const std::optional<QString> &me);
// The relay host the SDK space's link names, else the public site's host.
QString sdkPlace(const SdkSpace &space);
// "<n> more in People" when more people than the 8 shown are given.
std::optional<QString> moreInPeople(int people);
} // namespace overview_texts

namespace circle_texts {
// "n space(s) · h here · b banned".
QString headLine(int spaces, int here, int banned);
} // namespace circle_texts

namespace space_texts {
// subtitle · banned count.
QString headLine(const QString &subtitle, int banned);
QString ownSubtitle(quorvel::SpaceKind kind);
QString waiting(const QString &name, bool tried);
} // namespace space_texts

namespace people_texts {
QString emptyList(const QString &search, bool bannedOnly);
QString detailSubtitle(bool here, int memberships, int bannedFrom);
// The role cell of a membership row.
QString roleCell(bool owner, bool admin, const std::optional<QString> &roleName);

QString kickQuestion(const QString &name, const QString &circle);
QString banQuestion(const QString &name, const QString &circle);
QString banAllQuestion(const QString &name, int circles);
QString banAllChoice(int circles);

struct Outcome {
    QString ok;
    QString failed;
};
Outcome kicked(const QString &circle);
Outcome banned(const QString &circle);
Outcome unbanned(const QString &circle);
Outcome bannedAll(int circles);
} // namespace people_texts

namespace people_rules {
// What a membership row offers.
enum class Offer { kickAndBan, unban, ownerNote, roleNote };
// me: the signed-in id; banned: the person is banned from this circle.
Offer offerIn(const quorvel::CircleManifest &manifest, const std::optional<QString> &me, const QString &person,
              bool owner, bool banned);
// For a circle that banned the person and no longer lists them.
bool mayUnban(const quorvel::CircleManifest &manifest, const std::optional<QString> &me);
} // namespace people_rules

namespace sdk_texts {
// In the interface's language, each name put in after the look-up.
QString subtitle(const SdkSpace &space);
QString openedAs(const SdkSpace &space);
QString forgetQuestion(const SdkSpace &space);
// The room can't reach the space's relay: where it tried, and why.
QString unreachable(const SdkSpace &space, const QString &why);
QString postsGoUnder(const QString &as);
} // namespace sdk_texts

} // namespace stelvane::admin
