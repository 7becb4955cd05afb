PRAGMA application_id = 1397769292;   -- 'SPDL': marks a search database
PRAGMA user_version = 1;
CREATE TABLE links (
  URL       TEXT    NOT NULL UNIQUE,  -- case-sensitive; the empty text is allowed
  starting  INTEGER NOT NULL,         -- 1 true, 0 false
  relevance INTEGER NOT NULL,
  searched  TEXT    NOT NULL          -- local time 'YYYY-MM-DD HH:MM:SS'; never: '1900-01-01 00:00:00'
);
CREATE TABLE keywords (
  keyword    TEXT    NOT NULL,
  importance INTEGER NOT NULL
);
