#include "config/file_chooser.h"

#include <QFileDialog>

namespace pw {

QString DialogFileChooser::openFile(QWidget *parent, const QString &folder) {
    // Read-only files are offered too: a file is only ever read.
    return QFileDialog::getOpenFileName(parent, QString(), folder);
}

QString DialogFileChooser::saveFile(QWidget *parent, const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QString(), suggested);
}

}  // namespace pw
