// Body decoding on arbitrary bytes: the input is a Content-Type value, U+001F, then the body
// (whose <meta charset> the fuzzer writes inside it).
//
// Checked: the text is well-formed UTF-16 and never longer than the body has bytes; a body
// read as Windows-1252 gives one character per byte; a body with no declared charset, no
// byte-order mark and no <meta> charset that is valid UTF-8 reads as that UTF-8; the charset
// labels found lie within what was searched; and decoding keeps its time limit.
#include "bench/KernelPages.h"
#include "fetch/BodyDecoding.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/KernelLimits.h"

#include <QByteArray>

#include <cstdint>
#include <string>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

const KernelLimit& DecodeLimit() {
    static const KernelLimit limit("DecodeBody", [](const QString& page) {
        const QByteArray utf8 = page.toUtf8();
        fetch::DecodeBody(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                          "text/html");
    });
    return limit;
}

QString Decoded(std::string_view body, std::string_view contentType) {
    return DecodeLimit().timed(qsizetype(body.size()),
                               [&] { return fetch::DecodeBody(body, contentType); });
}

bool Within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

QString ShownBytes(std::string_view bytes) {
    return Shown(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DecodeLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> fields = Fields(BytesOf(data, size), 2);
    const std::string_view contentType = fields[0];
    const std::string_view body = fields.size() > 1 ? fields[1] : std::string_view();

    const QString text = Decoded(body, contentType);
    Check(IsWellFormedUtf16(text), [&] {
        return QStringLiteral("DecodeBody(\"%1\", \"%2\") holds a lone "
                              "surrogate")
            .arg(ShownBytes(body), ShownBytes(contentType));
    });
    Check(text.size() <= qsizetype(body.size()), [&] {
        return QStringLiteral("DecodeBody(\"%1\", \"%2\") gave %3 characters for %4 bytes")
            .arg(ShownBytes(body), ShownBytes(contentType), QString::number(text.size()),
                 QString::number(body.size()));
    });

    const std::string_view declared = fetch::CharsetOfContentType(contentType);
    const std::string_view meta = fetch::CharsetOfMeta(body);
    Check(Within(declared, contentType) && Within(meta, body.substr(0, fetch::MetaCharsetWindow)),
          [&] { return QStringLiteral("a charset label lies outside what was searched"); });

    const QString latin = Decoded(body, "text/html; charset=windows-1252");
    Check(latin.size() == qsizetype(body.size()), [&] {
        return QStringLiteral("Windows-1252 gave %1 characters for %2 bytes")
            .arg(latin.size())
            .arg(body.size());
    });

    const bool bom = body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFF\xFE") ||
                     body.starts_with("\xFE\xFF") ||
                     body.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    if (declared.empty() && meta.empty() && !bom && fetch::IsValidUtf8(body)) {
        const QString plain = Decoded(body, "");
        Check(plain == QString::fromUtf8(body.data(), qsizetype(body.size())), [&] {
            return QStringLiteral("valid UTF-8 \"%1\" did not read as itself")
                .arg(ShownBytes(body));
        });
    }

    if (IsSampled(BytesOf(data, size)) && !body.empty()) {
        std::string large;
        while (large.size() < std::size_t(SampledUnits))
            large += body;
        Decoded(large, contentType);
    }
    return 0;
}
