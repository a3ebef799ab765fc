// The server selection window ("Выбор сервера", TfmServerNT): the names of
// the NetHosts setting as " host; " lines, edited with "Добавить" and
// "Удалить"; a double-click or Enter selects a server, "Принять" stores it
// as the server name, "Соединить" tries it (the pipe server first, then the
// alternative login) on a worker, and on success stores it and switches the
// client mode on. "Выход" closes.
// Main thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "shell/services/job_runner.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pw {
struct Services;

namespace net {

class ServerWindow : public QDialog {
    Q_OBJECT
public:
    ServerWindow(Services &services, QWidget *parent = nullptr);
    ~ServerWindow() override;

    // Fills the list from the settings and shows the window modally.
    void openWindow();
    void fillList();
    void select(QListWidgetItem *item);
    void addHost();
    void removeHost();
    void acceptServer();
    // Starts the connection attempt; connected() or the refusal message
    // follows when it ends.
    void connectServer();
    QString selected() const { return selected_; }
    bool connecting() const { return runner_.running(); }

private:
    void connected();

    Services &s_;
    JobRunner runner_;
    QListWidget *list_;
    QLineEdit *hostEdit_;
    QLabel *selectedLabel_;
    QPushButton *connectButton_;
    QPushButton *acceptButton_;
    QString selected_;
    bool succeeded_ = false;
};

}  // namespace net
}  // namespace pw
