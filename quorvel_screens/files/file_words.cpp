/*
 * Shows a page with one text field and hands its trimmed text to a callback at most once. Enter in
 * the field and the save row both lead to save(), while Escape, caught by the page itself or by an
 * event filter on the field, leaves without calling back. The first show event gives the field
 * focus and selects the part of the name that picked() chooses.
 */
#include "quorvel_screens/files/file_words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/words_page.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace file_words {

std::pair<int, int> picked(const QString &text) {
    const int dot = int(text.lastIndexOf(QLatin1Char('.')));
    // Covers both no dot (-1) and a leading dot (0): ".env" gives {0, 4}, the whole name, while
    // "report.pdf" has its last dot at 6 and gives {0, 6}.
    if (dot <= 0)
        return {0, int(text.size())};
    return {0, dot};
}

} // namespace file_words

FileWordsPage::FileWordsPage(QString title, QString initial, std::optional<QString> hint,
                             std::function<void(QString)> done, QWidget *parent)
    : QWidget(parent), _done(std::move(done)) {
    setObjectName(QStringLiteral("file-words"));
    setProperty("usagePage", QString::fromLatin1(usage));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 32);
    list->setSpacing(16);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("file-words-field"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setCapitalization(Qt::ImhNone);
    _field->setInitialText(initial);
    _field->setSemanticLabel(stelvane::words::t(title));
    _field->setOnSubmitted([this](const QString &) { save(); });
    // Escape leaves the page unchanged, also from inside the field.
    if (QLineEdit *edit = _field->lineEdit())
        edit->installEventFilter(this);
    list->addWidget(new kit::PaneSection(hint.value_or(QString()), {_field}));
    kit::finishWordsPage(this, body, list, title, QStringLiteral("file-words-save"), [this] { save(); });
}

bool FileWordsPage::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        leave();
        // The key ends here, so neither the line edit nor keyPressEvent sees the same press and
        // leave() runs once for it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void FileWordsPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(e);
}

void FileWordsPage::leave() {
    // Pops only while this page's own route is the current one, so a late call can't close a page
    // that was pushed on top of it.
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->maybePop();
}

bool FileWordsPage::event(QEvent *e) {
    if (e->type() == QEvent::Show && !_focused) {
        // Set before the timer is started, so a later show keeps the cursor and whatever was
        // typed.
        _focused = true;
        // After the navigator has placed the page: the name without its
        // ending is picked, ready to be typed over.
        QTimer::singleShot(0, this, [this] {
            QLineEdit *edit = _field->lineEdit();
            if (!edit)
                return;
            edit->setFocus(Qt::OtherFocusReason);
            const auto [start, length] = file_words::picked(edit->text());
            edit->setSelection(start, length);
        });
    }
    return QWidget::event(e);
}

void FileWordsPage::save() {
    const QString words = _field->text().trimmed();
    if (words.isEmpty() || _given)
        return;
    // Set before the callback runs, so a second submit, even one made from inside it, returns
    // above.
    _given = true;
    // The callback may destroy this page; the guarded pointer then turns null and leave() is
    // skipped.
    QPointer<FileWordsPage> self(this);
    if (_done)
        _done(words);
    if (self)
        leave();
}

void askFileWords(QWidget *context, std::function<void(QString)> done, QString title, std::optional<QString> hint,
                  QString initial) {
    kit::common::push(context, new FileWordsPage(std::move(title), std::move(initial), std::move(hint), std::move(done)));
}

} // namespace quorvel
