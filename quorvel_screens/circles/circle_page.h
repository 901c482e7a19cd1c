#pragma once

// The frame of the circle screen: the title (face, name with a chevron, a
// one-line summary) that opens the circle menu, and the banner picture
// under it, which shrinks as the list scrolls.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_screens/circles/circle_screen.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class FilesStore;

namespace circle_page {
// "{n} space(s)", then "{k} on now", then "{t} talking", joined by " · ".
QString circleSummary(const circle_screen::CircleView &view);
// The banner's height for the list's scroll offset: 5 rem at rest (or two
// spacing steps if more), one pixel less per pixel scrolled, never below
// two spacing steps.
double bannerHeightAt(double rem, double step2, double offset);
// The picture blurred by sigma with its edges mirrored.
QImage blurredPicture(const QImage &picture, double sigma);
} // namespace circle_page

// The pressable title: the circle's face, its name and a chevron, and the
// summary under them; white over a banner picture.
class CircleTitle : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleTitle(const circle_screen::CircleView &view, bool overPicture, std::function<void()> onPress,
                QWidget *parent = nullptr);
    QString spokenLabel() const;
    brisomar::BrisomarPressable *pressable() const { return _press; }
    const QString &summary() const { return _summary; }
    // A new count of spaces or people online, the title kept.
    void setSummary(const QString &summary);

protected:
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    // The chevron after the name, the words cut to the width.
    void fit();
    bool _overPicture;
    QString _name;
    QString _summary;
    brisomar::BrisomarPressable *_press;
    QLabel *_nameLabel;
    QLabel *_summaryLabel;
    QWidget *_chevron;
    QBoxLayout *_nameLine = nullptr;
};

// The banner strip: the banner file once on disk, else the manifest's
// preview, else a plain box; a press opens the circle menu.
class CircleBanner : public QWidget {
    Q_OBJECT
public:
    CircleBanner(Circle circle, QPointer<FilesStore> files, std::function<void()> onTap, QWidget *parent = nullptr);
    ~CircleBanner() override;
    bool plain() const { return _picture.isNull(); }
    std::optional<QString> path() const { return _path; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void fetch();
    void load();
    Circle _circle;
    QPointer<FilesStore> _files;
    std::function<void()> _onTap;
    std::optional<QString> _path;
    std::optional<QString> _asked;
    QImage _picture;
    QImage _blurred; // cached per picture and size
    qint64 _blurKey = 0;
    QSize _blurSize;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace quorvel
