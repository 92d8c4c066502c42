// The main window: menus, toolbar, status bar with its panes, the About box
// and the view's canvas in the middle.
#pragma once

#include <functional>

#include <QMainWindow>

class QAction;
class QLabel;

namespace varnock::qt {

class Canvas;

/// Command ids of the menu and toolbar, kept as data on their actions.
enum CommandId : int {
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kFilePrint = 57607,
    kEditCopy = 57634,
    kEditCut = 57635,
    kEditPaste = 57637,
    kAppAbout = 57664,
    kAppExit = 57665,
    kViewToolbar = 59392,
    kViewStatusBar = 59393,
    kStartCompute = 32772,
    kMergeCloseSegments = 32776,
    kExtendSegments = 32777,
};

class MainWindow : public QMainWindow {
public:
    /// The three "operation" commands; each runs through the application's
    /// error guard.
    struct Commands {
        std::function<void()> startCompute, mergeCloseSegments, extendSegments;
    };
    MainWindow(Canvas* view, Commands commands);

    Canvas* view() const { return view_; }
    QLabel* snpPane() const { return snpPane_; }
    QLabel* messagePane() const { return messagePane_; }
    /// The action that carries command `id`, or nullptr.
    QAction* action(int id) const;
    /// The document's name in the title; "  DEMO " until a file is opened.
    void setDocumentName(const QString& name);

private:
    void buildMenus(const Commands& commands);
    void buildStatusBar();
    void about();

    Canvas* view_;
    QLabel* snpPane_ = nullptr;
    QLabel* messagePane_ = nullptr;
};

}  // namespace varnock::qt
