#pragma once
// Opening documents and web addresses and starting programs, as the desktop shell does.
// Tests install a recording Shell.

#include <QString>
#include <functional>

class Shell {
public:
    virtual ~Shell() = default;
    static Shell& instance();
    static void install(Shell* s); // not owned; nullptr restores the real shell

    // Opens a document, folder or web address with the desktop's handler; false if nothing took it.
    virtual bool open(const QString& target) = 0;
    // The same, where the desktop may turn the target down only after it started looking for a
    // handler: refused runs then, later, from the event loop (or at once).
    virtual void open(const QString& target, const std::function<void()>& refused);
    // Starts a program or batch file in workDir without waiting; its window hidden when asked.
    virtual bool start(const QString& program, const QString& workDir, bool hidden) = 0;
};

class DesktopShell : public Shell {
public:
    using Shell::open;
    bool open(const QString& target) override;
    void open(const QString& target, const std::function<void()>& refused) override;
    bool start(const QString& program, const QString& workDir, bool hidden) override;
};
