#pragma once
// The database server a benchmark runs against: the test run's when VELLUMARK_TEST_SERVER names
// one, otherwise a private one started in a temporary folder and stopped at the end.

#include <QProcess>
#include <QTemporaryDir>
#include <optional>

class PrivateServer {
public:
    PrivateServer()
    {
        if (qEnvironmentVariableIsSet("VELLUMARK_TEST_SERVER"))
            return;
        m_dir.emplace();
        run("start");
        qputenv("VELLUMARK_TEST_SERVER", m_dir->path().toUtf8());
    }
    ~PrivateServer()
    {
        if (m_dir)
            run("stop");
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

private:
    void run(const char* command)
    {
        if (QProcess::execute(QStringLiteral(VM_SOURCE_DIR "/scripts/testserver.sh"), {command, m_dir->path()}) != 0)
            qFatal("testserver.sh %s failed", command);
    }
    std::optional<QTemporaryDir> m_dir;
};
