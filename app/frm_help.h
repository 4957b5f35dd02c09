#pragma once
// The help text in a window of the program, for a desktop that has no text viewer to show
// instructions.txt in: read-only, scrolling, closed with Escape or its Close button.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class frm_help : public QDialog {
    Q_OBJECT

public:
    // "How do I?": file in the desktop's text viewer, or in this window where the desktop has
    // none, or where its viewer for text runs in a terminal (a vim opened over the calendar
    // helps nobody). Returns the window, or null when the desktop's viewer took the file.
    static frm_help *openHelpFile(const QString &file, QWidget *parent = nullptr);
    // Shows the text of file in the one help window, opening it when needed.
    static frm_help *showFile(const QString &file, QWidget *parent = nullptr);
    // The open help window, or null.
    static frm_help *instance();

    QPlainTextEdit *txt_help = nullptr;
    QPushButton *com_close = nullptr;

private:
    explicit frm_help(QWidget *parent);
    void load(const QString &file);
};
