#pragma once

#include "quorvel_screens/plugins/mono_lines.h"

// The reviewer's page of one submission: the checks worked out on this
// device, the file, what changed, its listing and developer, and the
// decision, signed here.

#include "quorvel_messaging/market/market_api.h"
#include "quorvel_messaging/market/review_rules.h"
#include "quorvel_screens/plugins/admin_sign_in.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QPlainTextEdit;

namespace quorvel {
class InstalledPlugins;
class PluginRegistry;
class PluginStore;
}

namespace quorvel::plugins_screens {

struct ReviewBuild;
class TryPackSection;

class ReviewItemScreen : public QWidget {
    Q_OBJECT
public:
    // trusted: the review keys this build trusts.
    // store: the plug-in settings the try-out reads.
    ReviewItemScreen(market::MarketApi api, QString sid, InstalledPlugins *installed, QStringList trusted,
                     PluginStore *store = nullptr, PluginRegistry *registry = nullptr, QWidget *parent = nullptr);
    ~ReviewItemScreen() override;

    market::ReviewItemState &state() { return *_state; }
    market::ReviewKeyFacts keyFacts() const;
    QString title() const;
    // The note for the developer as typed.
    QString note() const;
    void setNote(const QString &text);

    void startReview();
    void approve();
    void ask(const QString &kind); // "changes" or "reject"
    void sendHeld();
    // Asks why on the words page, then withdrawFor with the answer.
    void withdraw();
    // Checks the reason, confirms, signs the revocation and sends it.
    void withdrawFor(const QString &why);
    void blockDeveloper();
    void setListed(bool listed);
    bool acting() const { return _acting; }
    // The admin sign-in the page offers when the Marketplace asks for one.
    void setAdmin(AdminCall admin, QString reviewer);
    // The form on the sign-in page opened for a refused step, while it
    // stands; else the one in the page's own body.
    AdminSignIn *signIn() const { return _pushedSignIn ? _pushedSignIn.data() : _signIn.data(); }
    // The sign-in page opened for a refused decision or action, while it stands.
    QWidget *signInPage() const { return _signInPage; }

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    // The sections of one rebuild, top to bottom.
    void emptyBody(QVBoxLayout *col);
    void warningRows(ReviewBuild &b);
    void headSection(ReviewBuild &b);
    void abilitySections(ReviewBuild &b);
    void checksSection(ReviewBuild &b);
    void trySection(ReviewBuild &b);
    void fileSections(ReviewBuild &b);
    void changesSections(ReviewBuild &b);
    void listingSection(ReviewBuild &b);
    void developerSection(ReviewBuild &b);
    void decisionSection(ReviewBuild &b);
    QWidget *withdrawPreviousRow(const QString &title);
    void listingNowSection(ReviewBuild &b);
    QWidget *signInFor(const QString &what);
    // Opens the sign-in page for a refused decision or action ("decision" or
    // "act"); a sign-in there sends it again.
    void pushSignIn(const QString &what);
    QStringList sectionStamps(const ReviewBuild &b) const;
    // Builds the sections whose stamps changed, in place; keeps the rest.
    void placeSections(ReviewBuild &b);
    // Takes the sign-in and the try-out out of a part that goes.
    void releaseKept(QWidget *going);
    void scheduleRebuild();
    // Sections left for later frames: built after the next paint.
    void stageAfterPaint();
    void nextStage();
    static constexpr qint64 kStageNs = 500'000;
    void told(const market::ReviewItemState::Outcome &o);
    static QCoro::Task<void> afterSignIn(QPointer<ReviewItemScreen> self, QString what);
    QCoro::Task<void> sendAgain();
    QWidget *monoBox(const QStringList &lines, bool diff, double heightRem);
    MonoLook monoLook();
    // While the item loads: the code font found and its glyphs drawn once,
    // so that the frames that show the file and its changes don't.
    static constexpr int kFaces = 9;
    QFont pageFont(int face);
    void warmFonts(int next);
    static constexpr qint64 kWarmNs = 1'000'000;
    int _warmNext = -1; // the next face to warm: -1 before the first, 0 when all are
    bool _warmAfterPaint = false; // the first turn waits for the first paint
    QElapsedTimer _builtAt;       // the last rebuild
    // The note to send, cut to most; none (after a toast) when it can't be sent.
    std::optional<QString> noteFor(int most);
    void confirm(const QString &title, const QString &body, const QString &action, bool danger,
                 std::function<void()> then);
    // Runs one listing, blocking or withdrawing request; its done text is toasted.
    void act(std::function<QCoro::Task<void>()> work, QString done);

    market::ReviewItemState *_state = nullptr;
    InstalledPlugins *_installed = nullptr;
    QStringList _trusted;
    PluginStore *_store = nullptr;
    PluginRegistry *_registry = nullptr;
    // Kept across rebuilds while the pack read is the same, with what was tried.
    QPointer<TryPackSection> _trying;
    std::shared_ptr<const PluginPack> _tryingPack;
    bool _built = false;
    bool _pending = false;
    bool _staged = false;     // sections are left to build
    bool _stageTimer = false; // waiting for a paint or a frame's time
    QString _note;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    int listWidth() const;
    QWidget *_list = nullptr;
    QWidget *_listBox = nullptr; // holds _list
    // The look the list was laid out in, and each section as shown.
    QString _look;
    struct Shown {
        QPointer<QWidget> box;
        QString stamp;
    };
    QList<Shown> _sections;
    QPointer<QPlainTextEdit> _noteField;
    AdminCall _admin;
    QString _reviewer;
    QPointer<AdminSignIn> _signIn; // kept across rebuilds, with what was typed
    QString _signInFor;            // "read"
    QPointer<QWidget> _signInPage;
    QPointer<AdminSignIn> _pushedSignIn;
    bool _acting = false;
    // The request that met "not_admin", run again after the sign-in.
    std::function<QCoro::Task<void>()> _heldAct;
    QString _heldActDone;
};

} // namespace quorvel::plugins_screens
