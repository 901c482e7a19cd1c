#pragma once

// One row of the conversation list, painted from its RowProps: cards, ruled
// lines or the bevelled retro line, as the design tokens choose. A press
// opens; a secondary click, a long press or the menu key opens the menu.

#include "quorvel_screens/conversation_list/row_props.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QTimer;

namespace quorvel {
class PixelEmojiCache;
class PixelTextLine;
}
namespace quorvel::kit {
class Avatar;
}
namespace quorvel::plates {
class NameTag;
}
namespace brisomar {
class DialupCheck;
class Tokens;
}
namespace stelvane::notes::view {
class MarkdownPreview;
class PreviewStates;
}

namespace quorvel::conversation_list {

class ConversationRowView : public QWidget {
    Q_OBJECT
public:
    explicit ConversationRowView(QWidget *parent = nullptr);
    ~ConversationRowView() override;

    void present(RowProps props, std::function<void()> onTap, std::function<void()> onMenu);
    const RowProps &props() const { return _props; }
    // A small mark on the face (a network's logo), made again with the face.
    void setFaceMark(std::function<QWidget *()> make);
    // A face of its own in place of the letters' avatar, made at the size the
    // row asks; made again when the key or the size changes. None: letters.
    void setFaceBuilder(std::function<QWidget *(double size)> make, const QString &key);
    QWidget *face() const;
    // The title on its person's plate; none while the row shows a plain title.
    plates::NameTag *plate() const;
    // Where a note's preview keeps its parsed states; none: the row shows
    // the ordinary preview even for a note.
    void setNotePreviews(std::shared_ptr<stelvane::notes::view::PreviewStates> states);
    // The note's markdown preview while the row shows one.
    stelvane::notes::view::MarkdownPreview *notePreview() const;
    // Where the retro look's pixel emoji keep their small images; none: the
    // preview's emoji stay as the font draws them.
    void setPixelEmoji(std::shared_ptr<PixelEmojiCache> cache);
    // The preview's line with its emoji drawn as pixel art, while the retro
    // look's tokens ask for them.
    PixelTextLine *pixelLine() const;
    // The retro look's check box while the list is selecting.
    brisomar::DialupCheck *retroCheck() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The style the tokens above a widget choose.
    static RowStyle styleOf(const QWidget *w);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    struct Metrics {
        double rem = 16;
        double pad = 12;
        double face = 48;
        double titleH = 20;
        double previewLine = 18;
        int lines = 2;
    };
    Metrics metrics() const;
    struct Inks;
    void paintGround(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QColor &ink) const;
    void paintCheck(QPainter &p, const brisomar::Tokens &t, const Metrics &m) const;
    void paintTitleLine(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const Inks &inks, double gap,
                        double y) const;
    void paintPreview(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const Inks &inks, double gap,
                      double y) const;
    void paintFocus(QPainter &p, const brisomar::Tokens &t, const Metrics &m) const;
    QFont rowFont(const brisomar::Tokens &t, double size) const;
    // Lines the preview takes at width (one or two; one in the retro look).
    int previewLines(int width) const;
    // The preview's height at width: its lines, or the note's preview.
    double previewHeight(int width, const Metrics &m) const;
    // The note's preview made, kept or dropped as the props ask, and placed.
    void placeNote();
    bool notesShown() const;
    // The pixel-emoji preview line made, kept or dropped as the look asks, and placed.
    void placePixelLine();
    // The note preview's width in a row of this width.
    double noteWidth(int width, const Metrics &m) const;
    void placeFace();
    // The retro check box made, kept or dropped as the look and selection ask, and placed.
    void placeCheck();
    // Whether the row's plate is one the plates know.
    bool plated() const;
    // The title's font; on a plate that stands out, smaller.
    QFont titleFontOf(const brisomar::Tokens &t, bool onPlate) const;
    // The time's or the call's width at the end of the title line.
    double titleEndWidth(const brisomar::Tokens &t) const;
    // The title's box: where it is drawn, or where its plate stands.
    QRectF titleBox(const brisomar::Tokens &t, const Metrics &m, double top, double marksW) const;
    void placePlate();
    int markCount() const;

    RowProps _props;
    std::function<void()> _onTap;
    std::function<void()> _onMenu;
    std::function<QWidget *()> _makeMark;
    QPointer<kit::Avatar> _face;
    std::function<QWidget *(double)> _makeFace;
    QString _faceKey;
    QPointer<QWidget> _builtFace;
    QPointer<plates::NameTag> _plate;
    std::shared_ptr<stelvane::notes::view::PreviewStates> _previews;
    QPointer<stelvane::notes::view::MarkdownPreview> _note;
    std::shared_ptr<PixelEmojiCache> _pixelEmoji;
    QPointer<PixelTextLine> _pixelLine;
    QPointer<brisomar::DialupCheck> _check;
    QString _pixelKey; // what the line was made from
    double _noteRatio = 0;
    double _noteScale = 1;
    std::shared_ptr<const brisomar::Tokens> _noteTokens; // what the preview's look was made from
    QString _plateKey;
    bool _plateFits = true;   // room for the plate and a few letters
    double _plateReach = 0;   // how far the plate reaches left of the name
    double _builtSize = 0;
    QTimer *_longPress;
    bool _pressed = false;
    bool _hovered = false;
    bool _menuFired = false;
    // The keyboard's ring: focus not given by a press of the pointer nor by
    // the window's first activation.
    bool _focusShown = false;
};

} // namespace quorvel::conversation_list
