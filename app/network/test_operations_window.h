// "Тестовые операции" (TfmTest, factory mode, modal): four small exercisers
// of the working canal. The address loop, the pass counter and the
// verification loop each run on a PeriodicWorker of their own (stopped and
// joined by their stop button and by closing, so a quick restart never
// leaves two loops); the clock calibrator command and the inside-data
// reader into "DataXXX.txt" are JobRunner jobs.
// Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>

#include "shell/services/job_runner.h"
#include "shell/services/periodic_worker.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace pw {
struct Services;

namespace net {

class TestOperationsWindow : public QDialog {
    Q_OBJECT
public:
    explicit TestOperationsWindow(Services &services, QWidget *parent = nullptr);
    ~TestOperationsWindow() override;

    // The menu item: prepares and shows the window modally.
    void openTests();
    // Showing the window: the inside-data address forgotten, labels blank.
    void prepare();

    // "Тестирование канала".
    void startAddressLoop();
    void stopAddressLoop();
    bool addressLoopRunning() const { return addressWorker_.running(); }
    // The second group: the clock calibrator command, the pass counter.
    void sendCalibratorCommand();
    void startPassCounter();
    void stopPassCounter();
    bool passCounterRunning() const { return passWorker_.running(); }
    // "Операция чтения внутренних данных" with the choice 0..6.
    void runInsideData(int choice);
    bool insideDataRunning() const { return runner_.running(); }
    uint16_t insideDataAddress() const { return insideAddress_; }
    // "Тестирование поверки".
    void startVerification();
    void stopVerification();
    bool verificationRunning() const { return verifyWorker_.running(); }

signals:
    void insideDataFinished();

protected:
    void done(int result) override;

private:
    void onAddressPass(bool ok, uint16_t address);
    void showPassCounters();
    void stopAll();

    Services &s_;
    JobRunner runner_;
    PeriodicWorker addressWorker_, passWorker_, verifyWorker_;
    // GUI-thread counters, changed by what the loops post.
    uint32_t passes_ = 0, passErrors_ = 0;
    uint16_t lastAddress_ = 0;   // of the last successful address query
    uint32_t counters_[4] = {};  // passes, first, second and third check failed
    uint32_t verifyTotal_ = 0, verifyErrors_ = 0;
    uint16_t insideAddress_ = 0;  // 0: not found yet

    QPushButton *addressStart_, *addressStop_, *calibratorButton_, *passStart_, *passStop_, *insideStart_,
        *verifyStart_, *verifyStop_;
    QLabel *labelPass_, *labelPassErr_, *sCount_, *sErr1_, *sErr2_, *sErr3_, *lError_, *lCycle_, *lMessage_, *xAction_,
        *verifyTotalLabel_, *verifyErrorLabel_;
    QRadioButton *choices_[7];
};

}  // namespace net
}  // namespace pw
