#pragma once

// A page that asks for one short text: a name for a space, a grouping, a
// role or a circle, an invite word. Without a hint an empty answer is never
// given; with one, empty means "none".

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::new_circle {

// Saves the answer; false keeps the page and the text.
using WordsSave = std::function<QCoro::Task<bool>(QString answer)>;

class CircleWordsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "new/circle/words";
    CircleWordsPage(QString title, QString initial, std::optional<QString> hint, WordsSave save,
                    QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    bool saving() const { return _saving; }
    // Enter in the field and the "Save" row.
    void done();

protected:
    bool event(QEvent *e) override;

private:
    std::optional<QString> _hint;
    WordsSave _save;
    brisomar::BrisomarInput *_field;
    bool _saving = false;
    bool _focused = false;
};

// Pushes the page on the navigator of context; onDone hears the trimmed
// answer, then the page closes.
void askCircleWords(QWidget *context, std::function<void(QString)> onDone, QString title,
                    std::optional<QString> hint = std::nullopt, QString initial = {});
// The same, waiting for save before it closes: a refusal keeps the page and
// the typed text.
void askCircleWordsSaved(QWidget *context, WordsSave save, QString title, std::optional<QString> hint = std::nullopt,
                         QString initial = {});

} // namespace quorvel::new_circle
