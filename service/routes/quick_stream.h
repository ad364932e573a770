#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>
#include <vector>

class Corpus;
class UsageLedger;

// A quick question whose usage record is already open.
struct QuickJob final {
    const Corpus &corpus;
    UsageLedger &usage;
    std::int64_t record = 0;
    std::string question;
    std::string mode;
    std::vector<std::string> earlierQuestions;
};

// Answers with a server-sent event stream: progress events, the answer in small delta pieces,
// then done with the whole answer; an error event if composing fails. The usage record is
// settled when the stream ends, as "interrupted" when the client goes away first.
void startQuickStream(httplib::Response &response, QuickJob job);

// One event in the stream's wire form: "event: NAME\ndata: JSON\n\n".
[[nodiscard]] std::string streamEvent(const std::string &name, const std::string &jsonData);
