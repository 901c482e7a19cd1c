#pragma once

// The two notices that can stand above the conversations: write down the
// recovery words, and older history left on the other device. Each is
// dismissed for good through its setting.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/key_ring.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QString>
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class IconTap;
}

namespace quorvel {
class AppState;
}

namespace quorvel::conversation_list {

struct ListNoticeWords {
    QString key;
    stelvane::icons::LucideIcon icon;
    QString title; // semibold first line; may be empty
    QString text;
    QString link;        // none: no link
    QString linkMeaning; // the link's accessible label
    QString setting;     // the flag set to "off" by "Dismiss"
};

const ListNoticeWords &wordsNotice();
const ListNoticeWords &historyNotice();

// Which notices the main list shows, from the settings: "words_later" and
// "history_partial", both off by default.
struct ListNotices {
    bool words = false;
    bool history = false;
    int count() const { return int(words) + int(history); }
    static ListNotices of(const AppState *settings, bool mainList);
};

// A semibold text button in the first ink, the third while pressed;
// underlined or plain.
class ListTextLink : public kit::KeyRinged<QAbstractButton> {
public:
    explicit ListTextLink(bool underline = true, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _underline;
};

class ListNotice : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ListNotice();
    // onLink: the link's action (none: no link shown). "Dismiss" writes the
    // notice's setting, which rebuilds the list without it.
    void present(const ListNoticeWords &words, AppState *settings, std::function<void()> onLink);
    const ListNoticeWords &words() const { return _words; }
    QAbstractButton *dismiss() const;
    QAbstractButton *link() const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    void placeMargins();

    ListNoticeWords _words;
    QLabel *_title = nullptr;
    QLabel *_text = nullptr;
    QAbstractButton *_link = nullptr;
    brisomar::IconTap *_dismiss = nullptr;
    std::function<void()> _onLink;
};

} // namespace quorvel::conversation_list
