/*
 * Collects one line of text on a page and hands it to a save coroutine, closing the page only when
 * that yields true. Enter and the Save row meet in done(), which trims the answer and starts
 * saveThenClose(); from there the coroutine decides whether the page stays or its route is popped.
 * askCircleWords() wraps a plain callback as a save that always succeeds, so both ask functions
 * share one path.
 */
#include "quorvel_screens/circles/circle_words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/words_page.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::new_circle {

namespace {

// Takes its arguments by value, so the save function and the answer live on in the coroutine even
// if the page is closed meanwhile. saving points into the page and may be touched only after page
// has been found alive.
QCoro::Task<void> saveThenClose(QPointer<CircleWordsPage> page, WordsSave save, QString answer, bool *saving) {
    bool ok = false;
    try {
        auto t = save(std::move(answer));
        ok = co_await std::move(t);
    } catch (const std::exception &e) {
        // A throw leaves ok false, so it counts as a refusal.
        stelvane::devLog(u"circles", QStringLiteral("words not saved: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!page)
        co_return;
    *saving = false;
    if (!ok)
        co_return; // the page and the text stay
    // Another page may have been pushed during the wait; popping then would close that one
    // instead.
    if (auto *nav = stelvane::view::Navigator::of(page); nav && stelvane::view::Route::of(page) == nav->current())
        nav->maybePop();
}

} // namespace

CircleWordsPage::CircleWordsPage(QString title, QString initial, std::optional<QString> hint, WordsSave save,
                                 QWidget *parent)
    : QWidget(parent), _hint(std::move(hint)), _save(std::move(save)) {
    setObjectName(QStringLiteral("circle-words"));
    setProperty("usagePage", QString::fromLatin1(usage));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 32);
    list->setSpacing(16);
    _field = new brisomar::BrisomarInput;
    _field->setObjectName(QStringLiteral("words-field"));
    _field->setFieldSize(brisomar::BrisomarFieldSize::md);
    _field->setCapitalization(Qt::ImhNone);
    _field->setInitialText(initial);
    _field->setSemanticLabel(title);
    _field->setOnSubmitted([this](const QString &) { done(); });
    list->addWidget(new kit::PaneSection(QString(), {_field}, _hint.value_or(QString())));
    kit::finishWordsPage(this, body, list, title, QStringLiteral("words-save"), [this] { done(); });
}

bool CircleWordsPage::event(QEvent *e) {
    // The field takes the keys once the page stands.
    if (e->type() == QEvent::Show && !_focused) {
        // Once only, so a later show leaves the focus where the user put it.
        _focused = true;
        // After the navigator has placed the page.
        QTimer::singleShot(0, this, [this] {
            if (QLineEdit *edit = _field->lineEdit())
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}

void CircleWordsPage::done() {
    // A second Enter during a running save is dropped.
    if (_saving)
        return;
    const QString answer = _field->text().trimmed();
    // Three spaces trim to an empty answer, which stops here without a hint but goes on to save
    // with one.
    if (answer.isEmpty() && !_hint)
        return;
    _saving = true;
    saveThenClose(this, _save, answer, &_saving);
}

void askCircleWords(QWidget *context, std::function<void(QString)> onDone, QString title, std::optional<QString> hint,
                    QString initial) {
    WordsSave save = [onDone](QString answer) -> QCoro::Task<bool> {
        if (onDone)
            onDone(std::move(answer));
        co_return true;
    };
    askCircleWordsSaved(context, std::move(save), std::move(title), std::move(hint), std::move(initial));
}

void askCircleWordsSaved(QWidget *context, WordsSave save, QString title, std::optional<QString> hint,
                         QString initial) {
    kit::common::push(context, new CircleWordsPage(std::move(title), std::move(initial), std::move(hint), std::move(save)));
}

} // namespace quorvel::new_circle
