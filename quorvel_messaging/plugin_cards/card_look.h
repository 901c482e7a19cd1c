#pragma once

// The shared look of the plug-ins' cards, chips and sheets: token colours,
// text fonts at the text scale, pill buttons and plain-text labels.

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

enum class PillKind { disabled, secondary, danger, primary, chip };

// A pill with a centred label; a light haptic on press; its focus ring
// shows on a Tab stop.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    PillButton(const QString &label, PillKind kind, QWidget *parent = nullptr);
    void setKind(PillKind kind);
    PillKind kind() const { return _kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;

private:
    PillKind _kind;
};


} // namespace quorvel::plugin_cards
