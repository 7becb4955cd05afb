/*
 * Turns the start of a text into a double, or reports that no number stands there. The text is
 * first stripped of ignored characters and reduced to ASCII, so the scan works on plain bytes. A
 * leading & selects the hexadecimal or octal reader; otherwise the decimal form is scanned by hand
 * to find where it ends, and just that stretch goes to from_chars.
 */
#include "store/LeadingNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace spindrel::store {

namespace {

bool isIgnored(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text without the characters that do not count, as ASCII; anything else becomes '?', which
// ends every number.
std::string compacted(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        if (isIgnored(c))
            continue;
        out.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    }
    return out;
}

std::optional<double> radixNumber(const std::string& text, std::size_t start, int radix) {
    double value = 0;
    std::size_t i = start;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (isDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // A character that is no digit has -1 here and ends the number, as does a digit too large
        // for the radix: "&O178" stops at the 8 and gives 1 * 8 + 7 = 15.
        if (digit < 0 || digit >= radix)
            break;
        value = value * radix + digit;
    }
    // A bare "&H", or one followed by no valid digit, is not a number.
    if (i == start)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> leadingNumber(const QString& text) {
    const std::string s = compacted(text);
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return radixNumber(s, 2, 16);
        if (s[1] == 'O' || s[1] == 'o')
            return radixNumber(s, 2, 8);
        return std::nullopt;
    }

    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" do not.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only when digits follow its letter (and optional sign).
    bool negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            negativeExponent = s[j++] == '-';
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            // Only now does the exponent join the number; for "1e+" i still stands at the e and
            // the result is 1.
            i = j;
        } else {
            negativeExponent = false;
        }
    }

    // from_chars takes no leading "+" and reads independently of the locale.
    const std::size_t begin = s[0] == '+' ? 1 : 0;
    double value = 0;
    const auto result = std::from_chars(s.data() + begin, s.data() + i, value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range, so the exponent's sign decides:
        // "1e999" gives infinity, "-1e-999" negative zero.
        const double magnitude = negativeExponent ? 0.0 : HUGE_VAL;
        return s[begin] == '-' ? -magnitude : magnitude;
    }
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace spindrel::store
