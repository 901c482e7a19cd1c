#pragma once

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/text_style.h"

#include <QList>

class QKeyEvent;

namespace brisomar {

class SpringValue;

struct BrisomarSegmentedOption {
    QString value;
    QString text;                   // the content: a text, or
    std::optional<LucideIcon> icon = {}; // an icon with its own label
    QString iconLabel = {};
    bool disabled = false;
};

// What the app's segment hook draws a segment from.
struct SegmentLook {
    QString text;
    std::optional<LucideIcon> icon;
    TextStyle style;
    double padding = 0;
    bool selected = false;
    bool pressed = false;
    bool focused = false;
    bool disabled = false;
};

// One of a few options side by side, with a thumb that springs to the
// chosen one. Controlled; a radio group with one tab stop, arrows that move
// and select with wrap-around, disabled options skipped.
class BrisomarSegmentedControl : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    explicit BrisomarSegmentedControl(QWidget *parent = nullptr);
    ~BrisomarSegmentedControl() override;

    void setOptions(QList<BrisomarSegmentedOption> options);
    void setValue(const QString &value);
    void setOnChanged(std::function<void(const QString &)> fn) { _onChanged = std::move(fn); }
    void setSegmentedSize(BrisomarSegmentedSize size);
    void setExpand(bool expand);
    void setDisabled(bool disabled);
    void setSemanticLabel(const QString &label) { _label = label; }

    const QList<BrisomarSegmentedOption> &options() const { return _options; }
    QString value() const { return _value; }
    int selectedIndex() const;
    int tabStop() const;
    std::optional<int> shownIndex() const { return _shown; }
    double thumbPosition() const;
    bool thumbMoving() const;
    bool segmentDisabled(int i) const;
    BrisomarPressable *segment(int i) const;
    int segmentCount() const { return int(_segments.size()); }
    QRectF thumbRect() const;
    bool hooked() const;

    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Metrics {
        double segH = 30, pad = 4, padX = 16, radius = 8;
        TextStyle style;
    };
    Metrics metrics() const;
    void upkeep();
    void syncThumb();
    void select(int j);
    bool arrow(int i, const QKeyEvent &e);
    void layoutSegments();
    void refreshSegments();
    TextStyle labelStyle(bool selected, bool disabled) const;
    double segmentWidth() const;

    QList<BrisomarSegmentedOption> _options;
    QString _value;
    std::function<void(const QString &)> _onChanged;
    BrisomarSegmentedSize _size = BrisomarSegmentedSize::md;
    bool _expand = true;
    bool _disabled = false;
    QString _label;

    std::vector<BrisomarPressable *> _segments;
    SpringValue *_move;
    double _from = 0;
    double _to = 0;
    std::optional<int> _shown;
};

} // namespace brisomar
