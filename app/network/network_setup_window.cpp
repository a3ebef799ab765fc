// The network setup window: fields, the identity list, its buttons.
#include "network/network_setup_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "network/allow_list.h"
#include "network/net_settings.h"
#include "shell/services/ui.h"

namespace pw::net {

namespace {
// The range 1..65535 matches what NetSettings::read accepts, so any value saved from the box reads
// back unchanged.
QSpinBox *portBox(const char *name) {
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(1, 65535);
    return box;
}
// Each widget gets an object name by which it can be found.
QLineEdit *edit(const char *name) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    return e;
}
QPushButton *button(const char *name, const QString &text) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    // Not auto-default, so Enter in a field does not press one of these buttons.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

// ring_ works on the same key file path that the label shows and that saveSettings passes to
// applyClientSettings.
NetworkSetupWindow::NetworkSetupWindow(Ui &ui, QString keyFile, QWidget *parent)
    : QDialog(parent), ui_(ui), keyFile_(keyFile), ring_(keyFile) {
    setObjectName("TfmNetSetup");
    setWindowTitle(QStringLiteral("Настройка сети"));
    listen_ = edit("NetListenEdit");
    port_ = portBox("NetPortBox");
    allow_ = edit("NetAllowEdit");
    identity_ = edit("NetIdentityEdit");
    clientPort_ = portBox("NetClientPortBox");
    identities_ = new QListWidget;
    identities_->setObjectName("IdentityList");
    newIdentity_ = edit("NewIdentityEdit");
    newKey_ = edit("NewKeyEdit");
    // The same field shows a created key and takes a typed one for "Добавить".
    newKey_->setPlaceholderText(QStringLiteral("ключ (hex)"));

    auto *server = new QFormLayout;
    server->addRow(QStringLiteral("Адрес сервера (NetListen)"), listen_);
    server->addRow(QStringLiteral("Порт сервера (NetPort)"), port_);
    server->addRow(QStringLiteral("Разрешенные адреса (NetAllow)"), allow_);
    server->addRow(QStringLiteral("Ключ клиента (NetIdentity)"), identity_);
    server->addRow(QStringLiteral("Порт клиента (NetClientPort)"), clientPort_);

    auto *keyButtons = new QHBoxLayout;
    QPushButton *create = button("CreateKeyButton", QStringLiteral("Создать ключ"));
    QPushButton *add = button("AddKeyButton", QStringLiteral("Добавить"));
    QPushButton *remove = button("RemoveKeyButton", QStringLiteral("Удалить"));
    keyButtons->addWidget(create);
    keyButtons->addWidget(add);
    keyButtons->addWidget(remove);

    auto *bottom = new QHBoxLayout;
    QPushButton *save = button("SaveButton", QStringLiteral("Сохранить"));
    QPushButton *exit = button("ExitButton", QStringLiteral("Выход"));
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(new QLabel(QStringLiteral("Ключи (") + keyFile_ + ")"));
    layout->addWidget(identities_);
    layout->addWidget(newIdentity_);
    layout->addWidget(newKey_);
    layout->addLayout(keyButtons);
    layout->addLayout(bottom);

    // Each key button acts on ring_ and writes the key file at once; "Выход" only rejects the
    // dialog, so field edits not saved are dropped.
    connect(create, &QPushButton::clicked, this, &NetworkSetupWindow::createKey);
    connect(add, &QPushButton::clicked, this, &NetworkSetupWindow::addKey);
    connect(remove, &QPushButton::clicked, this, &NetworkSetupWindow::removeKey);
    connect(save, &QPushButton::clicked, this, &NetworkSetupWindow::saveSettings);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Any earlier text in the key field is cleared so a created key is not left on show; the list is
// shown even when loading fails, with whatever ring_ then holds.
void NetworkSetupWindow::load() {
    const NetSettings s = NetSettings::read();
    listen_->setText(s.listen);
    port_->setValue(s.port);
    allow_->setText(s.allow);
    identity_->setText(s.identity);
    clientPort_->setValue(s.clientPort);
    newKey_->clear();
    QString error;
    if (!ring_.load(&error)) ui_.showError(error);
    showIdentities();
}

// The list is rebuilt whole from ring_, so it always follows ring_.
void NetworkSetupWindow::showIdentities() {
    identities_->clear();
    identities_->addItems(ring_.identities());
}

// On a failed save ring_ goes back to the file's content and the list follows, so window and file
// agree; the reload's own error is not shown.
bool NetworkSetupWindow::writeKeys() {
    QString error;
    if (ring_.save(&error)) return true;
    ui_.showError(error);
    ring_.load(&error);  // back to what the file holds
    showIdentities();
    return false;
}

// The allow list is checked with the parser the server uses at start, so nothing is stored that
// would fail there.
void NetworkSetupWindow::saveSettings() {
    AllowList check;
    std::string bad;
    if (!check.parse(allow_->text().toStdString(), &bad)) {
        ui_.showError(QStringLiteral("Неверный адрес в списке: ") + QString::fromStdString(bad));
        return;
    }
    NetSettings s;
    // Text fields are stored trimmed.
    s.listen = listen_->text().trimmed();
    s.port = static_cast<uint16_t>(port_->value());
    s.allow = allow_->text().trimmed();
    s.identity = identity_->text().trimmed();
    s.clientPort = static_cast<uint16_t>(clientPort_->value());
    // Settings are written before the client key is applied, so they stay stored even when the key
    // file cannot be used; nothing here touches the server, which reads them at its next start.
    s.write();
    QString error;
    if (!applyClientSettings(s, keyFile_, &error)) ui_.showError(error);
}

void NetworkSetupWindow::createKey() {
    QString error;
    // An empty hex string means failure, with the reason in error.
    const QString hex = ring_.create(newIdentity_->text().trimmed(), &error);
    if (hex.isEmpty()) {
        ui_.showError(error);
        return;
    }
    // The key is shown only after the file holds it; when the write fails nothing is shown.
    if (!writeKeys()) return;
    showIdentities();
    // Shown this once, to be copied to the other computer.
    newKey_->setText(hex);
    newKey_->selectAll();
}

void NetworkSetupWindow::addKey() {
    QString error;
    // The key text is passed as typed, not trimmed.
    if (!ring_.add(newIdentity_->text().trimmed(), newKey_->text(), &error)) {
        ui_.showError(error);
        return;
    }
    // The field is cleared once ring_ has taken the key, even when the file write after it fails.
    newKey_->clear();
    if (writeKeys()) showIdentities();
}

void NetworkSetupWindow::removeKey() {
    QListWidgetItem *item = identities_->currentItem();
    // With no selection, or when ring_.remove returns false, nothing is written.
    if (!item || !ring_.remove(item->text())) return;
    if (writeKeys()) showIdentities();
}

}  // namespace pw::net
