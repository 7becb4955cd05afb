#include "store/FieldValues.h"

#include "failure/Failure.h"
#include "store/Dates.h"
#include "store/LeadingNumber.h"

#include <cmath>
#include <cstring>

namespace spindrel::store {

namespace {

QString shown(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("(no value)");
    return u'"' + value.toString() + u'"';
}

// Never returns, which lets callers use an optional right after the check that called it.
[[noreturn]] void mismatch(const QVariant& value, QLatin1StringView field, const char* why) {
    throw Failure(TypeMismatchCode, QStringLiteral("Cannot write %1 to the field %2: %3.")
                                        .arg(shown(value), field, QLatin1StringView(why)));
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// Empty for a missing value, a failed conversion or a converted NaN. Text goes through
// leadingNumber instead of QVariant's own conversion.
std::optional<double> numberOf(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    if (isText(value))
        return leadingNumber(value.toString());
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || std::isnan(number))
        return std::nullopt;
    return number;
}

QVariant wholeNumber(const QVariant& value, QLatin1StringView field, double low, double high) {
    const std::optional<double> number = numberOf(value);
    if (!number)
        mismatch(value, field, "it is not a number");
    // Rounding comes before the range check: for a 16-bit field 32767.4 becomes 32767 and fits,
    // while 32767.5 becomes 32768 and is refused.
    const double whole = roundHalfEven(*number);
    // Written as a negated "inside" test so that NaN, which fails every comparison, is refused
    // too. The cast to int below relies on this check.
    if (!(whole >= low && whole <= high))
        throw Failure(OverflowCode,
                      QStringLiteral("Cannot write %1 to the field %2: the value lies outside %3 "
                                     "to %4.")
                          .arg(shown(value), field, QString::number(low, 'f', 0),
                               QString::number(high, 'f', 0)));
    return QVariant(static_cast<int>(whole));
}

QVariant flag(const QVariant& value, QLatin1StringView field) {
    if (value.typeId() == QMetaType::Bool)
        return QVariant(value.toBool());
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return QVariant(false);
    }
    const std::optional<double> number = numberOf(value);
    if (!number)
        mismatch(value, field, "it is not true or false");
    // Nothing is rounded here, so 0.5 counts as true.
    return QVariant(*number != 0);
}

QVariant date(const QVariant& value, QLatin1StringView field) {
    // Every harvested link is written as never visited: that date is stored as it stands.
    if (value.typeId() == QMetaType::QDateTime) {
        static const QDateTime never = NeverSearched();
        if (value.toDateTime() == never)
            return QVariant(never);
    }
    QDateTime local;
    if (value.typeId() == QMetaType::QDateTime) {
        local = value.toDateTime().toLocalTime();
    } else if (value.typeId() == QMetaType::QDate) {
        local = QDateTime(value.toDate(), QTime(0, 0));
    } else if (isText(value)) {
        const QByteArray text = value.toString().toUtf8();
        // The stored form is tried first, since dateFromText accepts only dates with slashes.
        if (auto stored = dateFromStored(text.constData(), static_cast<int>(text.size()))) {
            local = *stored;
        } else {
            try {
                local = dateFromText(value.toString());
            } catch (const Failure&) {
                // Raised again with the same code, but with a message that names the field.
                mismatch(value, field, "it is not a date");
            }
        }
    } else {
        mismatch(value, field, "it is not a date");
    }
    // The stored layout has four places for the year; a longer one would break the fixed
    // positions.
    if (!local.isValid() || local.date().year() < 1 || local.date().year() > 9999)
        mismatch(value, field, "it is not a date between the years 1 and 9999");
    // Read back what will be stored, to the second, so that the row shows its stored value.
    const QByteArray text = storedDateText(local).toLatin1();
    // Fractions of a second are lost on this trip: 10:20:30.750 comes back as 10:20:30.
    const std::optional<QDateTime> stored = dateFromStored(text.constData(), int(text.size()));
    if (!stored)
        mismatch(value, field, "it is not a date that can be stored");
    return QVariant(*stored);
}

// Reads count digits from position at; the caller must have checked the length. ok is only ever
// cleared, so one flag can collect the outcome of several calls, and the value means nothing once
// it is false.
int digitsAt(const char* text, int at, int count, bool& ok) {
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            ok = false;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

double roundHalfEven(double value) {
    // Ties go to the even neighbour, where std::round alone would move away from zero: 2.5 is
    // halved to 1.25, rounded to 1 and doubled to 2, while 3.5 goes through 1.75 and 2 to 4.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        return 2.0 * std::round(value / 2.0);
    return std::round(value);
}

QVariant fieldValueOf(FieldKind kind, const QVariant& value, QLatin1StringView field) {
    switch (kind) {
    case FieldKind::Text:
        if (!value.isValid() || !value.canConvert<QString>())
            mismatch(value, field, "it is not text");
        return QVariant(value.toString());
    case FieldKind::Flag:
        return flag(value, field);
    case FieldKind::Int32:
        return wholeNumber(value, field, -2147483648.0, 2147483647.0);
    case FieldKind::Int16:
        return wholeNumber(value, field, -32768.0, 32767.0);
    case FieldKind::Date:
        return date(value, field);
    }
    // Reached only when kind matches no case above.
    mismatch(value, field, "the field is unknown");
}

QString storedDateText(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    // Written digit by digit: every stored row passes here.
    if (d.isValid() && t.isValid() && d.year() >= 0 && d.year() <= 9999) {
        char16_t text[19];
        // Fills from the last digit backwards, which pads with zeros: put(5, 7, 2) writes 7 at
        // position 6 and 0 at position 5.
        auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, d.year(), 4);
        text[4] = u'-';
        put(5, d.month(), 2);
        text[7] = u'-';
        put(8, d.day(), 2);
        text[10] = u' ';
        put(11, t.hour(), 2);
        text[13] = u':';
        put(14, t.minute(), 2);
        text[16] = u':';
        put(17, t.second(), 2);
        // The array has no terminating zero, so the length must be given.
        return QString(reinterpret_cast<const QChar*>(text), 19);
    }
    // Slower path for what the digit writer cannot take. Its text may have another length, as with
    // year 10000, and dateFromStored then refuses it.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year(), 4, 10, QChar(u'0'))
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'));
}

std::optional<QDateTime> dateFromStored(const char* text, int size) {
    static constexpr char never[] = "1900-01-01 00:00:00";
    // This check must come first: the comparison and the fixed positions below all read within 19
    // characters.
    if (size != 19 || text == nullptr)
        return std::nullopt;
    // Most rows of a search have never been visited: skip the parse and the time-zone work.
    if (std::memcmp(text, never, 19) == 0)
        return NeverSearched();
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    bool ok = true;
    const QDate day(digitsAt(text, 0, 4, ok), digitsAt(text, 5, 2, ok), digitsAt(text, 8, 2, ok));
    const QTime time(digitsAt(text, 11, 2, ok), digitsAt(text, 14, 2, ok),
                     digitsAt(text, 17, 2, ok));
    // Digits alone are not enough: "2023-02-30 10:00:00" passes the layout test but names no day.
    if (!ok || !day.isValid() || !time.isValid())
        return std::nullopt;
    // The text carries no zone, so it is read as local time in the zone of the reading machine.
    return localDateTime(day, time);
}

} // namespace spindrel::store
