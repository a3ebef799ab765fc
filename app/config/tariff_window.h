// TfmSetTariff "Тарифы": the tariff program of one transducer as a tree;
// refresh, the single-tariff program, loading a tariff text file into the
// device (the previous program saved first), checking a file without any
// exchange, saving the device's program as tariff text, and the tree
// report "TreeT.txt". The logic lives in config/tariff; this window shows
// it and forwards the buttons.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "config/tariff/tariff_tables.h"
#include "io5309.h"

class QPushButton;
class QTreeWidget;

namespace pw {

struct Services;
namespace tariff {
struct TreeNode;
}

class TariffWindow : public QDialog {
    Q_OBJECT
public:
    explicit TariffWindow(Services &services, QWidget *parent = nullptr);
    ~TariffWindow() override;

    // "Настройка тарифов": reads the device's program and, when the read
    // succeeded, shows the window modally.
    void openTariffs(PortHandle canal, uint16_t address);
    // The read on opening, without showing: true when it succeeded.
    bool prepare(PortHandle canal, uint16_t address);

    // The buttons.
    bool refresh();
    void writeOneTariff();
    void loadFile();
    void checkFile();
    void saveProgram();
    void saveTreeReport();
    void collapseAll();
    void expandAll();

    // What the tree shows (written order).
    const tariff::TariffTables &shownTables() const { return shown_; }
    // The tree's lines as the report writes them.
    QString treeText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    bool supportsTariffs(const QString &unreadableText);
    void releaseProgram();
    void show(const tariff::TariffTables &tables);
    std::optional<QByteArray> readTariffFile(const QString &path);
    bool writeFile(const QString &path, const QByteArray &bytes);
    bool saveBackup(const tariff::TariffTables &tables);

    Services &s_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    TariffProgram program_{};
    tariff::TariffTables shown_;
    tariff::TariffTables device_;  // the device's program as last read
    QTreeWidget *tree_;
    QPushButton *collapse_, *expand_, *update_;
};

}  // namespace pw
