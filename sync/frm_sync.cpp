/*
 * A single top-level window for setting up sync with one CalDAV calendar. It fills its fields from
 * the saved sync state and writes them back through Sync::configure, or ends syncing with
 * Sync::stop. When a SyncService is given, each of those actions waits until the service is idle,
 * and the status text is reread after every exchange it reports. Without a service the actions run
 * at once and nothing starts an exchange.
 */
#include "sync/frm_sync.h"

#include "settings/paths.h"
#include "sync/syncengine.h"
#include "sync/syncservice.h"
#include "sync/syncstate.h"
#include "ui/msgbox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The QPointer clears itself when the window is deleted, and closing deletes it, so the next
// open() builds a fresh window.
QPointer<frm_sync> openWindow;
}

frm_sync *frm_sync::open(Sync::SyncService *service)
{
    if (!openWindow)
        openWindow = new frm_sync(service);
    openWindow->show();
    openWindow->raise();
    openWindow->activateWindow();
    return openWindow;
}

// No parent, and kept above other windows; service may be null.
frm_sync::frm_sync(Sync::SyncService *service)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_service(service)
{
    setObjectName(QStringLiteral("frm_sync"));
    // Deleting on close releases the widgets and clears openWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Sync with a calendar server"));

    // Object names let code find the widgets, and accessible names let screen readers announce the
    // fields.
    const auto named = [](QWidget *w, const char *name, const QString &accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
    };
    txt_address = new QLineEdit(this);
    named(txt_address, "txt_address", QStringLiteral("Address"));
    txt_address->setPlaceholderText(QStringLiteral("https://… the CalDAV address of one calendar"));
    txt_user = new QLineEdit(this);
    named(txt_user, "txt_user", QStringLiteral("User name"));
    txt_password = new QLineEdit(this);
    named(txt_password, "txt_password", QStringLiteral("Password"));
    txt_password->setEchoMode(QLineEdit::Password);
    spn_every = new QSpinBox(this);
    named(spn_every, "spn_every", QStringLiteral("Minutes between exchanges"));
    // From one minute up to 1440, one day.
    spn_every->setRange(1, 24 * 60);
    spn_every->setSuffix(QStringLiteral(" minute(s)"));
    txt_status = new QPlainTextEdit(this);
    named(txt_status, "txt_status", QStringLiteral("Status"));
    txt_status->setReadOnly(true);
    cmd_sync = new QPushButton(QStringLiteral("&Sync now"), this);
    named(cmd_sync, "cmd_sync", QStringLiteral("Sync now"));
    cmd_stop = new QPushButton(QStringLiteral("S&top syncing"), this);
    named(cmd_stop, "cmd_stop", QStringLiteral("Stop syncing"));
    cmd_close = new QPushButton(QStringLiteral("&Close"), this);
    named(cmd_close, "cmd_close", QStringLiteral("Close"));

    connect(cmd_sync, &QPushButton::clicked, this, &frm_sync::syncNow);
    // Enter in the address field does the same as the Sync now button.
    connect(txt_address, &QLineEdit::returnPressed, this, &frm_sync::syncNow);
    connect(cmd_stop, &QPushButton::clicked, this, &frm_sync::stopSyncing);
    connect(cmd_close, &QPushButton::clicked, this, &QWidget::close);
    // Each exchange the service reports refreshes the status, including one started elsewhere.
    if (m_service)
        connect(m_service, &Sync::SyncService::exchanged, this, &frm_sync::showStatus);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Address:"), txt_address);
    form->addRow(QStringLiteral("&User name:"), txt_user);
    form->addRow(QStringLiteral("&Password:"), txt_password);
    form->addRow(QStringLiteral("&Every:"), spn_every);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmd_sync);
    buttons->addWidget(cmd_stop);
    buttons->addStretch();
    buttons->addWidget(cmd_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *caption = new QLabel(QStringLiteral("S&tatus:"), this);
    caption->setBuddy(txt_status);
    layout->addWidget(caption);
    layout->addWidget(txt_status);
    layout->addLayout(buttons);
    resize(560, 360);

    Sync::State state;
    QString error;
    // The load error is not shown; the fields take whatever state holds after the call.
    Sync::load(Sync::stateFile(), &state, &error);
    txt_address->setText(state.address);
    txt_user->setText(state.user);
    spn_every->setValue(state.everyMinutes);
    showStatus();
}

void frm_sync::showStatus()
{
    txt_status->setPlainText(Sync::statusText(Paths::dataFile(), Sync::stateFile()));
}

// Sets up the collection as given and asks the running calendar for an exchange; the status
// shows its outcome when it ends.
void frm_sync::syncNow()
{
    // An empty or blank address does nothing, and no message is shown.
    if (txt_address->text().trimmed().isEmpty())
        return;
    afterExchange([this] {
        QString error;
        // Address and user are trimmed, while the password is passed exactly as typed.
        if (!Sync::configure(Sync::stateFile(), txt_address->text().trimmed(), txt_user->text().trimmed(), txt_password->text(),
                             spn_every->value(), &error)) {
            MsgBox::info(error, this);
            return;
        }
        // The password is cleared only after configure succeeds, so it does not stay in the
        // window; after a failure it stays for another try.
        txt_password->clear();
        showStatus();
        if (m_service)
            m_service->exchangeNow();
    });
}

void frm_sync::stopSyncing()
{
    afterExchange([this] {
        QString error;
        if (!Sync::stop(Sync::stateFile(), &error))
            MsgBox::info(error, this);
        showStatus();
    });
}

// The running calendar's own exchange under way is waited for without holding up the window.
void frm_sync::afterExchange(const std::function<void()> &f)
{
    // With no service there is no exchange to wait for, so f runs at once.
    if (!m_service) {
        f();
        return;
    }
    // f is copied into the callback, and the QPointer stops it from running if the window was
    // closed and deleted before the service became idle.
    m_service->whenIdle([window = QPointer<frm_sync>(this), f] {
        if (window)
            f();
    });
}
