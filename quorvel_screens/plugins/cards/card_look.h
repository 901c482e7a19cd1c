#pragma once

// The shared look of the plug-ins' cards, chips and sheets: token colours,
// text fonts at the text scale, pill buttons and plain-text labels.

#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/restyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include <optional>

namespace quorvel::plugin_cards {

// A token colour at a widget, else the fallback.
QColor inkAt(const QWidget *w, const QString &token, QColor fallback);
// The theme's font of a size name ("xs", "sm", "md", "lg"), at the text scale.
QFont fontAt(const QWidget *w, const QString &size = QStringLiteral("md"), int weight = QFont::Normal);
double textScale(const QWidget *w);

// A label that always draws its text as plain text.
QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent = nullptr);

// Paints a named icon of the icon set ("puzzle" when unknown) in a box.
void paintNamedIcon(QPainter &p, const QWidget *w, const QString &name, const QRectF &box, const QColor &color,
                    double stroke = 2);

// Plain text that wraps at its width, at most `lines` lines, the last cut
// with "…"; drawn at the start side; its font and ink from tokens.
class WrapText : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    WrapText(const QString &objectName, QString size, int weight, QString ink, int lines, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return _text; }
    void setInk(const QString &ink);
    void setLines(int lines)
    {
        _lines = lines;
        updateGeometry();
    }
    // The text as shown at a width: cut to the lines.
    QString shownAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QFont textFont() const;
    QString _text;
    QString _size;
    int _weight;
    QString _ink;
    int _lines;
};

enum class PillKind { disabled, secondary, danger, primary, chip };

// A pill with a centred label; a light haptic on press; its focus ring
// shows on a Tab stop.
class PillButton : public kit::KeyRinged<kit::Restyled<QAbstractButton>> {
    Q_OBJECT
public:
    PillButton(const QString &label, PillKind kind, QWidget *parent = nullptr);
    void setKind(PillKind kind);
    PillKind kind() const { return _kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 96), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    PillKind _kind;
};


} // namespace quorvel::plugin_cards
