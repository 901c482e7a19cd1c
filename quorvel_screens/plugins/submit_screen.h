#pragma once

// "Submit a plugin": the developer's form for sending a pack to review. The
// state and rules are the form's (market/submit_form.h); this page draws
// them, takes in files, pastes and pictures, and sends.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/market/submit_form.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel {
class InstalledPlugins;
class Me;
class PluginRegistry;
class PluginStore;
}

namespace quorvel::plugins_screens {

struct SubmitScreenInputs {
    QPointer<market::MarketState> market;
    PluginStore *store = nullptr;
    // The app's plug-ins, for which built-in would take a tried text first.
    PluginRegistry *registry = nullptr;
    std::function<std::optional<QString>()> username;
    // Told of changes to the user's profile and the installed plug-ins; the
    // page is drawn again on each. Either may be none.
    QPointer<Me> me;
    QPointer<InstalledPlugins> installed;
    // The relay address in use; the submit words name it when it is not ours.
    std::function<QString()> hubUrl;
    // The client given; none: the marketplace state's.
    std::function<market::MarketApi()> api;
    std::optional<market::SubmittingPack> pack;
    std::optional<QString> startVersion;
    std::optional<market::SubmissionView> submission;
    // This device is a computer, not the phone.
    bool desktop = true;
    FilePlatformHost files;
    // After a send: shows My submissions marking that submission.
    std::function<void(QWidget *from, const QString &sid)> sentTo;
    // Opens the user's own settings, sought to the words when given.
    std::function<void(QWidget *from, std::optional<QString> seek)> openMe;
    // Opens a documentation topic.
    std::function<void(QString topic)> openDocs;
};

class SubmitPluginScreen : public QWidget {
    Q_OBJECT
public:
    explicit SubmitPluginScreen(SubmitScreenInputs inputs, QWidget *parent = nullptr);
    ~SubmitPluginScreen() override;

    market::SubmitForm &form() { return *_form; }

    QCoro::Task<void> loadBytes(QByteArray bytes);
    void fromFile();
    void pasted();
    void chooseHue();
    void chooseShelf();
    void label(const QString &key);
    // A picture's bytes made a screenshot or the icon.
    QCoro::Task<void> shotFrom(std::optional<QByteArray> bytes);
    QCoro::Task<void> iconFrom(std::optional<QByteArray> bytes);
    QCoro::Task<void> samples();
    void send();
    // The sample rows the pack sorts, drawn off screen at ratio 2; none when
    // no sample goes to one of its sections.
    std::optional<QByteArray> samplesPicture();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    struct Build;
    void rebuild();
    void scheduleRebuild();
    bool blockRows(Build &b);
    void makeFields(Build &b);
    void pluginSection(Build &b);
    void trySection(Build &b);
    void listedSection(Build &b);
    QWidget *tagBox(Build &b);
    void versionSection(Build &b);
    void shotsSection(Build &b);
    void listingSection(Build &b);
    void reviewerSection(Build &b);
    void sendSection(Build &b);
    void restoreFocus(const QString &focusedKey, const QString &focusedParentKey, int focusedCursor);

    SubmitScreenInputs _in;
    market::SubmitForm *_form = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_list = nullptr;
    QWidget *_try = nullptr; // kept across rebuilds for the same pack and version
    QString _tryKey;
    bool _built = false;
    bool _pending = false;
};

} // namespace quorvel::plugins_screens
