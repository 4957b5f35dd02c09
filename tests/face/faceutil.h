#pragma once
// Small helpers for the face tests: skin files in the test's program folder and answering
// the modal boxes the face opens.

#include "face/skins.h"
#include "skinart.h"
#include "gifwriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

// The skins folder holds exactly these skins.
inline void putSkins(const QStringList &names)
{
    QDir(Skins::folder()).removeRecursively();
    QDir().mkpath(Skins::folder());
    for (const QString &name : names)
        Gif::write(SkinArt::draw(name), Skins::folder() + u'/' + name + QStringLiteral(".gif"));
}

// Answers every message box that opens from now on, keeping their texts.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer)
        : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            captions << box->windowTitle();
            QAbstractButton *button = box->button(m_answer);
            if (!button)
                button = box->button(QMessageBox::Ok);
            button->click();
        });
        m_timer.start(10);
    }
    QStringList texts;
    QStringList captions;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};
