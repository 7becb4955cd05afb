#include "store/Dates.h"
#include "failure/Failure.h"
#include "store/FieldValues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

using namespace spindrel;

namespace {

struct DateCase {
    const char* text;
    std::optional<QDate> date; // none: the text is no date and the read fails
};

TEST(DateFromText, ReadsMonthFirstThenDayFirstAndRefusesTheRest) {
    const DateCase cases[] = {
        {"1/1/1900", QDate(1900, 1, 1)},
        {" 12/31/2025 ", QDate(2025, 12, 31)},
        {"31/12/2025", QDate(2025, 12, 31)},
        {"2/30/2020", std::nullopt},
        {"1/1", std::nullopt},
        {"a/b/c", std::nullopt},
        // A valid day so far off that no time of day can be given to it.
        {"1/1/1960196000", std::nullopt},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.date) {
            const QDateTime read = store::dateFromText(QString::fromLatin1(c.text));
            EXPECT_TRUE(read.isValid());
            EXPECT_EQ(read, QDateTime(*c.date, QTime(0, 0)));
        } else {
            try {
                store::dateFromText(QString::fromLatin1(c.text));
                ADD_FAILURE() << "read as a date";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code(), TypeMismatchCode);
            }
        }
    }
}

} // namespace

namespace {

// Sets TZ for as long as it lives, and puts back what was there.
class TimeZoneSetting {
public:
    explicit TimeZoneSetting(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneSetting() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneSetting(const TimeZoneSetting&) = delete;
    TimeZoneSetting& operator=(const TimeZoneSetting&) = delete;

private:
    std::optional<std::string> previous_;
};

struct StampCase {
    const char* zone;
    const char* stored;
    // The offset from UTC the stamp is read with, in seconds.
    int offset;
};

TEST(StoredDates, ReadBackAsTheSameTextAndInstantAcrossDaylightSavingChanges) {
    const StampCase cases[] = {
        // Europe: clocks go from 02:00 to 03:00 on 31 March 2024, back from 03:00 on 27 October.
        {"Europe/Berlin", "2024-03-31 01:59:59", 3600},
        {"Europe/Berlin", "2024-03-31 02:00:00", 3600}, // skipped: read before the change
        {"Europe/Berlin", "2024-03-31 02:30:00", 3600},
        {"Europe/Berlin", "2024-03-31 03:00:00", 7200},
        {"Europe/Berlin", "2024-07-01 12:00:00", 7200},
        {"Europe/Berlin", "2024-10-27 01:59:59", 7200},
        {"Europe/Berlin", "2024-10-27 03:00:00", 3600},
        {"Europe/Berlin", "2024-12-31 23:59:59", 3600},
        {"Europe/Berlin", "1900-01-01 00:00:00", 3600},
        // America: 2024-03-10 02:00 -> 03:00, 2024-11-03 02:00 -> 01:00.
        {"America/New_York", "2024-03-10 01:59:59", -18000},
        {"America/New_York", "2024-03-10 02:15:00", -18000},
        {"America/New_York", "2024-03-10 03:00:00", -14400},
        {"America/New_York", "2024-11-03 00:59:59", -14400},
        {"America/New_York", "2024-11-03 02:00:00", -18000},
        // Lord Howe Island moves its clocks by half an hour, at 02:00.
        {"Australia/Lord_Howe", "2024-10-06 01:59:59", 37800},
        {"Australia/Lord_Howe", "2024-10-06 02:10:00", 37800},
        {"Australia/Lord_Howe", "2024-10-06 02:30:00", 39600},
        {"Australia/Lord_Howe", "2024-04-07 01:30:00",
         39600}, // twice; the first in the system's reading
        {"Australia/Lord_Howe", "2024-04-07 02:00:00", 37800},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.stored);
        const TimeZoneSetting zone(c.zone);
        const QByteArray text(c.stored);
        // Read twice through one table of offsets: once asked of the system, once remembered.
        store::LocalOffsets offsets;
        const QDate day = QDate::fromString(QString::fromLatin1(text.left(10)), Qt::ISODate);
        const QTime time = QTime::fromString(QString::fromLatin1(text.mid(11)), Qt::ISODate);
        for (int pass = 0; pass < 2; ++pass) {
            const QDateTime read = store::localDateTime(day, time, offsets);
            ASSERT_TRUE(read.isValid());
            EXPECT_EQ(store::storedDateText(read), QString::fromLatin1(c.stored));
            EXPECT_EQ(read.offsetFromUtc(), c.offset);
            // Where the local time exists once, it is the instant the system's local time gives.
            const QDateTime system(day, time);
            if (system.isValid()) {
                EXPECT_EQ(read, system);
            }
        }
    }
}

TEST(StoredDates, OnlyWellFormedDaysOfTheCalendarAreDates) {
    const char* notDates[] = {"2024-02-30 00:00:00", "2023-02-29 12:00:00",
                              "0000-01-01 00:00:00", "2024-13-01 00:00:00",
                              "2024-01-01 24:00:00", "2024-01-01 23:60:00",
                              "2024-01-01 23:59:60", "2024-01-01T00:00:00",
                              "2024-1-01 00:00:000", "yesterday"};
    for (const char* text : notDates) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(store::dateFromStored(text, int(std::strlen(text))).has_value());
    }
    for (const char* text : {"2024-02-29 23:59:59", "2000-02-29 00:00:00", "0001-01-01 00:00:00",
                             "9999-12-31 23:59:59"}) {
        SCOPED_TRACE(text);
        const std::optional<QDateTime> read = store::dateFromStored(text, 19);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(store::storedDateText(*read), QString::fromLatin1(text));
    }
}

} // namespace
