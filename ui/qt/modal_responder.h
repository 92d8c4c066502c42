// Answers modal dialogs and message boxes without a person: used by the
// window's scripted mode (VARNOCK_GUI_SCRIPT) and by the window's tests.
// It watches for a new active modal widget, notes what it shows, and runs the
// action registered for its title, or presses its OK button.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace varnock::qt {

class ModalResponder : public QObject {
public:
    using Action = std::function<void(QWidget*)>;
    explicit ModalResponder(QObject* parent = nullptr);

    /// The action for dialogs whose window title is `title`, or for message
    /// boxes whose text is `title` (every other box gets OK); it must close
    /// the widget (or leave it open on purpose). A null action removes it.
    void on(const QString& title, Action action) { actions_[title] = std::move(action); }
    /// Every modal seen: a message box's text, or a dialog's title.
    QStringList seen;
    std::function<void(const QString&)> onSeen;

    /// Presses the OK button of a dialog or message box.
    static void pressOk(QWidget* modal);

private:
    void poll();
    QTimer timer_;
    // Every modal answered and still open: when a nested one closes, the one
    // below it becomes active again and must not be answered twice.
    std::vector<QPointer<QWidget>> answered_;
    std::map<QString, Action> actions_;
};

}  // namespace varnock::qt
