/*
 * Turns system notes into JSON and back, and keeps a time-ordered list of them for each circle. In
 * memory the lists are keyed by seed, but in the stored record by room id, so reading them back
 * needs the seedOf hook. A change rewrites the whole record through the keep hook. At start-up,
 * restore() first joins in what the plain settings still hold, then fills the memory, and last
 * seals the joined record and empties the setting.
 */
#include "quorvel_messaging/circles/circle_system_notes.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/net/choice_store.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fs_store.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// The position of a word is the number of its SystemNoteKind, so both lists must keep the same
// order: "bi" stands at index 5, as blendIn does. The words are what gets stored, so a changed
// word makes notes already kept unreadable.
const QStringList &noteWords() {
    static const QStringList words{"j", "r", "k", "a", "u", "bi", "bo", "ba", "bl", "ro", "ra", "rw", "rd"};
    return words;
}

} // namespace

QString systemNoteWord(SystemNoteKind kind) { return noteWords()[int(kind)]; }

std::optional<SystemNoteKind> systemNoteKindOf(const QString &word) {
    const int i = int(noteWords().indexOf(word));
    // indexOf gives -1 for an unknown word, which must not be cast to a kind.
    if (i < 0)
        return std::nullopt;
    return SystemNoteKind(i);
}

Json CircleSystemNote::toJson() const {
    Json j = Json::object();
    j["k"] = toStd(systemNoteWord(k));
    j["i"] = toStd(i);
    j["n"] = toStd(n);
    j["at"] = at;
    if (!x.isEmpty())
        j["x"] = toStd(x);
    return j;
}
std::optional<CircleSystemNote> CircleSystemNote::fromJson(const Json &v) {
    if (!v.is_object())
        return std::nullopt;
    auto i = stelvane::jsonText(v, "i");
    auto atIt = v.find("at");
    auto k = stelvane::jsonText(v, "k");
    // The id, an integer time and a known kind are required. A missing n or x only becomes an
    // empty text.
    if (!i || atIt == v.end() || !jsonInteger(*atIt) || !k || !systemNoteKindOf(*k))
        return std::nullopt;
    return CircleSystemNote{*systemNoteKindOf(*k), *i, stelvane::jsonText(v, "n").value_or(QString()), *jsonInteger(*atIt),
                            stelvane::jsonText(v, "x").value_or(QString())};
}

CircleSystemNotes::CircleSystemNotes(Setup setup, QObject *parent) : QObject(parent), _setup(std::move(setup)) {}

void CircleSystemNotes::add(const QString &seed, const std::vector<CircleSystemNote> &notes) {
    auto &list = _notes[seed];
    bool added = false;
    // Equality leaves out n and x, so a note that differs only in its name counts as a repeat and
    // the one already kept stays.
    for (const CircleSystemNote &n : notes)
        if (std::find(list.begin(), list.end(), n) == list.end()) {
            list.push_back(n);
            added = true;
        }
    if (!added)
        return;
    // The sort must come before the trimming, which drops from the front: with 200 kept and 3
    // added, the 3 earliest go, even when they are among the new ones. Being stable, it leaves
    // notes of the same time in the order they were added.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    while (int(list.size()) > mostEach)
        list.erase(list.begin());
    save();
}

std::vector<CircleSystemNote> CircleSystemNotes::of(const QString &seed) const {
    auto it = _notes.find(seed);
    return it == _notes.end() ? std::vector<CircleSystemNote>{} : it->second;
}

void CircleSystemNotes::clear() {
    _notes.clear();
    save();
}

void CircleSystemNotes::save() {
    Json j = Json::object();
    for (const auto &[seed, notes] : _notes) {
        Json l = Json::array();
        for (const CircleSystemNote &n : notes)
            l.push_back(n.toJson());
        j[toStd(Circle::roomOf(seed))] = l;
    }
    // Notes of blends name spaces by their seeds: kept sealed.
    _setup.keep(QStringLiteral("circles_system"), QString::fromUtf8(stelvane::dumpJson(j)));
}

QCoro::Task<void> CircleSystemNotes::restore(std::optional<Json> system) {
    // Looked up once before anything changes, since sealPlain() empties the setting. The plain
    // notes must be joined in before restoreFrom() reads the record.
    const bool left = plainLeft();
    const bool fromPlain = left && takePlain(system);
    restoreFrom(system);
    if (left) {
        std::optional<Json> toSeal; // picked with if: no ?: of class values in a coroutine
        if (fromPlain)
            toSeal = system;
        auto sealing = sealPlain(std::move(toSeal));
        co_await std::move(sealing);
    }
}

// Notes kept in the plain settings by earlier versions are read there once,
// sealed, and cleared from the settings.
bool CircleSystemNotes::plainLeft() const {
    const QString plain = _setup.settings()->choice(QStringLiteral("circles_system"), QString());
    // "{}" is what sealPlain() leaves behind, so it counts as nothing left.
    return !plain.isEmpty() && plain != QLatin1String("{}");
}

// The plain notes of circles the sealed ones lack join them; true when any did.
bool CircleSystemNotes::takePlain(std::optional<Json> &system) const {
    const auto plain =
        stelvane::parseJson(_setup.settings()->choice(QStringLiteral("circles_system"), QString()).toUtf8());
    if (!plain || !plain->is_object())
        return false;
    if (!system || !system->is_object())
        system = Json::object();
    bool took = false;
    // The sealed record wins for a whole circle: a key found in both keeps its sealed list, and
    // the plain list is not merged in note by note.
    for (auto it = plain->begin(); it != plain->end(); ++it)
        if (!system->contains(it.key())) {
            (*system)[it.key()] = it.value();
            took = true;
        }
    return took;
}

void CircleSystemNotes::restoreFrom(const std::optional<Json> &system) {
    if (!system || !system->is_object())
        return;
    for (auto it = system->begin(); it != system->end(); ++it) {
        // seedOf must already know the circles when this runs, as a key it cannot resolve is
        // skipped.
        const QString seed = _setup.seedOf(toQString(it.key()));
        if (seed.isEmpty())
            continue;
        std::vector<CircleSystemNote> notes;
        if (it.value().is_array())
            for (const Json &e : it.value())
                if (auto n = CircleSystemNote::fromJson(e))
                    notes.push_back(*n);
        _notes[seed] = std::move(notes);
    }
}

// Seals the notes taken from the plain settings (none: nothing new to
// seal), then clears them there.
QCoro::Task<void> CircleSystemNotes::sealPlain(std::optional<Json> system) {
    QPointer<CircleSystemNotes> self(this);
    try {
        if (system) {
            auto secrets = _setup.secrets();
            auto w = secrets->write(QStringLiteral("circles_system"), QString::fromUtf8(stelvane::dumpJson(*system)));
            co_await std::move(w);
        }
        // The setting is emptied only after the write has come back. A write that throws skips
        // this, so the plain notes are still there for the next start. The object may have gone
        // during the wait, hence the check.
        if (self)
            if (ChoiceStore *settings = _setup.settings())
                settings->set(QStringLiteral("circles_system"), QStringLiteral("{}"));
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("system notes not sealed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace quorvel
