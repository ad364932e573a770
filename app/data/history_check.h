#pragma once

#include <condition_variable>
#include <future>
#include <mutex>
#include <string_view>
#include <vector>

// The check that a history's turns are JSON, beside the one-pass reading, which
// checks only what it reads. The reading hands over each turn's text as it passes
// it, and a thread of the check's own parses them one at a time: a parser the size
// of a turn stays in the cache, where one for the whole text would first touch
// pages of twice its size, and no second pass over the file's structure competes
// with the reading's for memory.
class TurnCheck final {
public:
    TurnCheck();
    TurnCheck(const TurnCheck &) = delete;
    TurnCheck &operator=(const TurnCheck &) = delete;
    ~TurnCheck();

    // `turn` stays valid until allJson returns.
    void add(std::string_view turn);
    // Whether every turn added is JSON that may stand in a list within the depth
    // limit; takes no more.
    [[nodiscard]] bool allJson();

private:
    void handOver();
    void close();
    bool check();

    std::vector<std::string_view> m_added; // by the reading, not yet handed over
    std::mutex m_mutex;
    std::condition_variable m_handedOver;
    std::vector<std::string_view> m_pending;
    bool m_closed = false;
    std::future<bool> m_checking;
};

// The whole `text` is JSON within the depth limit, checked at once.
[[nodiscard]] bool isHistoryJson(std::string_view text);
