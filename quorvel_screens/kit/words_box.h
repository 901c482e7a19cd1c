#pragma once

// A multi-line words box for pages that take a few lines of plain text (a
// statement to sign, a block to check): a field area at least 6 rem high on
// "app-paper-3"; a press anywhere on the area focuses the field; the hint
// shows while the words are empty. The words are the page's document: the
// box reads and follows it, and the page may set them at any time.

#include <QPointer>
#include <QWidget>

class QLabel;
class QTextEdit;
class QTextDocument;

namespace quorvel::kit {

class WordsBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int leastLines = 3;
    static constexpr int mostLines = 14;

    WordsBox(QTextDocument *words, QString hint, bool readOnly, QString fieldKey, QWidget *parent = nullptr);
    QTextEdit *field() const { return _field; }
    bool hintShown() const;
    // The field's height for a count of lines, within 3 and 14.
    int fieldHeightFor(int lines) const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    void follow();
    // Gives every line of the words the box's line height.
    void spaceLines();

    QPointer<QTextDocument> _words;
    QString _hint;
    QTextEdit *_field = nullptr;
    QLabel *_hintLabel = nullptr;
    bool _keyFocus = false;
    // The height of one line: 1.4 times the words' size.
    double _lineBox = 0;
    bool _spacing = false;
};

} // namespace quorvel::kit
