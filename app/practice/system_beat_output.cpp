/*
 * Gets the beat output from the voice module's entry, or falls back to one whose start() only
 * reports failure.
 */
#include "app/practice/system_beat_output.h"

#include "app/core/module_entry.h"

namespace {

// The output of an installation whose voice module is missing.
class UnavailableBeatOutput final : public BeatOutput {
public:
    [[nodiscard]] bool playing() const override { return false; }
    void start(int) override { Q_EMIT failed(QStringLiteral("节拍声无法加载，请重新安装揉按学堂。")); }
    void stop() override { }
    void setPerMinute(int) override { }
};

} // namespace

std::unique_ptr<BeatOutput> systemBeatOutput(const QString &outputId)
{
    // Looked up once, on the first call; a null result is kept too, so later calls go straight to
    // the fallback.
    static const auto make
        = reinterpret_cast<MakeBeatOutput>(moduleEntry(PALMCRAFT_VOICE_MODULE, makeBeatOutputEntry));
    if (!make)
        return std::make_unique<UnavailableBeatOutput>();
    return std::unique_ptr<BeatOutput>(make(outputId));
}
