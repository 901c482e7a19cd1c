#pragma once

// The one-line page that asks for a name: renaming a file or a folder,
// naming a new folder. It gives the trimmed words, never an empty text, and
// closes itself once they are given.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel {

namespace file_words {
// The part picked when the page opens: before the last ".", so report.pdf
// picks report and archive.tar.gz picks archive.tar; all of a name whose only
// "." leads it (.env) or that has none. Start and length.
std::pair<int, int> picked(const QString &text);
} // namespace file_words

class FileWordsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "files/words";
    FileWordsPage(QString title, QString initial, std::optional<QString> hint, std::function<void(QString)> done,
                  QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    // Enter in the field and the "Save" row.
    void save();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void leave();
    std::function<void(QString)> _done;
    brisomar::BrisomarInput *_field;
    bool _focused = false;
    bool _given = false;
};

// Pushes the page on the navigator above context; done hears the words.
void askFileWords(QWidget *context, std::function<void(QString)> done, QString title,
                  std::optional<QString> hint = std::nullopt, QString initial = {});

} // namespace quorvel
