#pragma once

// A small sample conversation over a chat background: a day heading and
// three bubbles, in the bubble colours of one conversation or of every chat.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/looks/chat_background.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {

class AppState;

class BackgroundPreview : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    BackgroundPreview(ChatBackground background, AppState *state, std::optional<qint64> thread = std::nullopt,
                      QString pictureFolder = {}, QWidget *parent = nullptr);
    void setBackground(ChatBackground background);
    void setPalette(std::optional<PhonePalette> palette);
    const ChatBackground &background() const { return _background; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    friend class BackgroundPreviewSamples;
    void paintSamples(QPainter &p) const;
    void paintDialup(QPainter &p) const;
    void placeLayers();
    void speak();

    ChatBackground _background;
    QPointer<AppState> _state;
    std::optional<qint64> _thread;
    ChatBackgroundLayer *_layer;
    QWidget *_samples;
};

} // namespace quorvel
