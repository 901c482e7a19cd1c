#pragma once

// The composer's two markup commands, "> " quoting of the selected lines and
// wrapping the selection in a marker, on a text and its selection.

#include "quorvel_messaging/message_text/emoji_data.h"

#include <QString>

class QPlainTextEdit;

namespace quorvel::conversation {

// A selection with a negative end counts as none: both ends at the text's end.
TextValue quoteSelection(const TextValue &value);
TextValue wrapSelection(const TextValue &value, const QString &marker);

// The field's text and selection as a value, and back in one undo step.
TextValue fieldValue(const QPlainTextEdit *field);
void setFieldValue(QPlainTextEdit *field, const TextValue &value);

} // namespace quorvel::conversation
