#pragma once

// A circle's system notes (joins, bans, admins, blends, relays): the record
// each note is, and the notes kept per circle, sealed among the secrets.

#include "stelvane_base/json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::crypto {
class FsStore;
}

namespace quorvel {

class ChoiceStore;

enum class SystemNoteKind {
    joined, removed, kicked, admin, unadmin, blendIn, blendOut, blendAdded, blendLeft,
    relayOffered, relayAccepted, relayWithdrawn, relayDeclined
};
QString systemNoteWord(SystemNoteKind kind);
std::optional<SystemNoteKind> systemNoteKindOf(const QString &word);

struct CircleSystemNote {
    SystemNoteKind k = SystemNoteKind::joined;
    QString i;
    QString n;
    qint64 at = 0;
    QString x;

    stelvane::Json toJson() const;
    static std::optional<CircleSystemNote> fromJson(const stelvane::Json &value);
    bool operator==(const CircleSystemNote &o) const { return k == o.k && i == o.i && at == o.at; }
    // The sentence a space's timeline shows for it.
    QString line() const;
};

class CircleSystemNotes : public QObject {
    Q_OBJECT
public:
    static constexpr int mostEach = 200;

    struct Setup {
        // The seed of a circle by its stored key (its room id); empty when unknown.
        std::function<QString(const QString &key)> seedOf;
        // Seals a secret, queued; none while the circles have not started.
        std::function<void(const QString &name, const QString &text)> keep;
        // The settings and the secrets, for the notes earlier versions kept plain.
        std::function<ChoiceStore *()> settings;
        std::function<std::shared_ptr<stelvane::crypto::FsStore>()> secrets;
    };
    explicit CircleSystemNotes(Setup setup, QObject *parent = nullptr);

    // Adds notes to a circle's (equal notes once), in time order, the
    // oldest dropped past the most kept.
    void add(const QString &seed, const std::vector<CircleSystemNote> &notes);
    std::vector<CircleSystemNote> of(const QString &seed) const;
    // Forgets every note, also those of circles not held now, and says so to the store.
    void clear();

    // The start-up read: the sealed notes, with the plain ones of earlier
    // versions joined, sealed and cleared from the settings.
    QCoro::Task<void> restore(std::optional<stelvane::Json> system);

private:
    bool plainLeft() const;
    bool takePlain(std::optional<stelvane::Json> &system) const;
    void restoreFrom(const std::optional<stelvane::Json> &system);
    QCoro::Task<void> sealPlain(std::optional<stelvane::Json> system);
    void save();

    Setup _setup;
    std::map<QString, std::vector<CircleSystemNote>> _notes;
};

} // namespace quorvel
