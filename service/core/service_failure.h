#pragma once

#include <stdexcept>
#include <string>

// A refusal that reaches the client as {"error": message} with an HTTP status.
// The command line prints the message instead.
class ServiceFailure final : public std::runtime_error {
public:
    ServiceFailure(int status, const std::string &message)
        : std::runtime_error(message)
        , m_status(status)
    {
    }
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};
