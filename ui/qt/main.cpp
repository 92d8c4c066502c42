// varnock-gui [--pedigree FILE] [--carrier ID] [--founder-pool N] [--meiosis
// map|interval] [--interference M] [--error-rate E] [--missing-rate M]
// [--penetrance F] [--phenocopy R] [--max-missing-affected K] [--vcf FILE
// [--children FILE] [--drop-samples A,B]] [DIR]: the
// window over the input files in DIR (default: the current directory), with
// the pedigree, meiosis, error and disease-model options as varnock declares
// them; the run's files are written there too. varnock-gui --help and
// --version print without a display.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include "state/text_io.h"
#include "ui/qt/gui_app.h"
#include "ui/qt/modal_responder.h"
#include "state/version.h"
#include "ui/qt/script.h"

int main(int argc, char** argv) {
    // --help and --version before the application object, so they need no
    // display; the toolkit's own options are passed over here.
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    QString said;
    {
        varnock::qt::GuiArguments scratch;
        const varnock::qt::GuiParse parsed = varnock::qt::parseGuiArguments(given, scratch, said, true);
        if (parsed == varnock::qt::GuiParse::Told) {
            std::printf("%s\n", said.toLocal8Bit().constData());
            return 0;
        }
        // Without a display the toolkit would only abort: a refusal is
        // printed instead of shown in a box, and every argument must then be
        // ours (the toolkit's own options need the toolkit), so an unknown
        // one is refused too; arguments that would run say why no window
        // opens.
        if (!varnock::qt::displayAvailable(given)) {
            if (parsed != varnock::qt::GuiParse::Refused) {
                varnock::qt::GuiArguments strict;
                if (varnock::qt::parseGuiArguments(given, strict, said) == varnock::qt::GuiParse::Run) {
                    said = QStringLiteral("error: no display to open the window on (expected DISPLAY or "
                                          "WAYLAND_DISPLAY set, or QT_QPA_PLATFORM=offscreen)");
                }
            }
            std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
            return 2;
        }
    }
    QApplication application(argc, argv);
    // A window closed by a signal leaves no temporaries of its results.
    varnock::removeTemporariesOnSignal();
    QApplication::setApplicationName(QStringLiteral("varnock"));
    varnock::qt::GuiArguments arguments;
    {
        // In the scripted mode a refusal of the arguments is answered and
        // told on standard error like every other box, never waited on.
        std::unique_ptr<varnock::qt::ModalResponder> scripted;
        if (!qgetenv("VARNOCK_GUI_SCRIPT").isEmpty()) {
            scripted = std::make_unique<varnock::qt::ModalResponder>();
            scripted->onSeen = [](const QString& what) {
                std::fprintf(stderr, "varnock-gui: shown: %s\n", what.toLocal8Bit().constData());
            };
        }
        // Now without the toolkit's options, every argument must be ours.
        switch (varnock::qt::parseGuiArguments(QApplication::arguments().mid(1), arguments, said)) {
            case varnock::qt::GuiParse::Run: break;
            case varnock::qt::GuiParse::Told: std::printf("%s\n", said.toLocal8Bit().constData()); return 0;
            case varnock::qt::GuiParse::Refused:
                QMessageBox::warning(nullptr, QStringLiteral("varnock"), said);
                return 2;
        }
        if (arguments.dirGiven) {
            const QString dir = QString::fromLocal8Bit(arguments.dataDir.c_str());
            const QFileInfo info(dir);
            if (!info.isDir() || !info.isExecutable()) {
                QMessageBox::warning(nullptr, QStringLiteral("varnock"),
                                     QStringLiteral("error: %1: cannot enter the directory: %2")
                                         .arg(dir, QString::fromLocal8Bit(std::strerror(!info.exists() ? ENOENT : !info.isDir() ? ENOTDIR : EACCES))));
                return 2;
            }
        }
    }
    const std::string& dataDir = arguments.dataDir;
    varnock::qt::GuiApp app(dataDir);
    app.setPedigree(arguments.pedigree, arguments.carrier, arguments.founderPool);
    app.setMeiosis(arguments.meiosis.model, arguments.meiosis.interference);
    app.setCallErrors(arguments.meiosis.errorRate, arguments.meiosis.missingRate);
    app.setDiseaseModel(arguments.model);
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
    if (arguments.vcf.empty()) {
        app.startUp();
    } else {
        varnock::RealFamilyFiles files;
        files.vcf = arguments.vcf;
        files.pedigree = arguments.pedigree.empty() ? (QDir(QString::fromLocal8Bit(dataDir.c_str()))
                                                           .filePath(QStringLiteral("pedigree.ped"))
                                                           .toLocal8Bit()
                                                           .toStdString())
                                                    : arguments.pedigree;
        files.children = arguments.children;
        files.directory = dataDir;
        files.dropSamples = arguments.dropSamples;
        // Refused, the family is told in its box and DIR opens as without it.
        if (!app.openRealFamily(files)) app.startUp();
    }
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
