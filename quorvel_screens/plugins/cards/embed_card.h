#pragma once

// A link's preview under a message: a bare picture, or a card of picture,
// source mark, source name, title and description. Texts draw as plain text.

#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_messaging/plugins/embeds.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QVariantAnimation>

namespace quorvel::plugin_cards {

// Fetches a picture's bytes from an address (the relay's); none on failure.
using EmbedPictureFetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString address)>;

struct EmbedViewDeps {
    Embeds embeds;
    EmbedPictureFetch fetch;
    // Opens the link through the phone link.
    std::function<void(const QString &)> openLink;
};

class EmbedView : public kit::KeyRinged<QAbstractButton> {
    Q_OBJECT
public:
    enum class Picture { none, loading, shown, failed };
    EmbedView(Embed embed, EmbedViewDeps deps, QWidget *parent = nullptr);

    // 0.72 of the screen's width, within 220 to 320.
    static int widthFor(int screenWidth);
    // The caption under a bare picture; empty: none.
    static QString captionOf(const Embed &embed);
    bool bare() const;
    Picture picture() const { return _picture; }
    // The picture as decoded.
    QSize pictureSize() const { return _image.size(); }
    // The picture area's height at a width; 0 without a picture.
    int pictureHeight(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The card's opacity now: 80 % while pressed, faded to and from in 90 ms.
    double pressOpacity() const { return _opacity; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QCoro::Task<void> load();
    void fadeTo(double opacity);
    int cardWidth() const;
    QFont sourceFont() const;
    QFont titleFont() const;
    QFont lineFont() const;
    int textBlockHeight(int width) const;
    void paintBare(QPainter &p);
    void paintCard(QPainter &p);
    void paintTexts(QPainter &p, QRectF box);

    Embed _embed;
    EmbedViewDeps _deps;
    Picture _picture = Picture::none;
    QVariantAnimation _fade;
    double _opacity = 1;
    QImage _image;
};

// The preview of one link under a message: no room taken while its lookup
// runs, when there is none, or when it failed; then its EmbedView.
class EmbedCard : public QWidget {
    Q_OBJECT
public:
    EmbedCard(QString link, bool any, EmbedViewDeps deps, QWidget *parent = nullptr);
    // Asks again when the link or the flag differs.
    void setLink(const QString &link, bool any);
    const QString &link() const { return _link; }
    bool any() const { return _any; }
    // The preview drawn; none while there is none.
    EmbedView *view() const { return _view; }

private:
    QCoro::Task<void> ask();
    QString _link;
    bool _any = true;
    EmbedViewDeps _deps;
    EmbedView *_view = nullptr;
    int _asked = 0;
};

// Paints a source mark's 24 x 24 path into a box in one colour.
void paintEmbedMark(QPainter &p, const QString &path, const QColor &colour, const QRectF &box);

} // namespace quorvel::plugin_cards
