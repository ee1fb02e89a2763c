#pragma once

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "app/core/SettingsCheck.h"

// The sheets are Qt layouts in the desktop's font: a form of captions and fields per sheet, the
// window's least size taken from them. Controls keep the names the window's tests and scripts
// find them by.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A sheet's form: captions right of nothing, fields after the widest caption.
QFormLayout* NewForm();

// A caption that names |field| from the table of captions: its buddy (the mnemonic reaches
// the field) and its name for screen readers. |row| is what the form shows right of the
// caption (the field itself, or the field with its buttons).
QLabel* AddFieldRow(QFormLayout* form, const char* captionName, SettingField setting,
                    QWidget* field, QLayout* row = nullptr);
// A caption of a text id, for a control that is no setting (the language, the alerts' delay).
QLabel* AddCaptionRow(QFormLayout* form, const char* captionName, int text, QWidget* field,
                      QLayout* row = nullptr);
// Sets every caption of |sheet| made by the two above again, in the language now chosen.
void RelabelCaptions(QWidget* sheet);

// Fields and buttons beside each other on one form row. They stay children of the sheet, beside
// their caption: that is where screen readers look for the caption of a field. With
// |fieldStretches| the first one takes the row's width and the others keep their own;
// otherwise all keep their own.
QHBoxLayout* RowOf(std::initializer_list<QWidget*> parts, bool fieldStretches = false);

// A line field as wide as its text (or its hint) needs, never narrower than |least| characters:
// an address with a display name shows whole.
void FitWidthToText(QLineEdit* field, int least = 28);

// A caption's text without its mnemonic marker and colon, as a screen reader names a field.
QString SpokenName(const QString& caption);
