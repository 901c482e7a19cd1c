/*
 * Edits one plug-in setting made of words, shown with commas and stored one a line. The
 * constructor fills the input from the prefs, each change or submit goes through save(), and the
 * destructor saves a last time. A filter on the inner line edit notes whether the user is typing,
 * and event() uses that note to give the focus back when the widget is shown again.
 */
#include "quorvel_screens/plugins/cards/words_field.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/text_field.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::plugin_cards {

WordsField::WordsField(PluginPrefs prefs, QString key, const QString &label, const QString &placeholder,
                       QWidget *parent)
    : QWidget(parent), _prefs(std::move(prefs)), _key(std::move(key))
{
    setObjectName(QStringLiteral("words-") + _key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _input = new brisomar::BrisomarInput(this);
    _input->setObjectName(QStringLiteral("words-input-") + _key);
    _input->setCapitalization(Qt::ImhNoAutoUppercase);
    _input->setInitialText(stelvane::plugin_kit::wordsOfText(_prefs.get(_key).value_or(QString())).join(u", "));
    _input->setPlaceholder(brisomar::words::t(placeholder.isEmpty() ? QStringLiteral("Words, with commas between them")
                                                                    : placeholder));
    _input->setSemanticLabel(label);
    _input->setOnChanged([this](const QString &) { save(); });
    _input->setOnSubmitted([this](const QString &) { save(); });
    column->addWidget(_input);
    _input->lineEdit()->installEventFilter(this);
}

// A page that makes its rows again moves this one into the new rows, which
// takes the focus from it on the way: while the user was typing, focus,
// caret and words stay where they were.
bool WordsField::event(QEvent *e)
{
    if (e->type() == QEvent::Show && _typing && _input && !_input->lineEdit()->hasFocus()) {
        QPointer<QLineEdit> edit = _input->lineEdit();
        // The zero timer lets the move finish before the focus is asked for; the QPointer and the
        // visibility test cover an edit that is deleted or hidden by then.
        QTimer::singleShot(0, this, [edit] {
            if (edit && edit->isVisible())
                edit->setFocus(Qt::OtherFocusReason);
        });
    }
    return QWidget::event(e);
}

bool WordsField::eventFilter(QObject *watched, QEvent *e)
{
    if (!_input || watched != _input->lineEdit())
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::FocusIn) {
        _typing = true;
    } else if (e->type() == QEvent::FocusOut && _input->lineEdit()->isVisible()) {
        // Only the user ends the typing: a click, a key, another window.
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        // setFocus() called without a reason reports OtherFocusReason, so a loss of that kind
        // leaves _typing set, as does one while the edit is hidden.
        if (why != Qt::OtherFocusReason)
            _typing = false;
    }
    return QWidget::eventFilter(watched, e);
}

WordsField::~WordsField()
{
    // The child input is deleted by ~QWidget, after this body, so its text can still be read here.
    save();
}

QString WordsField::storedFormOf(const QString &typed)
{
    return stelvane::plugin_kit::wordsOfText(typed).join(u'\n');
}

void WordsField::save()
{
    if (!_input)
        return;
    // The typed text is compared in its stored form: a comma typed after "milk" still gives "milk"
    // and writes nothing. An unset key reads as empty, so an untouched empty field writes nothing
    // either.
    const QString words = storedFormOf(_input->text());
    if (words != _prefs.get(_key).value_or(QString()))
        _prefs.set(_key, words);
}

} // namespace quorvel::plugin_cards
