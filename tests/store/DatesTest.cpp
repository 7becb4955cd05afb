#include "store/Dates.h"
#include "store/Failure.h"

#include <gtest/gtest.h>

#include <optional>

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
            } catch (const store::Failure& failure) {
                EXPECT_EQ(failure.code(), store::TypeMismatchCode);
            }
        }
    }
}

} // namespace
