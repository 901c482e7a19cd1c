/*
 * Loads a language's table from ARB files and answers lookups from English text to the shown text,
 * both for the design system and for Qt's own tr. follow() ties it to a settings store; a changed
 * setting passes through meant() to use(), which reads the files, swaps the table and has the
 * widgets redraw. install() hooks the same table into the global translator functions and must be
 * undone by the destructor, because those functions outlive the object. Text without a translation
 * stays English throughout.
 */
#include "quorvel_screens/settings/words.h"

#include "quorvel_messaging/app_state.h"

#include "brisomar/src/components/page_frame.h"
#include "stelvane_base/dev_log.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quorvel::settings_screens {

namespace {

QString arbPath(const QString &code) { return QStringLiteral("assets/l10n/app_") + code + QStringLiteral(".arb"); }

QCoro::Task<QByteArray> readAsset(QString path) {
    // The built-in resource is tried first, so a file of the same name in the program's folder is
    // read just when the resource can't be opened.
    for (const QString &at : {QStringLiteral(":/") + path, QCoreApplication::applicationDirPath() + u'/' + path}) {
        QFile f(at);
        if (f.open(QIODevice::ReadOnly))
            co_return f.readAll();
    }
    throw std::runtime_error(("no asset " + path).toStdString());
}

} // namespace

Words::AssetReader Words::defaultReader() { return &readAsset; }

// The system locale's name is cut at its first underscore and lowered, so "pt_BR" becomes "pt",
// the form supported() lists.
Words::Words(AssetReader reader, std::optional<QString> deviceLanguage, QObject *parent)
    : QObject(parent), _reader(std::move(reader)),
      _device(deviceLanguage.value_or(QLocale::system().name().section(u'_', 0, 0)).toLower()) {}

Words::~Words() {
    // An object that was never installed must not clear the global functions, since another one
    // may have set them.
    if (_installed) {
        brisomar::words::setTranslator({});
        brisomar::words::setRightToLeft({});
    }
    // Qt's translator leaves the application before the table goes.
    qDeleteAll(findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
}

const QStringList &Words::supported() {
    static const QStringList codes{"en", "ar", "bn", "de", "el", "es", "fa", "fr", "he", "hi", "id", "it", "ja", "ko",
                                   "mr", "nl", "pl", "pt", "ru", "sw", "ta", "te", "th", "tr", "uk", "ur", "vi", "zh"};
    return codes;
}

bool Words::rightToLeft(const QString &code) {
    return code == u"ar" || code == u"fa" || code == u"he" || code == u"ur";
}

QString Words::say(const QString &english) const {
    const auto it = _table.constFind(english);
    return it == _table.constEnd() ? english : *it;
}

QString Words::englishOf(const QString &shown) const {
    // With no table, as in English, what is shown is already the English.
    if (_table.isEmpty())
        return shown;
    if (_reverseStale) {
        _reverse.clear();
        // Two English texts that share one translation fall into one entry here, and which of them
        // stays depends on the hash's order.
        for (auto it = _table.constBegin(); it != _table.constEnd(); ++it)
            _reverse.insert(it.value(), it.key());
        _reverseStale = false;
    }
    return _reverse.value(shown, shown);
}

Qt::LayoutDirection Words::direction() const {
    return rightToLeft(_language) ? Qt::RightToLeft : Qt::LeftToRight;
}

QString Words::meant(const QString &setting) const {
    // An explicit supported code wins; "auto" or an unknown code falls to the device's language,
    // and then to English. "auto" on a "de" device gives "de", and on a device with an unlisted
    // language gives "en".
    if (setting != u"auto" && supported().contains(setting))
        return setting;
    if (supported().contains(_device))
        return _device;
    return QStringLiteral("en");
}

namespace {
// The messages of an ARB file in file order.
QList<std::pair<QString, QString>> arbEntries(const QByteArray &text) {
    // The last argument turns nlohmann's exceptions off, so bad input comes back as a discarded
    // value and is reported in the one error type callers expect.
    const auto doc = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (doc.is_discarded())
        throw std::runtime_error("not JSON");
    if (!doc.is_object())
        throw std::runtime_error("not a JSON object");
    QList<std::pair<QString, QString>> out;
    // Keys that begin with "@" hold ARB metadata, not messages; values that aren't strings are
    // passed over as well.
    for (const auto &[key, value] : doc.items())
        if (!key.starts_with('@') && value.is_string())
            out.append({QString::fromStdString(key), QString::fromStdString(value.get<std::string>())});
    return out;
}
} // namespace

QHash<QString, QString> Words::parseArb(const QByteArray &text) {
    QHash<QString, QString> out;
    for (const auto &[key, value] : arbEntries(text))
        out.insert(key, value);
    return out;
}

QCoro::Task<void> Words::follow(AppState *store) {
    // Signals of the previous store are cut first, otherwise a change there would still call
    // storeChanged().
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (!store)
        co_return;
    connect(store, &AppState::changed, this, &Words::storeChanged);
    const QString code = meant(store->choice(QStringLiteral("language"), QStringLiteral("auto")));
    auto t = use(code);
    co_await std::move(t);
}

void Words::storeChanged() {
    if (!_store)
        return;
    const QString code = meant(_store->choice(QStringLiteral("language"), QStringLiteral("auto")));
    if (code != _language)
        use(code);
}

QCoro::Task<void> Words::use(QString code) {
    // Loads overlap; only the switch begun last may set the table, so an
    // older slow load never beats a newer setting.
    const int number = ++_useNumber;
    QPointer<Words> self = this;
    QHash<QString, QString> table;
    QString language = code;
    if (code != u"en") {
        try {
            // The reader is copied into the coroutine because it is called again after a wait,
            // when this object may already be gone.
            AssetReader reader = _reader;
            auto readEnglish = reader(arbPath(QStringLiteral("en")));
            const QByteArray englishText = co_await std::move(readEnglish);
            auto readOwn = reader(arbPath(code));
            const QByteArray ownText = co_await std::move(readOwn);
            // The two files are joined by key: "send" with "Send" in English and "Senden" in
            // German yields the table entry "Send" to "Senden". Keys missing from the English file
            // have no text to look up by and are dropped.
            const QHash<QString, QString> english = parseArb(englishText);
            // In file order, so that of two keys with one English text the
            // later wins.
            for (const auto &[key, said] : arbEntries(ownText)) {
                const auto en = english.constFind(key);
                if (en == english.constEnd() || said.trimmed().isEmpty())
                    continue;
                table.insert(*en, said);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"words", code + QStringLiteral(" not loaded: ") + QString::fromUtf8(e.what()));
            // A failed load leaves nothing half done: the table is emptied and the language
            // reported is English, so direction() agrees with what is shown.
            table.clear();
            language = QStringLiteral("en");
        }
    }
    if (!self || number != self->_useNumber)
        co_return;
    self->_language = language;
    self->_table = std::move(table);
    self->_reverseStale = true;
    Q_EMIT self->changed();
    redrawAll();
}

namespace {

// A class's own tr (QObject::tr, QCoreApplication::translate) reads the same
// table as brisomar::words::t, so a screen that calls it says the app's words
// too; none of the app's words: Qt keeps the English. Only the table's own
// thread reads it (Qt translates its network errors on its own threads).
class QtWords : public QTranslator {
public:
    explicit QtWords(Words *words) : QTranslator(words), _words(words) {}
    // No translation file is loaded into this translator, so the base class would call itself
    // empty.
    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *source, const char *, int) const override {
        if (QThread::currentThread() != thread() || !_words || !source)
            return {};
        const QString english = QString::fromUtf8(source);
        const QString said = _words->say(english);
        // A null string tells Qt that there is no translation, and Qt then uses the source text.
        return said == english ? QString() : said;
    }

private:
    QPointer<Words> _words;
};

} // namespace

void Words::install() {
    QPointer<Words> self = this;
    brisomar::words::setTranslator([self](const QString &text) { return self ? self->say(text) : text; });
    brisomar::words::setRightToLeft([self] { return self && Words::rightToLeft(self->language()); });
    // Calling install() again replaces the two functions, but the Qt translator is added once.
    if (!_installed)
        QCoreApplication::installTranslator(new QtWords(this));
    _installed = true;
}

void Words::redrawAll() {
    // Without a QApplication, as in a console program or a test with a plain core application,
    // there are no widgets to tell.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *w : QApplication::allWidgets()) {
        QEvent e(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &e);
    }
}

namespace words {

QString translatedParts(const Words &words, const QString &text) {
    const QString whole = words.say(text);
    if (whole != text || !text.contains(QStringLiteral(" · ")))
        return whole;
    QStringList parts = text.split(QStringLiteral(" · "));
    for (QString &p : parts)
        p = words.say(p);
    return parts.join(QStringLiteral(" · "));
}

QString ownWords(const Words &words, const QString &text) {
    if (text.isEmpty() || !Words::rightToLeft(words.language()))
        return text;
    // U+2068 opens an isolate whose direction comes from its own first strong letter, and U+2069
    // closes it, so a Latin name doesn't reorder the sentence around it.
    return QChar(0x2068) + text + QChar(0x2069);
}

std::optional<Qt::LayoutDirection> ownDirection(const Words &words, const QString &text) {
    if (!Words::rightToLeft(words.language()))
        return std::nullopt;
    // Read by whole code points, so that a letter outside the basic plane isn't seen as two
    // surrogates. Spaces, punctuation and European digits decide nothing: "12 (ok)" is
    // left-to-right because of its "o".
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return Qt::RightToLeft;
        if (QChar::isLetter(c))
            return Qt::LeftToRight;
    }
    return std::nullopt;
}

} // namespace words

} // namespace quorvel::settings_screens
