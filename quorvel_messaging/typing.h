#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace quorvel {

// Who is typing in which chat: a mark lasts 6 seconds unless renewed or
// cleared.
class Typing : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 markMs = 6000;

    explicit Typing(QObject *parent = nullptr) : QObject(parent) {}
    static QString roomChat(const QString &room) { return QStringLiteral("room:") + room; }

    void heard(const QString &chat, const QString &person, bool typing);
    bool typing(const QString &chat, const QString &person) const;

Q_SIGNALS:
    void changed();

private:
    QHash<QString, qint64> _until; // chat + "|" + person -> wall ms
};

} // namespace quorvel
