/*
 * A label widget that works out its colours from the theme at paint time: the setters store tone,
 * variant and text, and paintOf maps the first two to colours.
 */
#pragma once

#include "brisomar/src/components/accessible.h"
#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/tokens.h"

#include <QWidget>

#include <optional>

namespace brisomar {

// A small, fully rounded status word in a tone and a variant.
class BrisomarPill : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    explicit BrisomarPill(const QString &label = {}, QWidget *parent = nullptr);

    struct Paint {
        QColor border;
        // No value means no brush, as in the outline variant; what lies behind the pill then shows
        // through.
        std::optional<QColor> fill;
        QColor ink;
        bool operator==(const Paint &) const = default;
    };
    // Static and free of widget state, so a tone and a variant can be resolved without a pill.
    static Paint paintOf(const Tokens &t, BrisomarPillTone tone, BrisomarPillVariant variant);

    void setTone(BrisomarPillTone tone);
    void setVariant(BrisomarPillVariant variant);
    void setLabel(const QString &label);
    QString label() const { return _label; }

    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    BrisomarPillTone _tone = BrisomarPillTone::neutral;
    BrisomarPillVariant _variant = BrisomarPillVariant::soft;
    QString _label;
};

} // namespace brisomar
