/*
 * Plays a list of text steps against the live window, chained by single-shot timers on the event
 * loop. A tick runs at most one step and arms the next timer only after that step has returned, so
 * a step held up by a modal dialog holds up the rest. Meanwhile the responder's callback reports
 * what is shown and types in the answers stored by earlier steps. Steps that prepare a dialog
 * therefore have to come before the step that opens it.
 */
#include "ui/qt/script.h"

#include <cstdio>
#include <map>
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"

namespace varnock::qt {

namespace {

void say(const QString& text) { std::fprintf(stderr, "varnock-gui: %s\n", text.toLocal8Bit().constData()); }

// x and y are in the target's own coordinates. Delivery is synchronous: the target's handler has
// finished when this returns, so the clicks of one step arrive in order.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, int x, int y) {
    const QPointF local(x, y);
    QMouseEvent event(type, local, target->mapToGlobal(local), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Must stay at one address, as the responder's callback and the pending timers hold a pointer to
// it.
struct Script {
    GuiApp& app;
    QStringList steps;
    int next = 0;
    ModalResponder responder;
    std::map<int, QString> fields;

    Script(GuiApp& a, QStringList s) : app(a), steps(std::move(s)) {
        responder.onSeen = [this](const QString& what) {
            say(QStringLiteral("shown: ") + what);
            // Typed answers go into whichever open dialog has those fields.
            // Each is typed once, into the next dialog that has its field.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // erase() returns the following entry, so the iterator is advanced by hand only
                // when an answer is kept for a later dialog. ID 7 looks for the child named
                // "field7".
                for (auto it = fields.begin(); it != fields.end();) {
                    if (auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("field%1").arg(it->first))) {
                        edit->setText(it->second);
                        it = fields.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        };
    }

    void runStep(const QString& step) {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        const QString& verb = words[0];
        QWidget* view = &app.canvas();
        // A missing or non-numeric word reads as 0: "move 5" points at (5, 0).
        auto coord = [&](int i) { return words.value(i).toInt(); };
        auto command = [&](int id) {
            QAction* a = app.window().action(id);
            if (!a) return;
            // A disabled command does nothing when clicked; the script says so
            // rather than wait for a result that never comes.
            if (!a->isEnabled()) {
                say(QStringLiteral("disabled: ") + a->text() + QStringLiteral(": ") + a->toolTip());
                return;
            }
            a->trigger();
        };
        if (verb == QLatin1String("field") && words.size() >= 3) {
            // Joining the words again shrinks runs of spaces to one. A second answer for the same
            // ID replaces one not yet typed.
            fields[words[1].toInt()] = words.mid(2).join(QLatin1Char(' '));
        } else if (verb == QLatin1String("compute")) {
            command(kStartCompute);
        } else if (verb == QLatin1String("merge")) {
            command(kMergeCloseSegments);
        } else if (verb == QLatin1String("extend")) {
            command(kExtendSegments);
        } else if (verb == QLatin1String("move")) {
            sendMouse(view, QEvent::MouseMove, Qt::NoButton, coord(1), coord(2));
        } else if (verb == QLatin1String("rclick")) {
            sendMouse(view, QEvent::MouseButtonPress, Qt::RightButton, coord(1), coord(2));
            sendMouse(view, QEvent::MouseButtonRelease, Qt::RightButton, coord(1), coord(2));
        } else if (verb == QLatin1String("dclick")) {
            sendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton, coord(1), coord(2));
        } else if (verb == QLatin1String("gap") && words.size() >= 3) {
            // Double-clicks on the view where SNPs FROM and TO are drawn.
            for (int i : {1, 2}) {
                const int x = ViewScale(app.state().snpCount()).x(words[i].toInt());
                sendMouse(view, QEvent::MouseButtonDblClick, Qt::LeftButton, x, 580);
            }
        } else if (verb == QLatin1String("stretch") && words.size() >= 3) {
            // The next zoom dialog gets double-clicks where SNPs FROM and TO
            // are drawn in it, then OK.
            const int from = words[1].toInt(), to = words[2].toInt();
            // This only registers a handler; from and to are captured by value because the step
            // has returned by the time it runs.
            responder.on(QStringLiteral("Zoom in a gap"), [this, from, to](QWidget* dialog) {
                if (auto* picture = dialog->findChild<Canvas*>()) {
                    const AnalysisState& s = app.state();
                    const int scale = app.zoomHandlers().scale();
                    for (int snp : {from, to}) {
                        // With gapStart 1000 and a scale of 5, SNP 1200 is clicked at x = 200 / 5
                        // + 10 = 50.
                        sendMouse(picture, QEvent::MouseButtonDblClick, Qt::LeftButton,
                                  (snp - s.zoomParameters.gapStart) / scale + 10, 350);
                    }
                }
                ModalResponder::pressOk(dialog);
            });
        } else if (verb == QLatin1String("tab") && words.size() >= 2) {
            app.window().tabs()->setCurrentIndex(words[1].toInt());
        } else if ((verb == QLatin1String("grab") || verb == QLatin1String("grabview")) && words.size() >= 2) {
            const QString file = words.mid(1).join(QLatin1Char(' '));
            QWidget* what = verb == QLatin1String("grab") ? static_cast<QWidget*>(&app.window()) : view;
            // save() takes the image format from the file name's suffix, so an unknown suffix is
            // reported just like an unwritable path.
            if (!what->grab().save(file)) say(QStringLiteral("cannot write ") + file);
        } else if (verb == QLatin1String("results") && words.size() >= 2) {
            app.openResults(words.mid(1).join(QLatin1Char(' ')));
        } else if (verb == QLatin1String("size") && words.size() >= 3) {
            app.window().showNormal();
            app.window().resize(words[1].toInt(), words[2].toInt());
        } else if (verb == QLatin1String("quit")) {
            QApplication::quit();
        } else {
            say(QStringLiteral("unknown step skipped: ") + step);
        }
    }

    // While the window is hidden this polls every 100 ms without using up a step. When the steps
    // run out no timer is armed and the chain ends. The responder is the timers' context object,
    // so destroying it drops a pending call that would otherwise reach a dead Script.
    void advance() {
        if (!app.window().isVisible()) {  // the steps act on the shown window
            QTimer::singleShot(100, &responder, [this] { advance(); });
            return;
        }
        if (next >= steps.size()) return;
        runStep(steps[next++].trimmed());
        // A pause between steps lets the repaints of the last step happen.
        QTimer::singleShot(200, &responder, [this] { advance(); });
    }
};

}  // namespace

void startScript(GuiApp& app, const QString& script) {
    // Lives until the program ends, as the steps run from the event loop.
    static std::unique_ptr<Script> running;
    // A second call replaces the running script, and the old responder takes its pending timer
    // with it.
    running = std::make_unique<Script>(app, script.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    QTimer::singleShot(300, &running->responder, [] { running->advance(); });
}

}  // namespace varnock::qt
