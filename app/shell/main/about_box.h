// The about box (TVideoKV_About): the maker's name, telephones and postal
// address, the mail and web links, and a small animated logo.
//
// Main thread only.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace pw {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *link(const QString &objectName, const QString &text, const QString &hint);
    QLabel *logo_ = nullptr;
    QTimer *animation_ = nullptr;
    int frame_ = 0;
};

}  // namespace pw
