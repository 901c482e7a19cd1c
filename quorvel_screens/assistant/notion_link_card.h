#pragma once

// The card under a space message for each Notion page or board it links:
// reading, failed, the page's title, facts and opening text, or the board's
// columns. The whole card opens the page in Notion.

#include "quorvel_messaging/assistant/notion.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace quorvel {

class Circles;

class NotionLinkCard : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const QString &url)>;
    NotionLinkCard(std::shared_ptr<Notion> reader, NotionLink link, int maxWidth, Open open, QWidget *parent = nullptr);
    ~NotionLinkCard() override;

    // Another reader (the circle's token changed) or another link: shown again from the kept cards.
    void show(std::shared_ptr<Notion> reader, NotionLink link);
    // Asks readerNow again whenever the circles change: a new token's reader
    // reads the link again, and without one the card goes.
    void followReader(Circles *circles, std::function<std::shared_ptr<Notion>()> readerNow);
    const std::optional<NotionCard> &card() const { return _card; }
    const std::optional<NotionError> &error() const { return _error; }
    QString label() const;
    void press();

    // Notion's colour names as shown.
    static QColor colorOf(const std::optional<QString> &name);
    static QString countWords(const NotionCard &card);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    // The card's own area, under the gap above it.
    QRectF frame() const;
    void setDown(bool down);
    QCoro::Task<void> read(std::shared_ptr<Notion> reader, NotionLink link);
    void rebuild();

    std::shared_ptr<Notion> _reader;
    NotionLink _link;
    int _maxWidth;
    Open _open;
    std::optional<NotionCard> _card;
    std::optional<NotionError> _error;
    QVBoxLayout *_body = nullptr;
    bool _hover = false;
    bool _down = false;
    bool _keyFocus = false;
    int _gap = 6;
};

// The cards of a message's Notion links in a circle's space, at most three;
// none without the circle's reader. With circles, each card follows the
// circle's reader as its token changes.
QList<QWidget *> notionCardsUnder(const std::function<std::shared_ptr<Notion>(const VoiceChannel &space)> &readerFor,
                                  const VoiceChannel &space, const QString &text, int maxWidth, NotionLinkCard::Open open,
                                  Circles *circles = nullptr);

} // namespace quorvel
