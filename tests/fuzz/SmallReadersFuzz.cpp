// The small readers of stored and typed text. The first byte of an input chooses the reader,
// the rest (as UTF-8, malformed bytes becoming U+FFFD; as bytes for stored dates) is its text:
//   0, 1  the leading-number reading of a priority, the importance stored from it, and the
//         split of the text typed as a --keyword;
//   2     a stored date ('YYYY-MM-DD HH:MM:SS');
//   3     a typed date ("M/D/YYYY"), and the date field written from a text.
//
// Checked beyond no crash: the priority is kept exactly when its leading number
// lies within 1 to 10, and the stored importance is that number rounded half to even, or a
// failure naming why; a typed --keyword splits into a keyword and a priority that join back to
// it, the priority beginning with a number and holding no ":"; a number printed in full reads
// back as itself; a stored date reads back to the same text; a typed date is a day at midnight.
#include "failure/Failure.h"
#include "search/KeywordEntry.h"
#include "store/Dates.h"
#include "store/FieldValues.h"
#include "store/LeadingNumber.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

void Priority(const QString& text, std::string_view bytes) {
    const std::optional<double> number = store::leadingNumber(text);
    const bool inRange = number && std::isfinite(*number) && *number >= 1 && *number <= 10;
    const QString checked = search::CheckedPriority(text);
    Check(checked == (inRange ? text : QStringLiteral("5")), [&] {
        return QStringLiteral("the priority \"%1\" was kept as \"%2\"").arg(Shown(text), checked);
    });
    try {
        const QVariant importance = store::fieldValueOf(store::FieldKind::Int16, QVariant(text),
                                                        QLatin1StringView("importance"));
        Check(number && importance.toDouble() == store::roundHalfEven(*number), [&] {
            return QStringLiteral("the importance of \"%1\" was stored as %2")
                .arg(Shown(text), importance.toString());
        });
    } catch (const Failure& failure) {
        const bool expected = failure.code() == (number ? OverflowCode : TypeMismatchCode);
        Check(expected && failure.description().contains(text), [&] {
            return QStringLiteral("the importance \"%1\" failed with %2: %3")
                .arg(Shown(text), QString::number(failure.code()), failure.description());
        });
    }
    const search::EnteredKeyword typed = search::SplitTypedKeyword(text);
    const QString joined =
        typed.priority.isEmpty() ? typed.keyword : typed.keyword + u':' + typed.priority;
    Check(joined == text && !typed.priority.contains(u':') &&
              (typed.priority.isEmpty() || store::leadingNumber(typed.priority).has_value()),
          [&] {
              return QStringLiteral("the keyword \"%1\" split into \"%2\" and \"%3\"")
                  .arg(Shown(text), Shown(typed.keyword), Shown(typed.priority));
          });
    // The bytes, read as a number, printed in full and read again.
    double value = 0;
    if (bytes.size() >= sizeof value) {
        std::memcpy(&value, bytes.data(), sizeof value);
        if (std::isfinite(value)) {
            const QString printed = QString::number(value, 'g', 17);
            const std::optional<double> read = store::leadingNumber(printed);
            Check(read && *read == value, [&] {
                return QStringLiteral("\"%1\" read back as %2")
                    .arg(printed,
                         read ? QString::number(*read, 'g', 17) : QStringLiteral("nothing"));
            });
        }
    }
}

void StoredDate(std::string_view bytes) {
    const std::optional<QDateTime> date = store::dateFromStored(bytes.data(), int(bytes.size()));
    if (!date)
        return;
    const QString text = store::storedDateText(*date);
    Check(text == QLatin1StringView(bytes.data(), qsizetype(bytes.size())), [&] {
        return QStringLiteral("the stored date \"%1\" reads back as \"%2\"")
            .arg(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())), text);
    });
}

void TypedDate(const QString& text) {
    try {
        const QDateTime date = store::dateFromText(text);
        Check(date.isValid() && date.time() == QTime(0, 0), [&] {
            return QStringLiteral("\"%1\" read as %2").arg(Shown(text), date.toString());
        });
    } catch (const Failure& failure) {
        Check(failure.code() == TypeMismatchCode, [&] { return failure.description(); });
    }
    try {
        const QVariant stored = store::fieldValueOf(store::FieldKind::Date, QVariant(text),
                                                    QLatin1StringView("searched"));
        const QDateTime date = stored.toDateTime();
        Check(date.isValid() && date.date().year() >= 1 && date.date().year() <= 9999, [&] {
            return QStringLiteral("\"%1\" was stored as %2").arg(Shown(text), date.toString());
        });
    } catch (const Failure& failure) {
        Check(failure.code() == TypeMismatchCode, [&] { return failure.description(); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes = BytesOf(data + 1, size - 1);
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    switch (data[0] % 4) {
    case 0:
    case 1:
        Priority(text, bytes);
        break;
    case 2:
        StoredDate(bytes);
        break;
    default:
        TypedDate(text);
        break;
    }
    return 0;
}
