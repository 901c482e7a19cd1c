#pragma once

// Plain text of the space screens (names and words come from peers) in a
// token size, weight and ink, grown with the app's text size; read again on
// every theme change.

#include <QLabel>
#include <QString>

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

} // namespace quorvel::hangout_screen
