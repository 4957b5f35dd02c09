/*
 * Shows a help text file in the desktop's text viewer, or else in one shared read-only dialog.
 * openHelpFile tries the desktop's viewer first and falls back to showFile. showFile reuses the
 * dialog held in theHelp, creating it on first use, then loads the file and brings the dialog to
 * the front. The dialog deletes itself when closed, so the next showFile builds a new one.
 */
#include "app/frm_help.h"
#include "settings/mimeapps.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A guarded pointer, so it turns null once the dialog deletes itself on close; instance() then
// returns null.
QPointer<frm_help> theHelp;

} // namespace

frm_help::frm_help(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frm_help"));
    setWindowTitle(QStringLiteral("How do I?"));
    setAccessibleName(QStringLiteral("How do I?"));
    setAttribute(Qt::WA_DeleteOnClose);

    txt_help = new QPlainTextEdit(this);
    txt_help->setObjectName(QStringLiteral("txt_help"));
    txt_help->setReadOnly(true);
    // Read from the keyboard alone: the arrows and Page Up/Down move through the text.
    txt_help->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txt_help->setAccessibleName(QStringLiteral("Help text"));
    // The text is laid out in columns with blanks, as in a text viewer.
    txt_help->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txt_help->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    com_close = buttons->button(QDialogButtonBox::Close);
    com_close->setObjectName(QStringLiteral("com_close"));
    com_close->setAccessibleName(QStringLiteral("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txt_help);
    layout->addWidget(buttons);

    // Room for 80 columns and 30 lines, as far as the screen has it.
    const QFontMetrics metrics(txt_help->font());
    // Width of 82 'M' advances plus 40, height 30 line spacings plus 80. With an 8-pixel M and
    // 16-pixel lines that is 696 by 560, which a 1280 by 720 available area (bounded to 1152 by
    // 648) leaves unchanged.
    QSize wanted(metrics.horizontalAdvance(QString(82, u'M')) + 40, metrics.lineSpacing() * 30 + 80);
    // The parent's screen when there is a parent, otherwise the dialog's own.
    if (const QScreen *screen = parent ? parent->screen() : this->screen()) {
        const QRect available = screen->availableGeometry();
        wanted = wanted.boundedTo(available.size() * 9 / 10);
        // In the middle of the screen rather than over the small calendar it was asked from.
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, wanted, available));
    } else {
        resize(wanted);
    }
}

frm_help *frm_help::instance()
{
    return theHelp;
}

frm_help *frm_help::openHelpFile(const QString &file, QWidget *parent)
{
    // The desktop's viewer is used only when it does not run in a terminal and openUrl succeeds;
    // either failure falls through to this window.
    if (!MimeApps::runsInTerminal(MimeApps::defaultApplication(QStringLiteral("text/plain")))
        && QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return nullptr;
    return showFile(file, parent);
}

frm_help *frm_help::showFile(const QString &file, QWidget *parent)
{
    if (!theHelp)
        theHelp = new frm_help(parent);
    // Loading before show means a reused window never shows the previous file's text.
    theHelp->load(file);
    theHelp->show();
    theHelp->raise();
    theHelp->activateWindow();
    theHelp->txt_help->setFocus();
    return theHelp;
}

void frm_help::load(const QString &file)
{
    QFile text(file);
    if (text.open(QIODevice::ReadOnly))
        txt_help->setPlainText(QString::fromUtf8(text.readAll()));
    else
        txt_help->setPlainText(QStringLiteral("The help file %1 could not be opened.").arg(file));
    // Back to the top, including when the window was already open on another file.
    txt_help->moveCursor(QTextCursor::Start);
}
