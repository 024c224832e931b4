/*
 * Reads a password as one line of standard input. On a Unix terminal it first prompts and keeps
 * echo off through an EchoOff object while readLine() runs; the saved settings are globals because
 * a signal handler can reach nothing else.
 */
#include "Terminal.h"

#include <cstdio>
#include <string>

#ifdef Q_OS_UNIX
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace Cli {
namespace {

std::optional<QString> readLine()
{
    std::string line;
    // An int, so that EOF stays distinct from every byte value.
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    // A last line without a line break still counts, and an empty line is an empty password, not
    // nullopt.
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

#ifdef Q_OS_UNIX
// The terminal's settings before echo went off, put back however vmark leaves the prompt: also
// when Ctrl+C ends it there, which would otherwise leave the shell without echo.
struct termios savedTerminal;
struct sigaction savedInterrupt, savedTerminate;

void restoreAndRaise(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // The earlier handlers must be back before raise(), or the signal would end up here again
    // instead of having its usual effect.
    sigaction(SIGINT, &savedInterrupt, nullptr);
    sigaction(SIGTERM, &savedTerminate, nullptr);
    raise(signal);
}

class EchoOff {
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = restoreAndRaise;
        sigemptyset(&action.sa_mask);
        // The handlers are in place before echo goes off, so an interrupt in between finds the
        // settings to restore.
        sigaction(SIGINT, &action, &savedInterrupt);
        sigaction(SIGTERM, &action, &savedTerminate);
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL; // the Enter still ends the line on screen
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        sigaction(SIGINT, &savedInterrupt, nullptr);
        sigaction(SIGTERM, &savedTerminate, nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    bool m_active = false;
};
#endif

} // namespace

std::optional<QString> askPasswordOnTerminal()
{
#ifdef Q_OS_UNIX
    if (isatty(STDIN_FILENO)) {
        // Standard error keeps the prompt out of redirected results.
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        // Lives until the function returns, so echo comes back after the line is read.
        EchoOff quiet;
        return readLine();
    }
#endif
    return readLine();
}

} // namespace Cli
