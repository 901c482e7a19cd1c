#pragma once

// The translate plug-in's own settings: "Your language", "Languages you
// also read", the languages on the phone, and the language picker they open.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/builtin_plugins.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QVBoxLayout;

namespace brisomar {
class BrisomarSearchField;
}

namespace quorvel::plugin_cards {

// The picker: one language, or several; optionally a leading choice
// ("Device language (…)") above the table.
class LanguagePage : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    struct Leading {
        QString label;
        bool on = false;
        std::function<void()> action;
    };
    using Pick = std::function<void(const QString &code, bool chosen)>;
    LanguagePage(QString title, QSet<QString> chosen, bool many, Pick pick, std::optional<Leading> leading = {},
                 QWidget *parent = nullptr);

    void setSearch(const QString &text);
    // The codes listed now, in order, and those marked.
    QStringList listedCodes() const { return _listed; }
    QStringList markedCodes() const;
    bool leadingMarked() const { return _first; }
    void pickCode(const QString &code);
    void pickLeading();

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void build();
    void fill();
    void close();
    QString _title;
    QSet<QString> _chosen;
    bool _many;
    Pick _pick;
    std::optional<Leading> _leading;
    bool _first;
    QString _search;
    QStringList _listed;
    brisomar::BrisomarSearchField *_field = nullptr;
    QVBoxLayout *_list = nullptr;
    QWidget *_listBody = nullptr;
};

// The languages downloaded on the phone, asked once, again after a delete.
class OnThePhone : public QWidget {
    Q_OBJECT
public:
    OnThePhone(PluginPrefs prefs, DeviceTextHost *host, QWidget *parent = nullptr);
    QCoro::Task<void> reload();
    QCoro::Task<void> remove(QString tag);
    bool looking() const { return _looking; }

private:
    void rebuild();
    PluginPrefs _prefs;
    DeviceTextHost *_host;
    bool _looking = true;
    QList<DeviceLanguage> _languages;
    QVBoxLayout *_column;
    QWidget *_body = nullptr;
};

namespace translate_rows {

// The words of the "Your language" row: line and value.
struct YourLanguage {
    QString target;    // a table code
    QString device;    // the device's own, a table code
    bool chosenHere = false;
    QString line() const;
    QString value() const;
    QString leadingLabel() const;
};
YourLanguage yourLanguage(const PluginPrefs &prefs, const DeviceTextHost *host);

// The three rows (their widgets), or the one "Not on this device yet" row
// where there is no phone to translate on (host none).
QList<QWidget *> rows(PluginPrefs prefs, DeviceTextHost *host);

// Opens the pickers over the navigator above context.
LanguagePage *openYourLanguage(QWidget *context, PluginPrefs prefs, const DeviceTextHost *host);
LanguagePage *openAlsoRead(QWidget *context, PluginPrefs prefs);

} // namespace translate_rows

} // namespace quorvel::plugin_cards
