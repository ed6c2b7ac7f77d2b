#!/usr/bin/env bash
# The manual pages inside the built .debs against the built programs' own
# --help: every program a package installs has its page; the options a page
# lists are exactly the ones its program's --help lists (an option missing
# from either fails); every option the page names anywhere (its examples,
# its files) is one the program has; the page's synopsis names the program
# and its version is the program's.
#   man-pages-test.sh BIN_DIR DEB...
# BIN_DIR holds the programs to ask (the installed tree, or the build's bin/).
set -euo pipefail
export LC_ALL=C.UTF-8
bin=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "man-pages-test: $*" >&2
    failures=$((failures + 1))
}
# An option line of --help, and of a page's OPTIONS section as man shows it:
# "-h, --help" or "--image <FILE>", at the start after the indent.
options_in() { sed -n "s/^$1\(-[a-zA-Z?], \)\{0,1\}\(--[a-z0-9][a-z0-9-]*\).*/\2/p" | sort -u; }

for deb in "$@"; do
    package=$(dpkg-deb --field "$deb" Package)
    rm -rf "$work/tree"
    mkdir "$work/tree"
    dpkg-deb --extract "$deb" "$work/tree"
    programs=$(cd "$work/tree" && ls usr/bin 2>/dev/null || true)
    pages=$(cd "$work/tree" && ls usr/share/man/man1 2>/dev/null | sed 's/\.1\.gz$//' || true)
    [ "$programs" = "$pages" ] ||
        fail "$package: programs ($(echo $programs)) and manual pages ($(echo $pages)) differ"
    for program in $programs; do
        page=$work/tree/usr/share/man/man1/$program.1.gz
        [ -f "$page" ] || continue
        # The desktop program reads its options before it needs a display.
        help=$(QT_QPA_PLATFORM=offscreen "$bin/$program" --help)
        version=$("$bin/$program" --version)
        # Wide enough that no option line wraps, and no word is hyphenated.
        text=$(MANWIDTH=250 man --no-hyphenation --no-justification -l "$page")
        options_help=$(options_in "  " <<<"$help")
        options_page=$(awk '/^OPTIONS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text" | options_in "       ")
        [ -n "$options_help" ] || fail "$program: no option found in its --help"
        while read -r option; do
            fail "$program: $option is in its --help and not in its manual page"
        done < <(comm -23 <(echo "$options_help") <(echo "$options_page") | grep .)
        while read -r option; do
            fail "$program: its manual page lists $option, which its --help does not"
        done < <(comm -13 <(echo "$options_help") <(echo "$options_page") | grep .)
        while read -r option; do
            fail "$program: its manual page names $option, which the program does not have"
        done < <(comm -13 <(echo "$options_help") <(grep -o -- '--[a-z0-9][a-z0-9-]*' <<<"$text" | sort -u) | grep .)
        # "Usage: zk4update [options]" makes the synopsis "zk4update [options]".
        synopsis=$(awk '/^SYNOPSIS$/ { getline; print $1; exit }' <<<"$text")
        [ "$synopsis" = "$program" ] || fail "$program: its manual page's synopsis names '$synopsis'"
        # The footer names the source and its version: "zk4update 1.0.0".
        [ "$(tail -n1 <<<"$text" | awk '{ print $2 }')" = "${version##* }" ] ||
            fail "$program: its manual page is not of version ${version##* }: $(tail -n1 <<<"$text")"
        echo "$package: $program(1): $(wc -l <<<"$options_help") options, as in its --help"
    done
done
[ "$failures" -eq 0 ]
