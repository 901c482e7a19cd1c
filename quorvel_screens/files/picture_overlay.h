#pragma once

// A picture shown over the whole app on a dark barrier: its title on one
// line at the top, "Download" while there is a picture to save, "More" when
// the caller gives a further action, and "Close". A press outside the
// picture or the Escape key closes it, and focus goes back where it was.

#include "stelvane_view/root_overlay.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace stelvane::view {
class AnimationController;
}
namespace brisomar {
class Tokens;
class OverlayTokensScope;
} // namespace brisomar

namespace quorvel {

class FilesPill;

namespace picture_overlay {

inline constexpr int fadeInMs = 180;
inline constexpr int fadeOutMs = 140;

// What the overlay shows; every value may be left out.
struct PictureValues {
    std::optional<QByteArray> bytes; // the picture's bytes
    std::optional<QString> path;     // a local copy of the picture
    // A local path still to come: the picture shows once it completes.
    std::function<QCoro::Task<QString>()> coming = {};
    std::optional<QByteArray> thumb;   // shown until the picture is there
    std::optional<QString> name;       // the name to save under
    std::function<void()> more = {};   // opens the file; "More" only with it
};

// The name the picture is saved under: name when given, else the title
// when it holds a dot, else "Picture." and the picture's ending.
QString saveName(const QString &title, const std::optional<QString> &name, const QString &ending);

} // namespace picture_overlay

class PictureOverlay : public stelvane::view::OverlayEntry {
    Q_OBJECT
public:
    // tokens: the look of the app it stands over.
    PictureOverlay(QString title, picture_overlay::PictureValues values, std::shared_ptr<const brisomar::Tokens> tokens,
                   QWidget *parent = nullptr);
    ~PictureOverlay() override;

    QString title() const { return _title; }
    QString saveName() const;
    // The full picture stands (not only the thumbnail).
    bool showsPicture() const { return _full; }
    bool showsThumb() const { return !_full && !_image.isNull(); }
    // Where the picture is drawn.
    QRectF pictureBox() const;
    double shown() const;
    // Fades out, then leaves; focus goes back to where it was.
    void close();
    // Saves into Downloads and says how it went.
    void download();

    void setReturnFocus(QWidget *w) { _back = w; }
    // The app's text size, which the window's overlay does not stand under.
    void setTextScale(double factor);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    // Tab keeps to the overlay's own buttons.
    bool focusNextPrevChild(bool next) override;

private:
    void setPicture(const QImage &image, bool full);
    bool readPath(const QString &path);
    void rebuildBar();
    void placeBar();
    QCoro::Task<void> await(std::function<QCoro::Task<QString>()> coming);
    std::optional<QString> sourceToSave();
    int barHeight() const;

    QString _title;
    picture_overlay::PictureValues _values;
    QImage _image;
    bool _full = false;
    QString _ending;
    std::shared_ptr<const brisomar::Tokens> _tokens;
    brisomar::OverlayTokensScope *_scope = nullptr;
    QWidget *_bar = nullptr;
    QPointer<QWidget> _back;
    std::unique_ptr<stelvane::view::AnimationController> _fade;
    std::unique_ptr<QTemporaryDir> _scratch;
    bool _closing = false;
    bool _pressedOutside = false;
};

namespace picture_overlay {
// Shows the overlay over context's window, fading in; it removes itself
// when closed.
QPointer<PictureOverlay> showPictureOverlay(QWidget *context, const QString &title, PictureValues values);
} // namespace picture_overlay

} // namespace quorvel
