// The file dialogs of the configuration windows behind one seam, so tests
// choose files without a dialog. The default shows QFileDialog.
//
// Main thread only.
#pragma once

#include <QString>

class QWidget;

namespace pw {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // A file to read, starting in `folder`, no filter; empty when cancelled.
    virtual QString openFile(QWidget *parent, const QString &folder) = 0;
    // A file to write, starting at `suggested`; empty when cancelled.
    virtual QString saveFile(QWidget *parent, const QString &suggested) = 0;
};

class DialogFileChooser : public FileChooser {
public:
    QString openFile(QWidget *parent, const QString &folder) override;
    QString saveFile(QWidget *parent, const QString &suggested) override;
};

}  // namespace pw
