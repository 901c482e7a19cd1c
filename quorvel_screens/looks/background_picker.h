#pragma once

// The page on which the user chooses what every chat, or one conversation,
// wears behind its messages: the same as every chat, nothing, the phone
// wallpaper's colours, a wash, a colour from a row or mixed freely, or a
// picture; and whether a conversation's background is synced with its
// people. Wallpaper, pictures and sync need the phone's own native link.

#include "brisomar/src/components/toast.h"
#include "quorvel_screens/looks/chat_background.h"
#include "quorvel_messaging/standalone/sms_records.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace quorvel {

class AccentSheets;
class AppState;
class Sms;

class BackgroundPicker : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::optional<qint64> thread; // none: every chat
        std::optional<QString> name;  // whom the title names; none for groups and every chat
        QList<Person> people;         // the conversation's; empty for every chat
    };
    // sheets: where the phone palette is read; none: the nearest in the scope.
    BackgroundPicker(AppState &state, Sms *phone, Fields fields, std::shared_ptr<AccentSheets> sheets = {},
                     QWidget *parent = nullptr);
    // Leaving the page shares what the conversation wears, when asked to.
    ~BackgroundPicker() override;

    // The twelve colours of the colour row, in order.
    static const QStringList &colorRow();

    QString key() const;
    QString title() const;
    bool canSync() const;
    bool syncOn() const;
    QString them() const;
    // Stores a choice; none: the same as every chat.
    void set(const std::optional<ChatBackground> &value);
    QCoro::Task<void> pickPicture();
    bool changed() const { return _changed; }

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *syncSection();
    QWidget *choicesSection();
    QWidget *washesSection();
    QWidget *colorSection();
    QWidget *pictureSection();
    QWidget *sharedSection();
    bool native() const;
    std::optional<PhonePalette> palette() const;
    std::optional<ChatBackground> ownValue() const;
    bool chosen(const QString &kind, const QString &value) const;
    void askKnown();

    QPointer<AppState> _state;
    QPointer<Sms> _phone;
    Fields _f;
    std::shared_ptr<AccentSheets> _sheets;
    bool _mixing = false;
    bool _picking = false;
    std::optional<bool> _known;
    bool _changed = false;
    // Taken while the page shows, for the share on leaving.
    std::optional<brisomar::BrisomarToastController> _toasts;
    std::optional<PhonePalette> _seenPalette;
    // Whether the washes were drawn for a dark look; none before any look.
    std::optional<bool> _washesDark;
    QWidget *_body = nullptr;
    QVBoxLayout *_list = nullptr;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
};

} // namespace quorvel
