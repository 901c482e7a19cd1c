#pragma once

// The editors of a hosted relay's limits. Each shows the limits it is given
// and reports every change at once as a whole new record; the caller keeps
// it and builds the editor again.

#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_messaging/relay_host/hosting_records.h"

#include "brisomar/src/components/accessible.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::relay_host {

using LimitsChanged = std::function<void(const HostLimits &)>;

namespace host_editors {
// Disk sizes a slider offers up to a top size, ascending; the top always one.
std::vector<qint64> diskSteps(qint64 top);
// The share keys in order with their names: "public" first when set.
std::vector<std::pair<QString, QString>> shareKeysOf(const HostLimits &limits, const std::vector<HostCircle> &circles);
// The options of a cap control: the choices, with the current value added
// in order when it is not one of them.
std::vector<qint64> capOptions(std::vector<qint64> choices, qint64 current);
} // namespace host_editors

// A slider over a few steps, reporting the step index.
class StepSlider : public QWidget, public brisomar::AccessibleSource {
    Q_OBJECT
public:
    StepSlider(int steps, int index, std::function<void(int)> onChanged, const QString &label,
               std::function<QString(int)> valueWords, QWidget *parent = nullptr);
    // A slider to assistive technology: its label, the words of its step,
    // and a step up or down where there is one.
    brisomar::AccessibleFacts accessibleFacts() const override;
    int index() const { return _index; }
    int steps() const { return _steps; }
    // The step a press at x from the left edge chooses.
    int stepAt(double x) const;
    QSize sizeHint() const override { return {200, 32}; }
    QSize minimumSizeHint() const override { return {44, 32}; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void report(int i);
    int _steps, _index;
    bool _keyFocus = false; // the focus came from the keyboard
    std::function<void(int)> _onChanged;
    std::function<QString(int)> _valueWords;
};

// The sections "Speed" and "Each month".
class HostTrafficBox : public QWidget {
    Q_OBJECT
public:
    HostTrafficBox(const HostLimits &limits, LimitsChanged onChanged, QWidget *parent = nullptr);
};

// The section "Storage".
class HostDiskBox : public QWidget {
    Q_OBJECT
public:
    HostDiskBox(const HostLimits &limits, LimitsChanged onChanged, std::optional<DriveChoice> drive, QWidget *parent = nullptr);
    const std::vector<qint64> &steps() const { return _steps; }
    int shownStep() const { return _shown; }

private:
    std::vector<qint64> _steps;
    int _shown = 0;
};

// The section "Dividing the disk", or none when there is nothing to divide.
QWidget *hostSharesBox(const HostLimits &limits, const std::vector<HostCircle> &circles, LimitsChanged onChanged,
                       std::optional<QMap<QString, qint64>> used);

// The row with the switch that lets circles reach this device directly.
QWidget *directWhenDownRow(bool value, std::function<void(bool)> onChanged);

} // namespace quorvel::relay_host
