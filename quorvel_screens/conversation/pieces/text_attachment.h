#pragma once

// A part of a phone message that is not drawn inline (a contact card, an
// invitation, a document) shown as a pill with its kind and name; pressing
// it offers to open or save a local copy.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "quorvel_screens/kit/key_ring.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel::conversation {

struct TextFileKind {
    QString extension;
    QString label;
    bool operator==(const TextFileKind &) const = default;
};

namespace text_attachment {
TextFileKind textFileKind(const QString &type);
// A name safe to write: no folders, no control or reserved characters.
QString textFileName(const Attachment &part);
} // namespace text_attachment

// Local copies of parts, in an owner-only folder of the app's own (never a
// shared temporary one). A copy is named by the part's id and its length, is
// written whole under a temporary name and renamed, and a file found in its
// place is used only when it holds exactly the part's bytes.
class TextFileCache {
public:
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(qint64 id)>;
    // folder: the cache's own folder, made owner-only on first use.
    TextFileCache(QString folder, Fetch fetch);

    // The local path of the part's file, or none on any failure.
    QCoro::Task<std::optional<QString>> file(Attachment part) const;
    const QString &folder() const { return _folder; }

private:
    QString _folder;
    Fetch _fetch;
};

struct TextPillDeps {
    std::shared_ptr<TextFileCache> cache;
    FilePlatformHost host;
    // Toasts with the danger tone when danger.
    std::function<void(const QString &text, bool danger)> toast;
};

class TextAttachmentPill : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    TextAttachmentPill(Attachment part, TextPillDeps deps, QWidget *parent = nullptr);

    QString fileName() const { return _name; }
    // The pill's two lines: the part's own name (its kind when it has none),
    // then what it is and what a press does.
    QString firstLine() const;
    QString secondLine() const;
    bool busy() const { return _busy; }
    // "Open" is offered only for kinds that do not run code.
    bool opens() const;
    // The sheet's choices, as the press shows them.
    void press();
    // Fetches the file and runs action(path, name); nothing while busy.
    void with(std::function<QCoro::Task<void>(QString path, QString name)> action);

    QSize sizeHint() const override;

Q_SIGNALS:
    // After an action ran, or failed to get the file.
    void acted();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void tell(const QString &text, bool danger);

    Attachment _part;
    TextPillDeps _deps;
    TextFileKind _kind;
    QString _name;  // safe to write
    QString _given; // the part's own name, trimmed
    bool _busy = false;
};

} // namespace quorvel::conversation
