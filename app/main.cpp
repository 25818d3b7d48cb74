#include "app/reseed_app.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // An exceeded file-size limit must fail the write and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    CReseedApp app(QApplication::applicationFilePath());
    QApplication::setApplicationName(app.names().baseName);
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lanternmoss.lanternmoss"));
    return app.InitInstance();
}
