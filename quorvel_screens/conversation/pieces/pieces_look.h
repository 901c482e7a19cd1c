#pragma once

// The text of the conversation's pieces: the theme's sizes grown with the
// app's text size setting where the piece stands.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QWidget;

namespace quorvel::conversation::pieces_look {

// The text scale where w stands (1 without a holder).
double scale(const QWidget *w);
// w's font at the theme's size of that name ("sm", "md", "lg"), scaled.
QFont textFont(const QWidget *w, const QString &size = QStringLiteral("md"));
// Emoji in colour: the emoji font first, then f's families.
QFont emojiFont(QFont f, int pixelSize);
// The emoji graphemes of text as ranges that take the emoji font before
// families: laid out text draws them in colour, not in an outline that a
// text font happens to hold.
QList<QTextLayout::FormatRange> emojiRanges(const QString &text, const QStringList &families);

} // namespace quorvel::conversation::pieces_look
