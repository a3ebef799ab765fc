// The journal windows: the chooser TfmMagInfo ("Журналы": the device, ten
// journals, "Просмотр", "  Инфо", "Выход") and the viewer TfmMagView (the
// journal's lines in a table, its information box, clear, report and CSV).
// Thin: the lines, the information rows and the files come from
// journal_lines, journal_info_view and journal_report; the device work runs
// in a JobRunner.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <optional>

#include "io5309.h"
#include "journals/journal_lines.h"
#include "shell/services/job_runner.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace pw {

struct Services;
class PollingPause;

// The information box of a journal ("  Инфо").
class JournalInfoBox : public QDialog {
    Q_OBJECT
public:
    explicit JournalInfoBox(QWidget *parent = nullptr);
    void show(const JournalInfo &info, uint8_t journal, uint16_t periodMinutes);
    // The value shown beside a caption (row 0..7), and whether it is shown.
    QString value(int row) const;
    QString caption(int row) const;
    bool valueShown(int row) const;
    QString timeText() const;

private:
    std::array<QLabel *, 8> captions_{};
    std::array<QLabel *, 8> values_{};
    QLabel *time_;
};

class JournalViewer : public QDialog {
    Q_OBJECT
public:
    explicit JournalViewer(Services &services, QWidget *parent = nullptr);
    ~JournalViewer() override;

    // Remembers the device and the journal and starts reading it.
    void showJournal(PortHandle canal, uint16_t address, uint8_t journal, const SensorType &type);
    // The information alone (and the slice configuration for journal 1),
    // shown in the box; the viewer closes with it.
    void showInformation(PortHandle canal, uint16_t address, uint8_t journal, const SensorType &type);

    void refresh();                       // "Обновить"
    void stop();                          // "Стоп": the read ends before its next request
    void clearJournal();                  // "Очистить": confirm, password, ipcMClear
    void report(int mode);                // "Записать" (1) / "Печать" (2)
    void saveCsv();                       // "CSV": the save dialog in ReportDir
    bool saveCsvTo(const QString &path);  // the file itself
    void showInfoBox();                   // "  Инфо"

    bool reading() const { return job_.running(); }
    JobRunner &job() { return job_; }
    QStringList lines() const { return lines_; }
    QTableWidget *table() const { return table_; }
    JournalInfoBox *infoBox() const { return infoBox_; }
    QStringList shownHeader() const;
    QList<QStringList> shownRows() const;

signals:
    void readDone();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void setReading(bool on);
    void setCaptions();
    void addLines(const QStringList &lines);
    void endJob();

    Services &s_;
    JobRunner job_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    JournalContext context_;
    std::optional<JournalInfo> info_;
    QStringList lines_;
    std::unique_ptr<PollingPause> pause_;
    bool progressShown_ = false;

    QTableWidget *table_;
    QLabel *count_;
    QPushButton *refresh_, *stop_, *clear_, *save_, *print_, *csv_, *infoButton_, *exit_;
    JournalInfoBox *infoBox_;
};

// The chooser: the device's identity and the journal to look at.
class JournalChooser : public QDialog {
    Q_OBJECT
public:
    JournalChooser(Services &services, JournalViewer &viewer, QWidget *parent = nullptr);

    void open(PortHandle canal, uint16_t address, const SensorType &type);
    // The journal of the checked button, 0 when none is.
    uint8_t selectedJournal() const;
    void select(uint8_t journal);
    void view();         // "Просмотр"
    void information();  // "  Инфо"
    QString deviceText() const;

private:
    Services &s_;
    JournalViewer &viewer_;
    PortHandle canal_ = IO5309_INVALID_HANDLE;
    uint16_t address_ = 0;
    SensorType type_{};
    QLabel *device_;
    std::array<QRadioButton *, 10> radios_{};
};

}  // namespace pw
