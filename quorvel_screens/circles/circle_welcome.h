#pragma once

// How a circle greets new members: the welcome section of circle settings,
// the page that edits the welcome words, the welcome card, the greet line
// and the greet and wave texts.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;

namespace brisomar {
class AppIcon;
class BrisomarPressable;
} // namespace brisomar

namespace quorvel {

namespace circle_welcome {
// "{name} just joined. Say hello!" ("Someone" without a name).
QString greetWords(const CircleSystemNote &note);
// "Welcome, {name}! 👋", or "Welcome! 👋".
QString waveWords(const CircleSystemNote &note);
// Saves new words for the circle's newest copy, keeping its welcome space;
// false when refused.
QCoro::Task<bool> saveWelcomeWords(QPointer<Circles> circles, Circle circle, QString words);
// The welcome section's parts: the callout (without Change the circle), the
// welcome, system and read-only sections. openSpace opens a space's settings.
QList<QWidget *> circleWelcomeSection(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                                      std::function<void(QString spaceId)> openSpace);
} // namespace circle_welcome

// The welcome words editor. Save waits for the circle service: a refusal
// keeps the page and the typed words, with "Couldn't change the circle".
class CircleWelcomeWords : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr const char *usage = "circle/welcome";
    CircleWelcomeWords(QString words, std::function<QCoro::Task<bool>(QString)> save, QWidget *parent = nullptr);
    QPlainTextEdit *field() const { return _field; }
    bool saving() const { return _saving; }
    void save();

protected:
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    std::function<QCoro::Task<bool>(QString)> _save;
    QPlainTextEdit *_field;
    bool _saving = false;
    bool _focused = false;
};

// "Welcome to {circle}" and the words, {name} filled in.
class CircleWelcomeCard : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleWelcomeCard(const Circle &circle, const QString &readerName, QWidget *parent = nullptr);
    QString words() const { return _words; }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    QString _words;
    QString _title;
};

// A join in the greet space: "{name} just joined. Say hello!", centred,
// then a Wave pill when waving is offered (wave given).
class CircleGreetLine : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    CircleGreetLine(const CircleSystemNote &note, std::function<void()> wave, QWidget *parent = nullptr);
    QString words() const { return _text; }
    // None without a wave.
    brisomar::BrisomarPressable *wave() const { return _wave; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void place();
    // Where the pill's word goes in a pill of that size.
    QRectF pillWord(QSizeF pill) const;
    QString _text;
    QFont _pillFont;
    int _iconPx = 16;
    brisomar::AppIcon *_icon;
    QLabel *_words;
    brisomar::BrisomarPressable *_wave = nullptr;
    brisomar::AppIcon *_sparkles = nullptr;
};

} // namespace quorvel
