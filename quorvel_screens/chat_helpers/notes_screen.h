#pragma once

// The notes-to-self chat shown as one note in the note page.

#include "quorvel_messaging/standalone/sms_records.h"
#include "stelvane_notes/src/page/note_page.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace quorvel {

class NotesDoc;
class Sms;

struct NotesScreenServices {
    QPointer<NotesDoc> doc;
    QPointer<Sms> phone; // earlier messages and links; none: neither
    stelvane::notes::page::NotePage::Services page; // the look is taken from the tokens above the screen
    // Opens the chat's messages as they were written ("Earlier notes").
    std::function<void(QWidget *context, qint64 thread, QList<Person> people)> openEarlier;
};

// Whether a conversation opens as the note: its one person is the notes
// address and the note can be offered.
bool opensAsNotes(const QStringList &addresses, const NotesDoc *doc);
// One word of the note editor's own interface, translated; other words as they are.
QString editorWords(const QString &word);

class NotesScreen : public QWidget {
    Q_OBJECT
public:
    NotesScreen(qint64 thread, QList<Person> people, NotesScreenServices services, QWidget *parent = nullptr);
    ~NotesScreen() override;

    stelvane::notes::page::NotePage *page() const { return _page; }
    bool hasEarlier() const { return _hasEarlier; }
    bool loading() const { return _loading; }

Q_SIGNALS:
    // The earlier messages were read and folded, or could not be read.
    void settled();

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<void> foldEarlier();
    void docChanged();
    void takeLook();

    qint64 _thread;
    QList<Person> _people;
    NotesScreenServices _s;
    QPointer<stelvane::notes::page::NotePage> _page;
    QPointer<QAbstractButton> _earlier;
    bool _hasEarlier = false;
    bool _loading = true;
};

} // namespace quorvel
