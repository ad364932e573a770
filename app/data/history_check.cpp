/*
 * Checks on a second thread that each turn is valid JSON while the caller is still reading turns.
 * The caller collects views in batches and moves them under the lock to a pending list, which the
 * checker swaps out and parses unlocked. Only views are passed, so their text must live until the
 * check has ended.
 */
#include "app/data/history_check.h"

#include "app/core/json.h"

#include <simdjson.h>

#include <algorithm>

namespace {

// Handing over in batches keeps the lock out of the reading's way.
constexpr std::size_t batchSize = 256;

bool isJson(std::string_view text, simdjson::dom::parser &parser, std::size_t depth)
{
    simdjson::dom::element root;
    // The false stops simdjson from copying the text, so its padding must be readable past the
    // end.
    return parser.allocate(std::max(parser.capacity(), text.size()), depth) == simdjson::SUCCESS
        && parser.parse(text.data(), text.size(), false).get(root) == simdjson::SUCCESS;
}

} // namespace

// The thread starts at once and uses the mutex, list and flag, so those members must be declared
// before m_checking.
TurnCheck::TurnCheck()
    : m_checking(std::async(std::launch::async, &TurnCheck::check, this))
{
    m_added.reserve(batchSize);
}

TurnCheck::~TurnCheck()
{
    // After allJson() the future is no longer valid; otherwise the thread must end before its
    // members go.
    if (m_checking.valid()) {
        close();
        m_checking.wait();
    }
}

void TurnCheck::add(std::string_view turn)
{
    m_added.push_back(turn);
    if (m_added.size() == batchSize)
        handOver();
}

// Call once, after the last add: it hands over the partial batch first.
bool TurnCheck::allJson()
{
    handOver();
    close();
    return m_checking.get();
}

void TurnCheck::handOver()
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.insert(m_pending.end(), m_added.begin(), m_added.end());
    }
    m_added.clear();
    m_handedOver.notify_one();
}

void TurnCheck::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_handedOver.notify_one();
}

bool TurnCheck::check()
{
    simdjson::dom::parser parser;
    std::vector<std::string_view> turns;
    bool json = true;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_handedOver.wait(lock, [this] { return !m_pending.empty() || m_closed; });
            // Empty after the wait means closed, so pending turns are finished first.
            if (m_pending.empty())
                return json;
            turns.swap(m_pending);
        }
        // A turn stands inside the list: one level less is left for its own nesting.
        for (const std::string_view turn : turns)
            json = json && isJson(turn, parser, jsonDepthLimit - 1);
        turns.clear();
    }
}

bool isHistoryJson(std::string_view text)
{
    simdjson::dom::parser parser;
    return isJson(text, parser, jsonDepthLimit);
}
