#include "app/gui/IntroSheet.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/gui/EventLabel.h"
#include "app/gui/SheetLayout.h"
#include "app/gui/WrappedLabel.h"
#include "texts/InterfaceTexts.h"

namespace {

void SetLinkLook(QLabel* label, QPalette::ColorRole role, bool underlined) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, label->palette().color(role));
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

}  // namespace

IntroSheet::IntroSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Intro"));
    Label7_ = Named(new QLabel(QStringLiteral("Tolvane")), "Label7");
    QFont title = Label7_->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.6);  // the desktop's font, larger
    Label7_->setFont(title);
    Label8_ = Named(new QLabel, "Label8");
    BuildPictures();

    guide_ = Named(new QFrame, "Guide");
    static_cast<QFrame*>(guide_)->setFrameShape(QFrame::StyledPanel);
    guideTitle_ = Named(new QLabel, "GuideTitle");
    QFont bold = guideTitle_->font();
    bold.setBold(true);
    guideTitle_->setFont(bold);
    guideSteps_ = Named(new WrappedLabel, "GuideSteps");
    auto* guideColumn = new QVBoxLayout(guide_);
    guideColumn->addWidget(guideTitle_);
    guideColumn->addWidget(guideSteps_);
    guide_->hide();

    StatusLabel_ = Named(new WrappedLabel, "StatusLabel");

    auto* heading = new QVBoxLayout;
    heading->addWidget(Label7_);
    heading->addWidget(Label8_);
    heading->addStretch(1);
    heading->addWidget(Label3_);
    auto* top = new QHBoxLayout;
    top->addLayout(heading, 1);
    top->addWidget(Image2_, 0, Qt::AlignTop);
    top->addWidget(Image1_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(guide_);
    column->addWidget(StatusLabel_);
    column->addStretch(1);
    SetCaptions();
}

void IntroSheet::BuildPictures() {
    Image2_ = Named(new EventLabel, "Image2");
    Image2_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image2.png")));
    Image2_->OnClick = [this] { Image2Click(); };
    Image1_ = Named(new EventLabel, "Image1");
    Image1_->setPixmap(QPixmap(QStringLiteral(":/tolvane/image1.png")));
    Image1_->OnClick = [this] { Image1Click(); };
    Image1_->hide();

    Label3_ = Named(new EventLabel(QString::fromLatin1(kProjectUrlDisplay)), "Label3");
    Label3_->setCursor(Qt::PointingHandCursor);
    Label3_->OnClick = [this] { Label1Click(); };
    Label3_->OnMouseEnter = [this] { Label1MouseEnter(); };
    Label3_->OnMouseLeave = [this] { Label1MouseLeave(); };
    Label1MouseLeave();
}

void IntroSheet::SetCaptions() {
    Label8_->setText(LoadQText(texts::VersionLine).arg(QStringLiteral(TOLVANE_VERSION)));
    guideTitle_->setText(LoadQText(texts::GuideTitle));
    StatusLabel_->setAccessibleName(LoadQText(texts::CaptionStatus));
}

void IntroSheet::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && StatusLabel_ != nullptr) {
        SetCaptions();
    }
}

void IntroSheet::ShowGuide(const QStringList& steps) {
    guideSteps_->SetWholeText(steps.join(QLatin1Char('\n')));
    guide_->setVisible(!steps.isEmpty());
}

void IntroSheet::ShowStatus(const QString& status) {
    StatusLabel_->SetWholeText(status);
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
    SetLinkLook(Label3_, QPalette::Link, true);
}

void IntroSheet::Label1MouseLeave() {
    SetLinkLook(Label3_, QPalette::Text, false);
}
