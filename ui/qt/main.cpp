// varnock-gui [DIR]: the window over the input files in DIR (default: the
// current directory); the run's files are written there too.
// varnock-gui --version prints the version.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include "state/text_io.h"
#include "ui/qt/gui_app.h"
#include "state/version.h"
#include "ui/qt/script.h"

int main(int argc, char** argv) {
    // Before the application object, so it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("varnock-gui %s\n", varnock::versionString());
        return 0;
    }
    QApplication application(argc, argv);
    // A window closed by a signal leaves no temporaries of its results.
    varnock::removeTemporariesOnSignal();
    QApplication::setApplicationName(QStringLiteral("varnock"));
    const QStringList args = QApplication::arguments();
    if (args.size() > 2) {
        QMessageBox::warning(nullptr, QStringLiteral("varnock"), QStringLiteral("usage: varnock-gui [DIR]"));
        return 2;
    }
    std::string dataDir = ".";
    if (args.size() == 2) {
        dataDir = args[1].toLocal8Bit().toStdString();
        const QFileInfo info(args[1]);
        if (!info.isDir() || !info.isExecutable()) {
            QMessageBox::warning(nullptr, QStringLiteral("varnock"),
                                 QStringLiteral("error: %1: cannot enter the directory: %2")
                                     .arg(args[1], QString::fromLocal8Bit(std::strerror(!info.exists() ? ENOENT : !info.isDir() ? ENOTDIR : EACCES))));
            return 2;
        }
    }
    varnock::qt::GuiApp app(dataDir);
    // One seed serves both seeding points (start-up and every compute run),
    // as on the command line: VARNOCK_SEED's, or the clock's at start. It is
    // told at start, so any session can be repeated.
    QString seedProblem;
    const std::uint32_t seed =
        varnock::qt::sessionSeed(qgetenv("VARNOCK_SEED"), static_cast<std::uint32_t>(std::time(nullptr)), seedProblem);
    if (!seedProblem.isEmpty()) std::fprintf(stderr, "varnock-gui: warning: %s\n", seedProblem.toLocal8Bit().constData());
    std::fprintf(stderr, "varnock-gui: seed %u (repeat with VARNOCK_SEED=%u)\n", seed, seed);
    app.setSeed(seed);
    if (const QByteArray script = qgetenv("VARNOCK_GUI_SCRIPT"); !script.isEmpty()) {
        varnock::qt::startScript(app, QString::fromLocal8Bit(script));
    }
    app.startUp();
    // Shown once the start-up has said what it has to say in the status bar.
    if (!seedProblem.isEmpty() && app.dataMissing().isEmpty()) app.window().messagePane()->setText(seedProblem);
    // Sized to the screen first: without a window manager (a bare X server)
    // the request to maximize is not carried out.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        app.window().setGeometry(screen->availableGeometry());
    }
    app.window().showMaximized();
    return QApplication::exec();
}
