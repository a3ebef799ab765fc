/*
 * Builds the about dialog: fixed text labels, two clickable link labels and a logo whose font size
 * pulses on a timer. The links are plain labels made clickable by the dialog itself, which acts as
 * their event filter: it recolours them on hover and opens the matching fixed link on a mouse
 * release. The filter recognises a link only by the object name that link() gives it.
 */
#include "shell/main/about_box.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/services/links.h"

namespace pw {
namespace {
// The whole style sheet is replaced on each call; only the colour changes between the two states,
// and the underline stays in both.
void setLinkColour(QLabel *label, bool hovered) {
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; text-decoration: underline; }")
                             .arg(hovered ? QStringLiteral("white") : QStringLiteral("silver")));
}
}  // namespace

AboutBox::AboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName("TVideoKV_About");
    setWindowTitle(QStringLiteral("Координаты фирмы"));
    setStyleSheet("QDialog { background: navy; } QLabel { color: white; }");
    auto *layout = new QVBoxLayout(this);
    logo_ = new QLabel(QStringLiteral("KV"), this);
    logo_->setObjectName("AboutLogo");
    logo_->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo_);
    layout->addWidget(new QLabel(QStringLiteral("Фирма KV"), this));
    layout->addWidget(new QLabel(QStringLiteral("Телефоны: +7 000 000-00-00, +7 000 000-00-01"), this));
    layout->addWidget(new QLabel(QStringLiteral("Адрес: 000000, Россия, ул. Приборная, 1"), this));
    // The mail label shows its URL without the scheme, but a click opens the full URL from
    // makerMail(), not the label text.
    layout->addWidget(link("AboutMail", makerMail().toString(QUrl::RemoveScheme), QStringLiteral("Послать письмо")));
    layout->addWidget(link("AboutWeb", makerWebSite().toString(), QStringLiteral("Посетить Web - страницу")));

    // The logo runs while the box is shown.
    animation_ = new QTimer(this);
    connect(animation_, &QTimer::timeout, this, [this] {
        // frame_ steps through 0..7 and is advanced before use, so the first tick already shows
        // frame 1.
        frame_ = (frame_ + 1) % 8;
        // The size rises and then falls: frames 0 to 7 give 24, 26, 28, 30, 32, 30, 28, 26 pt,
        // which is one swell every 8 ticks (1.2 s at 150 ms).
        logo_->setStyleSheet(QStringLiteral("QLabel { font-size: %1pt; font-weight: bold; color: white; }")
                                 .arg(24 + (frame_ < 4 ? frame_ : 8 - frame_) * 2));
    });
    animation_->start(150);
}

QLabel *AboutBox::link(const QString &objectName, const QString &text, const QString &hint) {
    auto *l = new QLabel(text, this);
    l->setObjectName(objectName);
    l->setToolTip(hint);
    l->setStatusTip(hint);
    l->setCursor(Qt::PointingHandCursor);
    l->setAttribute(Qt::WA_Hover);
    setLinkColour(l, false);
    // The dialog sees the label's events first; eventFilter matches it by object name, so a link
    // made under another name would not react.
    l->installEventFilter(this);
    return l;
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event) {
    auto *label = qobject_cast<QLabel *>(watched);
    // Only the two link labels are handled here; other objects, and the remaining event types for
    // these labels, go on to the base filter.
    if (label && (label->objectName() == "AboutMail" || label->objectName() == "AboutWeb")) {
        if (event->type() == QEvent::Enter)
            setLinkColour(label, true);
        else if (event->type() == QEvent::Leave)
            setLinkColour(label, false);
        else if (event->type() == QEvent::MouseButtonRelease) {
            openFixedLink(label->objectName() == "AboutMail" ? makerMail() : makerWebSite());
            // Returning true consumes the release, so the label does not process it after the link
            // has been opened.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pw
