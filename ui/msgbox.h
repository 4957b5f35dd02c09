#pragma once
// The program's message boxes: modal, no icon. Information has OK only and the program's
// title as caption; questions have Yes and No and a caption of their own. Both keep serving
// events (the tick goes on) while they wait.

#include <QString>

class QWidget;

namespace MsgBox {
void info(const QString &text, QWidget *parent = nullptr);
// True for Yes.
bool ask(const QString &text, const QString &caption, QWidget *parent = nullptr);
} // namespace MsgBox
