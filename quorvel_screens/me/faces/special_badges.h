#pragma once

// Special badges beside names: the fixed table, the client's store of who
// holds which (filled from the relay's badge answers, and only from an
// official relay's: any operator could otherwise crown anyone), and the
// mark that shows a person's shown badge.

#include "stelvane_icons/src/lucide_icon.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {
class Me;
}

namespace quorvel::faces {

struct SpecialBadge {
    QString id;
    QString title;
    QString about;
    stelvane::icons::LucideIcon icon;
    QString hue;
    // "title\nabout", or the title alone.
    QString tip() const;
};

const QList<SpecialBadge> &specialBadgeTable();
std::optional<SpecialBadge> specialBadge(const QString &id);
// In table order, without repeats; unknown ids ignored.
QList<SpecialBadge> specialBadgesOf(const QStringList &ids);

class SpecialBadges : public QObject {
    Q_OBJECT
public:
    // relayAddress: where the client's answers come from now; answers are
    // taken only while it names an official relay. When me has no badge
    // hook yet, the store installs one.
    SpecialBadges(Me *me, std::function<QString()> relayAddress, QObject *parent = nullptr);
    ~SpecialBadges() override;

    QList<SpecialBadge> of(const QString &id, bool mine, const QString &username = {}) const;
    std::optional<SpecialBadge> shownOf(const QString &id, bool mine, const QString &username = {}) const;
    // One answer of the relay (keys already lower-cased).
    void heard(const QMap<QString, QStringList> &specialById, const QMap<QString, QStringList> &specialByName,
               const QStringList &ids, const QStringList &names, const QMap<QString, QString> &showById,
               const QMap<QString, QString> &showByName);
    bool fromOfficialRelay() const;
    // The profile model the user's own badges come from.
    Me *me() const;

Q_SIGNALS:
    void changed();

private:
    bool put(const QString &key, const QStringList &list);
    bool show(const QString &key, const std::optional<QString> &value);
    QPointer<Me> _me;
    std::function<QString()> _relay;
    QHash<QString, QStringList> _badges;
    QHash<QString, QString> _showing;
    bool _hooked = false;
};

// A person's shown special badge as a mark beside their name, with its
// title (and about) as the hover tip and the title as its label.
class SpecialBadgeMarks : public QWidget {
    Q_OBJECT
public:
    SpecialBadgeMarks(SpecialBadges *badges, QString id, QString username, bool mine, double size,
                      QWidget *parent = nullptr);
    std::optional<SpecialBadge> badge() const { return _badge; }
    QString tipText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void follow();
    QPointer<SpecialBadges> _badges;
    QString _id;
    QString _username;
    bool _mine;
    double _size;
    std::optional<SpecialBadge> _badge;
    QObject *_tip = nullptr;
};

} // namespace quorvel::faces
