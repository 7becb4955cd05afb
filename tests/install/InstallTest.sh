#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user would: the installed
# spindrel-cli makes a search in the user's data folder from the read-only template, the man
# pages render, the desktop entry is valid, a search file has its own MIME type, and the
# completion offers the search names.
#   InstallTest.sh BUILD-FOLDER
set -euo pipefail
build=$1
for tool in man desktop-file-validate update-mime-database gio; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (tools/install-packages)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
export HOME=$work/home XDG_DATA_HOME=$work/home/data
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
cli=$prefix/bin/spindrel-cli
template=$prefix/share/spindrel/template.mdb
[ -x "$cli" ] && [ -x "$prefix/bin/spindrel" ] || fail "the programs are not installed in $prefix/bin"
[ "$(stat -c %a "$template")" = 644 ] || fail "the template's mode is $(stat -c %a "$template"), not 644"

made=$("$cli" new cats --url 127.0.0.1:9/nothing --keyword cat)
[ "$made" = "$XDG_DATA_HOME/spindrel/cats.mdb" ] || fail "new made '$made'"
[ -f "$XDG_DATA_HOME/spindrel/cats.mdb" ] || fail "no cats.mdb in $XDG_DATA_HOME/spindrel"
"$cli" show cats | grep -q 'http://127.0.0.1:9/nothing' || fail "show cats does not find the search by name"
if "$cli" new template --url evil.example --keyword junk --force >/dev/null 2>"$work/err"; then
    fail "the template's name was taken as a search name"
fi
grep -q 'cannot be named "template"' "$work/err" || fail "the refusal says: $(cat "$work/err")"
[ -z "$(find "$prefix/bin" -name '*.mdb')" ] || fail "a search landed in the program folder"
"$cli" --help | tr -s ' \n' ' ' | grep -qF "your folder of searches ($XDG_DATA_HOME/spindrel)" ||
    fail "--help does not name the folder of searches"

for page in spindrel spindrel-cli; do
    text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>"$work/man-err")
    [ ! -s "$work/man-err" ] || fail "man $page: $(cat "$work/man-err")"
    grep -q 'XDG_DATA_HOME/spindrel' <<<"$text" || fail "man $page does not say where searches go"
done
MANWIDTH=80 man -l "$prefix/share/man/man1/spindrel-cli.1" | grep -q '^   new$' ||
    fail "man spindrel-cli has no section for the command new"

desktop-file-validate "$prefix/share/applications/spindrel.desktop" || fail "desktop entry"
grep -qx 'Exec=spindrel %f' "$prefix/share/applications/spindrel.desktop" || fail "Exec line"
[ -f "$prefix/share/icons/hicolor/scalable/apps/spindrel.svg" ] || fail "no icon"

# GLib reads the MIME database of XDG_DATA_HOME and XDG_DATA_DIRS.
XDG_DATA_DIRS=$prefix/share:/usr/share update-mime-database "$prefix/share/mime"
type_of() { XDG_DATA_DIRS=$prefix/share:/usr/share gio info -a standard::content-type "$1" |
    sed -n 's/.*standard::content-type: //p'; }
[ "$(type_of "$XDG_DATA_HOME/spindrel/cats.mdb")" = application/x-spindrel-search ] ||
    fail "a search file is $(type_of "$XDG_DATA_HOME/spindrel/cats.mdb")"
printf '\0\1\0\0Standard Jet DB\0' >"$work/access.mdb"
[ "$(type_of "$work/access.mdb")" != application/x-spindrel-search ] ||
    fail "another program's .mdb file is taken for a search"
grep -qx 'MimeType=application/x-spindrel-search;' "$prefix/share/applications/spindrel.desktop" ||
    fail "the desktop entry does not open search files"

# The completion, as bash calls it; the program is the installed one.
cp "$template" "$XDG_DATA_HOME/spindrel/template.mdb"
complete_line() {
    PATH=$prefix/bin:$PATH bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
        _spindrel_cli; printf "%s\n" "${COMPREPLY[@]}" | sort' _ \
        "$prefix/share/bash-completion/completions/spindrel-cli" "$@"
}
[ "$(complete_line spindrel-cli run '')" = cats ] || fail "run completes: $(complete_line spindrel-cli run '')"
[ "$(complete_line spindrel-cli "")" = "$(printf '%s\n' new report retry run set show)" ] ||
    fail "commands complete as: $(complete_line spindrel-cli '')"
complete_line spindrel-cli report cats --f | grep -qx -- --format || fail "report's options"
[ "$(complete_line spindrel-cli report cats --format '')" = "$(printf '%s\n' csv html json text)" ] ||
    fail "--format values"
echo "installed into $prefix and used it: 1 passed, 0 failed"
