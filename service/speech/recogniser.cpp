/*
 * Turns recorded samples into text with a PocketSphinx decoder that recognise() loads on first use
 * and the destructor frees. The lock is held from that check until the words are copied out, so
 * load() must be called with it held. A failed load leaves m_decoder null, and the next recording
 * tries again.
 */
#include "service/speech/recogniser.h"

#include "service/core/service_failure.h"
#include "service/core/text.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

const std::string unavailable = "语音识别暂不可用";

} // namespace

Recogniser::Recogniser(std::filesystem::path modelFolder)
    : m_modelFolder(std::move(modelFolder))
{
}

Recogniser::~Recogniser()
{
    if (m_decoder)
        ps_free(m_decoder);
}

void Recogniser::load()
{
    // Reading the arguments logs before the decoder would take "-logfn" into account.
    err_set_logfp(nullptr);
    const std::string acoustic = (m_modelFolder / "en-us").string();
    const std::string language = (m_modelFolder / "en-us.lm.bin").string();
    const std::string dictionary = (m_modelFolder / "cmudict-en-us.dict").string();
    // The options are name and value pairs ended by a null pointer; without it the call would read
    // past its arguments.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm",
        language.c_str(), "-dict", dictionary.c_str(), "-logfn", "/dev/null", nullptr);
    if (!config)
        throw ServiceFailure(503, unavailable);
    m_decoder = ps_init(config);
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!m_decoder)
        throw ServiceFailure(503, unavailable);
}

std::string Recogniser::recognise(std::span<const std::int16_t> samples)
{
    const std::lock_guard lock(m_lock);
    if (!m_decoder)
        load();
    // The order is fixed: start, feed, end. The final TRUE says that the samples are the whole
    // utterance.
    if (ps_start_utt(m_decoder) < 0
        || ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, TRUE) < 0
        || ps_end_utt(m_decoder) < 0)
        throw ServiceFailure(503, unavailable);
    // The text belongs to the decoder, so it is copied before the lock is released.
    const char *words = ps_get_hyp(m_decoder, nullptr);
    return words ? text::trim(words) : std::string();
}
