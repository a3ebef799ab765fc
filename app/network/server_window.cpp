// The server selection window.
#include "network/server_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "io5309.h"
#include "network/server_list.h"
#include "shell/services/services.h"
#include "shell/services/settings.h"

namespace pw::net {

// runner_ works through the shell's UI services. When the connection test finishes, a stopped run
// reports nothing. Otherwise succeeded_, cleared in connectServer and set only by the job's post,
// decides between connecting and showing the refusal message.
ServerWindow::ServerWindow(Services &services, QWidget *parent)
    : QDialog(parent), s_(services), runner_(services.ui) {
    setObjectName("TfmServerNT");
    setWindowTitle(QStringLiteral("Выбор сервера"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Список доступных серверов")), 0, 0, 1, 3);
    list_ = new QListWidget;
    list_->setObjectName("ServerList");
    grid->addWidget(list_, 1, 0, 1, 3);

    hostEdit_ = new QLineEdit;
    hostEdit_->setObjectName("HostEdit");
    auto *add = new QPushButton(QStringLiteral("Добавить"));
    add->setObjectName("AddButton");
    auto *remove = new QPushButton(QStringLiteral("Удалить"));
    remove->setObjectName("RemoveButton");
    grid->addWidget(hostEdit_, 2, 0);
    grid->addWidget(add, 2, 1);
    grid->addWidget(remove, 2, 2);

    auto *caption = new QLabel(QStringLiteral("Выбран сервер"));
    selectedLabel_ = new QLabel;
    selectedLabel_->setObjectName("LabelSelectServer");
    grid->addWidget(caption, 3, 0);
    grid->addWidget(selectedLabel_, 3, 1, 1, 2);

    auto *buttons = new QHBoxLayout;
    connectButton_ = new QPushButton(QStringLiteral("Соединить"));
    connectButton_->setObjectName("ConnectButton");
    acceptButton_ = new QPushButton(QStringLiteral("Принять"));
    acceptButton_->setObjectName("AcceptButton");
    auto *exit = new QPushButton(QStringLiteral("Выход"));
    exit->setObjectName("ExitButton");
    for (QPushButton *b : {add, remove, connectButton_, acceptButton_, exit}) b->setAutoDefault(false);
    buttons->addWidget(connectButton_);
    buttons->addWidget(acceptButton_);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(list_, &QListWidget::itemActivated, this, &ServerWindow::select);
    connect(add, &QPushButton::clicked, this, &ServerWindow::addHost);
    connect(remove, &QPushButton::clicked, this, &ServerWindow::removeHost);
    connect(connectButton_, &QPushButton::clicked, this, &ServerWindow::connectServer);
    connect(acceptButton_, &QPushButton::clicked, this, &ServerWindow::acceptServer);
    // "Выход" closes with result 0, and the server name is left unchanged.
    connect(exit, &QPushButton::clicked, this, [this] { done(0); });
    connect(&runner_, &JobRunner::finished, this, [this](bool stopped) {
        if (stopped) return;
        if (succeeded_)
            connected();
        else
            s_.ui.showError(serverRefusedText(selected_));
    });
}

ServerWindow::~ServerWindow() { runner_.stopAndJoin(); }

// The list is filled between pushing and popping the progress message, and exec() blocks until the
// dialog closes.
void ServerWindow::openWindow() {
    s_.ui.pushProgress(QStringLiteral("Сканирование сети..."));
    fillList();
    s_.ui.popProgress();
    exec();
}

// Refilling clears the selection and disables both buttons, so after an add or remove a server
// must be chosen again.
void ServerWindow::fillList() {
    list_->clear();
    list_->addItems(serverListLines(Settings::netHosts()));
    selected_.clear();
    selectedLabel_->clear();
    connectButton_->setEnabled(false);
    acceptButton_->setEnabled(false);
}

// The buttons are enabled only when the selected text has a name once trimmed; a line like " ; "
// selects nothing usable.
void ServerWindow::select(QListWidgetItem *item) {
    if (!item) return;
    selected_ = selectedServerText(item->text());
    selectedLabel_->setText(selected_);
    const bool any = !serverNameOf(selected_).isEmpty();
    connectButton_->setEnabled(any);
    acceptButton_->setEnabled(any);
}

// The name is trimmed and must pass isHostName. A duplicate is not added again, but the list is
// still saved and refreshed.
void ServerWindow::addHost() {
    const QString host = hostEdit_->text().trimmed();
    if (host.isEmpty()) return;
    if (!Settings::isHostName(host)) {
        s_.ui.showError(QStringLiteral("Неверное имя компьютера: ") + host);
        return;
    }
    QStringList hosts = Settings::netHosts();
    if (!hosts.contains(host)) hosts << host;
    Settings::setNetHosts(hosts);
    hostEdit_->clear();
    fillList();
}

// Removes by the list's current item rather than by selected_; removeAll drops every entry equal
// to that name.
void ServerWindow::removeHost() {
    QListWidgetItem *item = list_->currentItem();
    if (!item) return;
    QStringList hosts = Settings::netHosts();
    hosts.removeAll(serverNameOf(selectedServerText(item->text())));
    Settings::setNetHosts(hosts);
    fillList();
}

// Accepting stores the name without testing a connection and closes with result 1.
void ServerWindow::acceptServer() {
    const QString name = serverNameOf(selected_);
    if (name.isEmpty()) return;
    Settings::setServerName(name);
    done(1);
}

// Ignored while a test is running. The pipe path and name are copied into the job, so it does not
// read the window's fields for them.
void ServerWindow::connectServer() {
    const QString name = serverNameOf(selected_);
    if (name.isEmpty() || runner_.running()) return;
    succeeded_ = false;
    const QByteArray path = WorkingCanal::pipePath(name).toUtf8();
    NetworkService *network = &s_.canal.network();
    // The alternative login only opens a library canal, so it may run
    // here; the result comes back as a copy.
    runner_.start(
        this,
        [this, path, name, network](Job &job) {
            // The test opens at 19200. The alternative login is tried only when no stop has been
            // requested.
            PortHandle h = WorkingCanal::openDevice(255, 19200, CANAL_NETWORK, RTS_NONE, path.constData());
            if (h == IO5309_INVALID_HANDLE && !job.stopRequested()) h = network->connectAlternative(name);
            const bool ok = h != IO5309_INVALID_HANDLE;
            if (ok) comCloseDevice(h);  // only a test: the working canal opens its own
            job.post([this, ok] { succeeded_ = ok; });
        },
        QStringLiteral("Попытка соединения..."));
}

// Stores the name. If the client menu state is off, client mode is switched on; otherwise the
// working canal is reopened for the new server and its state is shown.
void ServerWindow::connected() {
    Settings::setServerName(serverNameOf(selected_));
    if (!s_.canal.menu().client) {
        s_.canalCommands.toggleClient();
    } else {
        s_.canal.reopen();
        s_.canal.showCanalState();
    }
    done(1);
}

}  // namespace pw::net
