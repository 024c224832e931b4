// The client's set-up on Windows: copies the client (quillmere.exe with the libraries and plug-in
// folders it runs with, shipped in the "client" folder beside this program) into the user's local
// programs folder and adds a Start menu shortcut. The client keeps its connection settings and
// temporary files in its own folder, which is the user's to write.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString title = QStringLiteral("Vellumark Set-up");
    const QString source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("client"));
    const QString target = QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath(QStringLiteral("Programs/Vellumark"));
    const QString menu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString shortcut = menu + QStringLiteral("/Vellumark.lnk");

    if (!QFile::exists(source + QStringLiteral("/quillmere.exe"))) {
        QMessageBox::critical(nullptr, title, QStringLiteral("The Vellumark client was not found in %1.").arg(source));
        return 1;
    }
    if (!copyTree(source, target)) {
        QMessageBox::critical(nullptr, title,
                              QStringLiteral("The Vellumark client could not be copied to %1.").arg(target));
        return 1;
    }
    QDir().mkpath(menu);
    QFile::remove(shortcut);
    // On Windows a file link is a shell shortcut.
    if (!QFile::link(target + QStringLiteral("/quillmere.exe"), shortcut)) {
        QMessageBox::critical(nullptr, title, QStringLiteral("The Start menu entry could not be created."));
        return 1;
    }
    QMessageBox::information(nullptr, title, QStringLiteral("Vellumark is installed and listed in the Start menu."));
    return 0;
}
