#pragma once
// The installer's one window: starts the client's set-up on a workstation and, once per site, prepares
// the central database on the server's machine, writing what it does to the status log.

#include "InstallLayout.h"

#include <QProcessEnvironment>
#include <QWidget>

class Dialogs;
class Launcher;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// What the window needs from outside; tests pass recording dialogs and launcher and an environment.
struct InstallerServices {
    Launcher& launcher;
    Dialogs& dialogs;
    QProcessEnvironment environment;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(const InstallLayout& layout, const InstallerServices& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls.
    QFrame* Panel1;
    QFrame* Panel2;
    QToolButton* SpeedButton1;
    QLabel* Label2;
    QFrame* Panel3;
    QToolButton* SpeedButton2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    // The operator's entries for the grants: the server's administrative account and the clients'
    // database user.
    QLineEdit* Edit_AdminUser;
    QLineEdit* Edit_AdminPassword;
    QLineEdit* Edit_DbUser;
    QLineEdit* Edit_DbPassword;
    QGroupBox* GroupBox1;
    QPlainTextEdit* Memo1; // the status log
    QPlainTextEdit* Memo2; // invisible line buffer for rewriting my.ini

    // Window state.
    QString WindowsDir;
    QString WorkstationName;
    bool DataDirFound = false;
    bool PacketSettingFound = false;

    // Handlers.
    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    void buildControls();
    // Checks the operator's entries; false (after saying why) when one cannot be used.
    bool entriesAccepted();
    void log(const QString& line);
    void readEnvironment();
    QString configFile() const;
    void enableDatabasePanel(bool enabled);
    void scanConfig();
    void rewriteConfig();
    void installDatabaseFiles();
    void grantDatabaseUser();

    InstallLayout m_layout;
    Launcher& m_launcher;
    Dialogs& m_dialogs;
    QProcessEnvironment m_environment;
};
