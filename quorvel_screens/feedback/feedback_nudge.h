#pragma once

// The feedback tab above the composer, the nudge that decides when it is
// due, and how a picked picture is made to fit the sender's limits.

#include "quorvel_screens/feedback/feedback_report.h"
#include "quorvel_screens/kit/strip_above.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace brisomar {
class IconTap;
}

namespace quorvel {
class AppState;
}

namespace quorvel::updates {
class UpdateNotice;
}

namespace quorvel::feedback {

inline constexpr qsizetype kMostPlainShotBytes = 2457600;

// A shot that fits the limits: the file as it is when small and of a sent
// kind, else a PNG at the first cap (2400 to 800 px) that fits; none when
// nothing fits or it does not decode.
std::optional<FeedbackShot> shotOf(const QString &name, const QByteArray &bytes);

// Counts sent messages and remembers that the tab was used or dismissed.
class FeedbackNudge : public QObject {
    Q_OBJECT
public:
    explicit FeedbackNudge(QObject *parent = nullptr);
    void setStore(AppState *store) { _store = store; }
    AppState *store() const { return _store; }
    bool due() const;
    int count() const;
    void done();
    // One more message sent; notifies when the fifth arrives.
    void sent();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppState> _store;
};

// The strip behind the composer's top that invites feedback; yields to the
// update tab in a wide layout.
class FeedbackTab : public kit::StripAbove {
    Q_OBJECT
public:
    using Open = std::function<void(QWidget *from)>;
    FeedbackTab(QWidget *child, bool wide, FeedbackNudge *nudge, AppState *store, updates::UpdateNotice *notice,
                Open open, QWidget *parent = nullptr);
    QWidget *openLink() const { return _open; }
    brisomar::IconTap *closeButton() const { return _close; }

protected:
    bool event(QEvent *e) override;
    void paintGround(QPainter &p, const brisomar::Tokens &t, const Ground &ground) override;

private:
    void _changed();
    bool _wide;
    QPointer<FeedbackNudge> _nudge;
    QPointer<AppState> _store;
    QPointer<updates::UpdateNotice> _notice;
    Open _openDrawer;
    QWidget *_strip = nullptr;
    QWidget *_mark = nullptr;
    QLabel *_words = nullptr;
    QWidget *_open = nullptr;
    brisomar::IconTap *_close = nullptr;
};

} // namespace quorvel::feedback
