// The window "Настройка сети": where the server listens and whom it lets
// in, the client's key identity and server port, and the key file's
// identities ("Создать ключ" shows a fresh key once, "Добавить",
// "Удалить"; the file is written whole after each change). "Сохранить"
// stores the settings and gives the library the client's key.
// Main thread only.
#pragma once

#include <QDialog>

#include "network/key_ring.h"

class QLineEdit;
class QListWidget;
class QSpinBox;

namespace pw {
class Ui;

namespace net {

class NetworkSetupWindow : public QDialog {
    Q_OBJECT
public:
    NetworkSetupWindow(Ui &ui, QString keyFile, QWidget *parent = nullptr);

    // Fills the fields from the settings and the key file.
    void load();
    void saveSettings();
    void createKey();
    void addKey();
    void removeKey();

private:
    void showIdentities();
    bool writeKeys();

    Ui &ui_;
    QString keyFile_;
    KeyRing ring_;
    QLineEdit *listen_;
    QSpinBox *port_;
    QLineEdit *allow_;
    QLineEdit *identity_;
    QSpinBox *clientPort_;
    QListWidget *identities_;
    QLineEdit *newIdentity_;
    QLineEdit *newKey_;
};

}  // namespace net
}  // namespace pw
