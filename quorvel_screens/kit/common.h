#pragma once

#include "brisomar/src/tokens/states.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quorvel {
class Sms;
}

namespace quorvel::kit::common {

// Whole calendar days from time's date to now's date, each read in its own
// zone; zero or less when time is later. Counts dates, not elapsed hours, so
// a day of 23 or 25 hours is still one day.
qint64 dayDistance(const QDateTime &time, const QDateTime &now);

// English labels on a 12-hour clock; never looked up for translation.
QString clock(const QDateTime &time);                                              // "9:15 AM"
QString listWhen(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());
QString messageWhen(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());
QString dayHeading(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

// Up to two upper-case letters from the words that start with an ASCII letter.
QString initials(const QString &name);
// One of the twelve hue names, stable for an id.
QString hueFor(const QString &id);

// A button on a toast: its label and what it does.
struct ToastAction {
    QString label;
    std::function<void()> onPressed;
};
// A one-line plain-text toast from the nearest toast host, its words and its
// button's in the word table's language where the table has them.
void toast(const QWidget *context, const QString &text, std::optional<ToastAction> action = std::nullopt,
           brisomar::BrisomarToastTone tone = brisomar::BrisomarToastTone::neutral);
// The same toast with words already looked up, a name or a number put in
// after: shown as given (the button's label is still the table's).
void toastAsIs(const QWidget *context, const QString &shown, std::optional<ToastAction> action = std::nullopt,
               brisomar::BrisomarToastTone tone = brisomar::BrisomarToastTone::neutral);

// The documentation page of a topic: the network's site, "/docs/", then the
// topic and a slash when there is one.
QString docsLink(const QString &topic = {});
void setDocsSite(const QString &site); // a setting; a default is built in
// Opens a topic's page through the phone link.
void openDocs(Sms &phone, const QString &topic = {});
// The "info" icon button, "Help with this", that opens a topic's page.
QWidget *docsButton(const QString &topic, Sms &phone);

} // namespace quorvel::kit::common
