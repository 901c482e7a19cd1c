#pragma once

// "How it looks": a pack's screenshots in a strip that scrolls sideways.
// Each picture is fetched once by its name (the SHA-256 of its PNG bytes)
// and shown only when its bytes hash to that name.

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quorvel::plugins_screens {

class ShotsStrip : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;

    ShotsStrip(QStringList shots, Fetch fetch, QWidget *parent = nullptr);

    // New names: a list equal to the old one changes nothing.
    void setShots(QStringList shots);
    // Names with checked pictures, in the inputs' order.
    QStringList ready() const;
    // Whether every name's fetch has ended.
    bool allTried() const;
    // The width of a picture shown at a height, from its PNG header.
    static double widthFor(const QByteArray &png, double height);

protected:
    bool event(QEvent *e) override;

private:
    void fetchOne(const QString &name);
    void heard(const QString &name, const std::optional<QByteArray> &bytes);
    void rebuild();

    QStringList _shots;
    Fetch _fetch;
    QHash<QString, QByteArray> _loaded;
    QHash<QString, bool> _tried;
    QVBoxLayout *_column;
    QWidget *_shown = nullptr;
    bool _styled = false; // built with the theme's tokens
};

} // namespace quorvel::plugins_screens
