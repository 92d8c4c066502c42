/*
 * A 10 ms timer, started by the constructor, drives the work. Each tick takes the active modal
 * widget, skips it if it is already in answered_, and otherwise records and reports it and queues
 * one action for it. The timer keeps firing inside a dialog's own exec() loop, so nested modals
 * are found too.
 */
#include "ui/qt/modal_responder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

namespace varnock::qt {

ModalResponder::ModalResponder(QObject* parent) : QObject(parent) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

// Clicking the real button runs whatever is connected to it, so accept() is only the last resort.
// A widget that is neither a dialog nor holds an OK button stays open.
void ModalResponder::pressOk(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto* buttons = modal->findChild<QDialogButtonBox*>()) {
        if (QAbstractButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
}

void ModalResponder::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    // Destroyed widgets leave null pointers behind, which are dropped here.
    std::erase_if(answered_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    for (const auto& w : answered_) {
        if (w.data() == modal) return;
    }
    answered_.emplace_back(modal);
    const auto* box = qobject_cast<QMessageBox*>(modal);
    const QString what = box ? box->text() : modal->windowTitle();
    seen << what;
    if (onSeen) onSeen(what);
    Action action = pressOk;
    // An empty function stored under the key counts as no action.
    if (auto it = actions_.find(box ? what : modal->windowTitle()); it != actions_.end() && it->second) {
        action = it->second;
    }
    // Run later, not inside this timer's slot: an action that opens another
    // modal would otherwise block the polling that has to answer it.
    QTimer::singleShot(0, modal, [modal, action] { action(modal); });
}

}  // namespace varnock::qt
