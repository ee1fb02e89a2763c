/*
 * Stands in for the notification area in window tests: each call is counted or kept in a public
 * field for the test to read, and Click hands the window an activation as if the user had used the
 * icon.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/gui/TrayIcon.h"

// A notification area that records what was asked of it, and that can be absent.
class FakeTrayHost : public TrayHost {
  public:
    explicit FakeTrayHost(bool available = true) : available_(available) {}

    bool Available() const override { return available_; }
    void Add() override {
        ++adds;
        // Two Add calls with no Remove between them give adds 2 and iconsAtOnce 1; Add, Remove,
        // Add leaves iconsAtOnce at 0.
        if (shown_) {
            ++iconsAtOnce;  // a second icon beside the first
        }
        shown_ = true;
    }
    void Remove() override {
        ++removes;
        shown_ = false;
    }
    bool Shown() const override { return shown_; }
    void Notify(const QString&, const QString& message, Note kind) override {
        notes.append(message);
        kinds.push_back(kind);
    }
    void SetToolTip(const QString& text) override { toolTip = text; }
    void SetIcon(const QIcon& shown) override { icon = shown; }
    void SetMenu(QMenu* shown) override { menu = shown; }

    void Click(QSystemTrayIcon::ActivationReason reason) {
        // Nothing happens until a handler is set.
        if (OnActivated) {
            OnActivated(reason);
        }
    }

    int adds = 0;
    int removes = 0;
    int iconsAtOnce = 0;
    QStringList notes;
    std::vector<Note> kinds;  // of each note
    QIcon icon;
    QString toolTip;
    QMenu* menu = nullptr;

  private:
    bool available_;
    bool shown_ = false;
};
