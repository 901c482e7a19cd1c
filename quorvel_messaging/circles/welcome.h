/*
 * Declares stateless functions over a manifest and its spaces. Those returning an optional give
 * nullopt when no usable value is found, so callers need not check ids again.
 */
#pragma once

// Welcome words, the greeting and system-notes spaces, read-only spaces and
// their relay room, and the system notes one manifest version implies.

#include "quorvel_messaging/circles/read_only_room.h"
#include "stelvane_base/json.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel {

class CircleManifest;
class CircleSpace;
// Only declared here; a caller of systemNotesBetween needs circles.h to use the notes it returns.
struct CircleSystemNote;

// The manifest's welcome settings.
namespace CircleWelcome {
// Counted in UTF-16 units, so an emoji outside the basic plane uses two.
inline constexpr int mostWelcomeChars = 1000;
QString welcomeText(const CircleManifest &manifest);
std::optional<QString> welcomeSpace(const CircleManifest &manifest);
std::optional<QString> greetSpace(const CircleManifest &manifest);
std::optional<QString> generalSpace(const CircleManifest &manifest);
std::optional<QString> systemSpace(const CircleManifest &manifest);

// Each of these three returns the whole new extra object, not just the changed key.
stelvane::Json withWelcome(const CircleManifest &manifest, const std::optional<QString> &space, const QString &text);
stelvane::Json withGreetSpace(const CircleManifest &manifest, const std::optional<QString> &space);
stelvane::Json withSystemSpace(const CircleManifest &manifest, const std::optional<QString> &space);
} // namespace CircleWelcome


QString welcomeFor(const QString &words, const QString &name);
bool readOnlyOf(const CircleSpace &space);
std::optional<ReadOnlyRoom> readOnlyRoomOf(const CircleManifest &manifest, const CircleSpace &space);
// nameOf must hold a function: it is called for each ban, kick and admin note, while blend notes
// use the space's own name.
std::vector<CircleSystemNote> systemNotesBetween(const CircleManifest &before, const CircleManifest &after, qint64 at,
                                                 const std::function<QString(const QString &id)> &nameOf);

} // namespace quorvel
