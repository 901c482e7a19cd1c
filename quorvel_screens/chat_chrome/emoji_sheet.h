#pragma once

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/message_text/emoji_data.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace brisomar {
class AppIcon;
}
class QScrollArea;
class QVariantAnimation;

namespace stelvane::view {
class Route;
}

namespace quorvel {
class AppState;
}

namespace quorvel::chat_chrome {

struct EmojiCategory {
    int group;
    QString icon;
    QString title;
};
// The nine categories in tab order; group 2 is never shown.
const QList<EmojiCategory> &emojiCategories();
// The six hands of the tone choice, 0 (none) to 5.
const QStringList &toneHands();

// An entry as shown under a tone: its variant when it has exactly five.
QString withTone(const EmojiEntry &entry, int tone);

struct EmojiCell {
    QString emoji;
    QString label;
};
struct EmojiSection {
    int group = 0; // −1 for "Recent"; the search results have no heading
    QString title; // empty for the search results
    QList<EmojiCell> cells;
};
// What the sheet shows for a search text, a stored tone and the recent list.
struct EmojiSheetContent {
    bool loading = false;
    QList<EmojiSection> sections;
    QString empty;   // the line shown when a search found nothing
    QList<int> tabs; // groups of the tab strip, −1 for "Recent"
};
EmojiSheetContent emojiSheetContent(const EmojiData *table, const QString &search, int tone,
                                    const QStringList &recent);

// The emoji in place of the selection, or at the end when it is invalid;
// the caret after it.
TextValue insertEmoji(const TextValue &value, const QString &emoji);
// How far a grid of the sheet has shrunk its pressed cell: 1 at rest, 0.86
// once held down for 100 ms; 1 for any other widget.
double emojiGridPressScale(const QWidget *grid);
void insertEmoji(QLineEdit *field, const QString &emoji);

class EmojiGrid;

// A small square button of the sheet (tone, tone choices, tabs).
class EmojiSheetButton : public QAbstractButton {
    Q_OBJECT
public:
    EmojiSheetButton(const QString &key, const QString &glyph, const QString &label, QWidget *parent = nullptr);
    void setSide(int side);
    void setShaded(bool shaded);
    void setRinged(bool ringed);
    // The clock of the icon set, 18 px, in place of the glyph.
    void setClock(const QColor &ink);
    // The glyph's size in pixels; half the side when none is set.
    void setGlyphSize(double px) {
        _glyph = px;
        update();
    }
    double glyphSize() const { return _glyph > 0 ? _glyph : _side * 0.5; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int _side = 36;
    double _glyph = 0;
    bool _shaded = false, _ringed = false;
    brisomar::AppIcon *_clockIcon = nullptr;
};

// The emoji picker: search, skin tone, category tabs and the grid, on a
// scrim over the root navigator. It stays open after a pick; Escape or a
// tap on the scrim closes it.
class EmojiSheet : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    using Pick = std::function<void(const QString &)>;
    EmojiSheet(EmojiTableLoader loader, AppState &state, Pick onPick, QWidget *parent = nullptr);

    QLineEdit *search() const { return _search; }
    QWidget *card() const { return _card; }
    QScrollArea *grid() const { return _scroll; }
    bool tonesOpen() const { return _tonesOpen; }
    const EmojiSheetContent &content() const { return _content; }
    void pick(const QString &emoji);
    void chooseTone(int tone);
    void toggleTones();
    void showGroup(int group);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void rebuild();
    void rebuildTabs(const QString &tabKey, double rem);
    void applyTokens(const brisomar::Tokens &t) override;
    void place();
    void dismiss();

    EmojiTableLoader _loader;
    AppState &_state;
    Pick _onPick;
    EmojiTable _data;
    EmojiSheetContent _content;
    bool _tonesOpen = false;
    QWidget *_card = nullptr;
    QLineEdit *_search = nullptr;
    EmojiSheetButton *_tone = nullptr;
    QWidget *_toneRow = nullptr;
    QList<EmojiSheetButton *> _toneChoices;
    QScrollArea *_tabScroll = nullptr;
    QWidget *_rule = nullptr;
    QScrollArea *_scroll = nullptr;
    QHash<int, QPointer<QWidget>> _headings;
    QPointer<QVariantAnimation> _glide;
};

// Opens the emoji sheet over the root navigator; each pick goes to onPick.
// Null without a navigator or theme above context.
stelvane::view::Route *showEmojiPicker(QWidget *context, EmojiTableLoader loader, AppState &state,
                                       EmojiSheet::Pick onPick);

} // namespace quorvel::chat_chrome
