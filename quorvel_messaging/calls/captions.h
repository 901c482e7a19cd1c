#pragma once

#include <QCoro/QCoroTask>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel {

class VoiceSession;

// One caption line: a person's words ("me" for the user's own), final or
// still being spoken, when it came (local clock) and its translation.
struct CaptionLine {
    QString person;
    QString text;
    bool final = false;
    qint64 at = 0;
    std::optional<QString> translation;
    quint64 serial = 0; // which line this is, for a translation that comes late

    CaptionLine translated(const QString &text) const;
};

// Live captions of the live call. Each device transcribes only its own
// user, through the speech recogniser on the method channel
// "quorvel/captions", and sends the text as "cap" call messages; it shows
// its own and everyone's lines. Each client makes one.
class CallCaptions : public QObject {
    Q_OBJECT
public:
    static inline const QString channel = QStringLiteral("quorvel/captions");
    using Translator = std::function<QCoro::Task<std::optional<QString>>(QString text)>;

    CallCaptions();
    ~CallCaptions() override;
    // The translator of others' lines; empty until the live-captions
    // plug-in hands one over.
    Translator translator;

    // The spaces service's live call; the default has none.
    std::function<VoiceSession *()> liveCall;
    // The platform locale's language tag, for the recogniser.
    std::function<QString()> language;

    void follow();
    void followSession(VoiceSession *call);
    VoiceSession *followed() const;
    void setOn(bool on);

    bool on() const { return _on; }
    const std::vector<CaptionLine> &lines() const { return _lines; }
    const std::map<QString, CaptionLine> &partials() const { return _partials; }
    // Of the final lines of the last 30 seconds and then each speaker's line
    // still being heard, the last 4.
    std::vector<CaptionLine> shown() const;

    void _check();
    void _put(const QString &person, const QString &text, bool final, bool mine = false);

Q_SIGNALS:
    void changed();

private:
    void _heard(const QString &method, const QVariantMap &arguments);
    void _tell(const QString &method, QVariantMap arguments = {});
    QCoro::Task<void> _translate(CaptionLine line);

    QPointer<VoiceSession> _call;
    QMetaObject::Connection _callWatch;
    bool _on = false;
    std::vector<CaptionLine> _lines;
    std::map<QString, CaptionLine> _partials;
    quint64 _serial = 0;
};

} // namespace quorvel
