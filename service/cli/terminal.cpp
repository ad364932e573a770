/*
 * Reads one line from standard input, hiding what is typed when that input is a terminal; echo
 * comes back when the guard object leaves its block, even on an exception.
 */
#include "service/cli/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace {

// Turns echo off for its lifetime.
class EchoOff final {
public:
    EchoOff()
        : m_active(tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so early keystrokes do not join
        // the secret.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved {};
    bool m_active;
};

} // namespace

std::optional<std::string> readSecretLine(const char *prompt)
{
    std::string line;
    bool read = false;
    if (isatty(STDIN_FILENO)) {
        std::cerr << prompt << std::flush;
        const EchoOff echoOff;
        read = static_cast<bool>(std::getline(std::cin, line));
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        std::cerr << '\n';
    } else {
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!read)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
