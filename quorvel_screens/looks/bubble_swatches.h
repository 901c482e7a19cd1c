#pragma once

// The row of bubble colours the user picks from, wrapping into lines.

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace brisomar {
class BrisomarPressable;
}

namespace quorvel {

class AppState;

class BubbleSwatches : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    // value: the chosen id ("" for the same as every chat); same: a first
    // swatch "Same"; state: what the offer follows (the look, the palette).
    BubbleSwatches(QString value, std::function<void(const QString &id)> onChanged, bool same = false,
                   AppState *state = nullptr, bool palette = false, QWidget *parent = nullptr);
    QList<brisomar::BrisomarPressable *> swatches() const { return _swatches; }
    QStringList ids() const { return _ids; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void place();
    QSizeF cell() const;

    QString _value;
    QList<brisomar::BrisomarPressable *> _swatches;
    QStringList _ids;
};

} // namespace quorvel
