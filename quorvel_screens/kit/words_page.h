#pragma once

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace quorvel::kit {

// Ends a page that asks for a few words: a Save row under what the list
// holds, the list scrolled, all in the app's page frame with its back
// button, laid into `page`.
void finishWordsPage(QWidget *page, QWidget *body, QVBoxLayout *list, const QString &title, const QString &saveName,
                     std::function<void()> save);

} // namespace quorvel::kit
