// The set-up program's "Install the Vellumark Database" on one node of the test's cluster, as a site's
// administrator runs it on that node's machine: the window's button pressed, and the database set-up
// script it starts run to its end. Prints the status log and what was started; exits non-zero when
// an error box was shown or the script failed. The client and the installer share no code, so this
// runs apart from the cluster test, which starts it.
//
//   install_on_node PORT DATA_DIR DATABASE DB_USER DB_PASSWORD WORK_DIR
#include "InstallLayout.h"
#include "Platform.h"
#include "TForm1.h"
#include "TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>
#include <QToolButton>
#include <cstdio>

namespace {
struct Started {
    QString program, workDir;
    QProcessEnvironment env;
};

class RecordingLauncher : public Launcher {
public:
    bool start(const QString& program, const QString& workDir, const QProcessEnvironment& extraEnv) override
    {
        started.append({program, workDir, extraEnv});
        return true;
    }
    QList<Started> started;
};

class RecordingDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override { shown << text; }
    void showError(const QString& text) override { shown << "error: " + text; }
    QStringList shown;
};

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: install_on_node PORT DATA_DIR DATABASE DB_USER DB_PASSWORD WORK_DIR\n");
        return 2;
    }
    const TestServerInfo server = testServer();
    const QString work = args[6];
    InstallLayout layout;
    layout.softwareTest = work + "/tool/mariadb-admin";
    layout.adminTool = layout.softwareTest;
    layout.configDir = work + "/etc";
    layout.configName = "my.cnf";
    layout.dataDir = args[2];
    layout.markerName = "users.frm";
    layout.installerDir = work + "/installer/";
    layout.copyScript = layout.installerDir + "Quarrow";
    layout.clientSetup = layout.installerDir + "Pendrake";
    layout.host = "127.0.0.1";
    layout.port = args[1].toInt();
    layout.adminUser = server.user;
    layout.databaseName = args[3];
    layout.databaseUser = args[4];
    layout.sharedDir = work + "/shared";

    RecordingLauncher launcher;
    RecordingDialogs dialogs;
    QProcessEnvironment env;
    env.insert("ComputerName", "NODE");
    TForm1 form(layout, {launcher, dialogs, env});
    form.Edit_AdminPassword->setText(server.password);
    form.Edit_DbPassword->setText(args[5]);
    form.SpeedButton2->click();
    for (QTextBlock b = form.Memo1->document()->begin(); b.isValid(); b = b.next())
        print(b.text());
    for (const QString& text : dialogs.shown)
        print(text);
    int status = 0;
    for (const QString& text : dialogs.shown)
        if (text.startsWith("error: "))
            status = 1;
    // The script the installer started, run to its end with what the installer handed it.
    for (const Started& started : launcher.started) {
        QProcess p;
        QProcessEnvironment scriptEnv = QProcessEnvironment::systemEnvironment();
        scriptEnv.insert(started.env);
        p.setProcessEnvironment(scriptEnv);
        p.setWorkingDirectory(started.workDir);
        p.start(started.program, {});
        const bool ran = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        print("started " + QFileInfo(started.program).fileName() + (ran ? ": done" : ": failed"));
        if (!ran)
            status = 1;
    }
    return status;
}
