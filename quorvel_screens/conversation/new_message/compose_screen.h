#pragma once

// "New message": the user gathers recipients (phone contacts, typed numbers
// or addresses) and opens the conversation with all of them, or jumps to a
// contact of a ready outside network.

#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_messaging/invites/contact_search.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}

namespace stelvane {
class Timer;
}

namespace brisomar {
class RetroButton;
}

namespace quorvel {

class Sms;

namespace people_parts {
class PillButton;
}

namespace conversation {

struct ComposeServices {
    QPointer<Sms> phone;
    // The phone's contacts for a text; none: the phone link's search.
    ContactSearch::Search searchContacts;
    // The phone thread of exactly these addresses; none: the phone link's.
    ContactSearch::ThreadFor threadFor;
    // The outside networks that are ready, in the inbox's order, and a
    // search among one's people.
    std::function<QList<OutsideNetwork>()> readyNetworks;
    std::function<QCoro::Task<QList<InboxContact>>(QString network, QString text)> findPeople;
    // Opens an outside contact's chat.
    std::function<void(QWidget *context, InboxContact contact)> openOn;
    // Opens the conversation (the app shell's); none: the thread page
    // replaces this one through openPage.
    std::function<void(QWidget *context, qint64 thread, QList<Person> people, std::optional<QString> draft)> openThread;
    // An outside network's mark at a size; none: its first letter.
    std::function<QWidget *(const OutsideNetwork &network, double size)> networkMark;
};

class ComposeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 120;
    static constexpr qint64 kNetworkWaitMs = 8000;
    static constexpr int kMostPerNetwork = 6;

    ComposeScreen(ComposeServices services, std::optional<QString> body = std::nullopt, QWidget *parent = nullptr);
    ~ComposeScreen() override;

    QString usagePage() const { return QStringLiteral("new/message"); }

    // A phone number or an e-mail-style address, whole.
    static bool typedAddress(const QString &text);
    bool typedNumber() const;

    const QList<Person> &chosen() const { return _chosen; }
    const ContactMaps &phoneResults() const { return _phone; }
    const QList<InboxContact> &networkResults() const { return _networks; }
    QString toText() const;
    void setToText(const QString &text);
    bool nextEnabled() const;
    // Without a phone the console opens only one-to-one chats.
    bool onePersonOnly() const;
    // What stands in the way of Next, shown under the chips; empty: nothing.
    QString problem() const { return _problem; }
    brisomar::BrisomarInput *toField() const { return _to; }

    void add(const Person &person);
    void removeChosen(const QString &address);
    QCoro::Task<void> next();
    // Submitting the "To" field: a typed address becomes a chip, else Next.
    void submit();

protected:
    // Escape gives the screen up, as the other pages of the pane do.
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    // The bevelled chrome's body colour, sunken "To" well and results panel.
    void applyLook();
    void search(const QString &text);
    QCoro::Task<void> searchPhone(QString text);
    QCoro::Task<void> searchNetworks(QString text, quint64 generation);
    void edited();
    void rebuild();
    void rebuildRows();
    void showProblem(const QString &words);
    QWidget *row(const QString &key, const Person &person, const QString &detail, std::function<void()> tap,
                 const QString &mark = QString(), QWidget *markWidget = nullptr);

    ComposeServices _s;
    std::optional<QString> _body;
    QList<Person> _chosen;
    ContactMaps _phone;
    QList<InboxContact> _networks;
    quint64 _generation = 0;
    QPointer<stelvane::Timer> _debounce;
    QString _pendingText;
    bool _opening = false;
    QString _problem;

    brisomar::BrisomarInput *_to = nullptr;
    QWidget *_chips = nullptr;
    QLabel *_problemLine = nullptr;
    QVBoxLayout *_rows = nullptr;
    people_parts::PillButton *_next = nullptr;
    brisomar::RetroButton *_nextRetro = nullptr; // Next under the bevelled chrome
    QWidget *_content = nullptr;
    QVBoxLayout *_col = nullptr;
    QWidget *_scroll = nullptr;
    QWidget *_well = nullptr;  // the "To" field's sunken well; none off the chrome
    QWidget *_panel = nullptr; // the results' sunken panel; none off the chrome
    bool _bevelBuilt = false;
};

} // namespace conversation
} // namespace quorvel
