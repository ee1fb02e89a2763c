/*
 * Lays out the sheet at fixed coordinates and passes the user's clicks on to its owner. Two places
 * hold a stacked pair, the pictures and the start and stop buttons, and one widget of each pair is
 * shown at a time. A click on a picture swaps the pair here, while a click on a button just calls
 * OnStart or OnStop; the buttons swap when ShowPolling is told the new state. OnStart, OnStop and
 * OpenUrl may stay unset, and the click then does nothing.
 */
#include "app/gui/IntroSheet.h"

#include <QLabel>
#include <QPushButton>

#include "app/gui/EventLabel.h"
#include "app/gui/SheetLayout.h"
#include "texts/InterfaceTexts.h"

namespace {

void SetLinkLook(QLabel* label, const QColor& colour, bool underlined) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(underlined);
    label->setFont(font);
}

// An address without a scheme, or with another one such as file or mailto, is turned down.
bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

// Calling an empty std::function throws, so an unset handler is skipped.
void Call(const std::function<void()>& handler) {
    if (handler) {
        handler();
    }
}

}  // namespace

IntroSheet::IntroSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Intro"));
    Label7_ = Place(new QLabel(this), "Label7", 106, 16, 68, 25);
    QFont bold = Label7_->font();
    bold.setBold(true);
    bold.setPixelSize(20);
    Label7_->setFont(bold);
    Label8_ = Place(new QLabel(this), "Label8", 100, 56, 87, 13);
    BuildPictures();
    BuildButtons();
    SetDesignCaptions();
}

void IntroSheet::BuildPictures() {
    Image2_ = Place(new EventLabel(this), "Image2", 104, 80, 73, 89);
    Image2_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image2.png")));
    Image2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2_->OnClick = [this] { Image2Click(); };
    // Shares its top left corner with Image2_ and starts hidden, so the first click lands on
    // Image2_.
    Image1_ = Place(new EventLabel(this), "Image1", 104, 80, 73, 105);
    Image1_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image1.png")));
    Image1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1_->OnClick = [this] { Image1Click(); };
    Image1_->hide();

    Label3_ = Place(new EventLabel(this), "Label3", 104, 224, 72, 13);
    Label3_->setCursor(Qt::PointingHandCursor);
    // The handlers named after Label1 serve Label3_.
    Label3_->OnClick = [this] { Label1Click(); };
    Label3_->OnMouseEnter = [this] { Label1MouseEnter(); };
    Label3_->OnMouseLeave = [this] { Label1MouseLeave(); };
    // No leave event has come yet, so the resting look is set by hand.
    Label1MouseLeave();
}

void IntroSheet::BuildButtons() {
    Button2_ = Place(new QPushButton(this), "Button2", 224, 248, 75, 25);
    Button3_ = Place(new QPushButton(this), "Button3", 224, 248, 75, 25);
    Button3_->hide();
    // OnStart is read at the click, not here, so it can be set after construction.
    connect(Button2_, &QPushButton::clicked, this, [this] { Call(OnStart); });
    connect(Button3_, &QPushButton::clicked, this, [this] { Call(OnStop); });
    setTabOrder(Button2_, Button3_);

    StatusLabel_ = Place(new QLabel(this), "StatusLabel", 8, 276, 291, 14);
    StatusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The captions the window is laid out with; SetCaptions replaces the buttons' at activation.
void IntroSheet::SetDesignCaptions() {
    SetCaption(Label7_, QStringLiteral("Tolvane"));
    SetCaption(Label8_, QStringLiteral("Version 0.5 Bêta 2"));
    SetCaption(Label3_, QString::fromLatin1(kProjectUrlDisplay));
    Button2_->setText(QStringLiteral("Démarrer"));
    Button3_->setText(QStringLiteral("Stop"));
}

void IntroSheet::SetCaptions() {
    Button3_->setText(LoadQText(texts::CaptionStop));
    Button2_->setText(LoadQText(texts::CaptionStart));
}

void IntroSheet::ShowPolling(bool polling) {
    Button2_->setVisible(!polling);
    Button3_->setVisible(polling);
}

void IntroSheet::ShowStatus(const QString& status) {
    // The text is cut to the label's width at this moment; the tooltip keeps what the cut drops.
    StatusLabel_->setToolTip(status);
    StatusLabel_->setText(
        StatusLabel_->fontMetrics().elidedText(status, Qt::ElideRight, StatusLabel_->width()));
}

void IntroSheet::Image2Click() {
    Image2_->hide();
    Image1_->show();
}

void IntroSheet::Image1Click() {
    Image2_->show();
    Image1_->hide();
}

void IntroSheet::Label1Click() {
    const QUrl url(QString::fromLatin1(kProjectUrl));
    if (IsWebAddress(url) && OpenUrl) {
        OpenUrl(url);
    }
}

void IntroSheet::Label1MouseEnter() {
    SetLinkLook(Label3_, QColor(0, 0, 255), true);
}

void IntroSheet::Label1MouseLeave() {
    SetLinkLook(Label3_, QColor(0, 0, 0), false);
}
