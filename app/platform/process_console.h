#pragma once

// What a Windows GUI program sets up for itself before its first window;
// elsewhere nothing is needed and both do nothing.

// Joins the console of the program that started this one, so that a start
// from a terminal shows the diagnostic output there. Without such a console,
// a process under a debugger opens one of its own. Output that the starting
// program redirected (a pipe, as the microphone check window's) stays as it is.
void attachParentConsole();

// COM for this thread, apartment-threaded (the shell's dialogs and the audio
// devices need it), from construction to destruction.
class ComApartment final {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    [[maybe_unused]] bool m_initialized = false; // only Windows has COM to release
};
