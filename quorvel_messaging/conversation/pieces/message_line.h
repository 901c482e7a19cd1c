#pragma once

// One message in the compact line layout: its time, the sender's name cut
// to 16 characters, and the text, wrapped under a hanging indent.

#include <QDateTime>
#include <QString>
#include <QWidget>

namespace quorvel::conversation {

namespace message_line {
// The trimmed name whole under 17 user-perceived characters, else its
// first 15 and "…".
QString lineName(const QString &name);
} // namespace message_line

class MessageLine : public QWidget {
    Q_OBJECT
public:
    MessageLine(QString name, QDateTime at, QString text, bool mine, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    struct Parts {
        QString time, name;
        QFont bold;
        int lead = 0; // the hanging indent: time and name
    };
    Parts parts() const;

    QString _name;
    QDateTime _at;
    QString _text;
    bool _mine;
};

} // namespace quorvel::conversation
