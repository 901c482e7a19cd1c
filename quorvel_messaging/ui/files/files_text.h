#pragma once

// Text of the files screens: plain (names come from other members), in a
// size step, a weight and an ink token, grown with the text-size setting,
// read again on every theme change; optionally one line cut with an ellipsis.

#include <QLabel>

namespace quorvel {

class FilesText : public QLabel {
    Q_OBJECT
public:
    FilesText(const QString &text, QString size, QString ink = QStringLiteral("app-ink"), int weight = 400,
              double lineHeight = 0, QWidget *parent = nullptr);
    void setElided(bool on);
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void restyle();
    QString _size, _ink;
    int _weight;
    double _lineHeight;
    bool _elided = false;
};

} // namespace quorvel
