#pragma once

// The editor of one words setting of a plug-in: its words joined by ", ",
// stored one a line. It saves on every change, on submit and once more
// when it goes away.

#include "quorvel_messaging/plugins/plugin_types.h"

#include <QWidget>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::plugin_cards {

class WordsField : public QWidget {
    Q_OBJECT
public:
    WordsField(PluginPrefs prefs, QString key, const QString &label, const QString &placeholder,
               QWidget *parent = nullptr);
    ~WordsField() override;

    // Typed words to their stored form: split at line breaks and commas,
    // trimmed, empties dropped, one a line.
    static QString storedFormOf(const QString &typed);
    // Stores the typed words when they differ from what is stored.
    void save();
    brisomar::BrisomarInput *input() const { return _input; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    PluginPrefs _prefs;
    QString _key;
    brisomar::BrisomarInput *_input = nullptr;
    // The user is typing in it; a move into rows made again keeps the focus.
    bool _typing = false;
};

} // namespace quorvel::plugin_cards
