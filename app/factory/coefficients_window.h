// The coefficient window (TfmK): shows and edits a transducer's adjustment
// block beside a comparison block, reads it, writes it with a read-back
// check, and moves it to and from the coefficient file. The device work
// runs on the window's JobRunner; a field that differs from its comparison
// label shows red.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "factory/coefficients.h"
#include "shell/services/interfaces.h"
#include "shell/services/job_runner.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;

class CoefficientsWindow : public QDialog {
    Q_OBJECT
public:
    explicit CoefficientsWindow(Services &services, QWidget *parent = nullptr);
    ~CoefficientsWindow() override;

    // Opening for an address: reads the block on the runner; opened() tells
    // whether it was read (the window is then shown by the caller).
    void startOpening(PortHandle canal, uint16_t address);
    // Opening with two blocks (the adjustment station).
    void showBlocks(PortHandle canal, uint16_t address, const AdjustmentCoefficients &work,
                    const AdjustmentCoefficients &comparison);

    // The block the edit fields hold (each truncated to its field).
    AdjustmentCoefficients editedBlock() const;
    void setEdits(const AdjustmentCoefficients &block);
    void setComparison(const AdjustmentCoefficients &block);
    AdjustmentCoefficients block() const { return block_; }

    // The buttons.
    void read();
    void write();
    void loadFile();
    void saveFile();

    JobRunner &runner() { return runner_; }

    // The names of the edit fields in block order (18).
    static QString editName(int field);

signals:
    void opened(bool ok);

private:
    enum class Run { None, Opening, Reading, Writing };
    void runRead(Run kind);
    void finishRun(bool stopped);
    QString chooseFile(bool save);
    void markDifferences();

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    AdjustmentCoefficients block_;
    std::array<QSpinBox *, AdjustmentCoefficients::Fields> edits_{};
    std::array<QLabel *, AdjustmentCoefficients::Fields> labels_{};
    QCheckBox *selectPath_ = nullptr;
    Run run_ = Run::None;
    std::shared_ptr<std::optional<AdjustmentCoefficients>> result_;
    std::optional<PollingPause> pause_;
};

}  // namespace pw
