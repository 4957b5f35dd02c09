#pragma once
// Answers the program's message boxes as a user would, as they appear, and remembers what
// each one said. A question takes the next of the listed answers, then the fallback; a box
// with only OK is closed with OK. A hook may run while a box still waits, to look at what
// goes on behind it.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {},
                         QMessageBox::StandardButton fallback = QMessageBox::No)
        : m_answers(std::move(answers))
        , m_fallback(fallback)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answer);
        m_timer.start(5);
    }
    explicit BoxAnswerer(QMessageBox::StandardButton answerToQuestions)
        : BoxAnswerer(QList<QMessageBox::StandardButton>{}, answerToQuestions)
    {
    }

    QStringList texts;
    QStringList captions;
    QStringList seen; // "caption|text" of every box, in the order they appeared
    std::function<void()> whileWaiting;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        captions << box->windowTitle();
        seen << box->windowTitle() + u'|' + box->text();
        if (whileWaiting)
            whileWaiting();
        QAbstractButton *button = nullptr;
        if (!m_answers.isEmpty() && box->button(m_answers.first()))
            button = box->button(m_answers.takeFirst());
        if (!button)
            button = box->button(QMessageBox::Ok);
        if (!button)
            button = box->button(m_fallback);
        if (button)
            button->click();
        else
            box->reject();
    }

    QList<QMessageBox::StandardButton> m_answers;
    QMessageBox::StandardButton m_fallback;
    QTimer m_timer;
};
