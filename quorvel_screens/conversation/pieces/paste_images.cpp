/*
 * Takes over the paste key in one text field so that a picture on the clipboard can become an
 * attachment. The event filter catches the key and calls paste(), which runs the field's own text
 * paste at once or starts a coroutine that asks the host for a picture. A path that comes back
 * goes through asPng and on to the picture callback; no path leads back to the text paste. The
 * busy flag spans the wait, and a paste made meanwhile is dropped.
 */
#include "quorvel_screens/conversation/pieces/paste_images.h"

#include "quorvel_screens/kit/mac_platform.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace quorvel::conversation {

namespace paste_images {

std::optional<QString> asPng(const QString &path) { return kit::MacPlatform::asPng(path); }

std::optional<QString> clipboardPicture(const QString &folder) { return kit::MacPlatform::clipboardPicture(folder); }

} // namespace paste_images

PasteImages::PasteImages(QWidget *field, PasteImagesDeps deps, QObject *parent)
    : QObject(parent), _field(field), _deps(std::move(deps)) {
    _field->installEventFilter(this);
}

PasteImages::~PasteImages() {
    if (_field)
        _field->removeEventFilter(this);
}

void PasteImages::textPaste() {
    if (auto *plain = qobject_cast<QPlainTextEdit *>(_field))
        plain->paste();
    else if (auto *rich = qobject_cast<QTextEdit *>(_field))
        rich->paste();
    else if (auto *line = qobject_cast<QLineEdit *>(_field))
        line->paste();
}

void PasteImages::paste() {
    if (_busy)
        return;
    // An unset enabled counts as yes, while an unset pasteImage leaves the text paste alone.
    const bool pictures = _deps.pasteImage && (!_deps.enabled || _deps.enabled());
    if (!pictures) {
        textPaste();
        Q_EMIT pasted(false);
        return;
    }
    _busy = true;
    // Captures nothing: self and deps are passed by value, so the coroutine keeps its own copies
    // after paste() has returned.
    auto run = [](QPointer<PasteImages> self, PasteImagesDeps deps) -> QCoro::Task<void> {
        std::optional<QString> path;
        try {
            auto asking = deps.pasteImage();
            path = co_await std::move(asking);
        } catch (const std::exception &) {
            path.reset(); // the host did not answer: the text paste runs
        }
        if (path)
            path = paste_images::asPng(*path);
        // The object may be deleted during the wait, so no member is touched before this test.
        if (!self)
            co_return;
        self->_busy = false;
        // A picture that arrives after the composer has closed is dropped, with neither a text
        // paste nor a signal.
        if (path && (!deps.open || deps.open())) {
            if (deps.picture)
                deps.picture(*path);
            Q_EMIT self->pasted(true);
            co_return;
        }
        if (!path) {
            self->textPaste();
            Q_EMIT self->pasted(false);
        }
    };
    auto t = run(QPointer<PasteImages>(this), _deps);
    Q_UNUSED(t);
}

bool PasteImages::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _field && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->matches(QKeySequence::Paste) ||
            (k->key() == Qt::Key_V && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)) {
            // Qt asks with ShortcutOverride before it sends the KeyPress. Accepting it only claims
            // the key; the paste waits for the KeyPress, or one stroke would paste twice.
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept(); // ours, not a window shortcut's
                return true;
            }
            paste();
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

} // namespace quorvel::conversation
