#pragma once

// The interface's words: every text is written in English and looked up in
// the current language's table when it is shown. Words follows the setting
// "language" of a settings store and loads a language's table from the
// app's assets ("assets/l10n/app_<code>.arb").

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {
class AppState;
}

namespace quorvel::settings_screens {

class Words : public QObject {
    Q_OBJECT
public:
    // Gives the bytes of an asset path, or throws std::runtime_error with
    // the reason; the default reads the app's resources (":/" + path) and
    // then the program's folder.
    using AssetReader = std::function<QCoro::Task<QByteArray>(QString path)>;
    static AssetReader defaultReader();

    // deviceLanguage: the device's language code (the system locale's when
    // none is given).
    explicit Words(AssetReader reader = defaultReader(), std::optional<QString> deviceLanguage = std::nullopt,
                   QObject *parent = nullptr);
    ~Words() override;

    static const QStringList &supported();
    static bool rightToLeft(const QString &code);

    const QString &language() const { return _language; }
    QString say(const QString &english) const;
    QString englishOf(const QString &shown) const;
    Qt::LayoutDirection direction() const;
    // The language a setting value means.
    QString meant(const QString &setting) const;

    // Follows the store's "language"; completes when the first switch has.
    QCoro::Task<void> follow(AppState *store);
    // Switches to a language; completes when its table is in place. Of
    // switches that overlap, only the latest begun sets the table.
    QCoro::Task<void> use(QString code);
    int uses() const { return _useNumber; }

    // An ARB file's key → text; throws std::runtime_error on anything but a
    // JSON object.
    static QHash<QString, QString> parseArb(const QByteArray &text);

    // Makes this the design system's translator (brisomar::words::t).
    void install();
    // Every widget of every window builds its words again.
    static void redrawAll();

Q_SIGNALS:
    void changed();

private:
    void storeChanged();
    AssetReader _reader;
    QString _device;
    QString _language = QStringLiteral("en");
    QHash<QString, QString> _table;
    mutable QHash<QString, QString> _reverse;
    mutable bool _reverseStale = true;
    QPointer<AppState> _store;
    int _useNumber = 0;
    bool _installed = false;
};

namespace words {
// The translation of the whole text; else, when it holds " · ", each part
// translated and joined again; else the text itself.
QString translatedParts(const Words &words, const QString &text);
// A user's or outside name wrapped in directional isolates under a
// right-to-left interface, so it reads correctly inside a sentence.
QString ownWords(const Words &words, const QString &text);
// A message text's own direction under a right-to-left interface: its first
// strong letter's; none under a left-to-right one or without letters.
std::optional<Qt::LayoutDirection> ownDirection(const Words &words, const QString &text);
} // namespace words

} // namespace quorvel::settings_screens
