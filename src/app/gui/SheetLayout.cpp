/*
 * Builds the caption and field rows of the settings forms and keeps captions, spoken names and
 * widths in step with the language and the text. Each row leaves its text id on the caption as a
 * property and its field as the caption's buddy, so RelabelCaptions finds both from the widget
 * tree alone and no list of rows is kept.
 */
#include "app/gui/SheetLayout.h"

#include <QHBoxLayout>
#include <QStyle>
#include <algorithm>

#include "texts/InterfaceTexts.h"

namespace {

constexpr const char* kCaptionText = "captionText";

QLabel* AddRow(QFormLayout* form, const char* captionName, int text, QWidget* field, QLayout* row) {
    auto* caption = Named(new QLabel, captionName);
    caption->setProperty(kCaptionText, text);
    // Set by hand, since the form links no field to the caption when the row is a layout.
    caption->setBuddy(field);
    caption->setText(LoadQText(text));
    field->setAccessibleName(SpokenName(caption->text()));
    if (row != nullptr) {
        form->addRow(caption, row);
    } else {
        form->addRow(caption, field);
    }
    return caption;
}

}  // namespace

QFormLayout* NewForm() {
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

QLabel* AddFieldRow(QFormLayout* form, const char* captionName, SettingField setting,
                    QWidget* field, QLayout* row) {
    return AddRow(form, captionName, FieldCaptionText(setting), field, row);
}

QLabel* AddCaptionRow(QFormLayout* form, const char* captionName, int text, QWidget* field,
                      QLayout* row) {
    return AddRow(form, captionName, text, field, row);
}

void RelabelCaptions(QWidget* sheet) {
    for (QLabel* caption : sheet->findChildren<QLabel*>()) {
        const QVariant text = caption->property(kCaptionText);
        // Labels without a text id were not made by AddRow and keep their text.
        if (!text.isValid()) {
            continue;
        }
        caption->setText(LoadQText(text.toInt()));
        if (QWidget* field = caption->buddy()) {
            field->setAccessibleName(SpokenName(caption->text()));
        }
    }
}

QHBoxLayout* RowOf(std::initializer_list<QWidget*> parts, bool fieldStretches) {
    auto* line = new QHBoxLayout;
    for (QWidget* part : parts) {
        const bool field = part == *parts.begin();
        // The fixed policy holds the later parts at their size hint, so the first, with stretch 1,
        // takes what is left.
        if (fieldStretches && !field) {
            part->setSizePolicy(QSizePolicy::Fixed, part->sizePolicy().verticalPolicy());
        }
        line->addWidget(part, fieldStretches && field ? 1 : 0);
    }
    if (!fieldStretches) {
        line->addStretch(1);
    }
    return line;
}

void FitWidthToText(QLineEdit* field, int least) {
    const auto fit = [field, least] {
        const QFontMetrics metrics(field->font());
        const int text = std::max(metrics.horizontalAdvance(field->text()),
                                  metrics.horizontalAdvance(field->placeholderText()));
        // With |least| 28 and an average character of 7 pixels, room is at least 196; a text 250
        // pixels wide makes it 250.
        const int room = std::max(text, metrics.averageCharWidth() * least);
        // The frame and the text margins of the style, on both sides.
        const int frame = 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12;
        field->setMinimumWidth(room + frame);
    };
    // With the field as context the connection ends with it. The direct call is for text already
    // there, which raises no signal.
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
    fit();
}

QString SpokenName(const QString& caption) {
    QString name = caption;
    name.remove(QLatin1Char('&'));
    // Trimmed before the colon test and again after it: "&Nombre : " becomes "Nombre :" and then
    // "Nombre".
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name.trimmed();
}
