#pragma once

// The one pin of a client: whose picture the user put on a call's stage.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

class VoiceSession;

// The one pin of a client: a person of one call session ("me" the user).
class CallPin : public QObject {
    Q_OBJECT
public:
    struct Who {
        QPointer<VoiceSession> call;
        QString id;
    };
    using QObject::QObject;

    const std::optional<Who> &who() const { return _who; }
    std::optional<QString> inCall(const VoiceSession *call) const;
    std::optional<Who> toggle(VoiceSession *call, const QString &id);
    void clear();
    static bool canPin(const VoiceSession &call, const QString &id);

Q_SIGNALS:
    void changed();

private:
    std::optional<Who> _who;
};

} // namespace quorvel
