#pragma once
// "Sync with a calendar server": the collection to sync with (address, user name, password,
// how often), the status of the last exchange, and buttons to sync now or stop syncing.

#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
namespace Sync {
class SyncService;
}

class frm_sync : public QWidget {
    Q_OBJECT

public:
    // Shows the one window, creating it when needed.
    static frm_sync *open(Sync::SyncService *service);

    QLineEdit *txt_address = nullptr;
    QLineEdit *txt_user = nullptr;
    QLineEdit *txt_password = nullptr;
    QSpinBox *spn_every = nullptr;
    QPlainTextEdit *txt_status = nullptr;
    QPushButton *cmd_sync = nullptr;
    QPushButton *cmd_stop = nullptr;
    QPushButton *cmd_close = nullptr;

private:
    explicit frm_sync(Sync::SyncService *service);
    void showStatus();
    void syncNow();
    void stopSyncing();
    void afterExchange(const std::function<void()> &f);

    Sync::SyncService *m_service;
};
