#include "cli/HelpText.h"

#include <QStringList>

namespace spindrel::cli {

namespace {

constexpr qsizetype Width = 79;
// Where the text of an option begins.
constexpr qsizetype OptionTextColumn = 24;

// The words of text as lines of at most Width columns: the first after prefix, the others
// after indent blanks. A word too long to follow the indent (a folder's path, as long as
// wherever the program lies) stands on a line of its own from the left margin, unbroken even
// when it is longer than that.
QString wrapped(const QString& text, const QString& prefix, qsizetype indent) {
    QString out;
    QString line = prefix;
    bool lineHasWord = false;
    const auto endLine = [&](qsizetype nextIndent) {
        out += line + u'\n';
        line = QString(nextIndent, u' ');
        lineHasWord = false;
    };
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const bool alone = indent + word.size() > Width;
        if (lineHasWord && (alone || line.size() + 1 + word.size() > Width))
            endLine(alone ? 0 : indent);
        else if (alone && !line.trimmed().isEmpty())
            endLine(0);
        else if (alone)
            line.clear();
        if (lineHasWord)
            line += u' ';
        line += word;
        lineHasWord = true;
        if (alone)
            endLine(indent);
    }
    return lineHasWord || out.isEmpty() ? out + line + u'\n' : out;
}

QString paragraphs(const QString& description) {
    QStringList shown;
    for (const QString& paragraph : description.split(QStringLiteral("\n\n"))) {
        // One indented line after the first keeps the whole paragraph unwrapped; a blank at the
        // start of its first line alone does not.
        if (paragraph.contains(QStringLiteral("\n "))) {
            shown << paragraph + u'\n';
            continue;
        }
        shown << wrapped(QString(paragraph).replace(u'\n', u' '), {}, 0);
    }
    // Each entry already ends with a line feed, so joining with another leaves an empty line
    // between paragraphs.
    return shown.join(u'\n');
}

// "-q, --quiet" or "    --folder DIR".
QString namesOf(const QCommandLineOption& option) {
    QStringList shortNames;
    QStringList longNames;
    for (const QString& name : option.names())
        (name.size() == 1 ? shortNames : longNames) << name;
    QStringList shown;
    for (const QString& name : shortNames)
        shown << u'-' + name;
    for (const QString& name : longNames)
        shown << QStringLiteral("--") + name;
    // Six blanks are as wide as "  -q, ", so long names line up whether or not a short one
    // precedes them.
    QString names = (shortNames.isEmpty() ? QStringLiteral("      ") : QStringLiteral("  ")) +
                    shown.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        names += u' ' + option.valueName();
    return names;
}

} // namespace

QString FormatHelp(const QString& usage, const QString& description,
                   const QList<QCommandLineOption>& options) {
    QString help = usage;
    if (!help.endsWith(u'\n'))
        help += u'\n';
    help += u'\n' + paragraphs(description);
    if (options.isEmpty())
        return help;
    help += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& option : options) {
        // At least two blanks part names and text: names of 22 columns share the line with the
        // text, names of 23 stand above it.
        const QString names = namesOf(option);
        // Names too long for their column have the text on the lines below.
        if (names.size() + 2 > OptionTextColumn)
            help +=
                names + u'\n' +
                wrapped(option.description(), QString(OptionTextColumn, u' '), OptionTextColumn);
        else
            help += wrapped(option.description(), names.leftJustified(OptionTextColumn),
                            OptionTextColumn);
    }
    return help;
}

} // namespace spindrel::cli
