#include "ui/qt/qt_host.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include "engine/observer.h"
#include "ui/content_display.h"
#include "ui/dialogs.h"
#include "ui/qt/canvas.h"
#include "ui/qt/field_dialog.h"
#include "ui/zoom_in_gap.h"

namespace varnock::qt {

namespace {

/// A button at the end of each file field of the real-family dialog that
/// picks the file (or the directory) in a file dialog opened where the
/// field points.
void addBrowseButtons(FieldDialog& dialog) {
    struct Pick {
        int field;
        const char* title;
        const char* filter;  ///< nullptr: a directory
    };
    const Pick picks[] = {
        {RealFamilyChoice::kVcf, "The family's genotypes", "Genotypes (*.vcf *.vcf.gz *.bcf);;All files (*)"},
        {RealFamilyChoice::kPedigree, "The pedigree", "Pedigrees (*.ped *.fam);;All files (*)"},
        {RealFamilyChoice::kChildren, "The genotyped relatives", "children.ped (*.ped);;All files (*)"},
        {RealFamilyChoice::kDirectory, "The directory of the reference panel and genetic map", nullptr},
    };
    for (const Pick& pick : picks) {
        QLineEdit* edit = dialog.field(pick.field);
        if (!edit) continue;
        edit->setMinimumWidth(420);
        QAction* browse =
            edit->addAction(dialog.style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        browse->setToolTip(QStringLiteral("Choose..."));
        QObject::connect(browse, &QAction::triggered, &dialog, [&dialog, edit, pick] {
            const QFileInfo now(edit->text());
            const QString from = edit->text().isEmpty() ? QString()
                                 : pick.filter           ? now.absolutePath()
                                                         : now.absoluteFilePath();
            const QString chosen =
                pick.filter ? QFileDialog::getOpenFileName(&dialog, QString::fromUtf8(pick.title), from,
                                                           QString::fromUtf8(pick.filter))
                            : QFileDialog::getExistingDirectory(&dialog, QString::fromUtf8(pick.title), from);
            if (!chosen.isEmpty()) edit->setText(chosen);
        });
    }
}

QString toQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

/// While installed on the application, drops the user's input to every
/// widget outside `allowed`, as a modal dialog would: the command still runs
/// on this thread, and the window must not start another one meanwhile.
class InputOnlyFor : public QObject {
public:
    explicit InputOnlyFor(QWidget* allowed) : allowed_(allowed) { qApp->installEventFilter(this); }
    ~InputOnlyFor() override { qApp->removeEventFilter(this); }
    InputOnlyFor(const InputOnlyFor&) = delete;
    InputOnlyFor& operator=(const InputOnlyFor&) = delete;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (!allowed_ || !isUserInput(event->type())) return false;
        // Input reaches the window system's window first, then the widget.
        if (auto* window = qobject_cast<QWindow*>(target)) return window != allowed_->windowHandle();
        auto* widget = qobject_cast<QWidget*>(target);
        return !(widget && (widget == allowed_ || allowed_->isAncestorOf(widget)));
    }

private:
    static bool isUserInput(QEvent::Type type) {
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
                return true;
            default:
                return false;
        }
    }
    QPointer<QWidget> allowed_;
};

// Client areas of the two picture dialogs, large enough for their read-outs
// (the zoom dialog's pointer read-out ends at x 959, y 585).
constexpr int kZoomWidth = 1000, kZoomHeight = 600;
constexpr int kContentWidth = 1150, kContentHeight = 760;

}  // namespace

QWidget* QtHost::dialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return window_.data();
}

void QtHost::scheduleRepaint() {
    // The view area a box covered is repainted at the next turn of the event
    // loop, as a window system repaints what a closing box uncovers.
    pending_ = true;
    if (view_) view_->update();
}

void QtHost::messageBox(std::string_view text, std::string_view) {
    endProgress();
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), toQString(text), QMessageBox::Ok,
                    dialogParent());
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
    scheduleRepaint();
}

DialogResult QtHost::runDialog(DialogModel& model) {
    endProgress();
    QWidget* parent = dialogParent();
    int result = QDialog::Rejected;
    if (model.dialogId() == ZoomInGap::kId && zoom_) {
        auto* picture = new Canvas;
        picture->setMinimumSize(kZoomWidth, kZoomHeight);
        ZoomInGapHandlers& zoom = *zoom_;
        picture->onPaint = [&zoom](Surface& paint) { zoom.OnPaint(paint); };
        auto withClient = [picture](void (ZoomInGapHandlers::*handler)(Surface&, int, int), ZoomInGapHandlers& z) {
            return [picture, handler, &z](int x, int y) {
                auto client = picture->clientSurface();
                (z.*handler)(*client, x, y);
            };
        };
        picture->onMouseMove = withClient(&ZoomInGapHandlers::OnMouseMove, zoom);
        picture->onRightPress = withClient(&ZoomInGapHandlers::OnRButtonDown, zoom);
        picture->onDoubleClick = withClient(&ZoomInGapHandlers::OnLButtonDblClk, zoom);
        if (view_) picture->guard = view_->guard;
        FieldDialog dialog(model, parent, picture, FieldDialog::Layout::Row);
        result = dialog.exec();
    } else if (auto* content = dynamic_cast<ContentDisplay*>(&model)) {
        auto* picture = new Canvas;
        picture->setMinimumSize(kContentWidth, kContentHeight);
        picture->onPaint = [content](Surface& paint) { content->OnPaint(paint); };
        FieldDialog dialog(model, parent, picture);
        // The letters run on one line and are cut at the dialog's edge; the
        // scroll bar is there, as it always was, but scrolls nothing.
        dialog.body()->insertWidget(1, new QScrollBar(Qt::Horizontal, &dialog));
        dialog.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        result = dialog.exec();
    } else if (model.dialogId() == RealFamilyChoice::kId) {
        FieldDialog dialog(model, parent);
        addBrowseButtons(dialog);
        result = dialog.exec();
    } else {
        FieldDialog dialog(model, parent);
        result = dialog.exec();
    }
    scheduleRepaint();
    return result == QDialog::Accepted ? DialogResult::Ok : DialogResult::Cancel;
}

void QtHost::invalidate(bool erase) {
    if (erase && view_) view_->overlay().clear();
    scheduleRepaint();
}

void QtHost::update() {
    if (pending_ && view_) view_->repaint();
}

std::unique_ptr<Surface> QtHost::clientSurface() {
    if (view_) return view_->clientSurface();
    // No window yet (start-up): nothing can be seen, so nothing is kept.
    struct Nowhere : Surface {
        PenId createPen(int, Color) override { return 0; }
        void selectPen(PenId) override {}
        void deletePen(PenId) override {}
        void moveTo(int, int) override {}
        void lineTo(int, int) override {}
        void textOut(int, int, std::string_view) override {}
        void setTextColor(Color) override {}
        void setTransparentBackground() override {}
        void fillSolidRect(int, int, int, int, Color) override {}
        Size textExtent(std::string_view) override { return {}; }
    };
    return std::make_unique<Nowhere>();
}

void QtHost::setStatusPane(std::string_view text, int width) {
    if (!snpPane_) return;
    snpPane_->setText(toQString(text));
    // The pane's frame and margins come on top of the text's width.
    snpPane_->setMinimumWidth(width + 2 * snpPane_->margin() + 8);
    snpPane_->repaint();
}

void QtHost::progress(std::string_view what, long done, long total) {
    if (!progress_) {
        // Not modal: user input waits in the queue until the command ends, as
        // the command runs on this thread; only paints are handled meanwhile.
        // A command that can stop asks cancelRequested(), which adds a Cancel
        // button; from then on the dialog, and only it, takes the user's input.
        progress_ = new QProgressDialog(window_);
        progress_->setObjectName(QStringLiteral("progress"));
        progress_->setWindowTitle(QString::fromUtf8(kAppTitle));
        progress_->setCancelButton(nullptr);
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setWindowModality(Qt::NonModal);
        progress_->setMinimumWidth(360);
    }
    progress_->setLabelText(toQString(what) + QStringLiteral("..."));
    progress_->setMaximum(total > 0 ? static_cast<int>(total) : 0);
    progress_->setValue(static_cast<int>(std::min(done, total)));
    if (!progress_->isVisible()) progress_->show();
    handleEvents();
}

bool QtHost::cancelRequested() {
    if (!progress_) return false;
    if (!progress_->findChild<QPushButton*>()) progress_->setCancelButtonText(QStringLiteral("Cancel"));
    handleEvents();
    return progress_ && progress_->wasCanceled();
}

void QtHost::handleEvents() {
    if (progress_ && progress_->findChild<QPushButton*>()) {
        InputOnlyFor filter(progress_);
        QApplication::processEvents();
    } else {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void QtHost::endProgress() {
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

}  // namespace varnock::qt
