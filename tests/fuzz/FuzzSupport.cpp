/*
 * Turns a fuzzer's raw bytes into texts and fields, and a broken expectation into an abort. A
 * target views its input through BytesOf, decodes it with TextOf where it wants text, then splits
 * it with one of the two Fields. The byte views copy nothing, so they must not outlive the
 * fuzzer's buffer.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

namespace spindrel::fuzz {

std::string_view BytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

QString TextOf(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const std::string_view rest = bytes.substr(1);
    if ((static_cast<unsigned char>(bytes.front()) & 1) == 0)
        return QString::fromUtf8(rest.data(), qsizetype(rest.size()));
    // Halving rounds down, so 5 bytes give 2 units; the loop must write each one, since the text
    // starts uninitialized.
    QString text(qsizetype(rest.size() / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<unsigned char>(rest[std::size_t(2 * i)]);
        const auto high = static_cast<unsigned char>(rest[std::size_t(2 * i + 1)]);
        // The bytes 3D D8 become the unit D83D, kept even with no low surrogate after it.
        text[i] = QChar(char16_t(low | (high << 8)));
    }
    return text;
}

std::vector<QString> Fields(const QString& text, qsizetype most) {
    std::vector<QString> fields;
    qsizetype from = 0;
    while (qsizetype(fields.size()) + 1 < most) {
        const qsizetype separator = text.indexOf(QChar(0x1f), from);
        if (separator < 0)
            break;
        fields.push_back(text.mid(from, separator - from));
        from = separator + 1;
    }
    // Runs even for empty text, so callers may read fields[0] unchecked. With most = 2, a␟b␟c
    // gives a and b␟c.
    fields.push_back(text.mid(from));
    return fields;
}

std::vector<std::string_view> Fields(std::string_view bytes, std::size_t most) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < most) {
        const std::size_t separator = bytes.find('\x1f');
        if (separator == std::string_view::npos)
            break;
        fields.push_back(bytes.substr(0, separator));
        bytes.remove_prefix(separator + 1);
    }
    fields.push_back(bytes);
    return fields;
}

void Fail(const QString& what) {
    std::fprintf(stderr, "\nFINDING: %s\n", what.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QString Shown(const QString& text) {
    constexpr qsizetype Most = 200;
    return text.size() <= Most ? text : text.left(Most) + QStringLiteral("...");
}

bool IsWellFormedUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Steps over the low half, which the next round would otherwise take for a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace spindrel::fuzz
