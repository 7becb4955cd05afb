#pragma once

#include <QString>
#include <QVariant>

#include "failure/Failure.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace spindrel::store {

class Connection;

// The positions of the fields of a links row.
enum LinkField : std::size_t {
    UrlField = 0,
    StartingField = 1,
    RelevanceField = 2,
    SearchedField = 3
};

// The program's own queries of a search database.
enum class Query {
    Keywords,      // every keyword, in insertion order
    Links,         // every link, in insertion order
    RelevantLinks, // the links of relevance above 0, lowest first, insertion order among equals
    // The rows of RelevantLinks whose URL is missing or whose relevance is not stored as a whole
    // number of 32 bits: the only ones whose report fields may fail to read.
    DoubtfulRelevantLinks,
};

// A cursor over the rows of one query, in the query's order (unordered queries deliver rows in
// insertion order). Rows added through the recordset join its walk at the end. Only the current
// row is held: a query in insertion order reads each row as the cursor reaches it, so the walk
// sees the table as it is then; the report's queries are sorted once, at Open and MoveFirst,
// and then read row by row (what is written meanwhile through them is stored at once and made
// durable when their rows have been read or the recordset is released). A read that fails
// midway fails that move and every later one but MoveFirst.
//
// Field values: URL and keyword are QString, searched is a local QDateTime, relevance and
// importance are int, starting is bool.
//
// Pending edits: Collect on the current row changes it in memory; the change is stored when
// the cursor leaves the row (MoveFirst, MoveNext), when AddNew begins a new row, on Update,
// and when the recordset is released. Each stored row or edit is committed at once. When the
// edits cannot be stored, the operation fails, the edits are dropped (the row shows its stored
// values again) and the cursor stays where it was.
//
// AddNew begins a new row, which Update (or a move) stores at the end of the walk, where it
// stays current. A new row never stored is dropped when the recordset is released.
//
// Every failure is a Failure. Update of a links row whose URL is already present fails with
// DuplicateLinkCode; the rejected row is dropped and the cursor returns to the row that was
// current before AddNew.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Reads the rows of query. The recordset keeps the connection alive.
    void Open(Query query, const std::shared_ptr<Connection>& activeConnection);

    // True when the cursor stands after the last row, and at once for a query without rows.
    bool Eof() const;
    void MoveFirst();
    void MoveNext();
    // Moves forward from the current row, itself included, to the first row whose field equals
    // value or cannot be read, or to the end: the same as MoveNext repeated while the current
    // row's field reads as something else, without a call per row. Lets the crawl step over
    // the links it has visited in one move.
    void MoveToNextEqual(const QString& name, const QVariant& value);
    // MoveNext, then MoveToNextEqual: to the first row after the current one whose field equals
    // value or cannot be read, or to the end. The walk's own stop is found in one read, without
    // reading the row after the current one first.
    void MoveNextToEqual(const QString& name, const QVariant& value);

    // Where the current row stands (its row id), to come back to it with MoveToBookmark.
    std::int64_t Bookmark() const;
    // Stores the current row's edits, as MoveFirst does, and makes the row at bookmark current,
    // or moves to the end when there is none. The walk goes on from there in its order. Lets
    // the crawl visit its links in an order of its own.
    void MoveToBookmark(std::int64_t bookmark);

    // The rows that MoveToNextEqual(name, value) would stop at next, after the current one, as
    // long as no row changes: the value of their field at readIndex, at most count of them, in
    // walk order; an invalid value where that field cannot be read. Lets the crawl know the
    // links it will visit next.
    std::vector<QVariant> PeekNextEqual(const QString& name, const QVariant& value,
                                        std::size_t readIndex, std::size_t count);

    // How many rows PeekNextEqual(name, value, ..., any count) would give, without reading
    // them: the crawl's count of the links still unvisited.
    std::int64_t CountNextEqual(const QString& name, const QVariant& value);

    // The value of a field of the current row (field names ignore letter case).
    QVariant Fields(const QString& name) const;
    // Writes a field of the current row, or of the new row after AddNew.
    void Collect(const QString& name, const QVariant& value);

    // The same reads and writes by the field's position (LinkField for links): a harvest writes
    // the same four fields of every row it adds.
    QVariant FieldsAt(std::size_t index) const;
    void CollectAt(std::size_t index, const QVariant& value);

    void AddNew();
    void Update();
    // Update that hands back its failure instead of raising it: a harvest that meets many
    // duplicate links tells them apart without the cost of an exception each.
    std::optional<Failure> UpdateOrFailure();
    // Stores the current row's edits, as AddNew does, and then tells whether a new links row
    // for url is sure to be refused as a duplicate by what this recordset already knows to be
    // stored, without reading the table: a crawl offered the same menu links on every page
    // tells them apart without beginning a row for each. False says only that it is not known.
    // A URL known to be stored carries a number that the caller keeps beside it (0 until set),
    // given through note, so that one look-up serves both.
    bool StoreAndKnowDuplicate(const QString& url, std::int32_t** note = nullptr);
    // The number kept beside url, which the caller knows to be stored (it then becomes known),
    // for as long as the URL stays known; the known URLs are emptied when full, and with them
    // what was kept. Null when this recordset knows no URLs (a table under another rule of
    // duplicates).
    std::int32_t* NoteOfStoredUrl(const QString& url);
    // The number kept beside url when url is known to be stored; null when it is not known
    // (stored or not). Changes nothing.
    const std::int32_t* KnownNoteOf(QStringView url) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace spindrel::store
