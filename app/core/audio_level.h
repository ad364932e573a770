#pragma once

#include "app/core/app_export.h"

#include <QByteArrayView>
#include <QMetaType>

// How loud a stretch of speech audio is, in dB below full scale.
struct AudioLevel final {
    // Silence, and anything quieter, reads as this much.
    static constexpr double floorDb = -90;

    double rmsDb = floorDb;
    double peakDb = floorDb;

    friend bool operator==(const AudioLevel &, const AudioLevel &) = default;
};
Q_DECLARE_METATYPE(AudioLevel)

// The level of whole 16-bit little-endian samples; a trailing odd byte is left out.
[[nodiscard]] APP_EXPORT AudioLevel audioLevel(QByteArrayView pcm);
