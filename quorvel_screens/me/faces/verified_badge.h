#pragma once

// The verified mark after a person's name: shown when the person has a
// verified phone number; nothing at all otherwise.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace quorvel {
class VerifiedNumbers;
}

namespace quorvel::faces {

class SpecialBadges;

class VerifiedBadge : public QWidget {
    Q_OBJECT
public:
    // numbers may be none: nobody shows as verified.
    VerifiedBadge(VerifiedNumbers *numbers, QString id, bool isMe, double size, QString username = {},
                  QWidget *parent = nullptr);
    bool verified() const { return _verified; }
    // The words the tip shows while the pointer rests on the mark.
    QString tipText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void follow();
    QPointer<VerifiedNumbers> _numbers;
    QString _id;
    QString _username;
    bool _me;
    double _size;
    bool _verified = false;
    QObject *_tip = nullptr;
};

// The marks after a name: the verified mark, then the person's shown special
// badge; either store may be none, and neither mark takes room while unshown.
QWidget *nameMarks(VerifiedNumbers *numbers, SpecialBadges *badges, const QString &id, const QString &username,
                   bool mine, double size);

} // namespace quorvel::faces
