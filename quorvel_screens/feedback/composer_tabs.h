#pragma once

// A chat composer's box in the app's tabs: on a wide window the update tab,
// then the feedback tab. Wrapped again when the window turns wide or narrow.

#include "quorvel_screens/feedback/feedback_nudge.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel::updates {
class UpdateTab;
}

namespace quorvel::feedback {

class ComposerTabs : public QWidget {
    Q_OBJECT
public:
    // Whether the window above a place is wide.
    using Wide = std::function<bool(const QWidget *from)>;
    ComposerTabs(QWidget *box, FeedbackNudge *nudge, AppState *store, updates::UpdateNotice *notice,
                 FeedbackTab::Open open, Wide wide, QWidget *parent = nullptr);
    QWidget *box() const { return _box; }
    bool wide() const { return _wide; }
    FeedbackTab *feedbackTab() const { return _feedback; }
    updates::UpdateTab *updateTab() const { return _update; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void wrap(bool wide);
    void follow();
    QPointer<QWidget> _box;
    QPointer<FeedbackNudge> _nudge;
    QPointer<AppState> _store;
    QPointer<updates::UpdateNotice> _notice;
    FeedbackTab::Open _open;
    Wide _wideOf;
    bool _wide = false;
    QPointer<FeedbackTab> _feedback;
    QPointer<updates::UpdateTab> _update;
    // The window whose width decides, watched while the tabs are in it.
    QPointer<QWidget> _window;
};

} // namespace quorvel::feedback
