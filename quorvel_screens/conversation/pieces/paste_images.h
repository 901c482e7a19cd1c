#pragma once

// Ctrl+V in a composer pastes a picture from the clipboard as an attachment
// when the host hands one over, and falls back to the field's own text
// paste otherwise.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel::conversation {

struct PasteImagesDeps {
    // The host's "pasteImage": the path of a picture file taken from the
    // clipboard; none when it gives none or the request fails.
    std::function<QCoro::Task<std::optional<QString>>()> pasteImage;
    // Receives the pasted picture's path (the composer attaches it).
    std::function<void(const QString &path)> picture;
    // Whether pictures may be pasted now (fewer than 5 waiting, say).
    std::function<bool()> enabled = {};
    // Whether the composer is still open when the answer comes.
    std::function<bool()> open = {};
};

namespace paste_images {
// A ".bmp" answer is written again as a ".png" of the same name; that path.
std::optional<QString> asPng(const QString &path);
// The desktop host's side: the clipboard's picture saved owner-only as a
// PNG in folder; none when the clipboard holds no picture.
std::optional<QString> clipboardPicture(const QString &folder);
} // namespace paste_images

// Watches one composer field (a QPlainTextEdit, QTextEdit or QLineEdit).
class PasteImages : public QObject {
    Q_OBJECT
public:
    PasteImages(QWidget *field, PasteImagesDeps deps, QObject *parent = nullptr);
    ~PasteImages() override;

    // The paste-picture request, as Ctrl+V makes it.
    void paste();
    bool busy() const { return _busy; }

Q_SIGNALS:
    void pasted(bool picture);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void textPaste();

    QPointer<QWidget> _field;
    PasteImagesDeps _deps;
    bool _busy = false;
};

} // namespace quorvel::conversation
