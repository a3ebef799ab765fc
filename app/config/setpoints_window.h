// The setpoints window TfmUstavki "Уставки" of transducers with the fixed
// 46-byte setpoint block (models 3, 4 and "-17"), and its delay window
// TfmHoldTime. The block's meaning is in records/setpoint_block.h; the
// read and the write run on the window's JobRunner:
//  - read: ipcGetStatus, shown only when it succeeds;
//  - write: the exchange pause set to 100 ms (restored on every way out),
//    the password, ipcSetStatus item by item (about 1.2 s each; it cannot
//    stop half-way, so the window has no stop button and a bar runs on the
//    elapsed time), 1000 ms, the block read again and all 46 bytes compared.
// A setpoint edit the user did not change writes back its raw code as
// read; an edited one whose code leaves 0-65535 is refused on its field
// before anything is sent.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "config/records/setpoint_block.h"
#include "io5309.h"
#include "shell/services/job_runner.h"
#include "shell/services/library_config.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace pw {

struct Services;

class SetpointsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SetpointsWindow(Services &services, QWidget *parent = nullptr);
    ~SetpointsWindow() override;

    // Takes the identity's capabilities and reads the block; true when the
    // read succeeded (only then is the window shown).
    bool prepare(PortHandle canal, uint16_t address, const SensorType &type);
    // prepare(), then the window modally at (main + 1, main + 50).
    void openSetpoints(PortHandle canal, uint16_t address, const SensorType &type);

    void readBlock();   // "Получить", F3
    void writeBlock();  // "Установить", F2
    void openDelays();  // "Просмотр"

    const setpoints::Block &block() const { return block_; }
    JobRunner &runner() { return runner_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Result;
    void applyCapabilities();
    void showBlock();
    void readFinished(bool stopped);
    void writeFinished(bool stopped);
    // The block from the window; nothing (the field alerted) when an
    // edited setpoint has no 16-bit code.
    std::optional<setpoints::Block> collect();
    void fieldEdited(int field, const QString &text);

    Services &s_;
    JobRunner runner_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    SensorType type_{};
    setpoints::Capabilities caps_;
    setpoints::Block block_{};
    setpoints::Block check_{};  // the verification read
    std::shared_ptr<Result> result_;
    std::optional<ExchangePauseScope> pause_;

    std::array<QLineEdit *, setpoints::FieldCount> fields_{};
    std::array<bool, setpoints::FieldCount> edited_{};
    std::array<QString, setpoints::FieldCount> accepted_;  // the last text of input kind 2
    std::array<std::array<QCheckBox *, setpoints::kTriggerRows>, setpoints::kOutputs> triggers_{};
    std::array<QSpinBox *, setpoints::kOutputs> holds_{};
    std::array<QWidget *, setpoints::kOutputs> columns_{};
    QPushButton *readButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *delaysButton_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QTimer barTimer_;
    QElapsedTimer elapsed_;
};

// The delay window on the setpoints window's block: eleven delays in
// seconds, snapped to 0.125 s, stored into the block on any close.
class DelaysWindow : public QDialog {
    Q_OBJECT
public:
    DelaysWindow(Services &services, setpoints::Block &block, QWidget *parent = nullptr);

    void clearAll();  // "Очистить"
    void done(int result) override;

private:
    void edited(int index);

    Services &s_;
    setpoints::Block &block_;
    std::array<QLineEdit *, setpoints::kDelays> edits_{};
    std::array<QString, setpoints::kDelays> accepted_;
};

}  // namespace pw
