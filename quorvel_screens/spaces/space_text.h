#pragma once

// Plain text of the space screens (names and words come from peers) in a
// token size, weight and ink, grown with the app's text size; read again on
// every theme change.

#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/message_text/emoji_words.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QLabel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace brisomar {
class Tokens;
}

namespace quorvel::hangout_screen {

class SpaceText : public QLabel {
    Q_OBJECT
public:
    SpaceText(const QString &text, QString size, QString ink = QStringLiteral("app-ink"), int weight = 400,
              QWidget *parent = nullptr);
    // One line, cut with an ellipsis when it does not fit.
    void setElided(bool on);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    // The ink in force; the token's unless a subclass says otherwise.
    virtual QColor inkNow() const;
    // Reads the font and ink again.
    void restyle();

private:
    QString _size, _ink;
    int _weight;
    bool _elided = false;
};

// A message's words in a token size and ink: laid out once per width, its
// emoji drawn from the shared pictures, set at the page's leading edge
// whatever their own direction, so a row reads from its face.
class SpaceWords : public EmojiWords {
    Q_OBJECT
public:
    SpaceWords(const QString &text, std::shared_ptr<PixelEmojiCache> pictures, QString size = QStringLiteral("md"),
               QString ink = QStringLiteral("app-ink"), QWidget *parent = nullptr);
    // The mentions in the words (spans of text()); a click on one, not a
    // drag, runs pressed with it.
    void setMentions(std::vector<Mention> mentions, std::function<void(const Mention &)> pressed);
    // An ink the theme gives otherwise than by a token (the user's own
    // bubble's); the mentions then take it too, on their accent ground.
    void setInkOf(std::function<QColor(const brisomar::Tokens &)> ink);
    // The mention under a point of the widget; none off every mention.
    std::optional<Mention> mentionAt(const QPoint &at) const;

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool wordsEvent(QEvent *e);
    void markMentions();
    void restyle();
    QString _size, _ink;
    std::function<QColor(const brisomar::Tokens &)> _inkOf;
    std::vector<Mention> _mentions;
    std::function<void(const Mention &)> _pressed;
    std::optional<QPoint> _downAt;
};

// A message's words that carry markup or links: styled as the conversation
// screen shows them, the markup characters hidden, spoilers and links
// tappable, mentions pressable; at the page's leading edge like SpaceWords.
class SpaceMarkedWords : public conversation::LinkedText {
    Q_OBJECT
public:
    SpaceMarkedWords(const QString &text, std::vector<Mention> mentions, std::function<void(const Mention &)> pressed,
                     conversation::LinkOpenDeps deps, QString ink = QStringLiteral("app-ink"), QWidget *parent = nullptr);
    // Whether words need this rather than plain SpaceWords.
    static bool wanted(const QString &text, const std::vector<Mention> &mentions);
    void setInkOf(std::function<QColor(const brisomar::Tokens &)> ink);
    // The width hint is the words' own width, wrapped at widest; 0: the usual hint.
    void setHugging(int widest);
    QSize sizeHint() const override;
    // The words chosen with the mouse, as shown (marks left out).
    QString selectedText() const;
    void selectAll();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void restyle();
    void showChosen();
    QString _ink;
    std::function<QColor(const brisomar::Tokens &)> _inkOf;
    int _hug = 0;
    // The mouse's choice in the shown words, as SpaceWords keeps one.
    int _anchor = -1;
    int _cursor = -1;
    bool _dragged = false;
};

} // namespace quorvel::hangout_screen
