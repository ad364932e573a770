#pragma once

#include "app/core/json.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <vector>

// One practice session at the metronome.
struct PracticeRecord final {
    QDate date; // the day in Beijing time it was practised
    QString technique;
    int perMinute = 0;
    int minutes = 0;

    // A value of the wrong type, a missing key or a count out of range is a failure.
    [[nodiscard]] static PracticeRecord fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;
    bool operator==(const PracticeRecord &) const = default;
};

// The practice file: {"version": 1, "sessions": […]}.
[[nodiscard]] std::vector<PracticeRecord> parsePracticeRecords(QByteArrayView bytes);
[[nodiscard]] Json practiceRecordsJson(const std::vector<PracticeRecord> &records);
