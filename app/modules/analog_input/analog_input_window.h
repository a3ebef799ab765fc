// The analog input module window TfmVX7310: identity, measuring mode
// (changed as a job that waits 2 s for the module to confirm), cyclic
// reading of the value and the two status bytes, calibrations, status
// reset, restart, and the thermocouple table editor: new, read from and
// written to the module block by block with a progress bar and
// "Прервать", loaded from and saved to ".tnt" files. The table rules are in
// thermocouple_table.h, the value texts in analog_input_texts.h.
//
// Main thread only.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "modules/analog_input/analog_input_texts.h"
#include "modules/analog_input/thermocouple_table.h"
#include "modules/engine/module_window.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace pw {

class StatusIndicator;

class AnalogInputWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit AnalogInputWindow(Services &services, QWidget *parent = nullptr);
    ~AnalogInputWindow() override;

    void toggleReading();           // "Читать" / "Останов"
    void changeMode(uint8_t code);  // a click on a mode button
    void resetStatus();             // "&Сброс"
    void restartModule();           // "Перезапуск  устройтсва"
    void runCalibration();          // "Начать"
    void stopCalibration();         // "Отмена"

    void newTable();    // "Новая"
    void readTable();   // "Читать" (from the module)
    void writeTable();  // "Установить" (to the module)
    bool saveTable();   // "Записать" (a file)
    bool loadTable();   // "Загрузить" (a file)
    // "График": the table's microvolts over temperature, in a window of its own.
    void plotTable();
    // "CSV": the table in a CSV file; false when cancelled or not written.
    bool exportTableCsv();
    QDialog *plotWindow() const { return plot_; }

    // The grid's value n (0 to 255) as typed: 32767 when empty.
    int32_t cellValue(int n) const;
    void setCellValue(int n, int32_t microvolts);
    // The mode whose button is checked (0: none), and the confirmed one.
    uint8_t checkedMode() const;
    uint8_t confirmedMode() const { return confirmed_; }

signals:
    void readingShown();

protected:
    void clearDisplay() override;
    std::optional<std::vector<uint8_t>> openingExchange(PortHandle canal, uint16_t address) override;
    bool openingPassed(const std::optional<std::vector<uint8_t>> &extra) override;
    void pollingStopped() override;

private:
    void selectMode(uint8_t code);  // without sending anything
    void showReading(const ai::Reading &r);
    // The table check before a write or a save; its message when false.
    bool checkTable();
    thermo::Parameters parameters() const;
    void showParameters(const thermo::Parameters &p);
    std::array<int32_t, thermo::Values> gridValues() const;
    void cellEdited(QTableWidgetItem *item);
    void showTableBox();
    void clearProgressLabels();
    QString cellName(int n) const;

    uint8_t confirmed_ = 0;

    QButtonGroup *modes_ = nullptr;
    QPushButton *runButton_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QPushButton *restartButton_ = nullptr;
    QRadioButton *zero_ = nullptr, *gain_ = nullptr, *internal_ = nullptr;
    QLabel *data_ = nullptr, *mode_ = nullptr;
    std::array<StatusIndicator *, 8> status1_{}, status2_{};
    QLabel *pass_ = nullptr, *result_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QGroupBox *tableBox_ = nullptr;
    QTableWidget *grid_ = nullptr;
    QSpinBox *start_ = nullptr, *step_ = nullptr;
    QLineEdit *name_ = nullptr;
    bool filling_ = false;  // the window itself fills the grid
    QDialog *plot_ = nullptr;
};

}  // namespace pw
